// The log filter and the debug-logging switch, decided at start-up from the
// command line ("-log" / "--log"), OMBREL_DEBUG_LOGGING and the filter
// variable OMBREL_LOG.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/slog.h"

namespace ombrel::logging {

// The logging layer's standard filter variable.
inline constexpr std::string_view kLogFilterVariable = "OMBREL_LOG";
inline constexpr std::string_view kDebugLoggingVariable = "OMBREL_DEBUG_LOGGING";

struct LogFilterSettings {
  slog::Filter filter;                             // built from `directives`
  std::string directives;                          // the directive text in force
  std::optional<std::string> invalid_debug_value;  // trimmed unrecognised OMBREL_DEBUG_LOGGING
  std::string_view filter_source;                  // "default" or "OMBREL_LOG"
  bool debug_enabled = false;
  bool log_arg = false;  // "-log" or "--log" was given
};

// Debug logging is on when the debug value is a true word or `log_arg` holds;
// the filter variable, when present (even empty), replaces the built-in
// directives ("ombrel=debug,info" with debug logging, else "info"). Pieces
// that do not parse are skipped with "ignoring `{}`: {}" on standard error.
LogFilterSettings build_log_filter(bool log_arg, std::optional<std::string_view> debug_value,
                                   std::optional<std::string_view> filter_value);

// `build_log_filter` of the arguments and the two variables (a variable that
// is unset or not valid UTF-8 counts as absent).
LogFilterSettings read_log_filter_env(std::span<const std::string> args);

// True when any argument (the program path included) is exactly "-log" or "--log".
bool args_request_log_console(std::span<const std::string> args);

}  // namespace ombrel::logging
