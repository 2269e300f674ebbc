// Storage for summary levels, reused across loads. A page the process
// touches for the first time costs more here than copying it (the kernel
// zeroes and maps it), and a summary is megabytes of them. When a summary is
// released its level storage goes back to a small pool, so the next load
// fills pages that are already mapped instead of faulting in fresh ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gui_app/waveform/audio_file/loaded_sample.h"

namespace ombrel::gui_app::waveform::audio_file {

// The pool keeps at most this many bytes of released storage.
inline constexpr std::size_t kSummaryPoolBytes = std::size_t{64} << 20;

// An empty level with room for at least `count` buckets: storage from the
// pool when a released one fits (not more than twice the room needed), else
// fresh storage (advised for huge pages when `huge`: worth it for storage
// filled from a file, not for levels built while much memory was just freed,
// where the kernel's compaction costs more). Its storage returns to the pool
// when the last owner lets go, while the pool has room.
std::shared_ptr<SummaryBuckets> new_summary_buckets(std::size_t count, bool huge);

// A level of exactly `count` buckets whose values are unspecified (left from
// the storage's last use, or zero): for a reader that overwrites them all.
std::shared_ptr<SummaryBuckets> new_summary_buckets_to_fill(std::size_t count, bool huge);

struct SummaryPoolCounters {
  std::uint64_t reused = 0;
  std::uint64_t fresh = 0;
  std::size_t pooled_bytes = 0;
};
SummaryPoolCounters summary_pool_counters();
// Frees everything the pool holds.
void drain_summary_pool();

}  // namespace ombrel::gui_app::waveform::audio_file
