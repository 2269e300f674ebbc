/*
 * Steps through a tab order using precomputed positions, wrapping at both ends. entry_at stops the
 * process with a message rather than index past the order.
 */
#include "runtime/controller/focus.h"

#include <cstdio>
#include <cstdlib>

namespace corvane::runtime::controller {

namespace {

NodeId entry_at(std::span<const NodeId> order, std::uint64_t index) {
  if (index >= order.size()) {
    // Positions built from another list than the order: an internal fault.
    std::fprintf(stderr, "runtime::controller::focus: tab order index %llu out of range (%zu entries)\n",
                 static_cast<unsigned long long>(index), order.size());
    std::abort();
  }
  return order[index];
}

}  // namespace

FocusStep next_focus_in_order(bool has_focus, NodeId focused, std::span<const NodeId> tab_order,
                              const OrderPositions& positions, bool backward) {
  // An empty order gives a step with found false.
  if (tab_order.empty()) return {};
  const std::uint64_t last = tab_order.size() - 1;
  const std::uint64_t start = backward ? last : 0;
  // A focus that the positions do not list falls through to the start entry.
  if (has_focus && !positions.empty()) {
    if (auto it = positions.find(focused); it != positions.end()) {
      const std::uint64_t p = it->second;
      // For an order of 4, backward from 0 gives 3 and forward from 3 gives 0.
      const std::uint64_t next = backward ? (p == 0 ? last : p - 1) : (p + 1) % tab_order.size();
      return {true, entry_at(tab_order, next)};
    }
  }
  return {true, entry_at(tab_order, start)};
}

}  // namespace corvane::runtime::controller
