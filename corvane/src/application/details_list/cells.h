// The cells of a details list: an editable text cell (inline renames, tag
// entry), a compact button cell, and the size and header of the text-button
// cells that head the columns. Sizes are estimated from the label's
// character count (Unicode scalar values, not bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gui/element/element.h"
#include "gui/widget/widget.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/text_input/widget.h"

namespace corvane::application::details_list {

using gui::widget::SizeSpec;

// A cell's role byte that means "no element style".
inline constexpr std::uint8_t kNoElementStyle = 3;

// The element style of a cell: none for role 3, else the role and tone.
std::optional<gui::tree::ElementStyle> cell_element_style(std::uint8_t role, std::uint8_t tone);

// w = 8 * n + 24 within 56..180: baseline 17, w x 24.
SizeSpec estimate_cell_button_size(std::string_view label);
// w = 9 * n + 36 within 88..260: baseline 23, w x 36.
SizeSpec estimate_header_cell_size(std::string_view label);

// ---- Text cell ------------------------------------------------------------------

struct TextCellSpec {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;  // (anchor, cursor)
  std::string text;
  std::optional<std::string> placeholder;
  std::uint8_t role = kNoElementStyle;
  std::uint8_t tone = 0;
  bool underline_only = false;
};

struct TextCell {
  widgets::primitives::text_input::TextInput input;
  std::uint8_t role = kNoElementStyle;
  std::uint8_t tone = 0;
};

// A text input that submits on Enter, without a length limit; the caret after
// the last character unless the spec selects; 280 x 42 (at least 180 x 42),
// role Panel, tone Neutral, focus mode TabStop.
TextCell new_details_list_text_cell(TextCellSpec spec);

// The text cell as a Widget element; `mapper` turns its TextInputEvent
// outputs into the application's messages.
gui::element::Element wrap_text_cell(TextCellSpec spec, gui::widget::MessageMapper mapper);

// ---- Button cell ----------------------------------------------------------------

struct ButtonCellSpec {
  gui::paint::SharedText label;
  std::uint8_t role = kNoElementStyle;
  std::uint8_t tone = 0;
};

// A Button sized by estimate_cell_button_size: role Flat, tone Neutral,
// focus mode TabStop.
std::unique_ptr<widgets::primitives::Button> new_button_cell(const ButtonCellSpec& spec);

// A button cell whose activation gives a copy of `message`; any other output
// gives none.
template <class Msg>
gui::element::Element wrap_button_cell(const ButtonCellSpec& spec, Msg message) {
  auto mapper = gui::widget::make_message_mapper<Msg>(
      [message = std::move(message)](const gui::widget::WidgetOutput& out) -> std::optional<Msg> {
        if (out.holds<gui::widget::UnitOutput>()) return message;
        return std::nullopt;
      });
  return gui::element::wrap_widget_element(cell_element_style(spec.role, spec.tone), new_button_cell(spec),
                                           std::move(mapper));
}

// ---- Header cell ----------------------------------------------------------------

struct HeaderCellSpec {
  gui::paint::SharedText label;
  std::uint8_t role = kNoElementStyle;
  std::uint8_t tone = 0;
  bool secondary_press = false;
  bool draggable = false;
};

// The widget header of a header cell's text button: sized by
// estimate_header_cell_size, focus ring on, role Panel, tone Neutral, state
// bytes clear, focus mode TabStop.
gui::widget::WidgetLayout header_cell_layout(std::string_view label);

}  // namespace corvane::application::details_list
