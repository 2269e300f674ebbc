#include "waveform/peak_analysis.h"

#include <algorithm>
#include <cmath>

namespace ombrel::waveform::peak_analysis {
namespace {

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// min/max that let a new value replace a NaN already stored.
void widen(PeakBucket& bucket, float min, float max) {
  if (std::isnan(bucket.first) || min < bucket.first) bucket.first = min;
  if (std::isnan(bucket.second) || max > bucket.second) bucket.second = max;
}

void grow_to(std::vector<PeakBucket>& list, std::uint64_t index) {
  if (index >= list.size()) list.resize(index + 1, kEmptyBucket);
}

}  // namespace

PeakAccumulator new_peak_accumulator(std::uint32_t sample_rate, std::uint64_t channels,
                                     std::uint64_t expected_frames) {
  PeakAccumulator acc;
  acc.sample_rate = std::max<std::uint32_t>(sample_rate, 1);
  acc.channels = std::max<std::uint64_t>(channels, 1);
  acc.bucket_frames = std::max<std::uint64_t>(ceil_div(expected_frames, kTargetBuckets), 1);
  const std::uint64_t buckets = std::max<std::uint64_t>(ceil_div(expected_frames, acc.bucket_frames), 1);
  acc.mono.assign(buckets, kEmptyBucket);
  if (acc.channels >= 2) {
    acc.left.emplace(buckets, kEmptyBucket);
    acc.right.emplace(buckets, kEmptyBucket);
  }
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
  if (++acc.window_count == acc.envelope_window) {
    acc.envelope.push_back(static_cast<float>(acc.window_sum / static_cast<double>(acc.envelope_window)));
    acc.window_sum = 0.0;
    acc.window_count = 0;
  }
  if (acc.frames != UINT64_MAX) ++acc.frames;
}

void accumulate_frames(PeakAccumulator& acc, const float* samples, std::uint64_t frames, std::uint64_t channels) {
  channels = std::max<std::uint64_t>(channels, 1);
  const bool sides = channels >= 2 && acc.left && acc.right;
  // The bucket and the place in it are carried along, so the loop needs no
  // division per frame.
  std::uint64_t b = acc.frames / acc.bucket_frames;
  std::uint64_t in_bucket = acc.frames % acc.bucket_frames;
  const double divisor = static_cast<double>(channels);
  for (std::uint64_t f = 0; f < frames; ++f) {
    const float* frame = samples + f * channels;
    const float first = std::clamp(frame[0], -1.0f, 1.0f);
    float lo = first, hi = first;
    double sum = first;
    for (std::uint64_t ch = 1; ch < channels; ++ch) {
      const float v = std::clamp(frame[ch], -1.0f, 1.0f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
    }
    grow_to(acc.mono, b);
    widen(acc.mono[b], lo, hi);
    if (sides) {
      const float second = std::clamp(frame[1], -1.0f, 1.0f);
      grow_to(*acc.left, b);
      grow_to(*acc.right, b);
      widen((*acc.left)[b], first, first);
      widen((*acc.right)[b], second, second);
    }
    acc.window_sum += static_cast<float>(sum / divisor);
    if (++acc.window_count == acc.envelope_window) {
      acc.envelope.push_back(static_cast<float>(acc.window_sum / static_cast<double>(acc.envelope_window)));
      acc.window_sum = 0.0;
      acc.window_count = 0;
    }
    if (acc.frames == UINT64_MAX) continue;  // saturated: the counter and the bucket stay
    ++acc.frames;
    if (++in_bucket == acc.bucket_frames) {
      in_bucket = 0;
      ++b;
    }
  }
}

FinishedPeaks finish_peaks(PeakAccumulator acc) {
  if (acc.window_count > 0) {
    acc.envelope.push_back(static_cast<float>(acc.window_sum / static_cast<double>(acc.window_count)));
  }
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
  out.envelope_rate = static_cast<std::uint32_t>(std::max<double>(
      std::round(static_cast<double>(acc.sample_rate) / static_cast<double>(acc.envelope_window)), 1.0));
  return out;
}

}  // namespace ombrel::waveform::peak_analysis
