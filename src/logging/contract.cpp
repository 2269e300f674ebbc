/*
 * Builds and emits the action debug record, reads boolean environment switches, caches the
 * hot-path telemetry switch and hex-encodes bytes. emit_action_event measures an action from its
 * start time and hands the record to emit_action_debug_event, which must pass three gates before
 * slog::emit runs. env_flag_enabled reads a variable through parse_env_flag, and
 * hotpath_telemetry_enabled reads its variable that way only once.
 */
#include "logging/contract.h"

#include <cstdlib>
#include <mutex>

#include "logging/setup.h"
#include "support/slog.h"
#include "support/text.h"

namespace ombrel::logging {

void emit_action_debug_event(const ActionDebugRecord& record) {
  if (!is_debug_logging_enabled()) return;
  const auto most = slog::max_level();
  // With no maximum level nothing can be emitted, and a maximum that compares above Debug rejects
  // the event before the per-target check runs.
  if (!most || *most > slog::Level::Debug) return;
  if (!slog::enabled(slog::Level::Debug, kActionDebugTarget)) return;
  // The elapsed time is truncated to whole milliseconds: 1,999,999 ns is logged as elapsed_ms 1.
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(record.elapsed).count());
  // An absent pane, source or error is logged as an empty string, so every event carries the same
  // seven fields.
  slog::emit(slog::Level::Debug, kActionDebugTarget, "Action debug event",
             {{"event", "action"},
              {"action", record.action},
              {"pane", record.pane.value_or("")},
              {"source", record.source.value_or("")},
              {"outcome", record.outcome},
              {"elapsed_ms", ms},
              {"error", record.error.value_or("")}});
}

void emit_action_event(std::string_view action, std::optional<std::string_view> pane,
                       std::optional<std::string_view> source, std::string_view outcome,
                       std::chrono::steady_clock::time_point started, std::optional<std::string_view> error) {
  // Checked here as well, so the clock is not read when debug logging is off.
  if (!is_debug_logging_enabled()) return;
  emit_action_debug_event({action, pane, source, outcome, std::chrono::steady_clock::now() - started, error});
}

std::optional<bool> parse_env_flag(std::string_view text) {
  // The text is trimmed before it is lower-cased, so " Yes\n" gives true, while an empty or
  // unknown word gives nullopt.
  const std::string word = support::ascii_lower(support::trim_unicode_whitespace(text));
  if (word == "1" || word == "true" || word == "on" || word == "yes") return true;
  if (word == "0" || word == "false" || word == "off" || word == "no") return false;
  return std::nullopt;
}

bool env_flag_enabled(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !support::is_valid_utf8(v)) return false;
  return parse_env_flag(v).value_or(false);
}

bool hotpath_telemetry_enabled() {
  static std::once_flag once;
  static bool enabled = false;
  // call_once lets the first caller read the environment while concurrent callers wait, and later
  // changes to the variable are never seen.
  std::call_once(once, [] { enabled = env_flag_enabled("OMBREL_HOTPATH_TELEMETRY"); });
  return enabled;
}

void hex_encode(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // Byte 0xA7 appends 'a' then '7'. Both the shifted value and the masked value fall in 0..15,
    // inside the sixteen digits.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

}  // namespace ombrel::logging
