// Walks over a converted view tree: the search for a widget by id, the size
// statistics that let the tree index reserve its lists once per rebuild, and
// the deep copies popup windows make of their stored trees.
#pragma once

#include <cstdint>

#include "gui/node_id.h"
#include "gui/tree/view_node.h"

namespace corvane::gui::tree {

// The first widget node (depth first, in child order) whose header id is
// `id`. Layers are searched only when interactive; chips never match.
WidgetNode* find_node_by_id(ViewNode& node, NodeId id);
const WidgetNode* find_node_by_id(const ViewNode& node, NodeId id);

struct TreeStats {
  std::uint64_t widget_count = 0;
  std::uint64_t stateful_count = 0;            // widgets whose is_stateful answers true
  std::uint64_t scroll_count = 0;              // containers of kind Scroll
  std::uint64_t scrolled_container_count = 0;  // containers inside a scroll container
  std::uint64_t highlight_count = 0;           // styled containers with highlight_on_hover
  std::uint64_t max_depth = 0;
  std::uint64_t max_scroll_depth = 0;
  friend bool operator==(const TreeStats&, const TreeStats&) = default;
};

// Accumulates into `stats`; call with depth and scroll depth 0 for a root.
// A non-interactive layer's subtree is not counted (it is never registered).
void measure_tree_stats(const ViewNode& node, std::uint64_t depth, std::uint64_t scroll_depth, TreeStats& stats);
TreeStats measure_tree_stats(const ViewNode& root);

// Independent deep copies: widgets are cloned, mappers and labels shared.
ViewNode clone_tree_node(const ViewNode& node);
ContainerNode clone_layout_node(const ContainerNode& container);

}  // namespace corvane::gui::tree
