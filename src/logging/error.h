// Why logging set-up failed; the launch prints the text after "logging disabled: ".
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace ombrel::logging {

struct LoggingSetupError {
  enum class Kind { NoDataDir, PrepareDir, InvalidProfile, ReadDir, RemoveOldFile, FormatTime, InstallSubscriber, CreateFile };
  Kind kind = Kind::NoDataDir;
  std::filesystem::path path;  // PrepareDir, ReadDir, RemoveOldFile, CreateFile
  std::error_code io;          // the same four
  std::string detail;          // InvalidProfile: the name; FormatTime, InstallSubscriber: the error text
};

std::string fmt_logging_setup_error(const LoggingSetupError& error);

}  // namespace ombrel::logging
