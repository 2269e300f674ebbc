// Min/max peak buckets and a low-rate mean envelope, computed frame by frame
// while a long file is decoded, so that its samples never sit in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ombrel::waveform::peak_analysis {

using PeakBucket = std::pair<float, float>;  // (min, max)

// A bucket that no frame reached.
inline constexpr PeakBucket kEmptyBucket{1.0f, -1.0f};

// Files longer than this many frames are streamed into peaks.
inline constexpr std::uint64_t kMaxHeldFrames = 2'500'000;
inline constexpr std::uint64_t kTargetBuckets = 1'000'000;
inline constexpr std::uint64_t kTargetEnvelopeValues = 5'000'000;

struct WaveformPeaks {
  std::vector<PeakBucket> mono;
  // Present when the file has at least two channels.
  std::optional<std::vector<PeakBucket>> left;
  std::optional<std::vector<PeakBucket>> right;
  std::uint64_t frames = 0;         // frames seen
  std::uint64_t bucket_frames = 1;  // frames per bucket
  std::uint64_t channels = 1;
};

struct PeakAccumulator {
  std::vector<PeakBucket> mono;
  std::optional<std::vector<PeakBucket>> left;
  std::optional<std::vector<PeakBucket>> right;
  std::vector<float> envelope;
  std::uint64_t bucket_frames = 1;
  std::uint64_t envelope_window = 1;
  double window_sum = 0.0;
  std::uint64_t window_count = 0;
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 1;
  std::uint64_t channels = 1;
};

struct FinishedPeaks {
  WaveformPeaks peaks;
  std::vector<float> envelope;
  std::uint64_t envelope_window = 1;
  std::uint32_t envelope_rate = 1;
};

// Sized for `expected_frames`; more frames than expected extend the lists.
PeakAccumulator new_peak_accumulator(std::uint32_t sample_rate, std::uint64_t channels,
                                     std::uint64_t expected_frames);
// One frame: the min, max and mean of its samples and, for two channels or
// more, the first and second channel's values.
void accumulate_peaks(PeakAccumulator& acc, float min, float max, float mean, std::optional<float> left,
                      std::optional<float> right);
// `frames` interleaved frames of `channels` samples at once, each clamped to
// [-1, 1]: the same as accumulate_peaks per frame with the frame's min, max
// and mean and its first two channels as left and right.
void accumulate_frames(PeakAccumulator& acc, const float* samples, std::uint64_t frames, std::uint64_t channels);
FinishedPeaks finish_peaks(PeakAccumulator acc);

// A long run of frames can be accumulated in parts at once: the frames
// before the first split point into the accumulator, each later part into a
// continuation, appended in order. The result is exactly the one-part result:
// each split falls on both a bucket and an envelope window boundary, where
// neither carries anything over. Up to `parts` - 1 such points, rising,
// cutting `frames` into nearly equal parts (fewer where no such point fits).
std::vector<std::uint64_t> split_points(const PeakAccumulator& acc, std::uint64_t frames, std::uint64_t parts);
// An accumulator with the same buckets and window for `expected_frames`
// frames that follow the ones `acc` will have seen at the split.
PeakAccumulator continuation_accumulator(const PeakAccumulator& acc, std::uint64_t expected_frames);
// Appends what `later` saw; `acc` must have seen exactly the frames before
// a split point (false, and nothing changed, otherwise).
bool append_continuation(PeakAccumulator& acc, PeakAccumulator later);

}  // namespace ombrel::waveform::peak_analysis
