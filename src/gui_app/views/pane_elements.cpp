/*
 * Implements the element constructors the pane views share by wrapping framework widgets: a spacer
 * box, fixed-height labels, the details-list button and text cells, and a pill-shaped interactive
 * box. Each returns an Element that callers then size, key or style with the header's inline
 * helpers.
 */
#include "gui_app/views/pane_elements.h"

#include <memory>

#include "application/details_list/cells.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"
#include "widgets/primitives/text_input/model.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace cw = corvane::gui::widget;
namespace dl = corvane::application::details_list;
namespace prim = corvane::widgets::primitives;

Element spacer_box() {
  return ce::wrap_widget_element(std::nullopt, std::make_unique<prim::SpacerBox>(), nullptr);
}

Element label(std::string text, Length width, float height) {
  return sized(elements::new_text_label_owned(std::move(text)), width, Length::fixed(height));
}

Element cell_button(std::string text, GuiMessage message) {
  dl::ButtonCellSpec spec;
  spec.label = ce::arc_str_from_string(std::move(text));
  // The button cell gets no id of its own; the click becomes `message` through cell_button_mapper.
  return ce::wrap_widget_element(std::nullopt, dl::new_button_cell(spec), elements::cell_button_mapper(std::move(message)));
}

Element text_input(TextInputSpec spec, cw::MessageMapper mapper) {
  dl::TextCellSpec cell;
  // The selection runs from 0 to the text's character count, not its byte length, so multi-byte
  // text is selected whole. It is set before the text is moved away.
  if (spec.select_all) cell.selection = std::pair<std::uint64_t, std::uint64_t>{0, prim::text_input::char_count(spec.text)};
  cell.text = std::move(spec.text);
  cell.placeholder = std::move(spec.placeholder);
  cell.underline_only = spec.entry_field;
  return dl::wrap_text_cell(std::move(cell), std::move(mapper));
}

Element pill_shape(bool draggable, bool accepts_drops, cw::MessageMapper mapper) {
  cw::WidgetLayout header;
  header.size = cw::SizeSpec{std::nullopt, {1.0f, 22.0f}, {1.0f, 22.0f}};
  header.visible = true;
  auto box = std::make_unique<prim::InteractiveBox>(header);
  box->draggable = draggable;
  // A box that accepts drops also reports drop hover; a box can be draggable without accepting
  // drops.
  box->drop_target = accepts_drops;
  box->reports_drop_hover = accepts_drops;
  return ce::wrap_widget_element(std::nullopt, std::move(box), std::move(mapper));
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(prim::text_input::char_count(text));
}

}  // namespace ombrel::gui_app::views
