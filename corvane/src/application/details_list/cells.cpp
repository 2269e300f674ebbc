/*
 * Builds the cells of a details list from plain specs: an editable text input, a button, and the
 * layout of a header cell. Widths are estimated from the label's character count, clamped to fixed
 * ranges. A text cell's spec passes through new_details_list_text_cell, which configures a
 * TextInput. wrap_text_cell then boxes that input into a widget element, with the style that
 * cell_element_style derives from the cell's role and tone bytes.
 */
#include "application/details_list/cells.h"

#include <algorithm>

#include "widgets/primitives/text_input/model.h"

namespace corvane::application::details_list {

namespace gw = gui::widget;
namespace ti = widgets::primitives::text_input;
using gui::theme::StyleRole;
using gui::theme::Tone;

namespace {

// Computes per_char * n + extra and clamps it to lo..hi. For the 4-character label "Name", a
// button gives 8 * 4 + 24 = 56, which stays at 56. A header gives 9 * 4 + 36 = 72, which is raised
// to 88.
float estimated_width(std::string_view label, float per_char, float extra, float lo, float hi) {
  const auto n = static_cast<float>(ti::char_count(label));
  return std::clamp(per_char * n + extra, lo, hi);
}

}  // namespace

std::optional<gui::tree::ElementStyle> cell_element_style(std::uint8_t role, std::uint8_t tone) {
  // Any role byte other than 3 is cast straight to StyleRole, and the tone to Tone, with no range
  // check.
  if (role == kNoElementStyle) return std::nullopt;
  return gui::tree::ElementStyle{static_cast<StyleRole>(role), static_cast<Tone>(tone), false};
}

SizeSpec estimate_cell_button_size(std::string_view label) {
  const float w = estimated_width(label, 8.0f, 24.0f, 56.0f, 180.0f);
  return {17.0f, {w, 24.0f}, {w, 24.0f}};
}

SizeSpec estimate_header_cell_size(std::string_view label) {
  const float w = estimated_width(label, 9.0f, 36.0f, 88.0f, 260.0f);
  return {23.0f, {w, 36.0f}, {w, 36.0f}};
}

TextCell new_details_list_text_cell(TextCellSpec spec) {
  TextCell cell{ti::TextInput(std::move(spec.text)), spec.role, spec.tone};
  ti::TextInput& input = cell.input;
  // With nullopt, the input has no character limit.
  input.max_chars = std::nullopt;
  if (spec.placeholder) input.placeholder = gui::element::arc_str_from_string(std::move(*spec.placeholder));
  input.submit_on_enter = true;
  input.underline_only = spec.underline_only;
  // Without a selection, the anchor and cursor stay as the TextInput constructor set them.
  if (spec.selection) {
    input.model.anchor = spec.selection->first;
    input.model.cursor = spec.selection->second;
  }
  gw::WidgetLayout& h = input.header();
  // Resets the header first, so every field not assigned below takes its default.
  h = gw::WidgetLayout{};
  // Baseline 26, a minimum of 180 x 42 and a preferred size of 280 x 42.
  h.size = {26.0f, {180.0f, 42.0f}, {280.0f, 42.0f}};
  h.focus_ring = true;
  h.visible = true;
  h.role = static_cast<std::uint8_t>(StyleRole::Panel);
  h.tone = static_cast<std::uint8_t>(Tone::Neutral);
  h.focus_mode = static_cast<std::uint8_t>(gw::FocusMode::TabStop);
  return cell;
}

gui::element::Element wrap_text_cell(TextCellSpec spec, gw::MessageMapper mapper) {
  TextCell cell = new_details_list_text_cell(std::move(spec));
  // The input is moved into a heap widget; the cell's role and tone pick the element style.
  return gui::element::wrap_widget_element(cell_element_style(cell.role, cell.tone),
                                           std::make_unique<ti::TextInput>(std::move(cell.input)), std::move(mapper));
}

std::unique_ptr<widgets::primitives::Button> new_button_cell(const ButtonCellSpec& spec) {
  // A missing label counts as zero characters, which gives a width of 24 clamped up to 56.
  const std::string_view label = spec.label ? std::string_view(*spec.label) : std::string_view();
  return std::make_unique<widgets::primitives::Button>(spec.label, estimate_cell_button_size(label));
}

gw::WidgetLayout header_cell_layout(std::string_view label) {
  gw::WidgetLayout h;
  h.size = estimate_header_cell_size(label);
  h.focus_ring = true;
  h.visible = true;
  h.role = static_cast<std::uint8_t>(StyleRole::Panel);
  h.tone = static_cast<std::uint8_t>(Tone::Neutral);
  h.focus_mode = static_cast<std::uint8_t>(gw::FocusMode::TabStop);
  return h;
}

}  // namespace corvane::application::details_list
