#include "gui_app/waveform/audio_file/gpu_signal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>

#include "gui_app/waveform/audio_file/file_io.h"
#include "gui_app/waveform/audio_file/summary_buffers.h"

namespace ombrel::gui_app::waveform::audio_file {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Largest |value| of one lane, NaN ignored.
float lane_peak(const std::vector<float>& signal, std::size_t lane) {
  float peak = 0.0f;
  for (std::size_t i = lane; i < signal.size(); i += kSignalLanes) {
    const float a = std::fabs(signal[i]);
    if (a > peak) peak = a;
  }
  return peak;
}

void offer(ProgressReporter* reporter, std::uint64_t done, std::uint64_t total, float start, float end) {
  if (reporter == nullptr || (done % kProgressEvery != 0 && done != total)) return;
  const float share = std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
  throttle_progress(*reporter, start + share * (end - start));
}

// The end of a block of frames (always a multiple of kYieldEvery, or the
// last): the yield and the progress offer the per-frame rule would make there.
void end_of_block(ProgressReporter* reporter, std::uint64_t done, std::uint64_t total, float start, float end) {
  if (done % kYieldEvery == 0) yield_processor();
  offer(reporter, done, total, start, end);
}

constexpr std::size_t kBlockBuckets = kYieldEvery * kSignalLanes;
using BucketBlock = std::array<std::pair<float, float>, kBlockBuckets>;

void balance_bands(std::vector<float>& signal, std::uint64_t n, float start, float end, ProgressReporter* reporter) {
  const float g = lane_peak(signal, 3);
  if (!(std::isfinite(g) && g > 0.00001f) || n == 0) return;
  const std::array<float, 3> p = {lane_peak(signal, 0), lane_peak(signal, 1), lane_peak(signal, 2)};
  const float s_total = std::max(p[0] + p[1] + p[2], 0.00001f);
  const std::array<float, 3> target = {0.98f * g, 0.74f * g, 0.34f * g};
  const std::array<float, 3> floor = {0.08f * g, 0.05f * g, 0.035f * g};
  const std::array<float, 3> ceiling = {2.6f, 2.8f, 2.4f};
  const float from = start + 0.76f * (end - start);
  const float to = start + 0.98f * (end - start);
  const float third = (to - from) / 3.0f;
  for (std::size_t lane = 0; lane < 3; ++lane) {
    const float pi = p[lane];
    if (!(std::isfinite(pi) && pi > 0.00001f)) continue;
    const float gain = band_gain(pi, s_total, target[lane], floor[lane], ceiling[lane]);
    const float lane_start = from + third * static_cast<float>(lane);
    for (std::uint64_t f = 0; f < n; ++f) {
      float& v = signal[f * kSignalLanes + lane];
      v = std::clamp(v * gain, -1.0f, 1.0f);
      const std::uint64_t done = f + 1;
      if (done % kYieldEvery == 0) yield_processor();
      offer(reporter, done, n, lane_start, lane_start + third);
    }
  }
  report_progress(reporter, to);
}

}  // namespace

float band_gain(float p, float sum, float target, float floor, float ceiling) {
  const float s = std::clamp((p / sum - 0.12f) / 0.43f, 0.0f, 1.0f);
  const float w = s * s * (3.0f - 2.0f * s);
  const float upper = p < floor ? 1.0f : ceiling;
  return std::clamp(w * target / p, 0.25f, upper);
}

std::shared_ptr<const std::vector<float>> prepare_gpu_signal(std::span<const float> mono, std::uint32_t sample_rate,
                                                             float start, float end, ProgressReporter* reporter) {
  const std::uint64_t n = mono.size();
  auto signal = std::make_shared<std::vector<float>>();
  if (n == 0) return signal;
  signal->reserve(n * kSignalLanes);
  const float r = static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
  const float a2200 = clamp01(1.0f - std::exp(-13823.008f / r));
  const float a150 = clamp01(1.0f - std::exp(-942.47784f / r));
  const float rl = clamp01(1.0f - std::exp(-1.0f / (r * 0.012f)));
  const float rm = clamp01(1.0f - std::exp(-1.0f / (r * 0.0055f)));
  const float rh = clamp01(1.0f - std::exp(-1.0f / (r * 0.0022f)));
  float lp2200 = 0.0f, lp150 = 0.0f, el = 0.0f, em = 0.0f, eh = 0.0f;
  auto follow = [](float& e, float level, float release) {
    if (e > level) {
      e = e + (level - e) * release;
    } else {
      e = level;
    }
  };
  const float split_end = start + 0.76f * (end - start);
  // Built a block at a time in a small buffer and appended whole: one
  // capacity check a block, not four a frame.
  std::vector<float> block(kYieldEvery * kSignalLanes);
  for (std::uint64_t k0 = 0; k0 < n; k0 += kYieldEvery) {
    const std::uint64_t m = std::min<std::uint64_t>(kYieldEvery, n - k0);
    float* out = block.data();
    for (std::uint64_t k = k0; k < k0 + m; ++k) {
      const float x = std::clamp(mono[k], -1.0f, 1.0f);
      lp2200 = lp2200 + (x - lp2200) * a2200;
      lp150 = lp150 + (x - lp150) * a150;
      const float high = (x - lp2200) * 2.15f;
      const float mid = (lp2200 - lp150) * 1.45f;
      const float low = lp150 * 1.08f;
      follow(el, std::fabs(std::clamp(low, -1.0f, 1.0f)), rl);
      follow(em, std::fabs(std::clamp(mid, -1.0f, 1.0f)), rm);
      follow(eh, std::fabs(std::clamp(high, -1.0f, 1.0f)), rh);
      *out++ = el;
      *out++ = em;
      *out++ = eh;
      *out++ = x;
    }
    signal->insert(signal->end(), block.data(), out);
    end_of_block(reporter, k0 + m, n, start, split_end);
  }
  report_progress(reporter, split_end);
  balance_bands(*signal, n, start, end, reporter);
  report_progress(reporter, end);
  return signal;
}

