/*
 * Builds the Element values that view functions assemble, bottom-up, since each container takes
 * its children as finished values. The five list containers share one template that sets
 * subtree_has_explicit_id from the direct children before moving them into the kind variant.
 * Scroll, VirtualScroll and Layer apply the same check to their single child and then box it.
 * Chip, Node and Widget leaves start with both id flags false. A Widget element holds a
 * WidgetBuilder, which build() later turns into a view node once apply_element_overrides has
 * written the element's overrides into the widget.
 */
#include "gui/element/element.h"

#include <utility>

namespace corvane::gui::element {

namespace {

// Checking both flags carries the mark up one level per builder call. For example, a keyed leaf
// inside a row inside a column: the row sees explicit_id, and the column sees the row's
// subtree_has_explicit_id.
bool marks_explicit(const Element& e) { return e.explicit_id || e.subtree_has_explicit_id; }

bool any_explicit(const std::vector<Element>& children) {
  for (const Element& c : children)
    if (marks_explicit(c)) return true;
  return false;
}

template <class K>
Element list_container(K k) {
  Element e;
  // This has to run before the next line moves k, because reading k.children afterwards would see
  // a moved-from vector.
  e.subtree_has_explicit_id = any_explicit(k.children);
  e.kind = std::move(k);
  return e;
}

}  // namespace

Element row(std::vector<Element> children, float spacing) {
  return list_container(kind::Row{std::move(children), spacing});
}

Element column(std::vector<Element> children, float spacing) {
  return list_container(kind::Column{std::move(children), spacing});
}

Element grid(std::vector<Element> children, std::uint64_t columns, float column_spacing, float row_spacing) {
  return list_container(kind::Grid{std::move(children), columns, column_spacing, row_spacing});
}

Element wrap(std::vector<Element> children, float spacing, float line_spacing) {
  return list_container(kind::Wrap{std::move(children), spacing, line_spacing});
}

Element stack(std::vector<Element> children) { return list_container(kind::Stack{std::move(children)}); }

// Like the list builders, the flag is read from the child before the child is moved into the heap
// box.
Element scroll(Element child) {
  Element e;
  e.subtree_has_explicit_id = marks_explicit(child);
  e.kind = kind::Scroll{std::make_unique<Element>(std::move(child))};
  return e;
}

Element virtual_scroll(Element child, float overscan) {
  Element e;
  e.subtree_has_explicit_id = marks_explicit(child);
  e.kind = kind::VirtualScroll{std::make_unique<Element>(std::move(child)), overscan};
  return e;
}

Element layer(Element child, float x, float y, float width, float height, bool interactive) {
  Element e;
  e.subtree_has_explicit_id = marks_explicit(child);
  e.kind = kind::Layer{std::make_unique<Element>(std::move(child)), x, y, width, height, interactive};
  return e;
}

Element chip(std::optional<std::string> label, Rect rect) {
  Element e;
  // With no label the chip holds a null shared text, so no empty string is allocated.
  e.kind = kind::Chip{label ? arc_str_from_string(std::move(*label)) : nullptr, rect};
  return e;
}

Element node_element(tree::ViewNode node) {
  Element e;
  e.kind = kind::Node{std::move(node)};
  return e;
}

Element wrap_widget_element(std::optional<ElementStyle> style, std::unique_ptr<widget::Widget> widget,
                            widget::MessageMapper mapper) {
  Element e;
  // The builder is boxed so that the Widget alternative stays one pointer wide.
  e.kind = kind::Widget{std::make_unique<WidgetBuilder>(WidgetBuilder{std::move(widget), std::move(mapper)})};
  e.style = style;
  return e;
}

// Only key and explicit_id change. Any parent built later sees the mark, but a container that
// already holds this element does not.
Element set_element_id(Element element, std::string key) {
  element.key = std::move(key);
  element.explicit_id = true;
  return element;
}

Element set_element_id_str(Element element, std::string_view key) {
  return set_element_id(std::move(element), std::string(key));
}

paint::SharedText arc_str_from_string(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Copies the bytes into a new shared vector, so the span only has to stay valid for this call.
std::shared_ptr<const std::vector<std::uint8_t>> arc_bytes_from_slice(std::span<const std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

void apply_element_overrides(const ElementOverrides& overrides, widget::Widget& widget) {
  widget::WidgetLayout& header = widget.layout_mut();
  // The id is always written, including the default 0. Size, role and tone are written only when
  // present.
  header.id = overrides.id;
  if (overrides.size_override) header.size = *overrides.size_override;
  if (overrides.role) header.role = *overrides.role;
  if (overrides.tone) header.tone = *overrides.tone;
  // hidden can only clear visible; it never sets it back to true.
  if (overrides.hidden) header.visible = false;
  if (overrides.style_flag) widget.set_style_flag(*overrides.style_flag);
  if (overrides.style_option) widget.set_style_option(*overrides.style_option);
}

// builder->widget must be non-null. Both the widget and the mapper are moved out, and the emptied
// builder is freed on return.
tree::ViewNode build(std::unique_ptr<WidgetBuilder> builder, const ElementOverrides& overrides) {
  apply_element_overrides(overrides, *builder->widget);
  return tree::ViewNode(tree::WidgetNode{std::move(builder->widget), std::move(builder->mapper)});
}

}  // namespace corvane::gui::element
