// The tree index: what input routing and focus ask of a converted tree
// without walking it again. Refilled by every layout-tree pass; all lists keep
// registration order, which is depth-first tree order and so paint order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gui/layout_core/engine/layout_tree.h"
#include "gui/node_id.h"
#include "gui/node_map.h"
#include "gui/tree/walk.h"
#include "runtime/surface/path.h"

namespace corvane::gui::tree {

using runtime::surface::ClipChain;
using runtime::surface::SurfacePath;

struct TreeIndex {
  std::vector<NodeId> all_ids;            // every registered widget
  std::vector<NodeId> focusable;          // enabled, focus mode Focusable or TabStop
  std::vector<NodeId> tab_order;          // enabled, focus mode TabStop
  std::vector<NodeId> pointer_targets;    // enabled and focusable, pointer-sensitive or mapped
  std::vector<NodeId> wheel_targets;      // enabled and accepts_wheel
  std::vector<NodeId> stateful_ids;       // is_stateful, enabled or not
  std::vector<NodeId> highlight_targets;  // styled containers with highlight_on_hover
  std::vector<NodeId> scroll_containers;  // scroll containers with a child
  NodeMap<SurfacePath> id_paths;                     // first registration wins
  NodeSet highlight_blockers;                        // enabled, visible, focusable or pointer-sensitive
  NodeMap<ClipChain> clip_chains;                    // widgets inside a scroll container
  NodeMap<ClipChain> container_clip_chains;          // the same for containers
  std::unordered_map<NodeId, NodeId> scroll_content;            // scroll container -> first child
};

struct WidgetRecord {
  std::span<const std::uint64_t> index_path;
  std::span<const NodeId> clip_chain;
  NodeId id = 0;
  bool focusable = false;
  bool tab_stop = false;
  bool pointer_target = false;
  bool wheel_target = false;
  bool stateful = false;
  bool highlight_blocker = false;
};

struct ContainerRecord {
  std::optional<NodeId> scroll_content;
  std::span<const NodeId> clip_chain;
  NodeId id = 0;
  bool highlight = false;
};

TreeIndex new_tree_index_with_capacity(const TreeStats& stats);
// Empties everything and reserves the capacities of `stats` (kept when larger).
void reset_tree_index(TreeIndex& index, const TreeStats& stats);
// Empties everything, keeping all capacity.
void clear_tree_index(TreeIndex& index);

void tree_index_insert_widget(TreeIndex& index, const WidgetRecord& record);
void tree_index_insert_element(TreeIndex& index, const ContainerRecord& record);

// The ids of `node` and everything below it, in pre-order.
using layout_core::engine::collect_subtree_ids;

}  // namespace corvane::gui::tree
