// Small pieces the main window's views share: the element style of a surface
// and accent, lengths set in one call, and the framework's styled text button
// with the button mapper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui/element/element.h"
#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::elements {

using corvane::gui::element::Element;
using corvane::gui::element::ElementStyle;
using corvane::gui::element::Length;

// Surface s with accent a.
ElementStyle surface_style(std::uint8_t surface, std::uint8_t accent);

// The element with its width and height replaced.
Element sized(Element element, Length width, Length height);

// A size override of exactly w x h (minimum = natural).
corvane::gui::widget::SizeSpec exact_size(float w, float h);

// The framework's pointer area (1 x 1, paints nothing, no mapper) with the
// given lengths: the filler that pushes a panel to its place.
Element new_pointer_filler(Length width, Length height);

struct TextButtonOptions {
  std::optional<ElementStyle> style;  // none: no surface
  bool secondary_press = false;       // report secondary presses
  bool draggable = false;             // report drag phases
};

// A push button sized like a header cell (clamp(9 x characters + 36, 88, 260)
// x 36) whose every press output sends a copy of `message`.
Element new_styled_text_button(std::string label, GuiMessage message, TextButtonOptions options = {});

}  // namespace ombrel::gui_app::elements
