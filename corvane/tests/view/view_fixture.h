// Shared pieces of the view tree tests: a configurable widget, element
// shorthands, and a laid-out window (conversion, layout-tree pass, root
// layout) whose layout tree stays where its handles point.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/element/element.h"
#include "gui/layout_core/engine/engine.h"
#include "gui/paint/plan.h"
#include "gui/tree/conversion.h"
#include "gui/tree/layout_pass.h"
#include "gui/tree/walk.h"
#include "gui/widget/widget.h"
#include "../element_ids.h"

namespace view_test {

using namespace corvane::gui;
using corvane::gui::layout_core::Rect;
using corvane::gui::layout_core::Size;
using element::Element;
using element::Length;
using widget::FocusMode;

// A widget whose answers the test chooses. Its paint fills its rectangle in
// a marker colour so a test can see where it was painted.
class ProbeWidget : public widget::WidgetBase<ProbeWidget> {
 public:
  static constexpr theme::Rgba kMarker{1, 2, 3, 255};

  explicit ProbeWidget(Size natural = {40.0f, 20.0f}, FocusMode mode = FocusMode::NotFocusable) {
    header_.size.natural_size = natural;
    header_.size.min_size = natural;
    header_.focus_mode = static_cast<std::uint8_t>(mode);
  }

  bool stateful = true;
  bool wheel = false;
  // Calls of the two style setters in order: 'f' then the flag, 'o' then the
  // option.
  std::vector<std::pair<char, int>> setter_calls;
  int retained_from = -1;
  int tag = 0;

  bool is_stateful() const override { return stateful; }
  bool accepts_wheel() const override { return wheel; }
  bool set_style_flag(bool v) override {
    setter_calls.emplace_back('f', v ? 1 : 0);
    return true;
  }
  bool set_style_option(std::uint8_t v) override {
    setter_calls.emplace_back('o', v);
    return true;
  }
  void retain_state(const widget::Widget& previous) override {
    if (const auto* p = widget::widget_cast<ProbeWidget>(previous)) retained_from = p->tag;
  }
  void paint(paint::PaintPlan& list, Rect rect, const layout_core::engine::LayoutOutput&,
             const theme::Theme&) const override {
    list.items.emplace_back(paint::item::FillRect{rect, header_.id, kMarker});
  }
  widget::WidgetLayout& header() { return header_; }
};

struct ProbeOptions {
  Size natural{40.0f, 20.0f};
  FocusMode mode = FocusMode::NotFocusable;
  bool disabled = false;
  bool pointer_sensitive = false;
  bool stateful = true;
  bool wheel = false;
  bool mapper = false;
  bool unclipped = false;
};

inline widget::MessageMapper unit_mapper() {
  return widget::make_message_mapper<int>([](const widget::WidgetOutput&) -> std::optional<int> { return 1; });
}

inline Element probe(const ProbeOptions& o = {}) {
  auto w = std::make_unique<ProbeWidget>(o.natural, o.mode);
  w->header().disabled = o.disabled ? 1 : 0;
  w->header().pointer_sensitive = o.pointer_sensitive;
  w->header().unclipped = o.unclipped;
  w->stateful = o.stateful;
  w->wheel = o.wheel;
  return element::wrap_widget_element(std::nullopt, std::move(w), o.mapper ? unit_mapper() : nullptr);
}

using corvane_test::with_id;

inline Element sized(Element e, Length width, Length height) {
  e.width = width;
  e.height = height;
  return e;
}

template <class... E>
std::vector<Element> list(E&&... e) {
  std::vector<Element> v;
  (v.push_back(std::forward<E>(e)), ...);
  return v;
}

// Ids of the converted tree in pre-order (every variant, layers included).
inline void preorder_ids(const tree::ViewNode& n, std::vector<NodeId>& out) {
  out.push_back(n.id());
  const tree::ContainerNode* c = n.container();
  if (c == nullptr && n.layer() != nullptr) c = &n.layer()->container;
  if (c == nullptr) return;
  for (const auto& slot : c->children) preorder_ids(slot.node, out);
}

inline std::vector<NodeId> preorder_ids(const tree::ViewNode& n) {
  std::vector<NodeId> out;
  preorder_ids(n, out);
  return out;
}

// A converted, registered and laid-out tree.
struct LaidOut {
  tree::ViewNode root;
  tree::TreeIndex index;
  tree::LayoutTree layout_tree;
  layout_core::engine::LayoutEngine engine;
  layout_core::engine::ScrollOffsets offsets;
  layout_core::engine::LayoutOutput output;

  LaidOut(Element e, Rect viewport, layout_core::engine::LayoutOptions options = {},
          layout_core::engine::ScrollOffsets scroll = {})
      : root(tree::build_element_tree(std::move(e))), offsets(std::move(scroll)) {
    auto retained = tree::layout_retained_tree(root);
    index = std::move(retained.index);
    layout_tree = std::move(retained.tree);
    layout_core::engine::layout_root(engine, layout_tree.root(), viewport, offsets, options, output);
  }
  LaidOut(const LaidOut&) = delete;
  LaidOut& operator=(const LaidOut&) = delete;
};

}  // namespace view_test
