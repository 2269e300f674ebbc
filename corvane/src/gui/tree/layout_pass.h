// The layout-tree pass: one walk over a converted tree that registers every
// reachable widget and container in the tree index and builds the layout
// engine's input tree. Passive (non-interactive) layers are laid out but
// never registered, so nothing in them can be hit, focused or found.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/layout_core/engine/layout_tree.h"
#include "gui/node_id.h"
#include "gui/tree/index.h"
#include "gui/tree/view_node.h"
#include "gui/tree/walk.h"

namespace corvane::gui::tree {

using layout_core::engine::LayoutTree;
using layout_core::engine::LayoutTreeBuilder;

// The scroll-container stack (the current clip chain) and the child-index
// path of the node being visited. Both are empty between passes.
struct LayoutWorkLists {
  std::vector<NodeId> scroll_stack;
  std::vector<std::uint64_t> index_path;
};

// Derives the six registration flags from the widget's header and queries
// and inserts the widget with a copy of the path and the stack as its chain.
void register_widget_node(TreeIndex& index, const WidgetNode& node, std::span<const std::uint64_t> index_path,
                          std::span<const NodeId> scroll_stack);

// Inserts the container with the stack as its chain; a Scroll container then
// pushes its own id and the result is true (pop it after the children).
bool register_element_node(const ContainerNode& container, std::vector<NodeId>& scroll_stack, TreeIndex& index);

// Registers `node` and its subtree and adds it to `builder` with `placement`.
void layout_tree_pass(const ViewNode& node, const layout_core::ChildPlacement& placement, LayoutWorkLists& lists,
                      TreeIndex& index, LayoutTreeBuilder& builder);
// The same layout nodes without touching an index or the work lists.
void layout_tree_pass_unregistered(const ViewNode& node, const layout_core::ChildPlacement& placement,
                                   LayoutTreeBuilder& builder);

// A window's first pass: statistics, an index sized from them, the pass.
// Handles into `tree` must be taken where the result finally lives.
struct RetainedLayout {
  TreeIndex index;
  LayoutTree tree;
  TreeStats stats;
};
RetainedLayout layout_retained_tree(const ViewNode& root);

// Empties the index (keeping its capacity) and the work lists and runs the
// pass again over the same tree. The new layout tree is built in the storage
// of `recycled`, the layout tree it replaces (when the caller has one).
LayoutTree relayout_with_index(const ViewNode& root, TreeIndex& index, LayoutWorkLists& lists,
                               LayoutTree recycled = {});

}  // namespace corvane::gui::tree
