// Reduces interleaved samples to one mono value per frame for display: the
// sample of largest magnitude wins with its sign, so a peak on any channel
// shows as it is instead of being averaged away.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui_app/waveform/audio_file/progress.h"

namespace ombrel::gui_app::waveform::audio_file {

// `frames` frames of max(channels, 1) samples each; callers pass
// floor(samples / channels), so an incomplete last frame is ignored. The
// value is limited to [-1, 1]; NaN samples are never taken.
std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint64_t channels, std::uint64_t frames,
                                   float progress_start, float progress_end, ProgressReporter& reporter);
std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint64_t channels, std::uint64_t frames);

// Both forms; a null reporter reports nothing.
std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint64_t channels, std::uint64_t frames,
                                   float progress_start, float progress_end, ProgressReporter* reporter);

}  // namespace ombrel::gui_app::waveform::audio_file
