#include "gui_app/waveform/audio_file/gpu_signal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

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
using Bucket = std::pair<float, float>;
using BucketBlock = std::array<Bucket, kBlockBuckets>;

// The band split and the three envelope followers, one mono value at a time.
class SignalFilter {
 public:
  explicit SignalFilter(std::uint32_t sample_rate) {
    const float r = static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
    a2200_ = clamp01(1.0f - std::exp(-13823.008f / r));
    a150_ = clamp01(1.0f - std::exp(-942.47784f / r));
    rl_ = clamp01(1.0f - std::exp(-1.0f / (r * 0.012f)));
    rm_ = clamp01(1.0f - std::exp(-1.0f / (r * 0.0055f)));
    rh_ = clamp01(1.0f - std::exp(-1.0f / (r * 0.0022f)));
  }
  // Writes the frame's four lanes: low, mid, high envelope, raw sample.
  void next(float mono, float* out) {
    const float x = std::clamp(mono, -1.0f, 1.0f);
    lp2200_ = lp2200_ + (x - lp2200_) * a2200_;
    lp150_ = lp150_ + (x - lp150_) * a150_;
    const float high = (x - lp2200_) * 2.15f;
    const float mid = (lp2200_ - lp150_) * 1.45f;
    const float low = lp150_ * 1.08f;
    follow(el_, std::fabs(std::clamp(low, -1.0f, 1.0f)), rl_);
    follow(em_, std::fabs(std::clamp(mid, -1.0f, 1.0f)), rm_);
    follow(eh_, std::fabs(std::clamp(high, -1.0f, 1.0f)), rh_);
    out[0] = el_;
    out[1] = em_;
    out[2] = eh_;
    out[3] = x;
  }

 private:
  static void follow(float& e, float level, float release) {
    if (e > level) {
      e = e + (level - e) * release;
    } else {
      e = level;
    }
  }
  float a2200_ = 0, a150_ = 0, rl_ = 0, rm_ = 0, rh_ = 0;
  float lp2200_ = 0.0f, lp150_ = 0.0f, el_ = 0.0f, em_ = 0.0f, eh_ = 0.0f;
};

// The balance's gain for each band lane, from the largest |value| of every
// lane (NaN ignored); a lane without a gain is left as it is.
struct BandGains {
  std::array<bool, 3> apply{};
  std::array<float, 3> gain{};
  bool any() const { return apply[0] || apply[1] || apply[2]; }
  float operator()(std::size_t lane, float v) const { return std::clamp(v * gain[lane], -1.0f, 1.0f); }
};

BandGains band_gains(const std::array<float, kSignalLanes>& peak, std::uint64_t n) {
  BandGains out;
  const float g = peak[3];
  if (!(std::isfinite(g) && g > 0.00001f) || n == 0) return out;
  const float s_total = std::max(peak[0] + peak[1] + peak[2], 0.00001f);
  const std::array<float, 3> target = {0.98f * g, 0.74f * g, 0.34f * g};
  const std::array<float, 3> floor = {0.08f * g, 0.05f * g, 0.035f * g};
  const std::array<float, 3> ceiling = {2.6f, 2.8f, 2.4f};
  for (std::size_t lane = 0; lane < 3; ++lane) {
    const float pi = peak[lane];
    if (!(std::isfinite(pi) && pi > 0.00001f)) continue;
    out.apply[lane] = true;
    out.gain[lane] = band_gain(pi, s_total, target[lane], floor[lane], ceiling[lane]);
  }
  return out;
}

void balance_bands(std::vector<float>& signal, std::uint64_t n, float start, float end, ProgressReporter* reporter) {
  const BandGains gains =
      band_gains({lane_peak(signal, 0), lane_peak(signal, 1), lane_peak(signal, 2), lane_peak(signal, 3)}, n);
  if (!gains.any()) return;
  const float from = start + 0.76f * (end - start);
  const float to = start + 0.98f * (end - start);
  const float third = (to - from) / 3.0f;
  for (std::size_t lane = 0; lane < 3; ++lane) {
    if (!gains.apply[lane]) continue;
    const float lane_start = from + third * static_cast<float>(lane);
    for (std::uint64_t f = 0; f < n; ++f) {
      float& v = signal[f * kSignalLanes + lane];
      v = gains(lane, v);
      const std::uint64_t done = f + 1;
      if (done % kYieldEvery == 0) yield_processor();
      offer(reporter, done, n, lane_start, lane_start + third);
    }
  }
  report_progress(reporter, to);
}

