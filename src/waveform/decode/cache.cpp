/*
 * Decodes audio bytes into a DecodedWaveform and keeps the results in a per-renderer cache keyed
 * by a hash of the bytes. load_waveform looks the key up under the renderer's mutex and decodes on
 * a miss, reading integer or float WAV directly and other formats through the decoder. It then
 * inserts the shared result. Short audio is kept as samples; longer audio is reduced by a
 * PeakAccumulator to peaks and an envelope. Eviction replays an access log of (key, tick) records
 * and skips any record whose tick no longer matches the entry's last_used. Process-wide atomic
 * counters track hits, misses, lock waits and resident bytes for telemetry.
 */
#include "waveform/decode/cache.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "audio/decoder/decoder.h"
#include "audio/wav/wav.h"
#include "logging/contract.h"
#include "support/slog.h"

namespace ombrel::waveform::decode::cache {
namespace {

using peak_analysis::kMaxHeldFrames;
// From this size on, the decode cache key is hashed beside the decode.
constexpr std::size_t kKeyBesideDecodeBytes = std::size_t{4} << 20;
// A long integer WAV is accumulated in at most this many parts at once
// (measured here: four parts were no faster than two).
constexpr std::uint64_t kStreamParts = 2;
using peak_analysis::PeakAccumulator;

// Saturating arithmetic: a sum or product that would overflow clamps to UINT64_MAX, so a size
// estimate never wraps to a small value.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Shared by every renderer's cache in the process. All updates use relaxed order, so a snapshot
// can mix values taken at different moments.
struct Counters {
  std::atomic<std::uint64_t> lock_acquires{0};
  std::atomic<std::uint64_t> lock_wait_ns{0};
  std::atomic<std::uint64_t> lock_poison{0};
  std::atomic<std::uint64_t> hits{0};
  std::atomic<std::uint64_t> misses{0};
  std::atomic<std::uint64_t> inserts{0};
  std::atomic<std::uint64_t> evicts{0};
  std::atomic<std::uint64_t> compactions{0};
  std::atomic<std::uint64_t> resident_bytes{0};
  std::atomic<std::uint64_t> peak_resident_bytes{0};
};

Counters& counters() {
  static Counters c;
  return c;
}

void count(std::atomic<std::uint64_t>& counter) {
  // fetch_add returns the old value, so the +1 passes the count just reached. For example, the
  // 1024th hit passes 1024, which may emit telemetry.
  emit_decode_cache_telemetry(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

// A CAS loop rather than fetch_add, so the total saturates instead of wrapping. After success,
// `now` holds the replaced value and `value` is the new total. The peak loop raises
// peak_resident_bytes only while `value` is above the last peak seen.
void add_resident(std::uint64_t bytes) {
  auto& c = counters();
  std::uint64_t now = c.resident_bytes.load(std::memory_order_relaxed);
  while (!c.resident_bytes.compare_exchange_weak(now, sat_add(now, bytes), std::memory_order_relaxed)) {
  }
  const std::uint64_t value = sat_add(now, bytes);
  std::uint64_t peak = c.peak_resident_bytes.load(std::memory_order_relaxed);
  while (value > peak && !c.peak_resident_bytes.compare_exchange_weak(peak, value, std::memory_order_relaxed)) {
  }
}

// Clamps at 0 rather than wrapping when more is subtracted than is recorded.
void sub_resident(std::uint64_t bytes) {
  auto& c = counters();
  std::uint64_t now = c.resident_bytes.load(std::memory_order_relaxed);
  while (!c.resident_bytes.compare_exchange_weak(now, now > bytes ? now - bytes : 0, std::memory_order_relaxed)) {
  }
}

// Ticks wrap from UINT64_MAX to 1, skipping 0.
std::uint64_t take_tick(WaveformDecodeCache& cache) {
  const std::uint64_t tick = cache.next_tick;
  cache.next_tick = tick == UINT64_MAX ? 1 : tick + 1;
  return tick;
}

// Runs `op` under the renderer's lock, timing the wait. False when the cache
// was poisoned (before or by this call): the caller goes on without it.
template <class Op>
bool with_cache(const WaveformRenderer& renderer, Op&& op) {
  // The measured wait covers only acquiring the mutex, not running op.
  auto& c = counters();
  const auto asked = std::chrono::steady_clock::now();
  std::unique_lock lock(renderer.shared->mutex);
  const auto waited = std::chrono::steady_clock::now() - asked;
  c.lock_wait_ns.fetch_add(static_cast<std::uint64_t>(std::chrono::nanoseconds(waited).count()),
                           std::memory_order_relaxed);
  count(c.lock_acquires);
  // An exception from op sets poisoned, because entries, resident_bytes and the log may be
  // half-updated. Every later call for that renderer then returns false right after locking.
  if (renderer.shared->poisoned) {
    count(c.lock_poison);
    return false;
  }
  try {
    op(renderer.shared->cache);
  } catch (...) {
    renderer.shared->poisoned = true;
    count(c.lock_poison);
    return false;
  }
  return true;
}

std::atomic<std::uint64_t>& next_decode_id() {
  static std::atomic<std::uint64_t> id{0};
  return id;
}

void accumulate_frame(PeakAccumulator& acc, const float* frame, std::size_t channels) {
  peak_analysis::accumulate_frames(acc, frame, 1, channels);
}

// Duration is frames / rate; for example, 441000 frames at 44100 Hz is 10 s. samples is an empty
// vector and peaks is set, and decoded_frames takes the frame count from peaks.
DecodedWaveform streamed_record(PeakAccumulator acc, std::uint16_t channels, std::uint32_t rate) {
  auto finished = peak_analysis::finish_peaks(std::move(acc));
  DecodedWaveform out;
  out.duration_secs = static_cast<float>(static_cast<double>(finished.peaks.frames) / static_cast<double>(rate));
  out.envelope = std::make_shared<const std::vector<float>>(std::move(finished.envelope));
  out.envelope_window = finished.envelope_window;
  out.envelope_rate = finished.envelope_rate;
  out.peaks = std::make_shared<const peak_analysis::WaveformPeaks>(std::move(finished.peaks));
  out.samples = std::make_shared<const std::vector<float>>();
  out.sample_rate = rate;
  out.channels = channels;
  return out;
}

// Counts whole frames only: samples.size() / channels truncates, so 10 samples in 3 channels give
// 3 frames. No peaks are built.
DecodedWaveform held_record(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate) {
  DecodedWaveform out;
  const double frames = static_cast<double>(samples.size() / channels);
  out.duration_secs = static_cast<float>(frames / static_cast<double>(rate));
  out.samples = std::make_shared<const std::vector<float>>(std::move(samples));
  out.envelope = std::make_shared<const std::vector<float>>();
  out.sample_rate = rate;
  out.channels = channels;
  return out;
}

// Next sample of the WAV as a float: integers divided by 2^(bits - 1).
template <bool kFloat>
std::expected<std::optional<float>, std::string> next_wav_sample(audio::wav::WavReader& reader, float scale) {
  // An empty optional marks the end of the data; an error string ends the decode.
  if constexpr (kFloat) {
    return reader.read_f32();
  } else {
    auto v = reader.read_i32();
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return std::optional<float>{};
    return std::optional<float>(static_cast<float>(**v) / scale);
  }
}

// The data chunk of an integer WAV in memory, decoded a block at a time by
// the reader's own rule (8-bit unsigned around 128, wider ones signed
// little-endian, valid bits at the top of the container). None when the
// layout is not one of these or the chunk is not wholly in the bytes.
struct PcmBlocks {
  const std::uint8_t* data = nullptr;
  unsigned width = 0;
  unsigned drop_bits = 0;  // container bits below the valid ones
  std::uint64_t count = 0;
  std::uint64_t next = 0;

  // Accepts only integer samples of 1 to 4 bytes whose valid bits fit the container.
  static std::optional<PcmBlocks> over(const audio::wav::WavReader& reader, std::span<const std::uint8_t> bytes) {
    const auto& h = reader.header();
    const auto& spec = h.spec;
    if (spec.sample_format != audio::wav::SampleFormat::Int || spec.bytes_per_sample < 1 ||
        spec.bytes_per_sample > 4 || spec.bits_per_sample > 8u * spec.bytes_per_sample) {
      return std::nullopt;
    }
    // An overflowing product is caught by dividing back: if sample_count * bytes_per_sample
    // wrapped, need / bytes_per_sample differs from sample_count. data_offset is checked first, so
    // the subtraction after it cannot underflow.
    const std::uint64_t need = h.sample_count * spec.bytes_per_sample;
    if (h.data_offset > bytes.size() || need / spec.bytes_per_sample != h.sample_count ||
        need > bytes.size() - h.data_offset) {
      return std::nullopt;
    }
    // drop_bits is the padding below the valid bits; for example, 20 valid bits in 3 bytes give
    // drop_bits 4.
    return PcmBlocks{bytes.data() + h.data_offset, spec.bytes_per_sample,
                     8u * spec.bytes_per_sample - spec.bits_per_sample, h.sample_count, 0};
  }

  // Up to out.size() samples divided by `scale`; how many were there.
  std::size_t read(std::span<float> out, float scale) {
    // Reads from `next`, clamped to the samples left, and returns 0 once count is reached.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), count - next));
    const std::uint8_t* p = data + next * width;
    // shift lifts the top byte's sign bit to bit 31, so the arithmetic right shift sign-extends.
    // Width 3 gives shift 8, so raw 0xFFFFFF becomes -1.
    const unsigned shift = 32 - 8 * width;
    if (width == 2 && drop_bits == 0 && std::endian::native == std::endian::little) {
      // The common 16-bit case in a loop the compiler turns into vector
      // instructions. The scale is a power of two, so multiplying by its
      // inverse gives exactly the quotient.
      const float inverse = 1.0f / scale;
      for (std::size_t i = 0; i < n; ++i) {
        std::int16_t value;
        std::memcpy(&value, p + 2 * i, 2);
        out[i] = static_cast<float>(value) * inverse;
      }
      next += n;
      return n;
    }
    for (std::size_t i = 0; i < n; ++i, p += width) {
      std::int32_t value;
      if (width == 1) {
        // 8-bit data is unsigned around 128: 0 becomes -128 and 255 becomes 127.
        value = static_cast<std::int32_t>(p[0]) - 128;
      } else if (width == 2) {
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
      } else {
        std::uint32_t raw = 0;
        for (unsigned b = 0; b < width; ++b) raw |= static_cast<std::uint32_t>(p[b]) << (8 * b);
        value = static_cast<std::int32_t>(raw << shift) >> shift;
      }
      out[i] = static_cast<float>(value >> drop_bits) / scale;
    }
    next += n;
    return n;
  }
};

template <bool kFloat>
std::expected<DecodedWaveform, std::string> read_wav(audio::wav::WavReader& reader, std::span<const std::uint8_t> bytes,
                                                     std::uint16_t channels, std::uint32_t rate, std::uint64_t frames) {
  const auto& spec = reader.spec();
  // The scale is 2^(bits - 1): 16 bits give 32768, which maps -32768..32767 onto -1 to just under
  // 1. Clamping the bits to at least 1 makes 0 bits give scale 1.
  const float scale = static_cast<float>(std::ldexp(1.0, std::max<int>(spec.bits_per_sample, 1) - 1));
  std::optional<PcmBlocks> pcm;
  if constexpr (!kFloat) pcm = PcmBlocks::over(reader, bytes);
  // Integer data wholly in the bytes and short enough to hold is converted in one pass, sized by
  // the header's sample count.
  if (pcm && frames <= kMaxHeldFrames) {
    std::vector<float> samples(pcm->count);
    pcm->read(samples, scale);
    return held_record(std::move(samples), channels, rate);
  }
  // Float data, or integer data that PcmBlocks rejects, is read sample by sample until the reader
  // reports the end; the reserve only sizes the buffer.
  if (frames <= kMaxHeldFrames) {
    std::vector<float> samples;
    samples.reserve(reader.sample_count());
    while (true) {
      auto v = next_wav_sample<kFloat>(reader, scale);
      if (!v) return std::unexpected(std::move(v.error()));
      if (!*v) break;
      samples.push_back(**v);
    }
    return held_record(std::move(samples), channels, rate);
  }
  // Streamed for exactly `frames` frames, a block at a time; a sample
  // missing at the end counts as 0.
  auto acc = peak_analysis::new_peak_accumulator(rate, channels, frames);
  static constexpr std::uint64_t kBlockFrames = 4096;
  // Each call works on its own copy of PcmBlocks, so the parts read independently; `next` is set
  // to the first sample of frame `from`. When fewer samples remain than n * channels, the rest of
  // the block is zero-filled before it is accumulated.
  auto stream = [channels](PeakAccumulator& into, PcmBlocks blocks, std::uint64_t from, std::uint64_t to,
                           float pcm_scale) {
    std::vector<float> block(kBlockFrames * channels);
    blocks.next = from * channels;
    for (std::uint64_t f = from; f < to; f += kBlockFrames) {
      const std::uint64_t n = std::min(kBlockFrames, to - f);
      const std::size_t got = blocks.read(std::span(block).first(n * channels), pcm_scale);
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.begin() + static_cast<std::ptrdiff_t>(n * channels),
                0.0f);
      peak_analysis::accumulate_frames(into, block.data(), n, channels);
    }
  };
  if (pcm) {
    // Integer samples are read straight from the bytes, so parts of the file
    // can be worked through on other threads at the same time.
    const std::uint64_t parts = std::clamp<std::uint64_t>(std::thread::hardware_concurrency(), 1, kStreamParts);
    std::vector<std::uint64_t> points = peak_analysis::split_points(acc, frames, parts);
    std::vector<PeakAccumulator> later;
    std::vector<std::thread> helpers;
    // Joins every helper when the function leaves, even by an exception, so no thread outlives
    // `later`, `points` or `pcm`, which it references.
    struct Join {
      std::vector<std::thread>& threads;
      ~Join() {
        for (auto& t : threads) {
          if (t.joinable()) t.join();
        }
      }
    } join{helpers};
    // `later` is filled completely before any helper starts, so its elements never move while a
    // thread refers to them.
    later.reserve(points.size());
    helpers.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::uint64_t to = i + 1 < points.size() ? points[i + 1] : frames;
      later.push_back(peak_analysis::continuation_accumulator(acc, to - points[i]));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::uint64_t to = i + 1 < points.size() ? points[i + 1] : frames;
      try {
        helpers.emplace_back([&, i, to] { stream(later[i], *pcm, points[i], to, scale); });
      } catch (const std::system_error&) {
        // After this break, helpers.size() is smaller than points.size(), and the merge loop
        // streams the remaining parts itself.
        break;  // the parts without a thread are streamed here, in order
      }
    }
    // This thread takes the first part, then appends the others in order.
    std::uint64_t done = points.empty() ? frames : points.front();
    stream(acc, *pcm, 0, done, scale);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::uint64_t to = i + 1 < points.size() ? points[i + 1] : frames;
      // A part is merged only when a helper ran it and append_continuation accepts it. Otherwise
      // the same frames are streamed here into acc, starting at `done`, so the frames always
      // arrive in order.
      if (i < helpers.size()) {
        helpers[i].join();
        if (peak_analysis::append_continuation(acc, std::move(later[i]))) {
          done = to;
          continue;
        }
      }
      stream(acc, *pcm, done, to, scale);
      done = to;
    }
    return streamed_record(std::move(acc), channels, rate);
  }
  // Without PcmBlocks, the reader fills each block. A read error aborts the decode, and samples
  // missing at the end count as 0.
  std::vector<float> block(kBlockFrames * channels);
  for (std::uint64_t f = 0; f < frames; f += kBlockFrames) {
    const std::uint64_t n = std::min(kBlockFrames, frames - f);
    for (std::size_t i = 0; i < n * channels; ++i) {
      auto v = next_wav_sample<kFloat>(reader, scale);
      if (!v) return std::unexpected(std::move(v.error()));
      block[i] = *v ? **v : 0.0f;
    }
    peak_analysis::accumulate_frames(acc, block.data(), n, channels);
  }
  return streamed_record(std::move(acc), channels, rate);
}

// Everything the decoder gives; past kMaxHeldFrames (or from the start, when
// the stated duration says so) the frames go into peaks instead.
DecodedWaveform read_decoder(audio::decoder::AudioDecoder& decoder, std::uint16_t channels, std::uint32_t rate) {
  std::optional<std::uint64_t> stated_frames;
  if (auto d = decoder.duration()) {
    // Seconds plus nanoseconds, times the rate, rounded; for example, 3.5 s at 48000 Hz gives
    // 168000 frames.
    const double secs = static_cast<double>(d->seconds) + static_cast<double>(d->nanoseconds) / 1e9;
    stated_frames = static_cast<std::uint64_t>(std::llround(secs * static_cast<double>(rate)));
  }
  const std::size_t chunk_frames = 16384;
  std::vector<float> chunk(chunk_frames * channels);
  std::optional<PeakAccumulator> acc;
  if (stated_frames && *stated_frames > kMaxHeldFrames) {
    acc = peak_analysis::new_peak_accumulator(rate, channels, *stated_frames);
  }
  std::vector<float> samples;
  // The reserve is capped at kMaxHeldFrames, so a wrong stated duration cannot cause a huge
  // allocation.
  if (!acc) samples.reserve(std::min<std::uint64_t>(stated_frames.value_or(0), kMaxHeldFrames) * channels);
  std::vector<float> tail(channels, 0.0f);
  while (true) {
    const std::size_t n = decoder.read(chunk);
    if (n == 0) break;
    if (acc) {
      const std::size_t whole = n / channels;
      peak_analysis::accumulate_frames(*acc, chunk.data(), whole, channels);
      if (n % channels != 0) {
        // The stream ended inside a frame: its missing samples count as 0.
        std::copy_n(chunk.data() + whole * channels, n % channels, tail.data());
        accumulate_frame(*acc, tail.data(), channels);
      }
    } else {
      samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      if (samples.size() / channels > kMaxHeldFrames) {
        // No stated duration and longer than we hold: estimate the length
        // from the share of the bytes consumed, and stream from here on.
        const double share = std::max(decoder.consumed_share(), 1e-6);
        const std::uint64_t held = samples.size() / channels;
        // For example, 1,000,000 held frames with a quarter of the bytes consumed give an expected
        // 4,000,000. The share is floored at 1e-6 so the division stays finite, and the estimate
        // is never below the frames already held.
        const auto expected = static_cast<std::uint64_t>(std::ceil(static_cast<double>(held) / share));
        acc = peak_analysis::new_peak_accumulator(rate, channels, std::max(expected, held));
        peak_analysis::accumulate_frames(*acc, samples.data(), held, channels);
        // Swapping with an empty vector releases the buffer's memory, not only its contents.
        std::vector<float>().swap(samples);
      }
    }
    // A read shorter than the chunk is taken as the end of the stream.
    if (n < chunk.size()) break;
  }
  if (acc) return streamed_record(std::move(*acc), channels, rate);
  return held_record(std::move(samples), channels, rate);
}

}  // namespace

