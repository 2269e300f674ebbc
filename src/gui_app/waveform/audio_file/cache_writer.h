// Cache files written off the load's critical path. A load hands its record
// back as soon as the summary is built; one background thread then writes
// the cache file (through its own temporary file and a rename, as
// `store_cached_waveform_in` does) and prunes the folder. A file's record
// waiting to be written answers a second load of the unchanged file from
// memory; a cache file is only ever seen whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "gui_app/waveform/audio_file/loaded_sample.h"

namespace ombrel::gui_app::waveform::audio_file {

// At most this many records wait to be written; the oldest waiting one is
// dropped (counted) to make room, so a burst of long loads cannot hold an
// unbounded amount of memory.
inline constexpr std::size_t kMaxPendingStores = 4;

// Queues the record's cache file under the application's waveform cache
// folder (resolved now, on the caller's thread). Does nothing for the
// placeholder, a path that is not UTF-8, or when the folder is unavailable.
void store_cached_waveform_later(const LoadedSample& sample);
void store_cached_waveform_later_in(const std::filesystem::path& dir, const LoadedSample& sample,
                                    std::uint64_t cap_bytes);

// The record of `path` still waiting to be written (or being written), when
// its stamp and the content revision of `bytes` match it; none otherwise.
std::optional<LoadedSample> pending_cached_waveform(const std::filesystem::path& dir,
                                                    const std::filesystem::path& path,
                                                    const audio::SharedBytes& bytes);
std::optional<LoadedSample> pending_cached_waveform(const std::filesystem::path& path,
                                                    const audio::SharedBytes& bytes);

// Blocks until every queued cache file is written (or dropped); must not be
// called while a CacheWriterHold lives on this thread.
void wait_for_cache_writes();

// While one of these lives, the writer takes no new store off its queue (a
// store in progress finishes): what tests and benchmarks use to look at a
// load whose cache file is still pending.
class CacheWriterHold {
 public:
  CacheWriterHold();
  ~CacheWriterHold();
  CacheWriterHold(const CacheWriterHold&) = delete;
  CacheWriterHold& operator=(const CacheWriterHold&) = delete;
};

struct CacheWriterCounters {
  std::uint64_t written = 0;   // stores that ran (whether or not the file could be written)
  std::uint64_t replaced = 0;  // waiting stores superseded by a newer one of the same file
  std::uint64_t dropped = 0;   // waiting stores dropped for room
  std::uint64_t pending_hits = 0;
  double last_store_ms = 0;    // how long the last store took on the writer's thread
};
CacheWriterCounters cache_writer_counters();

}  // namespace ombrel::gui_app::waveform::audio_file
