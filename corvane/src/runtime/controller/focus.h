// Focus traversal: the next or previous node of a window's tab order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include "gui/node_id.h"
#include "gui/node_map.h"

namespace corvane::runtime::controller {

using gui::NodeId;

// Each id of an order and its index in it.
using OrderPositions = gui::NodeMap<std::uint64_t>;

struct FocusStep {
  bool found = false;
  NodeId id = 0;
  friend bool operator==(const FocusStep&, const FocusStep&) = default;
};

// Forward after the last entry comes the first, backward before the first the
// last. A focused node outside the order starts at the first entry (forward)
// or the last (backward); so does no focus at all.
FocusStep next_focus_in_order(bool has_focus, NodeId focused, std::span<const NodeId> tab_order,
                              const OrderPositions& positions, bool backward);

}  // namespace corvane::runtime::controller
