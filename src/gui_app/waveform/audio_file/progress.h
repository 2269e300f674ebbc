// Progress of one sample load, offered by every long step and thinned out by
// the throttle before it reaches the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace ombrel::gui_app::waveform::audio_file {

// Sends one progress message (load id, value); false when the receiving end is
// gone, which the load ignores. The application plugs its job-message sender in.
using ProgressSink = std::function<bool(std::uint64_t load_id, float value)>;
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

struct ProgressReporter {
  ProgressSink sink;
  std::optional<std::chrono::steady_clock::time_point> last_report_time;
  std::uint64_t load_id = 0;
  float last_reported_value = 0.0f;
  ProgressClock clock = [] { return std::chrono::steady_clock::now(); };
};

ProgressReporter new_progress_reporter(std::uint64_t load_id, ProgressSink sink,
                                       ProgressClock clock = [] { return std::chrono::steady_clock::now(); });

inline constexpr float kProgressCeiling = 0.995f;

// Sends `value` (limited to 0..0.995) when it is the first report, reaches
// 0.995, or rises by at least 0.01 at least 50 ms after the last report.
void throttle_progress(ProgressReporter& reporter, float value);

// The form the load steps share: a null reporter is a quiet load.
inline void report_progress(ProgressReporter* reporter, float value) {
  if (reporter != nullptr) throttle_progress(*reporter, value);
}

// Long loops yield the processor after this many units of work and offer
// progress after this many.
inline constexpr std::uint64_t kYieldEvery = 4096;
inline constexpr std::uint64_t kProgressEvery = 16384;

// Lets other ready threads run (the long loops of a load call it).
void yield_processor();

}  // namespace ombrel::gui_app::waveform::audio_file
