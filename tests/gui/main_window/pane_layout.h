// One pane of the main window laid out alone by the real engine, with the
// key record on, so a test reads rectangles, widgets, nodes and the paint
// plan by the text ids the views give.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/element/element.h"
#include "gui/layout_core/engine/engine.h"
#include "gui/paint/plan.h"
#include "gui/paint/traversal.h"
#include "gui/theme/theme.h"
#include "gui/tree/conversion.h"
#include "gui/tree/key_record.h"
#include "gui/tree/layout_pass.h"
#include "gui/widget/widget.h"

namespace pane_test {

namespace cg = corvane::gui;
using cg::element::Element;
using cg::layout_core::Rect;

struct LaidOutView {
  cg::tree::KeyRecord keys;  // first: the conversion of `root` writes it
  cg::tree::ViewNode root;
  cg::tree::TreeIndex index;
  cg::tree::LayoutTree layout_tree;
  cg::layout_core::engine::LayoutEngine engine;
  cg::layout_core::engine::ScrollOffsets offsets;
  cg::layout_core::engine::LayoutOutput output;

  // `scroll`: scroll containers' offsets by node id, as the window holds them.
  LaidOutView(Element view, Rect viewport, cg::layout_core::engine::ScrollOffsets scroll = {})
      : root(cg::tree::build_element_tree_recorded(std::move(view), keys)) {
    offsets = std::move(scroll);
    auto retained = cg::tree::layout_retained_tree(root);
    index = std::move(retained.index);
    layout_tree = std::move(retained.tree);
    cg::layout_core::engine::layout_root(engine, layout_tree.root(), viewport, offsets, {}, output);
  }
  LaidOutView(const LaidOutView&) = delete;
  LaidOutView& operator=(const LaidOutView&) = delete;

  bool has(const std::string& text_id) const { return keys.count(text_id) > 0; }
  std::size_t count(const std::string& text_id) const { return keys.count(text_id); }
  // The node of the n-th element with the text id.
  cg::NodeId id_of(const std::string& text_id, std::size_t n = 0) const {
    if (const auto id = keys.find(text_id, n)) return *id;
    ADD_FAILURE() << "no element " << text_id;
    return 0;
  }
  Rect rect(const std::string& text_id, std::size_t n = 0) const {
    if (const auto r = cg::tree::key_rect(keys, output, text_id, n)) return *r;
    ADD_FAILURE() << text_id << " was not laid out";
    return {};
  }
  // The widget of a text id, as its concrete type.
  template <class W>
  const W* widget(const std::string& text_id) const {
    const cg::NodeId id = id_of(text_id);
    const W* found = nullptr;
    find_widget<W>(root, id, found);
    return found;
  }
  // The converted node of a text id (container or leaf).
  const cg::tree::ViewNode* node(const std::string& text_id) const { return find_node(root, id_of(text_id)); }

  cg::paint::PaintPlan paint_plan() const {
    cg::paint::PaintPlan plan;
    const cg::theme::Theme theme = cg::theme::default_theme();
    cg::paint::paint_frame_display_list(root, output, theme, {}, plan);
    return plan;
  }

 private:
  static const cg::tree::ViewNode* find_node(const cg::tree::ViewNode& n, cg::NodeId id) {
    if (n.id() == id) return &n;
    const cg::tree::ContainerNode* c = n.container();
    if (c == nullptr && n.layer() != nullptr) c = &n.layer()->container;
    if (c == nullptr) return nullptr;
    for (const auto& slot : c->children) {
      if (const auto* found = find_node(slot.node, id)) return found;
    }
    return nullptr;
  }
  template <class W>
  static void find_widget(const cg::tree::ViewNode& n, cg::NodeId id, const W*& out) {
    const cg::tree::ViewNode* found = find_node(n, id);
    if (found && found->widget() && found->widget()->widget) out = cg::widget::widget_cast<W>(*found->widget()->widget);
  }
};

inline float width(const Rect& r) { return r.x1 - r.x0; }
inline float height(const Rect& r) { return r.y1 - r.y0; }

// Where in the paint plan the first item owned by `owner` sits; none when the
// node painted nothing.
inline std::optional<std::size_t> first_item_of(const cg::paint::PaintPlan& plan, cg::NodeId owner) {
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const bool owned = std::visit(
        [&](const auto& item) {
          if constexpr (requires { item.owner; }) return item.owner == owner;
          return false;
        },
        plan.items[i]);
    if (owned) return i;
  }
  return std::nullopt;
}

}  // namespace pane_test
