/*
 * Emits the database debug event through the structured logger behind two gates: a process-wide
 * atomic switch, and the logger's own debug filter for kDbDebugTarget.
 */
#include "diagnostics/db_debug.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "support/slog.h"

namespace ombrel_library::diagnostics {

namespace {
std::atomic<bool> g_enabled{false};
}

void set_db_debug_events_enabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

bool db_debug_events_enabled() { return g_enabled.load(std::memory_order_relaxed); }

void emit_db_debug_event(const DbDebugRecord& record) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  if (!slog::enabled(slog::Level::Debug, kDbDebugTarget)) return;
  // Elapsed time is truncated to whole milliseconds, so 1,999,999 ns is logged as 1. An absent
  // source or error is logged as empty text.
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(record.elapsed).count());
  slog::emit(slog::Level::Debug, kDbDebugTarget, "Database debug event",
             {{"event", "db"},
              {"operation", record.operation},
              {"source", record.source.value_or("")},
              {"outcome", record.outcome},
              {"elapsed_ms", ms},
              {"error", record.error.value_or("")}});
}

}  // namespace ombrel_library::diagnostics
