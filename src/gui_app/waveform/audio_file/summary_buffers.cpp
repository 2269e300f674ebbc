#include "gui_app/waveform/audio_file/summary_buffers.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <vector>

#include "gui_app/waveform/audio_file/gpu_signal.h"

namespace ombrel::gui_app::waveform::audio_file {
namespace {

constexpr std::size_t kBucketBytes = sizeof(SummaryBuckets::value_type);

struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<SummaryBuckets>> free;
  std::size_t bytes = 0;
  SummaryPoolCounters counters;
};

Pool& pool() {
  // Never destroyed: a summary may be released while static objects go.
  static Pool* p = new Pool;
  return *p;
}

void give_back(SummaryBuckets* buckets) {
  std::unique_ptr<SummaryBuckets> owned(buckets);
  const std::size_t size = owned->capacity() * kBucketBytes;
  if (size == 0) return;
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  if (p.bytes + size > kSummaryPoolBytes) return;  // freed here, outside the pool
  // The values stay: a reader that overwrites a whole level need not zero it.
  p.bytes += size;
  p.free.push_back(std::move(owned));
}

}  // namespace

namespace {

std::unique_ptr<SummaryBuckets> take_storage(std::size_t count) {
  std::unique_ptr<SummaryBuckets> buckets;
  {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    // The smallest released storage that fits, if it wastes no more than
    // the room asked for.
    auto best = p.free.end();
    for (auto it = p.free.begin(); it != p.free.end(); ++it) {
      const std::size_t cap = (*it)->capacity();
      if (cap >= count && cap <= 2 * count && (best == p.free.end() || cap < (*best)->capacity())) best = it;
    }
    if (best != p.free.end() && count > 0) {
      buckets = std::move(*best);
      p.free.erase(best);
      p.bytes -= buckets->capacity() * kBucketBytes;
      ++p.counters.reused;
    } else {
      ++p.counters.fresh;
    }
  }
  if (!buckets) {
    buckets = std::make_unique<SummaryBuckets>();
    buckets->reserve(count);
  }
  return buckets;
}

}  // namespace

std::shared_ptr<SummaryBuckets> new_summary_buckets(std::size_t count) {
  auto buckets = take_storage(count);
  buckets->clear();
  return std::shared_ptr<SummaryBuckets>(buckets.release(), give_back);
}

std::shared_ptr<SummaryBuckets> new_summary_buckets_to_fill(std::size_t count) {
  auto buckets = take_storage(count);
  buckets->resize(count);  // shrinking reused storage writes nothing
  return std::shared_ptr<SummaryBuckets>(buckets.release(), give_back);
}

std::uint64_t summary_level_count(std::uint64_t frames) {
  return static_cast<std::uint64_t>(std::bit_width(std::max<std::uint64_t>(frames, 1)));
}

std::uint64_t summary_level_buckets(std::uint64_t frames, std::uint64_t k) {
  if (k >= 64) return kSignalLanes;
  const std::uint64_t bucket_frames = std::uint64_t{1} << k;
  return std::max<std::uint64_t>((frames + bucket_frames - 1) / bucket_frames, 1) * kSignalLanes;
}

SummaryStorage::SummaryStorage(std::uint64_t frames) {
  const std::uint64_t count = summary_level_count(frames);
  // Level 0 is as big as all the others together and is filled first: it
  // has a helper of its own, the others share one.
  std::vector<std::span<std::byte>> rooms;
  levels_.reserve(count);
  rooms.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    levels_.push_back(new_summary_buckets(summary_level_buckets(frames, k)));
    if (k > 0) rooms.push_back(support::reserved_room(*levels_.back()));
  }
  warmers_[0] = std::make_unique<support::PageWarmer>(std::vector{support::reserved_room(*levels_[0])});
  warmers_[1] = std::make_unique<support::PageWarmer>(std::move(rooms));
}

std::shared_ptr<SummaryBuckets> SummaryStorage::take(std::size_t k, std::size_t count) {
  if (k < levels_.size() && levels_[k] && levels_[k]->capacity() >= count) return std::move(levels_[k]);
  return new_summary_buckets(count);
}

SummaryPoolCounters summary_pool_counters() {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  SummaryPoolCounters out = p.counters;
  out.pooled_bytes = p.bytes;
  return out;
}

void drain_summary_pool() {
  std::vector<std::unique_ptr<SummaryBuckets>> gone;
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  gone.swap(p.free);
  p.bytes = 0;
}

}  // namespace ombrel::gui_app::waveform::audio_file
