// The "Database debug event": one structured event per notable database
// operation (a slow or failed open, load or save), emitted only while debug
// logging is on and the filter admits debug for `ombrel::debug::db`.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ombrel_library::diagnostics {

inline constexpr std::string_view kDbDebugTarget = "ombrel::debug::db";

struct DbDebugRecord {
  std::string_view operation;              // e.g. "source_db.open_total"
  std::optional<std::string_view> source;  // source root display text, or "library"
  std::string_view outcome;                // "slow" or "error"
  std::chrono::nanoseconds elapsed{0};
  std::optional<std::string_view> error;
};

// Set once by logging set-up, before any database is opened.
void set_db_debug_events_enabled(bool enabled);
bool db_debug_events_enabled();

void emit_db_debug_event(const DbDebugRecord& record);

}  // namespace ombrel_library::diagnostics