// Level 0 of a summary straight from the mono signal: one (v, v) bucket per
// lane value, non-finite values as 0, before the band balance. `peak` gets
// each lane's largest |value| (NaN ignored), which the balance needs.
void fill_unbalanced_level0(std::span<const float> mono, std::uint32_t sample_rate, SummaryBuckets& level0,
                            std::array<float, kSignalLanes>& peak, BucketBlock& block, float start, float end,
                            ProgressReporter* reporter) {
  const std::uint64_t n = mono.size();
  SignalFilter filter(sample_rate);
  peak.fill(0.0f);
  float lanes[kSignalLanes];
  for (std::uint64_t k0 = 0; k0 < n; k0 += kYieldEvery) {
    const std::uint64_t m = std::min<std::uint64_t>(kYieldEvery, n - k0);
    std::size_t j = 0;
    for (std::uint64_t k = k0; k < k0 + m; ++k) {
      filter.next(mono[k], lanes);
      for (std::size_t lane = 0; lane < kSignalLanes; ++lane) {
        const float v = lanes[lane];
        const float a = std::fabs(v);
        if (a > peak[lane]) peak[lane] = a;
        const float f = std::isfinite(v) ? v : 0.0f;
        block[j++] = {f, f};
      }
    }
    level0.insert(level0.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(j));
    end_of_block(reporter, k0 + m, n, start, end);
  }
}

// Applies the band balance to level 0's buckets of times [t0, t1).
void balance_level0(SummaryBuckets& level0, const BandGains& gains, std::uint64_t t0, std::uint64_t t1) {
  if (!gains.any()) return;
  for (std::uint64_t t = t0; t < t1; ++t) {
    for (std::size_t lane = 0; lane < 3; ++lane) {
      if (!gains.apply[lane]) continue;
      auto& b = level0[t * kSignalLanes + lane];
      b.first = b.second = gains(lane, b.first);
    }
  }
}

// Level k's time buckets [t0, t1) from level k - 1 (`below_times` times):
// the min and max of times 2t and 2t + 1, or a copy of 2t when it is the
// odd last one.
void halve(const Bucket* below, std::uint64_t below_times, Bucket* out, std::uint64_t t0, std::uint64_t t1) {
  for (std::uint64_t t = t0; t < t1; ++t) {
    const Bucket* first = below + 2 * t * kSignalLanes;
    Bucket* here = out + t * kSignalLanes;
    if (2 * t + 1 < below_times) {
      const Bucket* second = first + kSignalLanes;
      for (std::uint64_t lane = 0; lane < kSignalLanes; ++lane) {
        here[lane] = {std::min(first[lane].first, second[lane].first),
                      std::max(first[lane].second, second[lane].second)};
      }
    } else {
      for (std::uint64_t lane = 0; lane < kSignalLanes; ++lane) here[lane] = first[lane];
    }
  }
}

