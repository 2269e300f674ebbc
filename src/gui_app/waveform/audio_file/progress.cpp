/*
 * Builds progress reporters and thins out their reports. Each value is clamped and then compared
 * with the last value sent, by value and by time on the reporter's clock, and reaches the sink
 * only when the throttle lets it through.
 */
#include "gui_app/waveform/audio_file/progress.h"

#include <sched.h>

#include <algorithm>
#include <cmath>

namespace ombrel::gui_app::waveform::audio_file {

ProgressReporter new_progress_reporter(std::uint64_t load_id, ProgressSink sink, ProgressClock clock) {
  ProgressReporter r;
  r.sink = std::move(sink);
  r.load_id = load_id;
  r.clock = std::move(clock);
  return r;
}

void throttle_progress(ProgressReporter& reporter, float value) {
  // NaN counts as 0, like any value below the range.
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, kProgressCeiling);
  const auto now = reporter.clock();
  // The first report and any report at the ceiling are sent whatever the timing, so a quick load
  // still shows its start and its end.
  bool send = v >= kProgressCeiling || !reporter.last_report_time.has_value();
  if (!send) {
    const bool waited = now - *reporter.last_report_time >= std::chrono::milliseconds(50);
    // For example, with 0.30 sent at t = 0, a report of 0.32 at 40 ms is dropped and 0.32 at 60 ms
    // is sent.
    send = v > reporter.last_reported_value && waited && v - reporter.last_reported_value >= 0.01f;
  }
  if (!send) return;
  reporter.last_report_time = now;
  reporter.last_reported_value = v;
  // The time and value are recorded even without a sink, and the sink's false return is ignored.
  if (reporter.sink) (void)reporter.sink(reporter.load_id, v);
}

void yield_processor() { sched_yield(); }

}  // namespace ombrel::gui_app::waveform::audio_file
