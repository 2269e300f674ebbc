/*
 * Produces a distinct seed for each new node map: one random base drawn once per process, plus a
 * shared atomic counter advanced on every call, with the sum passed through splitmix64.
 */
#include "gui/node_map.h"

#include <atomic>
#include <random>

namespace corvane::gui::detail {

namespace {

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t process_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::uint64_t next_node_map_seed() {
  static const std::uint64_t base = process_seed();
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old count, so the first call mixes the base itself; relaxed ordering is
  // enough because each caller only needs its own counter value.
  return splitmix64(base + counter.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed));
}

}  // namespace corvane::gui::detail
