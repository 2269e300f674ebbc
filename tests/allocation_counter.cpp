/*
 * Replaces global operator new and delete for the whole test program. Every allocation goes
 * through malloc and is counted only while the calling thread's counting_allocations flag is set.
 * Every delete form goes to free.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace ombrel_testing {

thread_local bool counting_allocations = false;
thread_local std::size_t allocations = 0;

namespace {
void* counted_alloc(std::size_t size) {
  if (counting_allocations) ++allocations;
  // Zero-byte requests become one byte, since malloc(0) may return null, which operator new would
  // turn into bad_alloc.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

}  // namespace ombrel_testing

void* operator new(std::size_t size) {
  if (void* p = ombrel_testing::counted_alloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ombrel_testing::counted_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
