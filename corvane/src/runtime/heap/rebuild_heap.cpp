#include "runtime/heap/rebuild_heap.h"

#include <malloc.h>

#include <mutex>

namespace corvane::runtime::heap {

void keep_heap_for_rebuilds() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Setting either threshold turns off glibc's adaptation of both, so both
    // are set.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  });
}

}  // namespace corvane::runtime::heap
