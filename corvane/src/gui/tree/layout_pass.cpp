/*
 * Makes one depth-first walk that both registers nodes in a TreeIndex and drives a
 * LayoutTreeBuilder through begin_container, leaf and end_container, so the index and the layout
 * tree see nodes in the same order. LayoutWorkLists carries the child-index path and the stack of
 * enclosing scroll container ids. Each container pushes onto them before its children and pops
 * after, so both are empty again when the walk ends. A non-interactive layer hands its whole
 * subtree to the unregistered variant. layout_retained_tree sizes everything from
 * measure_tree_stats first, while relayout_with_index refills an existing index, lists and layout
 * tree storage.
 */
#include "gui/tree/layout_pass.h"

namespace corvane::gui::tree {

using layout_core::ChildPlacement;
using layout_core::Size;
using widget::FocusMode;

// Every flag except stateful needs the disabled byte to be 0. An enabled, visible TabStop widget
// is focusable, a tab stop, a pointer target and a highlight blocker. A disabled widget enters
// only all_ids, id_paths, the clip chains and, when stateful, stateful_ids.
void register_widget_node(TreeIndex& index, const WidgetNode& node, std::span<const std::uint64_t> index_path,
                          std::span<const NodeId> scroll_stack) {
  const widget::Widget& w = *node.widget;
  const widget::WidgetLayout& h = w.layout();
  const bool enabled = h.disabled == 0;
  const bool has_focus_mode = h.focus() != FocusMode::NotFocusable;
  WidgetRecord r;
  r.index_path = index_path;
  r.clip_chain = scroll_stack;
  r.id = h.id;
  r.focusable = enabled && has_focus_mode;
  r.tab_stop = enabled && h.focus() == FocusMode::TabStop;
  // A mapper alone makes a widget a pointer target, even when it is neither focusable nor
  // pointer-sensitive.
  r.pointer_target = enabled && (has_focus_mode || h.pointer_sensitive || node.mapper != nullptr);
  r.wheel_target = enabled && w.accepts_wheel();
  r.stateful = w.is_stateful();
  r.highlight_blocker = enabled && h.visible && (has_focus_mode || h.pointer_sensitive);
  tree_index_insert_widget(index, r);
}

// The chain is taken before this container's own push, so a scroll container's chain holds only
// the scroll containers around it. A scroll container with no children gets no scroll_content, and
// so it stays out of scroll_containers, but it is still pushed.
bool register_element_node(const ContainerNode& c, std::vector<NodeId>& scroll_stack, TreeIndex& index) {
  const bool is_scroll = c.kind() == ContainerKind::Scroll;
  ContainerRecord r;
  r.clip_chain = scroll_stack;
  r.id = c.id;
  r.highlight = c.highlights();
  if (is_scroll && !c.children.empty()) r.scroll_content = c.children.front().node.id();
  tree_index_insert_element(index, r);
  if (!is_scroll) return false;
  scroll_stack.push_back(c.id);
  return true;
}

namespace {

void container_pass(const ContainerNode& c, const ChildPlacement& placement, LayoutWorkLists& lists,
                    TreeIndex& index, LayoutTreeBuilder& builder) {
  // Registering before the children puts a scroll container's id on the stack while its subtree is
  // visited. The pop after the loop happens only when this call pushed.
  const bool pushed = register_element_node(c, lists.scroll_stack, index);
  builder.begin_container(c.id, c.layout, placement);
  for (std::size_t i = 0; i < c.children.size(); ++i) {
    // The path grows by one entry per level: child 2 of the root's child 0 is registered with path
    // [0,2].
    lists.index_path.push_back(i);
    layout_tree_pass(c.children[i].node, c.children[i].placement, lists, index, builder);
    lists.index_path.pop_back();
  }
  if (pushed) lists.scroll_stack.pop_back();
  builder.end_container();
}

void container_pass_unregistered(const ContainerNode& c, const ChildPlacement& placement,
                                 LayoutTreeBuilder& builder) {
  builder.begin_container(c.id, c.layout, placement);
  for (const ChildSlot& slot : c.children) layout_tree_pass_unregistered(slot.node, slot.placement, builder);
  builder.end_container();
}

}  // namespace

void layout_tree_pass(const ViewNode& node, const ChildPlacement& placement, LayoutWorkLists& lists,
                      TreeIndex& index, LayoutTreeBuilder& builder) {
  if (const auto* w = node.widget()) {
    register_widget_node(index, *w, lists.index_path, lists.scroll_stack);
    const widget::WidgetLayout& h = w->widget->layout();
    // A widget is a layout leaf measured at its declared natural size.
    builder.leaf(h.id, h.size.natural_size, placement);
  } else if (const auto* c = node.container()) {
    container_pass(*c, placement, lists, index, builder);
  } else if (const auto* chip = node.chip()) {
    // A chip takes a zero-size leaf and is never registered.
    builder.leaf(chip->id, Size{0.0f, 0.0f}, placement);
  } else if (const auto* l = node.layer()) {
    // An interactive layer is registered like a container, while a passive layer is laid out
    // without touching the index or the work lists.
    if (l->interactive) {
      container_pass(l->container, placement, lists, index, builder);
    } else {
      container_pass_unregistered(l->container, placement, builder);
    }
  }
}

void layout_tree_pass_unregistered(const ViewNode& node, const ChildPlacement& placement,
                                   LayoutTreeBuilder& builder) {
  if (const auto* w = node.widget()) {
    builder.leaf(w->id(), w->widget->layout().size.natural_size, placement);
  } else if (const auto* c = node.container()) {
    container_pass_unregistered(*c, placement, builder);
  } else if (const auto* chip = node.chip()) {
    builder.leaf(chip->id, Size{0.0f, 0.0f}, placement);
  } else if (const auto* l = node.layer()) {
    container_pass_unregistered(l->container, placement, builder);
  }
}

RetainedLayout layout_retained_tree(const ViewNode& root) {
  RetainedLayout out;
  out.stats = measure_tree_stats(root);
  out.index = new_tree_index_with_capacity(out.stats);
  LayoutWorkLists lists;
  // Both lists are reserved from the measured depths before the walk pushes onto them.
  lists.scroll_stack.reserve(out.stats.max_scroll_depth);
  lists.index_path.reserve(out.stats.max_depth);
  LayoutTreeBuilder builder;
  layout_tree_pass(root, ChildPlacement{}, lists, out.index, builder);
  out.tree = builder.finish();
  return out;
}

LayoutTree relayout_with_index(const ViewNode& root, TreeIndex& index, LayoutWorkLists& lists,
                               LayoutTree recycled) {
  // Starting from empty lists makes every path and chain begin at the root, even if an earlier
  // walk was cut short.
  clear_tree_index(index);
  lists.scroll_stack.clear();
  lists.index_path.clear();
  // The builder reuses the storage of the layout tree being replaced.
  LayoutTreeBuilder builder(std::move(recycled));
  layout_tree_pass(root, ChildPlacement{}, lists, index, builder);
  return builder.finish();
}

}  // namespace corvane::gui::tree
