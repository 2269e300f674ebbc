// Storage for summary levels, reused across loads. A page the process
// touches for the first time costs more here than copying it (the kernel
// zeroes and maps it), and a summary is megabytes of them. When a summary is
// released its level storage goes back to a small pool, so the next load
// fills pages that are already mapped instead of faulting in fresh ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/page_warmer.h"

#include "gui_app/waveform/audio_file/loaded_sample.h"

namespace ombrel::gui_app::waveform::audio_file {

// The pool keeps at most this many bytes of released storage.
inline constexpr std::size_t kSummaryPoolBytes = std::size_t{64} << 20;

// An empty level with room for at least `count` buckets: storage from the
// pool when a released one fits (not more than twice the room needed), else
// fresh storage. Fresh storage is not advised for transparent huge pages:
// here the first huge fault of a process often stalls in the kernel's
// compaction for hundreds of milliseconds (seconds for a long file), a stall
// the user would see on a click. Its storage returns to the pool when the
// last owner lets go, while the pool has room.
std::shared_ptr<SummaryBuckets> new_summary_buckets(std::size_t count);

// A level of exactly `count` buckets whose values are unspecified (left from
// the storage's last use, or zero): for a reader that overwrites them all.
std::shared_ptr<SummaryBuckets> new_summary_buckets_to_fill(std::size_t count);

// A summary of `frames` signal values has this many levels, level k this
// many buckets (4 lanes a time bucket of 2^k values, at least one).
std::uint64_t summary_level_count(std::uint64_t frames);
std::uint64_t summary_level_buckets(std::uint64_t frames, std::uint64_t k);

// Storage for every level of a summary, taken before its values are
// computed and faulted in on a helper thread meanwhile, so the levels are
// built into mapped pages.
class SummaryStorage {
 public:
  SummaryStorage() = default;
  explicit SummaryStorage(std::uint64_t frames);
  SummaryStorage(SummaryStorage&&) = default;
  SummaryStorage& operator=(SummaryStorage&&) = default;
  // An empty level with room for `count` buckets: the one taken ahead for
  // level k when it has that room, else new storage.
  std::shared_ptr<SummaryBuckets> take(std::size_t k, std::size_t count);
  std::size_t levels() const { return levels_.size(); }

 private:
  std::vector<std::shared_ptr<SummaryBuckets>> levels_;
  std::unique_ptr<support::PageWarmer> warmers_[2];  // destroyed before the storage they warm
};

struct SummaryPoolCounters {
  std::uint64_t reused = 0;
  std::uint64_t fresh = 0;
  std::size_t pooled_bytes = 0;
};
SummaryPoolCounters summary_pool_counters();
// Frees everything the pool holds.
void drain_summary_pool();

}  // namespace ombrel::gui_app::waveform::audio_file
