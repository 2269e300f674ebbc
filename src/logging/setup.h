// Logging set-up, once per process: one plain-text log file per run in
// <app dir>/logs named by the local start time, the ten newest kept, a console
// copy on standard error (without colour when NO_COLOR is non-empty), and the
// debug-logging switch published to the action and database debug events.
#pragma once

#include <chrono>
#include <ctime>
#include <expected>
#include <span>
#include <string>

#include "logging/error.h"

namespace ombrel::logging {

inline constexpr std::string_view kLoggingTarget = "ombrel::logging";
inline constexpr std::size_t kLogFilesKept = 10;

// Sets up logging from the process arguments; success without doing anything
// when logging is already set up.
std::expected<void, LoggingSetupError> init_logging(std::span<const std::string> args);
// The same with the start instant given (the log file is named by it).
std::expected<void, LoggingSetupError> init_logging_at(std::span<const std::string> args,
                                                       std::chrono::system_clock::time_point start);

// "ombrel_<year>-<month>-<day>_<hour>-<minute>-<second>.log" for a broken-down time.
std::string log_file_name(const std::tm& local);

// The process-wide debug-logging flag, false until `init_logging` sets it.
bool is_debug_logging_enabled();

}  // namespace ombrel::logging
