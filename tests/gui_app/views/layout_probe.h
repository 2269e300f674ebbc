// Looking into built views: elements by text id before conversion, and the
// laid-out rectangle of a text id after the real conversion and layout.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/element/element.h"
#include "gui/layout_core/engine/engine.h"
#include "gui/tree/conversion.h"
#include "gui/tree/layout_pass.h"
#include "gui/widget/widget.h"

namespace view_probe {

namespace ce = corvane::gui::element;
namespace ct = corvane::gui::tree;
namespace le = corvane::gui::layout_core::engine;
using corvane::gui::layout_core::Rect;
using ce::Element;

inline std::vector<const Element*> children_of(const Element& e) {
  std::vector<const Element*> out;
  auto add_all = [&](const std::vector<Element>& list) {
    for (const Element& c : list) out.push_back(&c);
  };
  if (const auto* k = std::get_if<ce::kind::Row>(&e.kind)) add_all(k->children);
  if (const auto* k = std::get_if<ce::kind::Column>(&e.kind)) add_all(k->children);
  if (const auto* k = std::get_if<ce::kind::Grid>(&e.kind)) add_all(k->children);
  if (const auto* k = std::get_if<ce::kind::Wrap>(&e.kind)) add_all(k->children);
  if (const auto* k = std::get_if<ce::kind::Stack>(&e.kind)) add_all(k->children);
  if (const auto* k = std::get_if<ce::kind::Scroll>(&e.kind)) out.push_back(k->child.get());
  if (const auto* k = std::get_if<ce::kind::Layer>(&e.kind)) out.push_back(k->child.get());
  return out;
}

inline void collect_keyed(const Element& e, std::string_view key, std::vector<const Element*>& out) {
  if (e.key && *e.key == key) out.push_back(&e);
  for (const Element* c : children_of(e)) collect_keyed(*c, key, out);
}

// The n-th element (pre-order) with the text id; null when there is none.
inline const Element* find_element(const Element& root, std::string_view key, std::size_t nth = 0) {
  std::vector<const Element*> found;
  collect_keyed(root, key, found);
  return nth < found.size() ? found[nth] : nullptr;
}

inline std::size_t count_keyed(const Element& root, std::string_view key) {
  std::vector<const Element*> found;
  collect_keyed(root, key, found);
  return found.size();
}

// The element's widget as W; null for another kind or type.
template <class W>
const W* widget_of(const Element& e) {
  const auto* w = std::get_if<ce::kind::Widget>(&e.kind);
  if (w == nullptr || !w->builder || !w->builder->widget) return nullptr;
  return corvane::gui::widget::widget_cast<W>(*w->builder->widget);
}

// Every widget of type W below `e`, in pre-order.
template <class W>
void collect_widgets(const Element& e, std::vector<const W*>& out) {
  if (const W* w = widget_of<W>(e)) out.push_back(w);
  for (const Element* c : children_of(e)) collect_widgets<W>(*c, out);
}

// A view converted, registered and laid out by the real engine.
struct LaidOutView {
  ct::ViewNode root;
  ct::TreeIndex index;
  ct::LayoutTree layout_tree;
  le::LayoutEngine engine;
  le::ScrollOffsets offsets;
  le::LayoutOutput output;

  LaidOutView(Element e, Rect viewport) : root(ct::build_element_tree(std::move(e))) {
    auto retained = ct::layout_retained_tree(root);
    index = std::move(retained.index);
    layout_tree = std::move(retained.tree);
    le::layout_root(engine, layout_tree.root(), viewport, offsets, {}, output);
  }
  LaidOutView(const LaidOutView&) = delete;
  LaidOutView& operator=(const LaidOutView&) = delete;

  // A keyed node's id is the hash of its parent's id and its key; the
  // pre-order walk finds each node whose id is that hash.
  std::vector<corvane::gui::NodeId> ids_of(std::string_view key) const {
    std::vector<corvane::gui::NodeId> ids;
    walk(root, ct::kRootParentId, key, ids);
    return ids;
  }

  std::optional<Rect> rect(std::string_view key, std::size_t nth = 0) const {
    const auto ids = ids_of(key);
    if (nth >= ids.size()) return std::nullopt;
    const Rect* r = output.rect_of(ids[nth]);
    if (r == nullptr) return std::nullopt;
    return *r;
  }

 private:
  static void walk(const ct::ViewNode& n, corvane::gui::NodeId parent, std::string_view key,
                   std::vector<corvane::gui::NodeId>& ids) {
    if (n.id() == ct::hash_element_key(parent, key)) ids.push_back(n.id());
    const ct::ContainerNode* c = n.container();
    if (c == nullptr && n.layer() != nullptr) c = &n.layer()->container;
    if (c == nullptr) return;
    for (const auto& slot : c->children) walk(slot.node, n.id(), key, ids);
  }
};

// Whether a message is `want`: the message type has no equality of its own.
template <class Message, class T>
bool is_message(const std::optional<Message>& got, const T& want) {
  if (!got) return false;
  const T* m = std::get_if<T>(&*got);
  return m != nullptr && *m == want;
}

inline void expect_rect(const std::optional<Rect>& got, Rect want, const std::string& what) {
  ASSERT_TRUE(got.has_value()) << what << ": not laid out";
  EXPECT_FLOAT_EQ(got->x0, want.x0) << what;
  EXPECT_FLOAT_EQ(got->y0, want.y0) << what;
  EXPECT_FLOAT_EQ(got->x1, want.x1) << what;
  EXPECT_FLOAT_EQ(got->y1, want.y1) << what;
}

}  // namespace view_probe
