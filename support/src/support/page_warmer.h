// A page the process writes for the first time costs a fault in which the
// kernel finds, zeroes and maps it: here about 0.4 ms a megabyte, more than
// the write itself. A buffer whose size is known before it is filled can
// have its pages faulted in on a helper thread while the caller still
// computes what goes into it. The kernel's populate request never changes
// a page that is already there, so the caller may write the buffer while the
// helper works on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

namespace support {

// Faults in, for writing, the whole pages inside [data, data + bytes) that
// are not yet mapped, without changing any byte. Returns false when the
// kernel cannot (too old, or out of memory); nothing is harmed then.
bool populate_for_write(void* data, std::size_t bytes);

class PageWarmer {
 public:
  PageWarmer() = default;
  // Starts warming the ranges in order, a few megabytes at a time. Ranges
  // under `min_bytes` in all are not worth a thread: nothing is started.
  explicit PageWarmer(std::vector<std::span<std::byte>> ranges, std::size_t min_bytes = kMinBytes);
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;
  // Stops at the next step and joins: the ranges must outlive the warmer.
  ~PageWarmer();

  // Whether a helper thread was started.
  bool started() const { return thread_.joinable(); }
  // Blocks until every range is warmed (or the kernel refused).
  void wait();
  // Bytes warmed so far.
  std::size_t warmed_bytes() const { return warmed_.load(std::memory_order_relaxed); }

  static constexpr std::size_t kMinBytes = std::size_t{8} << 20;
  static constexpr std::size_t kStepBytes = std::size_t{4} << 20;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> warmed_{0};
  std::thread thread_;
};

// The storage of a vector's reserved room, as a range for a warmer.
template <class T>
std::span<std::byte> reserved_room(std::vector<T>& v) {
  return {reinterpret_cast<std::byte*>(v.data()), v.capacity() * sizeof(T)};
}

}  // namespace support
