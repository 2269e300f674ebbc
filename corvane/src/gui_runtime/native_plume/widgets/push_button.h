// The framework's labelled button: a chamfered frame with a label, turning
// pointer, focus and key events into activation, a secondary click, or the
// start, moves and end of a drag that began on it.
#pragma once

#include <cstdint>
#include <optional>

#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"

namespace corvane::gui_runtime::native_plume::widgets {

struct PushButtonOutcome {
  enum class Kind : std::uint32_t { DragStart = 0, DragMove = 1, DragEnd = 2, Activate = 3, SecondaryClick = 4 };
  Kind kind = Kind::Activate;
  float x = 0.0f;  // logical pixels; 0 for Activate
  float y = 0.0f;
  friend bool operator==(const PushButtonOutcome&, const PushButtonOutcome&) = default;
};

class PushButton : public gui::widget::WidgetBase<PushButton> {
 public:
  PushButton();
  explicit PushButton(gui::paint::SharedText label);

  const gui::widget::WidgetLayout& header() const { return header_; }
  gui::widget::WidgetLayout& header() { return header_; }

  gui::paint::SharedText label;
  std::uint8_t label_alignment = 1;  // 0 start, 1 centre, other end
  bool secondary_click_enabled = false;
  std::uint8_t drag_enabled = 0;     // drags are reported when 1
  bool inside_while_pressed = false;  // as the last move while pressed saw it
  bool drag_started = false;

  // The outcome is handed on as a shared PushButtonOutcome.
  std::optional<gui::widget::WidgetOutput> on_event(gui::widget::Rect rect, gui::widget::WidgetEvent event) override;
  void retain_state(const gui::widget::Widget& previous) override;
  // Moves reach it while pressed anyway; others would only redraw it.
  bool wants_pointer_moves() const override { return false; }
  // The label alignment.
  bool set_style_option(std::uint8_t option) override;
  void paint(gui::paint::PaintPlan& plan, gui::widget::Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

std::optional<PushButtonOutcome> push_button_event(PushButton& button, const gui::widget::Rect& rect,
                                                   const gui::widget::WidgetEvent& event);

// The body, then the label centred on a baseline 0.35 em below the middle of
// the rect inset by 8 and 4; nothing while the button is not visible.
void paint_push_button(const PushButton& button, const gui::widget::Rect& rect, const gui::theme::Theme& theme,
                       gui::paint::PaintPlan& plan);

// 16 for a rect at least 48 high, 14 at least 36, else 13.
float push_button_font_size(float height);

}  // namespace corvane::gui_runtime::native_plume::widgets
