/*
 * Checks that emit_db_debug_event logs only when the global switch is on and the log filter admits
 * its target at debug level, and fixes the order, names and texts of the six fields in the event
 * it emits.
 */
#include "diagnostics/db_debug.h"

#include <gtest/gtest.h>

#include "support/slog.h"

namespace {

using namespace ombrel_library::diagnostics;
using namespace std::chrono_literals;

// Turns the global switch off at scope exit, even when an assertion returns early, so later tests
// start with it off.
struct SwitchReset {
  ~SwitchReset() { set_db_debug_events_enabled(false); }
};

TEST(DbDebugEvent, OnlyWithTheSwitchOnAndTheTargetAtDebug) {
  SwitchReset reset;
  // 1999999 ns is just under 2 ms and shows as elapsed_ms "1", so the value is truncated, not
  // rounded. The nullopt source and error appear as empty text.
  const DbDebugRecord record{"source_db.open_total", std::nullopt, "slow", 1999999ns, std::nullopt};
  {
    slog::CaptureGuard capture;  // admits every level
    set_db_debug_events_enabled(false);
    emit_db_debug_event(record);
    EXPECT_TRUE(capture.events().empty());
  }
  {
    // An info-level filter drops the debug event even with the switch on.
    slog::CaptureGuard capture(slog::Filter::parse("ombrel=info").filter);
    set_db_debug_events_enabled(true);
    emit_db_debug_event(record);
    EXPECT_TRUE(capture.events().empty());
  }
  slog::CaptureGuard capture;
  set_db_debug_events_enabled(true);
  emit_db_debug_event(record);
  const auto events = capture.events(kDbDebugTarget);
  ASSERT_EQ(events.size(), 1u);
  const auto& ev = events[0];
  EXPECT_EQ(ev.message, "Database debug event");
  ASSERT_EQ(ev.fields.size(), 6u);
  const char* names[] = {"event", "operation", "source", "outcome", "elapsed_ms", "error"};
  const char* values[] = {"db", "source_db.open_total", "", "slow", "1", ""};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ev.fields[i].name, names[i]);
    EXPECT_EQ(slog::value_text(ev.fields[i].value), values[i]) << names[i];
  }
}

}  // namespace
