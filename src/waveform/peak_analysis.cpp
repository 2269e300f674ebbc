/*
 * Builds min/max peak buckets and a mean envelope from decoded frames, either one frame at a time
 * through accumulate_peaks or in interleaved blocks through accumulate_frames. Both update the
 * same PeakAccumulator state: a running frame count that picks the bucket, and a window sum and
 * count that emit one envelope value per full window. new_peak_accumulator sizes the buckets and
 * the window from the expected frame count, and finish_peaks flushes, trims and packages the
 * result. For work in parts, split_points picks the boundaries, continuation_accumulator builds
 * each later part's accumulator, and append_continuation joins them in order before finish_peaks.
 */
#include "waveform/peak_analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ombrel::waveform::peak_analysis {
namespace {

// Division rounded up, e.g. ceil_div(7, 2) is 4; b must be nonzero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// min/max that let a new value replace a NaN already stored.
void widen(PeakBucket& bucket, float min, float max) {
  // The empty bucket (1, -1) gives way to the first real frame: widening it with (-0.2, 0.3)
  // yields (-0.2, 0.3).
  if (std::isnan(bucket.first) || min < bucket.first) bucket.first = min;
  if (std::isnan(bucket.second) || max > bucket.second) bucket.second = max;
}

void grow_to(std::vector<PeakBucket>& list, std::uint64_t index) {
  // Frames beyond the expected count land past the preallocated buckets, so the list grows with
  // empty buckets up to the needed index.
  if (index >= list.size()) list.resize(index + 1, kEmptyBucket);
}

}  // namespace

PeakAccumulator new_peak_accumulator(std::uint32_t sample_rate, std::uint64_t channels,
                                     std::uint64_t expected_frames) {
  PeakAccumulator acc;
  acc.sample_rate = std::max<std::uint32_t>(sample_rate, 1);
  acc.channels = std::max<std::uint64_t>(channels, 1);
  // Example: 3,000,000 expected frames give 3 frames per bucket and 1,000,000 buckets; 0 expected
  // frames give 1 frame per bucket and a single bucket.
  acc.bucket_frames = std::max<std::uint64_t>(ceil_div(expected_frames, kTargetBuckets), 1);
  const std::uint64_t buckets = std::max<std::uint64_t>(ceil_div(expected_frames, acc.bucket_frames), 1);
  acc.mono.assign(buckets, kEmptyBucket);
  if (acc.channels >= 2) {
    acc.left.emplace(buckets, kEmptyBucket);
    acc.right.emplace(buckets, kEmptyBucket);
  }
  // At 48000 Hz and 3,000,000 expected frames the window is max(6, 1, 1) = 6, so one envelope
  // value per 6 frames.
  acc.envelope_window = std::max<std::uint64_t>(
      {static_cast<std::uint64_t>(acc.sample_rate / 8000), 1, ceil_div(expected_frames, kTargetEnvelopeValues)});
  acc.envelope.reserve(ceil_div(expected_frames, acc.envelope_window));
  return acc;
}

void accumulate_peaks(PeakAccumulator& acc, float min, float max, float mean, std::optional<float> left,
                      std::optional<float> right) {
  const std::uint64_t b = acc.frames / acc.bucket_frames;
  grow_to(acc.mono, b);
  widen(acc.mono[b], min, max);
  if (acc.left && left) {
    grow_to(*acc.left, b);
    widen((*acc.left)[b], *left, *left);
  }
  if (acc.right && right) {
    grow_to(*acc.right, b);
    widen((*acc.right)[b], *right, *right);
  }
  acc.window_sum += mean;
  // A full window emits its mean and restarts; a partial one waits in window_sum for more frames
  // or for finish_peaks.
  if (++acc.window_count == acc.envelope_window) {
    acc.envelope.push_back(static_cast<float>(acc.window_sum / static_cast<double>(acc.envelope_window)));
    acc.window_sum = 0.0;
    acc.window_count = 0;
  }
  // At UINT64_MAX the count stops, so later frames keep widening the same bucket instead of
  // wrapping back to bucket 0.
  if (acc.frames != UINT64_MAX) ++acc.frames;
}

