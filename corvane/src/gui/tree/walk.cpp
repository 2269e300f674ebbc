/*
 * Provides recursive walks and deep copies over ViewNode trees. find_in serves both the const and
 * the mutable search. measure_tree_stats descends exactly where the registering layout pass does,
 * into containers and interactive layers but never into chips or passive layers, so its counts
 * match the index reservations. clone_tree_node and clone_layout_node recurse through each other.
 */
#include "gui/tree/walk.h"

#include <algorithm>

namespace corvane::gui::tree {

namespace {

template <class Node, class Widget>
Widget* find_in(Node& node, NodeId id) {
  // A widget node whose widget pointer is null never matches. The first match in depth-first child
  // order wins.
  if (auto* w = node.widget()) return w->widget && w->widget->layout().id == id ? w : nullptr;
  auto* c = node.container();
  if (c == nullptr) {
    auto* l = node.layer();
    // Chips, unset nodes and non-interactive layers end the search along this branch.
    if (l == nullptr || !l->interactive) return nullptr;
    c = &l->container;
  }
  for (auto& slot : c->children)
    if (Widget* found = find_in<Node, Widget>(slot.node, id)) return found;
  return nullptr;
}

}  // namespace

WidgetNode* find_node_by_id(ViewNode& node, NodeId id) { return find_in<ViewNode, WidgetNode>(node, id); }

const WidgetNode* find_node_by_id(const ViewNode& node, NodeId id) {
  return find_in<const ViewNode, const WidgetNode>(node, id);
}

// depth counts ancestors and scroll_depth counts enclosing Scroll containers. For a root Scroll
// with one widget child, the widget is seen at depth 1 and scroll depth 1, giving scroll_count 1
// and scrolled_container_count 0.
void measure_tree_stats(const ViewNode& node, std::uint64_t depth, std::uint64_t scroll_depth, TreeStats& stats) {
  stats.max_depth = std::max(stats.max_depth, depth);
  stats.max_scroll_depth = std::max(stats.max_scroll_depth, scroll_depth);
  if (const auto* w = node.widget()) {
    ++stats.widget_count;
    if (w->widget && w->widget->is_stateful()) ++stats.stateful_count;
    return;
  }
  const ContainerNode* c = node.container();
  if (c == nullptr) {
    const LayerNode* l = node.layer();
    if (l == nullptr || !l->interactive) return;  // chips and passive layers
    c = &l->container;
  }
  // A container is counted when a scroll container encloses it, which is when the layout pass
  // gives it a non-empty chain for container_clip_chains.
  if (scroll_depth > 0) ++stats.scrolled_container_count;
  const bool is_scroll = c->kind() == ContainerKind::Scroll;
  if (is_scroll) ++stats.scroll_count;
  if (c->highlights()) ++stats.highlight_count;
  for (const ChildSlot& slot : c->children)
    measure_tree_stats(slot.node, depth + 1, scroll_depth + (is_scroll ? 1 : 0), stats);
}

TreeStats measure_tree_stats(const ViewNode& root) {
  TreeStats stats;
  measure_tree_stats(root, 0, 0, stats);
  return stats;
}

ContainerNode clone_layout_node(const ContainerNode& c) {
  ContainerNode out;
  out.breakpoints = c.breakpoints;
  out.aspect_ratio = c.aspect_ratio;
  out.layout = c.layout;
  out.id = c.id;
  out.style = c.style;
  out.children.reserve(c.children.size());
  // Each child is cloned recursively and its placement is copied.
  for (const ChildSlot& slot : c.children) out.children.push_back(ChildSlot{clone_tree_node(slot.node), slot.placement});
  return out;
}

ViewNode clone_tree_node(const ViewNode& node) {
  // clone_box gives an independent widget, while the copied shared_ptr leaves the mapper shared
  // between both trees.
  if (const WidgetNode* w = node.widget()) return WidgetNode{w->widget ? w->widget->clone_box() : nullptr, w->mapper};
  if (const ContainerNode* c = node.container()) return clone_layout_node(*c);
  if (const ChipNode* c = node.chip()) return *c;
  if (const LayerNode* l = node.layer()) return LayerNode{clone_layout_node(l->container), l->interactive};
  // An unset node copies as an unset node.
  return ViewNode::unset();  // a node that was moved from copies as one
}

}  // namespace corvane::gui::tree