// Every level of a summary above level 0, whose values are level 0 before
// the band balance. Level 0 is taken a block of kSummaryBlockTimes times at
// a time: the block is balanced, then each level's part of it (levels 1 to
// log2 of the block) is built while the block is still in cache. Blocks are
// claimed a few at a time by the calling thread and up to three helpers;
// each block owns its own range of every level, so they write apart. The
// few levels above (less than a block each) are built after the join. The
// pairs halved are the same as level by level, so every value is too, to
// the bit (signed zeros included).
template <class LevelStart>
void build_pyramid(SummaryStorage& storage, SummaryBuckets& level0, std::vector<SignalSummaryLevel>& out,
                   std::uint64_t frames, const BandGains& gains, ProgressReporter* reporter,
                   const LevelStart& level_start) {
  const std::uint64_t levels = summary_level_count(frames);
  constexpr std::uint64_t kBlockShift = std::countr_zero(kSummaryBlockTimes);
  static_assert(std::has_single_bit(kSummaryBlockTimes));
  const std::uint64_t top = std::min<std::uint64_t>(kBlockShift, levels - 1);

  // Levels 1 and up are written in place, so they are sized first. Sizing
  // writes every bucket (into pages the warmer has mapped meanwhile); level 1
  // is half of it and is sized on a helper while this thread does the rest.
  // (Sized on a helper during level 0's fill instead, it slowed the fill
  // more than it saved.)
  std::vector<std::shared_ptr<SummaryBuckets>> storage_of(levels);
  for (std::uint64_t k = 1; k < levels; ++k) storage_of[k] = storage.take(k, summary_level_buckets(frames, k));
  auto size_levels = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t k = from; k < to; ++k) storage_of[k]->resize(summary_level_buckets(frames, k));
  };
  // A thread only where level 1 is big enough to be worth one (a short
  // sample is sized in microseconds).
  constexpr std::uint64_t kSizeOnHelperBuckets = std::uint64_t{1} << 20;
  std::thread level1_sizer;
  try {
    if (levels > 2 && summary_level_buckets(frames, 1) >= kSizeOnHelperBuckets)
      level1_sizer = std::thread(size_levels, 1, 2);
  } catch (const std::system_error&) {
  }
  size_levels(level1_sizer.joinable() ? 2 : 1, levels);
  if (level1_sizer.joinable()) level1_sizer.join();

  std::vector<Bucket*> data(levels);
  std::vector<std::uint64_t> times(levels);
  data[0] = level0.data();
  times[0] = level0.size() / kSignalLanes;
  for (std::uint64_t k = 1; k < levels; ++k) {
    data[k] = storage_of[k]->data();
    times[k] = storage_of[k]->size() / kSignalLanes;
    out.push_back({std::uint64_t{1} << k, std::move(storage_of[k])});
  }

  const std::uint64_t blocks = (times[0] + kSummaryBlockTimes - 1) / kSummaryBlockTimes;
  constexpr std::uint64_t kClaimBlocks = 4;
  std::atomic<std::uint64_t> next_block{0};
  std::atomic<std::uint64_t> done_blocks{0};
  // Claims and builds blocks until none are left; after each claim `after`
  // runs on the same thread.
  auto work = [&](auto&& after) {
    for (;;) {
      const std::uint64_t b0 = next_block.fetch_add(kClaimBlocks, std::memory_order_relaxed);
      if (b0 >= blocks) return;
      const std::uint64_t b1 = std::min(b0 + kClaimBlocks, blocks);
      for (std::uint64_t b = b0; b < b1; ++b) {
        const std::uint64_t t0 = b << kBlockShift;
        balance_level0(level0, gains, t0, std::min(t0 + kSummaryBlockTimes, times[0]));
        for (std::uint64_t k = 1; k <= top; ++k) {
          const std::uint64_t end = std::min((t0 + kSummaryBlockTimes) >> k, times[k]);
          halve(data[k - 1], times[k - 1], data[k], t0 >> k, end);
        }
        yield_processor();
      }
      done_blocks.fetch_add(b1 - b0, std::memory_order_relaxed);
      after();
    }
  };

  // Helpers only for a file long enough to share out; a helper that cannot
  // start leaves its blocks to the others.
  constexpr std::uint64_t kBlocksPerHelper = 16;
  const std::uint64_t wanted = std::min<std::uint64_t>(
      {kMaxPyramidThreads - 1, blocks / kBlocksPerHelper, std::max(std::thread::hardware_concurrency(), 1u) - 1});
  std::vector<std::thread> helpers;
  helpers.reserve(wanted);
  for (std::uint64_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back([&] { work([] {}); });
    } catch (const std::system_error&) {
      break;
    }
  }
  // Progress goes out from this thread only (the reporter is not shared),
  // as the blocks done by every thread grow.
  const float from = level_start(1);
  const float to = level_start(top + 1);
  work([&] {
    if (reporter == nullptr) return;
    const float share = static_cast<float>(done_blocks.load(std::memory_order_relaxed)) / static_cast<float>(blocks);
    throttle_progress(*reporter, from + std::min(share, 1.0f) * (to - from));
  });
  for (auto& helper : helpers) helper.join();
  report_progress(reporter, to);

  for (std::uint64_t k = top + 1; k < levels; ++k) {
    for (std::uint64_t t0 = 0; t0 < times[k]; t0 += kYieldEvery) {
      const std::uint64_t m = std::min<std::uint64_t>(kYieldEvery, times[k] - t0);
      halve(data[k - 1], times[k - 1], data[k], t0, t0 + m);
      end_of_block(reporter, t0 + m, times[k], level_start(k), level_start(k + 1));
    }
    report_progress(reporter, level_start(k + 1));
  }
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
  SignalFilter filter(sample_rate);
  const float split_end = start + 0.76f * (end - start);
  // Built a block at a time in a small buffer and appended whole: one
  // capacity check a block, not four a frame.
  std::vector<float> block(kYieldEvery * kSignalLanes);
  for (std::uint64_t k0 = 0; k0 < n; k0 += kYieldEvery) {
    const std::uint64_t m = std::min<std::uint64_t>(kYieldEvery, n - k0);
    float* out = block.data();
    for (std::uint64_t k = k0; k < k0 + m; ++k, out += kSignalLanes) filter.next(mono[k], out);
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
  return build_gpu_signal_summary(std::move(path), std::move(bytes), sample_rate, channels,
                                  std::make_shared<const std::vector<float>>(std::move(mono)), reporter,
                                  content_revision);
}