// Peaks carry the frame count when present; otherwise the held samples are divided by the channel
// count, taken as at least 1.
std::uint64_t decoded_frames(const DecodedWaveform& waveform) {
  if (waveform.peaks) return waveform.peaks->frames;
  return waveform.sample_count() / decoded_channels(waveform);
}

std::uint64_t decoded_channels(const DecodedWaveform& waveform) {
  return std::max<std::uint64_t>(waveform.channels, 1);
}

std::size_t DecodeKeyHash::operator()(const DecodeKey& key) const noexcept {
  std::size_t h = 0;
  std::memcpy(&h, key.data(), sizeof h);  // the key is a cryptographic hash already
  return h;
}

// Estimates the bytes held: 4 per sample and per envelope value, 8 per peak bucket across the
// mono, left and right channels, plus 32. For example, 1000 samples with no envelope or peaks give
// 4032.
std::uint64_t decoded_waveform_size(const DecodedWaveform& waveform) {
  std::uint64_t buckets = 0;
  if (waveform.peaks) {
    buckets = waveform.peaks->mono.size();
    if (waveform.peaks->left) buckets = sat_add(buckets, waveform.peaks->left->size());
    if (waveform.peaks->right) buckets = sat_add(buckets, waveform.peaks->right->size());
  }
  std::uint64_t size = sat_mul(4, waveform.sample_count());
  size = sat_add(size, sat_mul(4, waveform.envelope_count()));
  size = sat_add(size, sat_mul(8, buckets));
  return sat_add(size, 32);
}

