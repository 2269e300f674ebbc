// A button that shows an SVG icon (the transport buttons): the chamfered body,
// a translucent overlay while hovered or pressed, and the icon in a centred
// square of 8 to 16 pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "gui/element/svg.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"

namespace corvane::gui_runtime::native_plume::widgets {

// The icon button's output: a click, the framework's click value.
struct IconButtonClick {
  std::uint32_t value = 3;
  friend bool operator==(const IconButtonClick&, const IconButtonClick&) = default;
};

class IconButton : public gui::widget::WidgetBase<IconButton> {
 public:
  IconButton() = default;
  explicit IconButton(gui::element::SharedSvgDocument icon) : icon(std::move(icon)) {}

  const gui::widget::WidgetLayout& header() const { return header_; }
  gui::widget::WidgetLayout& header() { return header_; }

  gui::element::SharedSvgDocument icon;

  // A click is handed on as a shared IconButtonClick.
  std::optional<gui::widget::WidgetOutput> on_event(gui::widget::Rect rect, gui::widget::WidgetEvent event) override;
  void retain_state(const gui::widget::Widget& previous) override;
  void paint(gui::paint::PaintPlan& plan, gui::widget::Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

std::optional<IconButtonClick> icon_button_event(IconButton& button, const gui::widget::Rect& rect,
                                                 const gui::widget::WidgetEvent& event);
void paint_icon_button(gui::paint::PaintPlan& plan, const IconButton& button, const gui::widget::Rect& rect,
                       const gui::theme::Theme& theme);
// The square the icon is drawn in: side min(width, height) clamped to
// [8, 16] (the height when the width is not a number), centred on the rect.
gui::widget::Rect icon_square(const gui::widget::Rect& rect);

}  // namespace corvane::gui_runtime::native_plume::widgets
