/*
 * Implements the shared button helpers; the chamfer cut and the body painting are both delegated
 * to the framework's label-box primitives.
 */
#include "gui_runtime/native_plume/widgets/button_body.h"

#include "widgets/primitives/controls.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvane::gui_runtime::native_plume::widgets {

namespace item = gui::paint::item;

// Edges count as inside; a NaN coordinate fails every comparison and so is outside.
bool rect_contains(const Rect& r, float x, float y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

Rect inset_rect(const Rect& r, float dx, float dy) { return {r.x0 + dx, r.y0 + dy, r.x1 - dx, r.y1 - dy}; }

// The push button's body is the framework's chamfered label box.
float chamfer_cut(const Rect& r) { return corvane::widgets::primitives::label_box_cut(r); }

std::vector<Point> chamfered_outline(const Rect& r) {
  const float k = chamfer_cut(r);
  // The bottom-right corner is replaced by two points k in from it, giving five vertices in order.
  return {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1 - k}, {r.x1 - k, r.y1}, {r.x0, r.y1}};
}

gui::theme::WidgetStyle header_style(const gui::theme::Theme& theme, const gui::widget::WidgetLayout& h) {
  return gui::theme::resolve_widget_style(theme, h.role, h.tone, h.interaction());
}

void push_button_body(gui::paint::PaintPlan& plan, const gui::widget::WidgetLayout& h, const Rect& rect,
                      const gui::theme::Theme& theme) {
  corvane::widgets::primitives::paint_label_box(plan, h, rect, theme);
}


}  // namespace corvane::gui_runtime::native_plume::widgets
