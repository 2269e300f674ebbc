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

struct ViewNode {
  std::variant<ContainerNode, WidgetNode, ChipNode, LayerNode> value;

  ViewNode() = default;
  ViewNode(ContainerNode c) : value(std::move(c)) {}
  ViewNode(WidgetNode w) : value(std::move(w)) {}
  ViewNode(ChipNode c) : value(std::move(c)) {}
  ViewNode(LayerNode l) : value(std::move(l)) {}

  ContainerNode* container() { return std::get_if<ContainerNode>(&value); }
  const ContainerNode* container() const { return std::get_if<ContainerNode>(&value); }
  WidgetNode* widget() { return std::get_if<WidgetNode>(&value); }
  const WidgetNode* widget() const { return std::get_if<WidgetNode>(&value); }
  const ChipNode* chip() const { return std::get_if<ChipNode>(&value); }
  LayerNode* layer() { return std::get_if<LayerNode>(&value); }
  const LayerNode* layer() const { return std::get_if<LayerNode>(&value); }

  // The container's, widget's (from its header), chip's or layer's id.
  NodeId id() const;
};

struct ChildSlot {
  ViewNode node;
  ChildPlacement placement;
};

}  // namespace corvane::gui::tree