// Every lookup takes a tick, even a miss. A hit refreshes last_used and logs a record, which may
// compact the log. The returned shared_ptr shares ownership, so a later eviction does not free a
// waveform a caller still holds.
std::optional<std::shared_ptr<const DecodedWaveform>> decode_cache_lookup(WaveformDecodeCache& cache,
                                                                          const DecodeKey& key) {
  const std::uint64_t tick = take_tick(cache);
  auto it = cache.entries.find(key);
  if (it == cache.entries.end()) {
    count(counters().misses);
    return std::nullopt;
  }
  it->second.last_used = tick;
  auto waveform = it->second.waveform;
  cache.access_log.push_back({key, tick});
  decode_cache_compact(cache);
  count(counters().hits);
  return waveform;
}

void decode_cache_insert(WaveformDecodeCache& cache, const DecodeKey& key,
                         std::shared_ptr<const DecodedWaveform> waveform) {
  auto& c = counters();
  const std::uint64_t tick = take_tick(cache);
  const std::uint64_t size = decoded_waveform_size(*waveform);
  DecodeCacheEntry entry{std::move(waveform), tick, size};
  // Replacing an existing key first removes its old size from both the cache total and the process
  // counter.
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    const std::uint64_t old = it->second.size_bytes;
    cache.resident_bytes = cache.resident_bytes > old ? cache.resident_bytes - old : 0;
    sub_resident(old);
    it->second = std::move(entry);
  } else {
    cache.entries.emplace(key, std::move(entry));
  }
  cache.resident_bytes = sat_add(cache.resident_bytes, size);
  add_resident(size);
  count(c.inserts);
  cache.access_log.push_back({key, tick});
  decode_cache_compact(cache);
  // Evicts from the front of the access log. A record counts only if its tick still equals the
  // entry's last_used; a key used since then is skipped here and met again at its newer record.
  // The loop stops once within capacity or when the log is empty.
  while (cache.entries.size() > cache.capacity && !cache.access_log.empty()) {
    const AccessRecord oldest = cache.access_log.front();
    cache.access_log.pop_front();
    auto it = cache.entries.find(oldest.key);
    if (it == cache.entries.end() || it->second.last_used != oldest.tick) continue;  // stale record
    const std::uint64_t gone = it->second.size_bytes;
    cache.resident_bytes = cache.resident_bytes > gone ? cache.resident_bytes - gone : 0;
    sub_resident(gone);
    cache.entries.erase(it);
    count(c.evicts);
  }
}