LoadedSample build_gpu_signal_summary(std::filesystem::path path, audio::SharedBytes bytes,
                                      std::uint32_t sample_rate, std::uint64_t channels,
                                      std::shared_ptr<const std::vector<float>> mono, ProgressReporter* reporter,
                                      const std::function<std::uint64_t()>& content_revision) {
  if (!mono) mono = std::make_shared<const std::vector<float>>();
  // The summary is prepare_gpu_signal's signal as level 0 and its pyramid,
  // built without holding that signal: level 0 is filled from the mono
  // values directly, and the band balance (which needs every lane's peak)
  // is applied to it as level 1 is built from it.
  const std::uint64_t frames = mono->size();
  const std::uint64_t levels = summary_level_count(frames);
  auto level_start = [&](std::uint64_t m) {
    return 0.90f + 0.09f * static_cast<float>(m) / static_cast<float>(levels);
  };

  // Every level's storage is taken first, so its pages can be faulted in on
  // a helper thread while level 0 is computed. (Taken before the decode of
  // a long file instead, the faults slowed the decode more than they saved
  // here.)
  SummaryStorage storage(frames);
  auto summary = std::make_shared<GpuSignalSummary>();
  summary->frames = frames;
  summary->lanes = kSignalLanes;
  summary->levels.reserve(levels);

  std::shared_ptr<SummaryBuckets> level0_storage = storage.take(0, summary_level_buckets(frames, 0));
  SummaryBuckets& level0 = *level0_storage;
  std::array<float, kSignalLanes> peak{};
  if (frames == 0) {
    level0.assign(kSignalLanes, {0.0f, 0.0f});
  } else {
    // One scratch block (128 KiB: too big for the stack).
    auto scratch = std::make_unique<BucketBlock>();
    fill_unbalanced_level0(*mono, sample_rate, level0, peak, *scratch, 0.62f, 0.90f, reporter);
  }
  mono.reset();  // the last owner frees the values here
  report_progress(reporter, 0.90f);
  const BandGains gains = band_gains(peak, frames);
  if (levels == 1) balance_level0(level0, gains, 0, frames);
  report_progress(reporter, level_start(1));
  summary->levels.push_back({1, level0_storage});
  if (levels > 1) build_pyramid(storage, level0, summary->levels, frames, gains, reporter, level_start);
  const std::uint64_t mono_frames = frames;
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
