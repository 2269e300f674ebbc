// A scroll bar showing and editing a position between 0 and 1 with a thumb
// whose length is the visible fraction of the track (never shorter than 12
// pixels unless the track is). Dragged by the thumb, clicked on the track to
// centre the thumb on the pointer, stepped by the arrow keys.
#pragma once

#include <optional>

#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"

namespace corvane::gui_runtime::native_plume::widgets {

class ScrollBar : public gui::widget::WidgetBase<ScrollBar> {
 public:
  ScrollBar() = default;

  const gui::widget::WidgetLayout& header() const { return header_; }
  gui::widget::WidgetLayout& header() { return header_; }

  float position = 0.0f;          // 0 at the start of the thumb's travel, 1 at its end
  float visible_fraction = 1.0f;  // thumb length over track length; clamped to 0..1 when used
  float step = 0.0f;              // the change of one arrow key
  bool vertical = false;
  bool drag_active = false;
  float grab_offset = 0.0f;  // where along the thumb (0..1) the pointer took hold
  // The header's `active` byte shows that the thumb is being dragged.

  // A changed position is handed on as a shared float.
  std::optional<gui::widget::WidgetOutput> on_event(gui::widget::Rect rect, gui::widget::WidgetEvent event) override;
  // Keeps a drag going across view rebuilds.
  void retain_state(const gui::widget::Widget& previous) override;
  void paint(gui::paint::PaintPlan& plan, gui::widget::Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

gui::widget::Rect scroll_bar_thumb_rect(const ScrollBar& bar, const gui::widget::Rect& rect);
// The position that centres the thumb on the pointer (unclamped); 0 when the
// thumb cannot travel.
float scroll_bar_position_at(float visible_fraction, bool vertical, const gui::widget::Rect& rect, float x, float y);
// The new position when the event changed it by more than 2^-23.
std::optional<float> scroll_bar_event(ScrollBar& bar, const gui::widget::Rect& rect,
                                      const gui::widget::WidgetEvent& event);
void paint_scroll_bar(gui::paint::PaintPlan& plan, const ScrollBar& bar, const gui::widget::Rect& rect,
                      const gui::theme::Theme& theme);

}  // namespace corvane::gui_runtime::native_plume::widgets
