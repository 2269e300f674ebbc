/*
 * Builds small element pieces for the main window's views: a style from two byte indices, an
 * element with its lengths replaced, an exact size spec, an invisible pointer filler, and a button
 * shaped like a header cell. The button's outputs go through the button mapper, so each press
 * sends a copy of the given message.
 */
#include "gui_app/elements/view_helpers.h"

#include <memory>
#include <utility>

#include "application/details_list/cells.h"
#include "gui_app/elements/mappers.h"
#include "gui_runtime/native_plume/widgets/header_cell.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::elements {

namespace ce = corvane::gui::element;
namespace theme = corvane::gui::theme;

ElementStyle surface_style(std::uint8_t surface, std::uint8_t accent) {
  // The bytes are cast straight to the theme's role and tone enums, so callers pass values those
  // enums define; the flag is always false here.
  return ElementStyle{static_cast<theme::StyleRole>(surface), static_cast<theme::Tone>(accent), false};
}

Element sized(Element element, Length width, Length height) {
  element.width = width;
  element.height = height;
  return element;
}

corvane::gui::widget::SizeSpec exact_size(float w, float h) {
  // The first field is left empty, and both the minimum and the natural size are w x h.
  return corvane::gui::widget::SizeSpec{std::nullopt, {w, h}, {w, h}};
}

Element new_pointer_filler(Length width, Length height) {
  return sized(
      ce::wrap_widget_element(std::nullopt, std::make_unique<corvane::widgets::primitives::PointerArea>(), nullptr),
      width, height);
}

Element new_styled_text_button(std::string label, GuiMessage message, TextButtonOptions options) {
  corvane::application::details_list::HeaderCellSpec spec;
  spec.label = ce::arc_str_from_string(std::move(label));
  spec.secondary_press = options.secondary_press;
  spec.draggable = options.draggable;
  // No style leaves the button without a surface; no mapper would leave it silent, so the button
  // mapper is always attached.
  return ce::wrap_widget_element(options.style,
                                 corvane::gui_runtime::native_plume::widgets::new_header_cell_button(spec),
                                 button_mapper(std::move(message)));
}

}  // namespace ombrel::gui_app::elements
