// Small element helpers the sources pane, its boxes, the tag panel and the
// tag library share: lengths, surfaces, ids and sizes set on an element in
// one expression, and the framework widgets in the forms these views use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/element/element.h"
#include "gui_app/elements/view_helpers.h"
#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Edges;
using corvane::gui::element::Element;
using corvane::gui::element::ElementStyle;
using corvane::gui::element::Length;

using elements::sized;
using elements::surface_style;

inline Element with_surface(Element e, std::uint8_t surface, std::uint8_t accent) {
  e.style = surface_style(surface, accent);
  return e;
}

inline Element with_padding(Element e, float left, float right, float top, float bottom) {
  e.padding = Edges{left, right, top, bottom};
  return e;
}

inline Element with_key(Element e, std::string key) {
  return corvane::gui::element::set_element_id(std::move(e), std::move(key));
}

// Minimum = maximum = w x h, written into the leaf widget.
inline Element with_size_override(Element e, float w, float h) {
  e.size_override = corvane::gui::widget::SizeSpec{std::nullopt, {w, h}, {w, h}};
  return e;
}

// A leaf that paints nothing and takes no input.
Element spacer_box();

// A text label of a fixed height, `width` wide.
Element label(std::string text, Length width, float height);

// The cell button: a click sends `message`.
Element cell_button(std::string text, GuiMessage message);

// The framework text input: `text`, the whole text selected when asked, the
// placeholder when given; an entry field is drawn as an underline, not a box.
struct TextInputSpec {
  std::string text;
  bool select_all = false;
  std::optional<std::string> placeholder;
  bool entry_field = false;
};
Element text_input(TextInputSpec spec, corvane::gui::widget::MessageMapper mapper);

// The pill shape: a hit area (click, secondary press, drags, drop and drop
// hover) of natural size 1 x 22.
Element pill_shape(bool draggable, bool accepts_drops, corvane::gui::widget::MessageMapper mapper);

// Characters of a text (Unicode scalar values).
std::size_t char_count(std::string_view text);

}  // namespace ombrel::gui_app::views