namespace {

// One frame's min, max and mean (the mean as the per-frame rule rounds it),
// and its first two channels, every sample clamped to [-1, 1].
struct FrameValues {
  float lo, hi, mean, first, second;
};

// The stereo case, the common one, with its loop unrolled: the same values.
inline FrameValues stereo_frame_values(const float* frame) {
  // Clamping keeps a sample such as 1.7 from widening a bucket past [-1, 1]; a NaN passes through
  // std::clamp unchanged.
  const float first = std::clamp(frame[0], -1.0f, 1.0f);
  const float second = std::clamp(frame[1], -1.0f, 1.0f);
  const double sum = static_cast<double>(first) + static_cast<double>(second);
  return {std::min(first, second), std::max(first, second), static_cast<float>(sum / 2.0), first, second};
}

inline FrameValues frame_values(const float* frame, std::uint64_t channels, double divisor) {
  const float first = std::clamp(frame[0], -1.0f, 1.0f);
  float lo = first, hi = first;
  double sum = first;
  for (std::uint64_t ch = 1; ch < channels; ++ch) {
    const float v = std::clamp(frame[ch], -1.0f, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
  }
  const float second = channels >= 2 ? std::clamp(frame[1], -1.0f, 1.0f) : first;
  return {lo, hi, static_cast<float>(sum / divisor), first, second};
}

inline void add_to_envelope(PeakAccumulator& acc, float mean) {
  acc.window_sum += mean;
  if (++acc.window_count == acc.envelope_window) {
    acc.envelope.push_back(static_cast<float>(acc.window_sum / static_cast<double>(acc.envelope_window)));
    acc.window_sum = 0.0;
    acc.window_count = 0;
  }
}

}  // namespace

void accumulate_frames(PeakAccumulator& acc, const float* samples, std::uint64_t frames, std::uint64_t channels) {
  channels = std::max<std::uint64_t>(channels, 1);
  // A mono block fed to a stereo accumulator leaves its side lists untouched.
  const bool sides = channels >= 2 && acc.left && acc.right;
  const double divisor = static_cast<double>(channels);
  std::uint64_t f = 0;
  while (f < frames) {
    const std::uint64_t b = acc.frames / acc.bucket_frames;
    grow_to(acc.mono, b);
    if (sides) {
      grow_to(*acc.left, b);
      grow_to(*acc.right, b);
    }
    // Entered once the count has saturated, either here through the run cap below or earlier in
    // accumulate_peaks.
    if (acc.frames == UINT64_MAX) {
      // Saturated: the counter and the bucket stay, every frame still counts.
      for (; f < frames; ++f) {
        const FrameValues v = frame_values(samples + f * channels, channels, divisor);
        widen(acc.mono[b], v.lo, v.hi);
        if (sides) {
          widen((*acc.left)[b], v.first, v.first);
          widen((*acc.right)[b], v.second, v.second);
        }
        add_to_envelope(acc, v.mean);
      }
      return;
    }
    // The frames that fall into bucket b: their extremes are gathered in
    // registers and the bucket widened once. A NaN is skipped by std::min
    // and std::max as it is by the per-frame rule, which never stores one.
    const std::uint64_t in_bucket = acc.frames - b * acc.bucket_frames;
    // The run ends where the bucket or the block ends. Example: 3 frames per bucket, 4 seen, 10 in
    // the block: b is 1, in_bucket 1, run min(10, 2) = 2.
    std::uint64_t run = std::min(frames - f, acc.bucket_frames - in_bucket);
    // Caps the run so the count cannot wrap; it then saturates and the next pass takes the
    // per-frame path.
    run = std::min(run, UINT64_MAX - acc.frames);
    const float* at = samples + f * channels;
    float lo = 1.0f, hi = -1.0f, left_lo = 1.0f, left_hi = -1.0f, right_lo = 1.0f, right_hi = -1.0f;
    bool any = false;  // a value that is not NaN
    bool any_left = false, any_right = false;
    // The window's sum and count live in registers for the run: stores into
    // the envelope could otherwise alias them.
    double window_sum = acc.window_sum;
    std::uint64_t window_count = acc.window_count;
    const std::uint64_t window = acc.envelope_window;
    const bool stereo = channels == 2;
    for (std::uint64_t i = 0; i < run; ++i) {
      const FrameValues v =
          stereo ? stereo_frame_values(at + 2 * i) : frame_values(at + i * channels, channels, divisor);
      any |= !std::isnan(v.lo) || !std::isnan(v.hi);
      any_left |= !std::isnan(v.first);
      any_right |= !std::isnan(v.second);
      lo = std::min(lo, v.lo);
      hi = std::max(hi, v.hi);
      left_lo = std::min(left_lo, v.first);
      left_hi = std::max(left_hi, v.first);
      right_lo = std::min(right_lo, v.second);
      right_hi = std::max(right_hi, v.second);
      window_sum += v.mean;
      // Windows need not line up with buckets, so a window can close mid-run; its remainder
      // carries back into acc after the run.
      if (++window_count == window) {
        acc.envelope.push_back(static_cast<float>(window_sum / static_cast<double>(window)));
        window_sum = 0.0;
        window_count = 0;
      }
    }
    acc.window_sum = window_sum;
    acc.window_count = window_count;
    if (any) widen(acc.mono[b], lo, hi);
    if (sides && any_left) widen((*acc.left)[b], left_lo, left_hi);
    if (sides && any_right) widen((*acc.right)[b], right_lo, right_hi);
    acc.frames += run;
    f += run;
  }
}

FinishedPeaks finish_peaks(PeakAccumulator acc) {
  // A trailing partial window is averaged over the frames it holds: 4 leftover frames in a window
  // of 6 give sum / 4.
  if (acc.window_count > 0) {
    acc.envelope.push_back(static_cast<float>(acc.window_sum / static_cast<double>(acc.window_count)));
  }
  // Drops preallocated buckets no frame reached: expecting 3,000,000 frames at 3 per bucket but
  // seeing 2,000,000 keeps 666,667 of 1,000,000; one bucket remains even with no frames.
  const std::uint64_t keep = std::max<std::uint64_t>(ceil_div(acc.frames, acc.bucket_frames), 1);
  auto cut = [keep](std::vector<PeakBucket>& list) {
    if (list.size() > keep) list.resize(keep);
    if (list.empty()) list.push_back(kEmptyBucket);
  };
  cut(acc.mono);
  if (acc.left) cut(*acc.left);
  if (acc.right) cut(*acc.right);
  FinishedPeaks out;
  out.peaks.mono = std::move(acc.mono);
  out.peaks.left = std::move(acc.left);
  out.peaks.right = std::move(acc.right);
  out.peaks.frames = acc.frames;
  out.peaks.bucket_frames = acc.bucket_frames;
  out.peaks.channels = acc.channels;
  out.envelope = std::move(acc.envelope);
  out.envelope_window = acc.envelope_window;
  // Envelope values per second, rounded and at least 1: 48000 Hz with a window of 6 gives 8000.
  out.envelope_rate = static_cast<std::uint32_t>(std::max<double>(
      std::round(static_cast<double>(acc.sample_rate) / static_cast<double>(acc.envelope_window)), 1.0));
  return out;
}

std::vector<std::uint64_t> split_points(const PeakAccumulator& acc, std::uint64_t frames, std::uint64_t parts) {
  std::vector<std::uint64_t> points;
  const std::uint64_t bucket = std::max<std::uint64_t>(acc.bucket_frames, 1);
  const std::uint64_t window = std::max<std::uint64_t>(acc.envelope_window, 1);
  // Each split must be a multiple of both sizes so no bucket or window straddles two parts; 3
  // frames per bucket and a window of 6 give a step of 6.
  const std::uint64_t step = std::lcm(bucket, window);
  // Only an accumulator that has seen no frames can be split, since the points count from frame 0.
  if (step == 0 || acc.frames != 0 || parts < 2) return points;
  for (std::uint64_t i = 1; i < parts; ++i) {
    // Example: 3,000,000 frames, 4 parts, step 6 give 750,000, 1,500,000 and 2,250,000; 10 frames,
    // 4 parts, step 6 give only 6, as zeros and repeats are dropped.
    const std::uint64_t split = frames / parts * i / step * step;
    if (split > 0 && split < frames && (points.empty() || split > points.back())) points.push_back(split);
  }
  return points;
}

PeakAccumulator continuation_accumulator(const PeakAccumulator& acc, std::uint64_t expected_frames) {
  PeakAccumulator later;
  later.sample_rate = acc.sample_rate;
  later.channels = acc.channels;
  later.bucket_frames = acc.bucket_frames;
  later.envelope_window = acc.envelope_window;
  // Its count starts at 0, so its buckets and windows are numbered from the split.
  const std::uint64_t buckets = std::max<std::uint64_t>(ceil_div(expected_frames, later.bucket_frames), 1);
  later.mono.assign(buckets, kEmptyBucket);
  if (acc.left) later.left.emplace(buckets, kEmptyBucket);
  if (acc.right) later.right.emplace(buckets, kEmptyBucket);
  later.envelope.reserve(ceil_div(expected_frames, later.envelope_window));
  return later;
}

bool append_continuation(PeakAccumulator& acc, PeakAccumulator later) {
  const std::uint64_t split = acc.frames;
  // Joining is exact only where nothing carries over: a nonzero multiple of the bucket size, no
  // partial window, and matching geometry on both sides.
  if (split == 0 || split % acc.bucket_frames != 0 || acc.window_count != 0 ||
      later.bucket_frames != acc.bucket_frames || later.envelope_window != acc.envelope_window ||
      later.left.has_value() != acc.left.has_value() || later.right.has_value() != acc.right.has_value()) {
    return false;
  }
  const std::uint64_t first = split / acc.bucket_frames;  // the continuation's first bucket
  auto append = [first](std::vector<PeakBucket>& to, const std::vector<PeakBucket>& from) {
    // Drops the buckets acc preallocated past the split; a split at 750,000 with 3 frames per
    // bucket keeps 250,000 before the continuation's follow.
    to.resize(first);
    to.insert(to.end(), from.begin(), from.end());
  };
  append(acc.mono, later.mono);
  if (acc.left) append(*acc.left, *later.left);
  if (acc.right) append(*acc.right, *later.right);
  acc.envelope.insert(acc.envelope.end(), later.envelope.begin(), later.envelope.end());
  acc.window_sum = later.window_sum;
  acc.window_count = later.window_count;
  // The combined count saturates at UINT64_MAX instead of wrapping.
  acc.frames = later.frames > UINT64_MAX - split ? UINT64_MAX : split + later.frames;
  return true;
}

}  // namespace ombrel::waveform::peak_analysis
