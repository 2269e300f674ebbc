#include "support/page_warmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "support/thread_name.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace support {
namespace {

std::uintptr_t page_size() {
  static const std::uintptr_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
  }();
  return size;
}

}  // namespace

bool populate_for_write(void* data, std::size_t bytes) {
  if (data == nullptr || bytes == 0) return true;
  const std::uintptr_t page = page_size();
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Only whole pages inside the range: the pages at its edges may be shared
  // with other allocations, or end where the mapping ends.
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  if (last <= first) return true;
  while (::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

PageWarmer::PageWarmer(std::vector<std::span<std::byte>> ranges, std::size_t min_bytes) {
  std::size_t total = 0;
  for (const auto& r : ranges) total += r.size();
  if (total < min_bytes || total == 0) return;
  try {
    thread_ = std::thread([this, ranges = std::move(ranges)] {
      set_thread_name("page-warmer");
      for (const auto& r : ranges) {
        // Steps start on a page boundary, so no page between two is left out.
        const std::uintptr_t page = page_size();
        const auto begin = reinterpret_cast<std::uintptr_t>(r.data());
        const std::size_t lead = std::min<std::size_t>(((begin + page - 1) & ~(page - 1)) - begin, r.size());
        for (std::size_t at = lead; at < r.size(); at += kStepBytes) {
          if (stop_.load(std::memory_order_relaxed)) return;
          const std::size_t n = std::min(kStepBytes, r.size() - at);
          if (!populate_for_write(r.data() + at, n)) return;
          warmed_.fetch_add(n, std::memory_order_relaxed);
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the caller's own writes fault the pages in.
  }
}

PageWarmer::~PageWarmer() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void PageWarmer::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace support
