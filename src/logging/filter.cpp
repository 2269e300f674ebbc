/*
 * Decides the log filter settings at start-up. read_log_filter_env gathers the command-line flag
 * and the two environment variables, and build_log_filter turns them into the debug switch, the
 * directive text and the parsed slog filter. Directive pieces that do not parse are reported
 * straight to standard error, not through slog.
 */
#include "logging/filter.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "support/text.h"

namespace ombrel::logging {

namespace {

std::optional<std::string> env_text(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr || !support::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace

LogFilterSettings build_log_filter(bool log_arg, std::optional<std::string_view> debug_value,
                                   std::optional<std::string_view> filter_value) {
  LogFilterSettings out;
  out.log_arg = log_arg;
  // The log argument alone turns debug on, and a false word in the debug variable cannot turn it
  // off again.
  out.debug_enabled = log_arg;
  if (debug_value) {
    const std::string_view trimmed = support::trim_unicode_whitespace(*debug_value);
    // A blank debug value is ignored silently and is not recorded as invalid.
    if (!trimmed.empty()) {
      const std::string word = support::ascii_lower(trimmed);
      if (word == "1" || word == "true" || word == "on" || word == "yes") {
        out.debug_enabled = true;
      } else if (!(word == "0" || word == "false" || word == "off" || word == "no")) {
        // The unrecognised word is stored trimmed but with its original case: " Maybe " is stored
        // as "Maybe".
        out.invalid_debug_value = std::string(trimmed);
      }
    }
  }
  if (filter_value) {
    // A filter variable that is present wins even when it is empty, so an empty value replaces the
    // defaults with no directives.
    out.directives = std::string(*filter_value);
    out.filter_source = kLogFilterVariable;
  } else {
    out.directives = out.debug_enabled ? "ombrel=debug,info" : "info";
    out.filter_source = "default";
  }
  auto parsed = slog::Filter::parse(out.directives);
  for (const auto& rejected : parsed.rejected) {
    const std::string notice = fmt::format("ignoring `{}`: {}\n", rejected.piece, rejected.reason);
    std::fwrite(notice.data(), 1, notice.size(), stderr);
  }
  // Only the parsed filter is moved, and out.directives keeps the text it was parsed from.
  out.filter = std::move(parsed.filter);
  return out;
}

LogFilterSettings read_log_filter_env(std::span<const std::string> args) {
  const auto debug = env_text(kDebugLoggingVariable);
  const auto filter = env_text(kLogFilterVariable);
  return build_log_filter(args_request_log_console(args), debug, filter);
}

bool args_request_log_console(std::span<const std::string> args) {
  for (const auto& a : args) {
    // Only an exact match counts, so "--log=1" and "-LOG" do not enable the console.
    if (a == "-log" || a == "--log") return true;
  }
  return false;
}

}  // namespace ombrel::logging