void decode_cache_compact(WaveformDecodeCache& cache) {
  // The log may grow to 8 times capacity, at least capacity + 1, so capacity 16 allows 128
  // records. Past that it is rebuilt with one record per entry in last_used order, which drops
  // every stale record.
  const std::size_t limit = std::max(cache.capacity * 8, cache.capacity + 1);
  if (cache.access_log.size() <= limit) return;
  std::vector<AccessRecord> records;
  records.reserve(cache.entries.size());
  for (const auto& [key, entry] : cache.entries) records.push_back({key, entry.last_used});
  std::sort(records.begin(), records.end(), [](const AccessRecord& a, const AccessRecord& b) { return a.tick < b.tick; });
  cache.access_log.assign(records.begin(), records.end());
  count(counters().compactions);
}

DecodeCacheCounters decode_cache_counters() {
  const auto& c = counters();
  auto load = [](const std::atomic<std::uint64_t>& a) { return a.load(std::memory_order_relaxed); };
  return {load(c.lock_acquires), load(c.lock_wait_ns), load(c.lock_poison), load(c.hits),
          load(c.misses),        load(c.inserts),      load(c.evicts),      load(c.compactions),
          load(c.resident_bytes), load(c.peak_resident_bytes)};
}

void emit_decode_cache_telemetry(std::uint64_t new_value) {
  // Emits only on multiples of 1024, and only when hot-path telemetry and INFO for the target are
  // both enabled.
  if (new_value == 0 || new_value % 1024 != 0 || !logging::hotpath_telemetry_enabled()) return;
  if (!slog::enabled(slog::Level::Info, kTelemetryTarget)) return;
  const DecodeCacheCounters s = decode_cache_counters();
  // For example, 2,000,000 ns of waiting over 1000 acquires averages 2 µs.
  const double avg_wait_us =
      s.lock_acquires == 0 ? 0.0
                           : static_cast<double>(s.lock_wait_ns) / static_cast<double>(s.lock_acquires) / 1000.0;
  slog::emit(slog::Level::Info, kTelemetryTarget, kTelemetryMessage,
             {{"module", "waveform_decode_cache"},
              {"lock_acquires", s.lock_acquires},
              {"avg_lock_wait_us", avg_wait_us},
              {"lock_poison", s.lock_poison},
              {"hits", s.hits},
              {"misses", s.misses},
              {"inserts", s.inserts},
              {"evicts", s.evicts},
              {"compactions", s.compactions},
              {"resident_bytes", s.resident_bytes},
              {"peak_resident_bytes", s.peak_resident_bytes}});
}

