// The header cells of a details list: a push button sized like a column
// header, wrapped into a Widget element with one of three mappers. The
// message mapper makes it the application's ordinary text button as well;
// the column-header mapper sorts on a click and reorders on a drag; the
// context mapper tells a secondary press from every other press.
//
// The application's messages are its own: the mappers that need more than a
// copy of one message build them through plain functions the application
// hands in, and capture only the two texts of the cell.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "application/details_list/cells.h"
#include "application/details_list/header_drag.h"
#include "gui/element/element.h"
#include "gui/widget/widget.h"
#include "gui_runtime/native_plume/widgets/push_button.h"

namespace corvane::gui_runtime::native_plume::widgets {

using application::details_list::HeaderCellSpec;
using application::details_list::HeaderDragPhase;

// The push button of a header cell: the spec's label, centred; secondary
// presses and drags reported as the spec asks; pointer state clear; the
// header of header_cell_layout (sized from the label).
std::unique_ptr<PushButton> new_header_cell_button(const HeaderCellSpec& spec);

// The drag phase of a drag outcome; none for a click or a secondary press.
std::optional<HeaderDragPhase> header_drag_phase(PushButtonOutcome::Kind kind);

// How the column-header mapper builds the application's messages.
template <class Msg>
struct ColumnHeaderMessages {
  Msg (*sort)(std::string sort_key);
  Msg (*noop)();
  Msg (*drag)(HeaderDragPhase phase, float x, float y, std::string drag_key);
};

// How the context mapper builds the application's messages.
template <class Msg>
struct ContextCellMessages {
  Msg (*context)(float x, float y, std::string context_key);
  Msg (*press)(std::string press_key);
};

namespace detail {

template <class Msg, class F>
gui::element::Element wrap_header_cell(const HeaderCellSpec& spec, F map_outcome) {
  auto mapper = gui::widget::make_message_mapper<Msg>(
      [map_outcome = std::move(map_outcome)](const gui::widget::WidgetOutput& out) -> std::optional<Msg> {
        const auto* outcome = out.get<PushButtonOutcome>();
        if (outcome == nullptr) return std::nullopt;
        return map_outcome(*outcome);
      });
  return gui::element::wrap_widget_element(application::details_list::cell_element_style(spec.role, spec.tone),
                                           new_header_cell_button(spec), std::move(mapper));
}

}  // namespace detail

// A header cell whose every outcome (click, secondary press, drag phases)
// gives a copy of `message`.
template <class Msg>
gui::element::Element wrap_text_button(const HeaderCellSpec& spec, Msg message) {
  return detail::wrap_header_cell<Msg>(
      spec, [message = std::move(message)](const PushButtonOutcome&) -> std::optional<Msg> { return message; });
}

// A column header: a click gives `sort(sort_key)`, a secondary press
// `noop()`, each drag phase `drag(phase, x, y, drag_key)`.
template <class Msg>
gui::element::Element wrap_column_header_cell(const HeaderCellSpec& spec, std::string sort_key, std::string drag_key,
                                              ColumnHeaderMessages<Msg> messages) {
  return detail::wrap_header_cell<Msg>(
      spec, [sort_key = std::move(sort_key), drag_key = std::move(drag_key),
             messages](const PushButtonOutcome& outcome) -> std::optional<Msg> {
        if (const auto phase = header_drag_phase(outcome.kind))
          return messages.drag(*phase, outcome.x, outcome.y, drag_key);
        if (outcome.kind == PushButtonOutcome::Kind::SecondaryClick) return messages.noop();
        return messages.sort(sort_key);
      });
}

// A cell with a context menu: a secondary press gives
// `context(x, y, context_key)`, every other outcome `press(press_key)`.
template <class Msg>
gui::element::Element wrap_context_cell(const HeaderCellSpec& spec, std::string context_key, std::string press_key,
                                        ContextCellMessages<Msg> messages) {
  return detail::wrap_header_cell<Msg>(
      spec, [context_key = std::move(context_key), press_key = std::move(press_key),
             messages](const PushButtonOutcome& outcome) -> std::optional<Msg> {
        if (outcome.kind == PushButtonOutcome::Kind::SecondaryClick)
          return messages.context(outcome.x, outcome.y, context_key);
        return messages.press(press_key);
      });
}

}  // namespace corvane::gui_runtime::native_plume::widgets
