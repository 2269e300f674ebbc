// Elements: the plain, owned description of a window that the application's
// view functions build from its state after every update. The runtime
// converts an element tree into a view tree (gui/tree/conversion.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui/layout_core/types.h"
#include "gui/node_id.h"
#include "gui/paint/plan.h"
#include "gui/tree/view_node.h"
#include "gui/widget/widget.h"

namespace corvane::gui::element {

using layout_core::CrossAxisAlignment;
using layout_core::Edges;
using layout_core::MainAxisAlignment;
using layout_core::Rect;
using tree::ElementStyle;
using widget::SizeSpec;

// How the parent Row, Column, Grid or Wrap sizes an element on one axis.
struct Length {
  enum class Kind : std::uint8_t { Auto = 0, Fill = 1, Fraction = 2, Fixed = 3 };
  Kind kind = Kind::Auto;
  float value = 0.0f;  // Fill: weight; Fraction: share of the available extent; Fixed: pixels

  static constexpr Length automatic() { return {}; }
  static constexpr Length fill(float weight) { return {Kind::Fill, weight}; }
  static constexpr Length fraction(float share) { return {Kind::Fraction, share}; }
  static constexpr Length fixed(float px) { return {Kind::Fixed, px}; }
  friend bool operator==(const Length&, const Length&) = default;
};

// A concrete widget and its optional mapper, waiting to become a node.
struct WidgetBuilder {
  std::unique_ptr<widget::Widget> widget;
  widget::MessageMapper mapper;

  SizeSpec size_spec() const { return widget->layout().size; }
};

struct Element;

namespace kind {
struct Node {
  // An already converted node, taken over unchanged; a default element holds
  // none and converts to an empty container.
  tree::ViewNode node = tree::ViewNode::unset();
};
struct Widget {
  std::unique_ptr<WidgetBuilder> builder;
};
struct Row {
  std::vector<Element> children;
  float spacing = 0.0f;
};
struct Column {
  std::vector<Element> children;
  float spacing = 0.0f;
};
struct Grid {
  std::vector<Element> children;
  std::uint64_t columns = 1;
  float column_spacing = 0.0f;
  float row_spacing = 0.0f;
};
struct Wrap {
  std::vector<Element> children;
  float spacing = 0.0f;
  float line_spacing = 0.0f;
};
struct Scroll {
  std::unique_ptr<Element> child;
};
// A scroll container whose content is virtualized vertically.
struct VirtualScroll {
  std::unique_ptr<Element> child;
  float overscan = 0.0f;  // pixels
};
struct Stack {
  std::vector<Element> children;
};
// A label at a fixed rectangle (also the drag preview). The label is held as
// the shared string the chip node will keep (null when none), which keeps
// this, the largest payload, and so every element small.
struct Chip {
  paint::SharedText label;
  Rect rect;
};
struct Layer {
  std::unique_ptr<Element> child;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool interactive = false;
};
}  // namespace kind

// The variant's index is the kind's position: Node 0, Widget 1, Row 2,
// Column 3, Grid 4, Wrap 5, Scroll 6, VirtualScroll 7, Stack 8, Chip 9,
// Layer 10.
using ElementKind = std::variant<kind::Node, kind::Widget, kind::Row, kind::Column, kind::Grid, kind::Wrap,
                                 kind::Scroll, kind::VirtualScroll, kind::Stack, kind::Chip, kind::Layer>;

struct Element {
  std::optional<std::uint64_t> numeric_id;  // used as the node id as is
  std::optional<std::string> key;           // hashed with the parent's id
  ElementKind kind;
  std::optional<SizeSpec> size_override;  // replaces a widget's declared size
  Length width;
  Length height;
  // Inner padding of a container; when none, 4 on every side with a style,
  // else 0.
  std::optional<Edges> padding;
  std::optional<ElementStyle> style;
  bool explicit_id = false;              // the id is collected before conversion
  bool subtree_has_explicit_id = false;  // some descendant has explicit_id
  bool hidden = false;                   // converted, registered, not painted
  std::optional<bool> style_flag;
  std::optional<std::uint8_t> style_option;  // 0, 1 or 2
  std::optional<CrossAxisAlignment> cross_alignment;
  std::optional<MainAxisAlignment> main_alignment;
  // A fixed child of a row or column that gives up its length when the
  // line does not fit (the layout's Shrink policy).
  bool shrinkable = false;
};

// ---- Builders -------------------------------------------------------------
// Containers keep their children in order and set subtree_has_explicit_id
// when a child has explicit_id or subtree_has_explicit_id; every other field
// keeps its default.

Element row(std::vector<Element> children, float spacing);
Element column(std::vector<Element> children, float spacing);
Element grid(std::vector<Element> children, std::uint64_t columns, float column_spacing, float row_spacing);
Element wrap(std::vector<Element> children, float spacing, float line_spacing);
Element stack(std::vector<Element> children);
Element scroll(Element child);
Element virtual_scroll(Element child, float overscan);
Element layer(Element child, float x, float y, float width, float height, bool interactive);
Element chip(std::optional<std::string> label, Rect rect);
// An already converted node as an element.
Element node_element(tree::ViewNode node);

// A Widget element: no id, key or size override, Auto lengths, no padding,
// the given style (none for widgets without one), no flags or options.
Element wrap_widget_element(std::optional<ElementStyle> style, std::unique_ptr<widget::Widget> widget,
                            widget::MessageMapper mapper);

// Replace the key with a copy of `key` and set explicit_id; the numeric id
// is left alone.
Element set_element_id(Element element, std::string key);
Element set_element_id_str(Element element, std::string_view key);

// ---- Shared values --------------------------------------------------------

paint::SharedText arc_str_from_string(std::string text);
std::shared_ptr<const std::vector<std::uint8_t>> arc_bytes_from_slice(std::span<const std::uint8_t> bytes);

// ---- Building a widget node -----------------------------------------------

// What an element hands to a widget's build.
struct ElementOverrides {
  std::optional<SizeSpec> size_override;
  NodeId id = 0;
  std::optional<std::uint8_t> role;  // present when the element has a style
  std::optional<std::uint8_t> tone;
  bool hidden = false;
  std::optional<bool> style_flag;
  std::optional<std::uint8_t> style_option;
};

// Writes the id, the size override, role and tone, clears `visible` when
// hidden, then calls set_style_flag and last set_style_option when present.
void apply_element_overrides(const ElementOverrides& overrides, widget::Widget& widget);

// Applies the overrides and moves the widget into a widget node with the
// builder's mapper.
tree::ViewNode build(std::unique_ptr<WidgetBuilder> builder, const ElementOverrides& overrides);

}  // namespace corvane::gui::element
