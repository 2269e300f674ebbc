// The four-lane signal the waveform view draws (low, mid and high band
// envelopes and the raw sample) and its pyramid of min/max summary levels.
// Only the summary outlives a load; the signal is dropped once it is built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "gui_app/waveform/audio_file/loaded_sample.h"
#include "gui_app/waveform/audio_file/progress.h"

namespace ombrel::gui_app::waveform::audio_file {

inline constexpr std::uint64_t kSignalLanes = 4;

// The summary's levels above 0 are built a block of this many level-0
// times at a time, on at most kMaxPyramidThreads threads (the caller's
// among them).
inline constexpr std::uint64_t kSummaryBlockTimes = 4096;
inline constexpr std::uint64_t kMaxPyramidThreads = 4;

// 4 values per frame: low, mid, high envelope (0..1), raw sample (-1..1).
std::shared_ptr<const std::vector<float>> prepare_gpu_signal(std::span<const float> mono, std::uint32_t sample_rate,
                                                             float progress_start, float progress_end,
                                                             ProgressReporter* reporter);
std::shared_ptr<const std::vector<float>> prepare_gpu_signal(std::span<const float> mono, std::uint32_t sample_rate);

// The band balance's gain for a band of peak `p` out of the bands' summed
// peaks: towards `target` by the band's share, never above 1 for a band
// below its floor (noise is not lifted), otherwise at most `ceiling`, and
// at least 0.25.
float band_gain(float p, float sum, float target, float floor, float ceiling);

// The loaded record of a decoded file: summary of the signal of `mono`,
// content revision of `bytes`; reports 0.62 to 0.99 when given a reporter.
// `content_revision`, when given, yields the revision of `bytes` (one worked
// out on another thread while the file decoded) instead of hashing here.
LoadedSample build_gpu_signal_summary(std::filesystem::path path, audio::SharedBytes bytes,
                                      std::uint32_t sample_rate, std::uint64_t channels, std::vector<float> mono,
                                      ProgressReporter* reporter = nullptr,
                                      const std::function<std::uint64_t()>& content_revision = {});
LoadedSample build_gpu_signal_summary(std::filesystem::path path, audio::SharedBytes bytes,
                                      std::uint32_t sample_rate, std::uint64_t channels, std::vector<float> mono,
                                      ProgressReporter& reporter);
// The same from values held elsewhere (a streamed file's envelope), let go
// once level 0 is built.
LoadedSample build_gpu_signal_summary(std::filesystem::path path, audio::SharedBytes bytes,
                                      std::uint32_t sample_rate, std::uint64_t channels,
                                      std::shared_ptr<const std::vector<float>> mono, ProgressReporter* reporter,
                                      const std::function<std::uint64_t()>& content_revision);

// A level as the cache file holds it. The buckets are shared with the
// summary, not copied: the writer streams them from where they are.
struct CachedGpuSignalSummaryLevel {
  std::uint64_t bucket_frames = 0;
  std::shared_ptr<const SummaryBuckets> buckets;
  std::uint64_t bucket_count() const { return buckets ? buckets->size() : 0; }
};

std::vector<CachedGpuSignalSummaryLevel> collect_summary_levels(const std::vector<SignalSummaryLevel>& levels);

}  // namespace ombrel::gui_app::waveform::audio_file
