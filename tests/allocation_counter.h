// Allocation counting for the tests that promise none: global operator new is
// replaced once for the whole test program (allocation_counter.cpp) and counts
// only on the thread that switched counting on, since other threads of the
// test process may allocate meanwhile.
#pragma once

#include <cstddef>

namespace ombrel_testing {

extern thread_local bool counting_allocations;
extern thread_local std::size_t allocations;

// Counts the allocations of this thread while it lives.
class AllocationCount {
 public:
  AllocationCount() {
    allocations = 0;
    counting_allocations = true;
  }
  ~AllocationCount() { counting_allocations = false; }
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  std::size_t seen() const { return allocations; }
};

}  // namespace ombrel_testing