std::shared_ptr<const std::vector<float>> prepare_gpu_signal(std::span<const float> mono, std::uint32_t sample_rate) {
  return prepare_gpu_signal(mono, sample_rate, 0.0f, 0.0f, nullptr);
}

LoadedSample build_gpu_signal_summary(std::filesystem::path path, audio::SharedBytes bytes,
                                      std::uint32_t sample_rate, std::uint64_t channels, std::vector<float> mono,
                                      ProgressReporter* reporter,
                                      const std::function<std::uint64_t()>& content_revision) {
  const std::uint64_t mono_frames = mono.size();
  auto signal = prepare_gpu_signal(mono, sample_rate, 0.62f, 0.90f, reporter);
  std::vector<float>().swap(mono);
  const std::uint64_t frames = signal->size() / kSignalLanes;
  const std::uint64_t levels = static_cast<std::uint64_t>(std::bit_width(std::max<std::uint64_t>(frames, 1)));
  auto level_start = [&](std::uint64_t m) {
    return 0.90f + 0.09f * static_cast<float>(m) / static_cast<float>(levels);
  };

  // One scratch block for every level (128 KiB: too big for the stack).
  auto scratch_owner = std::make_unique<BucketBlock>();
  BucketBlock& scratch = *scratch_owner;
  auto summary = std::make_shared<GpuSignalSummary>();
  summary->frames = frames;
  summary->lanes = kSignalLanes;
  summary->levels.reserve(levels);

  // Level 0: one (v, v) bucket per value; non-finite values become 0.
  {
    const std::size_t count = frames == 0 ? kSignalLanes : signal->size();
    auto buckets = new_summary_buckets(count, false);
    if (frames == 0) buckets->assign(kSignalLanes, {0.0f, 0.0f});
    const std::size_t total = signal->size();
    const float* values = signal->data();
    for (std::size_t i0 = 0; i0 < total; i0 += kYieldEvery) {
      const std::size_t m = std::min<std::size_t>(kYieldEvery, total - i0);
      BucketBlock& block = scratch;
      for (std::size_t j = 0; j < m; ++j) {
        const float v = std::isfinite(values[i0 + j]) ? values[i0 + j] : 0.0f;
        block[j] = {v, v};
      }
      buckets->insert(buckets->end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(m));
      end_of_block(reporter, i0 + m, total, level_start(0), level_start(1));
    }
    report_progress(reporter, level_start(1));
    summary->levels.push_back({1, std::move(buckets)});
  }
  signal.reset();

  for (std::uint64_t k = 1; k < levels; ++k) {
    const SummaryBuckets& below = *summary->levels.back().buckets;
    const std::uint64_t below_times = below.size() / kSignalLanes;
    const std::uint64_t bucket_frames = std::uint64_t{1} << k;
    const std::uint64_t times = std::max<std::uint64_t>((frames + bucket_frames - 1) / bucket_frames, 1);
    auto buckets = new_summary_buckets(times * kSignalLanes, false);
    // A block of kYieldEvery times (times x lanes buckets) at once.
    static_assert(kYieldEvery * kSignalLanes <= kBlockBuckets);
    for (std::uint64_t t0 = 0; t0 < times; t0 += kYieldEvery) {
      const std::uint64_t m = std::min<std::uint64_t>(kYieldEvery, times - t0);
      BucketBlock& block = scratch;
      std::size_t j = 0;
      for (std::uint64_t t = t0; t < t0 + m; ++t) {
        const std::uint64_t a = 2 * t, b = 2 * t + 1;
        for (std::uint64_t lane = 0; lane < kSignalLanes; ++lane) {
          const auto& first = below[a * kSignalLanes + lane];
          if (b < below_times) {
            const auto& second = below[b * kSignalLanes + lane];
            block[j++] = {std::min(first.first, second.first), std::max(first.second, second.second)};
          } else {
            block[j++] = first;
          }
        }
      }
      buckets->insert(buckets->end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(j));
      end_of_block(reporter, t0 + m, times, level_start(k), level_start(k + 1));
    }
    report_progress(reporter, level_start(k + 1));
    summary->levels.push_back({bucket_frames, std::move(buckets)});
  }
  report_progress(reporter, 0.99f);

  LoadedSample sample;
  sample.content_revision = content_revision ? content_revision()
                                             : hash_audio_content(bytes ? std::span<const std::uint8_t>(*bytes)
                                                                        : std::span<const std::uint8_t>());
  sample.path = std::move(path);
  sample.bytes = std::move(bytes);
  sample.summary = std::move(summary);
  sample.channels = channels;
  sample.frames = mono_frames;
  sample.sample_rate = sample_rate;
  return sample;
}

LoadedSample build_gpu_signal_summary(std::filesystem::path path, audio::SharedBytes bytes,
                                      std::uint32_t sample_rate, std::uint64_t channels, std::vector<float> mono,
                                      ProgressReporter& reporter) {
  return build_gpu_signal_summary(std::move(path), std::move(bytes), sample_rate, channels, std::move(mono),
                                  &reporter);
}

std::vector<CachedGpuSignalSummaryLevel> collect_summary_levels(const std::vector<SignalSummaryLevel>& levels) {
  std::vector<CachedGpuSignalSummaryLevel> out;
  out.reserve(levels.size());
  for (const auto& level : levels) out.push_back({level.bucket_frames, level.buckets});
  return out;
}

}  // namespace ombrel::gui_app::waveform::audio_file