WaveformRenderer new_waveform_renderer(std::uint32_t, std::uint32_t) {
  return WaveformRenderer{std::make_shared<WaveformRenderer::Shared>()};
}

std::expected<DecodedWaveform, std::string> load_waveform(const WaveformRenderer& renderer,
                                                          const audio::SharedBytes& bytes) {
  // A null byte pointer is treated as empty data.
  static const std::vector<std::uint8_t> kNoBytes;
  const std::vector<std::uint8_t>& data = bytes ? *bytes : kNoBytes;
  // The key hashes every byte (tens of milliseconds for a long file). A
  // cache with no entry misses whatever the key, so for a long file the key
  // is worked out beside the decode and only needed for the insert.
  std::future<DecodeKey> later;
  // Threshold of 4 MiB. The lambda copies the shared pointer, so the bytes stay alive while they
  // are hashed.
  if (data.size() >= kKeyBesideDecodeBytes) {
    try {
      later = std::async(std::launch::async, [b = bytes] { return support::blake3(*b); });
    } catch (const std::system_error&) {
      // No thread to spare: hashed here.
    }
  }
  std::optional<DecodeKey> key;
  // Computes the key at most once: from the future when one was started, otherwise by hashing
  // here.
  auto known_key = [&]() -> const DecodeKey& {
    if (!key) key = later.valid() ? later.get() : support::blake3(data);
    return *key;
  };
  bool missed = false;
  // While the hash is still running, an empty cache is counted as a miss without waiting for the
  // key. A non-empty cache needs the key, so the lookup waits for it.
  if (later.valid()) {
    with_cache(renderer, [&](WaveformDecodeCache& cache) {
      if (!cache.entries.empty()) return;
      (void)take_tick(cache);  // as the lookup's miss would
      count(counters().misses);
      missed = true;
    });
  }
  std::shared_ptr<const DecodedWaveform> hit;
  if (!missed) {
    const DecodeKey& k = known_key();
    with_cache(renderer, [&](WaveformDecodeCache& cache) {
      if (auto found = decode_cache_lookup(cache, k)) hit = std::move(*found);
    });
  }
  // The hit is returned by value; the cached object stays shared and unchanged.
  if (hit) return *hit;

  // Each decode attempt takes the next id; cache hits take none.
  const std::uint64_t decode_id = next_decode_id().fetch_add(1, std::memory_order_relaxed);
  std::expected<DecodedWaveform, std::string> decoded;
  if (auto reader = audio::wav::WavReader::open_memory(data)) {
    const auto& spec = reader->spec();
    // A channel count or rate of 0 is raised to 1, so the divisions by them cannot divide by zero.
    const auto channels = std::max<std::uint16_t>(spec.channels, 1);
    const auto rate = std::max<std::uint32_t>(spec.sample_rate, 1);
    const std::uint64_t frames = reader->sample_count() / channels;
    decoded = spec.sample_format == audio::wav::SampleFormat::Float
                  ? read_wav<true>(*reader, data, channels, rate, frames)
                  : read_wav<false>(*reader, data, channels, rate, frames);
  } else {
    auto decoder = audio::decoder::open_decoder_for_bytes(bytes);
    if (!decoder) return std::unexpected(std::move(decoder.error()));
    const auto channels = std::max<std::uint16_t>((*decoder)->channels(), 1);
    const auto rate = std::max<std::uint32_t>((*decoder)->sample_rate(), 1);
    decoded = read_decoder(**decoder, channels, rate);
  }
  // A failed decode returns before the key is needed. Any running hash future then blocks in its
  // destructor until the hash finishes.
  if (!decoded) return decoded;
  decoded->decode_id = decode_id;

  // The cache keeps its own copy; the caller receives `decoded`.
  auto shared = std::make_shared<const DecodedWaveform>(*decoded);
  const DecodeKey& k = known_key();
  // When the cache is poisoned the insert is skipped, and the decoded result is still returned.
  with_cache(renderer, [&](WaveformDecodeCache& cache) { decode_cache_insert(cache, k, shared); });
  return decoded;
}

}  // namespace ombrel::waveform::decode::cache
