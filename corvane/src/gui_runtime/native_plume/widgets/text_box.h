// The painting of the single-line text box: its frame (or only an underline)
// and one text-input item that the renderer draws through the text-edit
// layout (text or placeholder, selection, caret).
#pragma once

#include <cstdint>
#include <string_view>

#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"
#include "widgets/primitives/text_input/widget.h"

namespace corvane::gui_runtime::native_plume::widgets {

// What the text box paints from: the widget's header and its editing state.
struct TextBoxView {
  const gui::widget::WidgetLayout& header;
  std::string_view text;
  std::uint64_t cursor = 0;  // character indices
  std::uint64_t anchor = 0;
  gui::paint::SharedText placeholder;  // null when none
  bool underline_only = false;
};

// Inset (8, 2) and font size 13 for a box at most 28 high; (16, 4) above
// that, with size 15 from 42 up.
gui::widget::Rect text_box_text_rect(const gui::widget::Rect& rect);
float text_box_font_size(float height);

void paint_text_box(gui::paint::PaintPlan& plan, const TextBoxView& box, const gui::widget::Rect& rect,
                    const gui::theme::Theme& theme);

// The framework's text input painted as a text box: its header, text, cursor,
// anchor, placeholder and underline choice; nothing while it is not visible.
void paint_text_input_box(gui::paint::PaintPlan& plan, const corvane::widgets::primitives::text_input::TextInput& input,
                          gui::widget::Rect rect, const gui::theme::Theme& theme);

// Makes paint_text_input_box the text input's painter for the process.
void install_text_box_painter();

}  // namespace corvane::gui_runtime::native_plume::widgets
