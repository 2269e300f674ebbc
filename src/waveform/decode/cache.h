// The decode step of a sample load that neither the waveform cache file nor
// the WAV display path served: the file's bytes decoded to all their samples,
// or, for a long file, to peak buckets and a mean envelope computed while
// streaming, so that a long recording never sits in memory as samples.
//
// Results go into a small LRU cache keyed by the BLAKE3 hash of the bytes. It
// belongs to its renderer, and each load builds its own renderer, so it never
// hits across loads; it is kept because its counters and telemetry are how
// the load's decode work is watched. The lock is taken once for the lookup
// and once for the insert and never held while decoding.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/shared_bytes.h"
#include "support/blake3.h"
#include "waveform/peak_analysis.h"

namespace ombrel::waveform::decode::cache {

inline constexpr std::string_view kTelemetryTarget = "perf::hotpath";
inline constexpr std::string_view kTelemetryMessage = "Waveform decode cache telemetry snapshot";

struct DecodedWaveform {
  // All samples, interleaved; empty when the file was streamed.
  std::shared_ptr<const std::vector<float>> samples;
  // Mean level per window of frames; empty when all samples are held.
  std::shared_ptr<const std::vector<float>> envelope;
  std::uint64_t decode_id = 0;
  std::uint64_t envelope_window = 1;
  // Present only when the file was streamed.
  std::shared_ptr<const peak_analysis::WaveformPeaks> peaks;
  std::uint32_t envelope_rate = 0;
  float duration_secs = 0.0f;
  std::uint32_t sample_rate = 1;
  std::uint16_t channels = 1;

  std::size_t sample_count() const { return samples ? samples->size() : 0; }
  std::size_t envelope_count() const { return envelope ? envelope->size() : 0; }
};

std::uint64_t decoded_frames(const DecodedWaveform& waveform);
std::uint64_t decoded_channels(const DecodedWaveform& waveform);

using DecodeKey = support::Blake3Hash;

struct DecodeKeyHash {
  std::size_t operator()(const DecodeKey& key) const noexcept;
};

struct DecodeCacheEntry {
  std::shared_ptr<const DecodedWaveform> waveform;
  std::uint64_t last_used = 0;
  std::uint64_t size_bytes = 0;
};

struct AccessRecord {
  DecodeKey key;
  std::uint64_t tick = 0;
};

struct WaveformDecodeCache {
  std::deque<AccessRecord> access_log;  // one record per hit or insert, oldest first
  std::unordered_map<DecodeKey, DecodeCacheEntry, DecodeKeyHash> entries;
  std::size_t capacity = 8;
  std::uint64_t next_tick = 1;  // never 0
  std::uint64_t resident_bytes = 0;
};

// 4 per sample and envelope value, 8 per peak bucket, 32 for the record.
std::uint64_t decoded_waveform_size(const DecodedWaveform& waveform);

std::optional<std::shared_ptr<const DecodedWaveform>> decode_cache_lookup(WaveformDecodeCache& cache,
                                                                          const DecodeKey& key);
void decode_cache_insert(WaveformDecodeCache& cache, const DecodeKey& key,
                         std::shared_ptr<const DecodedWaveform> waveform);
void decode_cache_compact(WaveformDecodeCache& cache);

// The process-wide counters, shared by every cache.
struct DecodeCacheCounters {
  std::uint64_t lock_acquires = 0;
  std::uint64_t lock_wait_ns = 0;
  std::uint64_t lock_poison = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t inserts = 0;
  std::uint64_t evicts = 0;
  std::uint64_t compactions = 0;
  std::uint64_t resident_bytes = 0;
  std::uint64_t peak_resident_bytes = 0;
};
DecodeCacheCounters decode_cache_counters();

// Logs the counters' snapshot when `new_value` is a multiple of 1024 and the
// hot-path telemetry switch is on.
void emit_decode_cache_telemetry(std::uint64_t new_value);

// A handle to one decode cache behind its lock. Copies share the cache.
class WaveformRenderer {
 public:
  struct Shared {
    std::mutex mutex;
    // Set when an operation threw while the lock was held; the cache is then
    // bypassed, since its bookkeeping may be half done.
    bool poisoned = false;
    WaveformDecodeCache cache;
  };

  std::shared_ptr<Shared> shared;
};

// The two numbers are the view's size; nothing here uses them.
WaveformRenderer new_waveform_renderer(std::uint32_t width, std::uint32_t height);

// Decodes the bytes (WAV reader first, the general decoder for everything
// else), or returns the cached record of the same bytes. The error is the WAV
// reader's or the decoder's text.
std::expected<DecodedWaveform, std::string> load_waveform(const WaveformRenderer& renderer,
                                                          const audio::SharedBytes& bytes);

}  // namespace ombrel::waveform::decode::cache
