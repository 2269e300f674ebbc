/*
 * Builds the push button of a header cell and maps drag outcomes to header drag phases for the
 * mapper templates.
 */
#include "gui_runtime/native_plume/widgets/header_cell.h"

#include <string_view>

namespace corvane::gui_runtime::native_plume::widgets {

std::unique_ptr<PushButton> new_header_cell_button(const HeaderCellSpec& spec) {
  // An absent label lays out as empty text.
  const std::string_view label = spec.label ? std::string_view(*spec.label) : std::string_view();
  auto button = std::make_unique<PushButton>(spec.label);
  button->label_alignment = 1;
  button->secondary_click_enabled = spec.secondary_press;
  button->drag_enabled = spec.draggable ? 1 : 0;
  button->inside_while_pressed = false;
  button->drag_started = false;
  // This replaces whatever header the constructor set, so the cell's size comes from its label.
  button->header() = application::details_list::header_cell_layout(label);
  return button;
}

std::optional<HeaderDragPhase> header_drag_phase(PushButtonOutcome::Kind kind) {
  switch (kind) {
    case PushButtonOutcome::Kind::DragStart:
      return HeaderDragPhase::Started;
    case PushButtonOutcome::Kind::DragMove:
      return HeaderDragPhase::Moved;
    case PushButtonOutcome::Kind::DragEnd:
      return HeaderDragPhase::Ended;
    case PushButtonOutcome::Kind::Activate:
    case PushButtonOutcome::Kind::SecondaryClick:
      // Clicks and secondary presses give none; each mapper tells them apart by kind.
      break;
  }
  return std::nullopt;
}

}  // namespace corvane::gui_runtime::native_plume::widgets
