/*
 * Turns a LoggingSetupError into one line of text, choosing the message by kind and filling in
 * whichever of the path, the I/O error message or the detail text that kind uses.
 */
#include "logging/error.h"

#include <fmt/format.h>

namespace ombrel::logging {

std::string fmt_logging_setup_error(const LoggingSetupError& e) {
  // Both texts are built for every kind, including the kinds whose message ignores them.
  const std::string path = e.path.string();
  const std::string io = e.io.message();
  switch (e.kind) {
    case LoggingSetupError::Kind::NoDataDir: return "No suitable data directory available for logs";
    case LoggingSetupError::Kind::PrepareDir: return fmt::format("Failed to prepare log directory {}: {}", path, io);
    case LoggingSetupError::Kind::InvalidProfile: return fmt::format("Invalid log persistence profile '{}'", e.detail);
    case LoggingSetupError::Kind::ReadDir: return fmt::format("Failed to read log directory {}: {}", path, io);
    case LoggingSetupError::Kind::RemoveOldFile: return fmt::format("Failed to remove old log file {}: {}", path, io);
    case LoggingSetupError::Kind::FormatTime: return fmt::format("Failed to format log filename time: {}", e.detail);
    case LoggingSetupError::Kind::InstallSubscriber:
      return fmt::format("Failed to install global tracing subscriber: {}", e.detail);
    case LoggingSetupError::Kind::CreateFile: return fmt::format("Failed to create log file at {}: {}", path, io);
  }
  // Reached only when the kind holds a value outside the listed enumerators, and then the text is
  // empty.
  return {};
}

}  // namespace ombrel::logging
