// The converted view tree: what an element tree becomes once every node has
// its id. Containers keep the layout engine's container fields and a
// placement per child; widgets are boxed with their optional mapper; chips
// are labels at a fixed rectangle; layers float one child over the content.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "gui/layout_core/types.h"
#include "gui/node_id.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"

namespace corvane::gui::tree {

using layout_core::ChildPlacement;
using layout_core::ContainerKind;
using layout_core::ContainerLayout;
using layout_core::Rect;

// Role, tone and whether a container highlights under the pointer.
struct ElementStyle {
  theme::StyleRole role = theme::StyleRole::Flat;
  theme::Tone tone = theme::Tone::Neutral;
  bool highlight_on_hover = false;
  friend bool operator==(const ElementStyle&, const ElementStyle&) = default;
};

struct ChildSlot;

struct ContainerNode {
  std::vector<std::pair<float, float>> breakpoints;  // (min, max); the conversion leaves it empty
  std::optional<float> aspect_ratio;                 // the conversion leaves it none
  ContainerLayout layout;                            // kind, padding, spacing, alignment, overflow, ...
  std::vector<ChildSlot> children;
  NodeId id = 0;
  std::optional<ElementStyle> style;  // none: no background, no highlight

  ContainerKind kind() const { return layout.kind; }
  bool highlights() const { return style && style->highlight_on_hover; }
};

struct WidgetNode {
  std::unique_ptr<widget::Widget> widget;
  widget::MessageMapper mapper;  // null: the widget produces no messages

  NodeId id() const { return widget->layout().id; }
};

struct ChipNode {
  NodeId id = 0;
  Rect rect;
  paint::SharedText label;  // null when none
  std::uint8_t role = static_cast<std::uint8_t>(theme::StyleRole::Panel);
  std::uint8_t tone = static_cast<std::uint8_t>(theme::Tone::Neutral);
};

struct LayerNode {
  ContainerNode container;  // kind Layer, one child
  bool interactive = false;
};

// One converted node. Containers, chips and layers are boxed, so that a node
// (and the child slot holding it) stays small: the long child lists of big
// views are mostly widget leaves, and their size decides how much memory a
// rebuild writes and walks.
struct ViewNode {
  std::variant<std::unique_ptr<ContainerNode>, WidgetNode, std::unique_ptr<ChipNode>, std::unique_ptr<LayerNode>>
      value;

  // An empty container, as a default-constructed container record would be.
  ViewNode();
  // A slot that holds no node yet, as a node is after being moved from: every
  // accessor answers null and id() 0. Only an element's Node payload starts
  // out like this (the conversion then gives an empty container), so that
  // making an element allocates nothing for the payload it does not use.
  static ViewNode unset() { return ViewNode(UnsetTag{}); }
  bool is_unset() const {
    const auto* p = std::get_if<std::unique_ptr<ContainerNode>>(&value);
    return p != nullptr && *p == nullptr;
  }
  ViewNode(ContainerNode c);
  ViewNode(WidgetNode w) : value(std::move(w)) {}
  ViewNode(ChipNode c);
  ViewNode(LayerNode l);

  // Null for another kind of node (and for a node that was moved from).
  ContainerNode* container() {
    auto* p = std::get_if<std::unique_ptr<ContainerNode>>(&value);
    return p ? p->get() : nullptr;
  }
  const ContainerNode* container() const {
    const auto* p = std::get_if<std::unique_ptr<ContainerNode>>(&value);
    return p ? p->get() : nullptr;
  }
  WidgetNode* widget() { return std::get_if<WidgetNode>(&value); }
  const WidgetNode* widget() const { return std::get_if<WidgetNode>(&value); }
  const ChipNode* chip() const {
    const auto* p = std::get_if<std::unique_ptr<ChipNode>>(&value);
    return p ? p->get() : nullptr;
  }
  LayerNode* layer() {
    auto* p = std::get_if<std::unique_ptr<LayerNode>>(&value);
    return p ? p->get() : nullptr;
  }
  const LayerNode* layer() const {
    const auto* p = std::get_if<std::unique_ptr<LayerNode>>(&value);
    return p ? p->get() : nullptr;
  }

  // The container's, widget's (from its header), chip's or layer's id; 0 for
  // a node that was moved from.
  NodeId id() const;

 private:
  struct UnsetTag {};
  explicit ViewNode(UnsetTag) : value(std::unique_ptr<ContainerNode>()) {}
};

struct ChildSlot {
  ViewNode node;
  ChildPlacement placement;
};

inline ViewNode::ViewNode() : value(std::make_unique<ContainerNode>()) {}
inline ViewNode::ViewNode(ContainerNode c) : value(std::make_unique<ContainerNode>(std::move(c))) {}
inline ViewNode::ViewNode(ChipNode c) : value(std::make_unique<ChipNode>(std::move(c))) {}
inline ViewNode::ViewNode(LayerNode l) : value(std::make_unique<LayerNode>(std::move(l))) {}

inline NodeId ViewNode::id() const {
  if (const WidgetNode* w = widget()) return w->widget ? w->widget->layout().id : 0;
  if (const ContainerNode* c = container()) return c->id;
  if (const ChipNode* c = chip()) return c->id;
  if (const LayerNode* l = layer()) return l->container.id;
  return 0;
}

}  // namespace corvane::gui::tree
