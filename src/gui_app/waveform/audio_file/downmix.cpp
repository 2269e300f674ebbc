/*
 * Implements the display downmix: each frame is scanned channel by channel, the result is clamped,
 * and the loop periodically yields and reports progress mapped into the caller's range.
 */
#include "gui_app/waveform/audio_file/downmix.h"

#include <algorithm>
#include <cmath>

namespace ombrel::gui_app::waveform::audio_file {

std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint64_t channels, std::uint64_t frames,
                                   float progress_start, float progress_end, ProgressReporter* reporter) {
  // Zero channels count as one, so the stride and the division never use zero; for example, with 2
  // channels, 5 samples and 3 frames requested, only 2 frames are read.
  const std::uint64_t h = std::max<std::uint64_t>(channels, 1);
  // Never read past the samples, whatever the caller's frame count says.
  frames = std::min<std::uint64_t>(frames, samples.size() / h);
  std::vector<float> mono;
  mono.reserve(frames);
  const float span = progress_end - progress_start;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const float* frame = samples.data() + h * i;
    // Starting from zero means an all-zero or all-NaN frame yields 0.
    float value = 0.0f;
    for (std::uint64_t ch = 0; ch < h; ++ch) {
      // A NaN compares false and is never taken.
      if (std::fabs(frame[ch]) > std::fabs(value)) value = frame[ch];
    }
    mono.push_back(std::clamp(value, -1.0f, 1.0f));
    const std::uint64_t done = i + 1;
    if (done % kYieldEvery == 0) yield_processor();
    // The final frame always reports, so the share reaches 1 when frames isn't a multiple of
    // kProgressEvery.
    if (reporter != nullptr && (done % kProgressEvery == 0 || done == frames)) {
      const float share = std::min(1.0f, static_cast<float>(done) / static_cast<float>(frames));
      throttle_progress(*reporter, progress_start + share * span);
    }
  }
  // Reached even when there are no frames, so the range's end is still reported.
  report_progress(reporter, progress_end);
  return mono;
}

std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint64_t channels, std::uint64_t frames,
                                   float progress_start, float progress_end, ProgressReporter& reporter) {
  return downmix_to_mono(samples, channels, frames, progress_start, progress_end, &reporter);
}

std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint64_t channels, std::uint64_t frames) {
  return downmix_to_mono(samples, channels, frames, 0.0f, 0.0f, nullptr);
}

}  // namespace ombrel::gui_app::waveform::audio_file
