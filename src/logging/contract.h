// The "Action debug event" that every GUI action emits, and the small shared
// switches beside it: boolean environment flags, the hot-path telemetry switch
// and a lower-case hexadecimal encoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrel::logging {

inline constexpr std::string_view kActionDebugTarget = "ombrel::debug::action";

// One action's report. Texts are borrowed for the duration of the call.
struct ActionDebugRecord {
  std::string_view action;  // e.g. "browser.select_sample"
  std::optional<std::string_view> pane;
  std::optional<std::string_view> source;
  std::string_view outcome;  // e.g. "success", "error", "running"
  std::chrono::nanoseconds elapsed{0};
  std::optional<std::string_view> error;
};

// Emits DEBUG "Action debug event" on `ombrel::debug::action` when debug
// logging is on and the filter admits it; otherwise returns after one flag read.
void emit_action_debug_event(const ActionDebugRecord& record);

// The record with elapsed = now - `started`.
void emit_action_event(std::string_view action, std::optional<std::string_view> pane,
                       std::optional<std::string_view> source, std::string_view outcome,
                       std::chrono::steady_clock::time_point started, std::optional<std::string_view> error);

// "1", "true", "on", "yes" -> true; "0", "false", "off", "no" -> false (after
// trimming, ASCII case ignored); anything else -> nullopt.
std::optional<bool> parse_env_flag(std::string_view text);

// True only when the variable holds valid UTF-8 that parses as true.
bool env_flag_enabled(const char* name);

// `env_flag_enabled("OMBREL_HOTPATH_TELEMETRY")`, read once per process.
bool hotpath_telemetry_enabled();

// Appends two lower-case hexadecimal digits per byte, high nibble first.
void hex_encode(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace ombrel::logging
