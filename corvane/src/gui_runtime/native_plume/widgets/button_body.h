// What the framework's buttons share: the inside test of their events and the
// chamfered body they paint, a box whose bottom-right corner is cut at 45
// degrees.
#pragma once

#include <vector>

#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"

namespace corvane::gui_runtime::native_plume::widgets {

using gui::layout_core::Point;
using gui::layout_core::Rect;

// Edges included; a non-finite coordinate is never inside.
bool rect_contains(const Rect& rect, float x, float y);

Rect inset_rect(const Rect& rect, float dx, float dy);

// The cut: min(width, height) x 0.18 clamped to [4, 8], the width standing in
// for a height that is not a number.
float chamfer_cut(const Rect& rect);
// (x0, y0), (x1, y0), (x1, y1 - k), (x1 - k, y1), (x0, y1) for the cut k.
std::vector<Point> chamfered_outline(const Rect& rect);

// The body in the header's style: the chamfered shape filled and stroked 1
// pixel wide, and while focused with the focus ring on the shape of the rect
// grown by 1 stroked in the style's tone colour.
void push_button_body(gui::paint::PaintPlan& plan, const gui::widget::WidgetLayout& header, const Rect& rect,
                      const gui::theme::Theme& theme);

// The style of a header: its role, tone and interaction bytes.
gui::theme::WidgetStyle header_style(const gui::theme::Theme& theme, const gui::widget::WidgetLayout& header);

using gui::widget::copy_state_bytes;

}  // namespace corvane::gui_runtime::native_plume::widgets
