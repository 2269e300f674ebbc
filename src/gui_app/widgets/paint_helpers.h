// Small paint and hit-test helpers the application's widgets share: every
// primitive is owned by the widget's node id.
#pragma once

#include <string>
#include <utility>

#include "gui/element/element.h"
#include "gui/node_id.h"
#include "gui/paint/plan.h"

namespace ombrel::gui_app::widgets::paint_helpers {

using corvane::gui::NodeId;
using corvane::gui::layout_core::Rect;
using corvane::gui::paint::PaintPlan;
using corvane::gui::theme::Rgba;

// Edges included.
inline bool in_rect(const Rect& r, float x, float y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

inline void fill(PaintPlan& plan, Rect r, NodeId owner, Rgba c) {
  plan.items.push_back(corvane::gui::paint::item::FillRect{r, owner, c});
}

inline void stroke(PaintPlan& plan, Rect r, NodeId owner, Rgba c) {
  plan.items.push_back(corvane::gui::paint::item::StrokeRect{r, owner, c, 1.0f});
}

// Text with its baseline `baseline` below the rectangle's top; alignment 0
// start, 1 centre, 2 end.
inline void text(PaintPlan& plan, corvane::gui::paint::SharedText s, Rect r, NodeId owner, float size, Rgba c,
                 std::uint8_t align, float baseline) {
  corvane::gui::paint::item::Text t;
  t.baseline_given = true;
  t.baseline_offset = baseline;
  t.text = std::move(s);
  t.owner = owner;
  t.rect = r;
  t.font_size = size;
  t.color = c;
  t.alignment = align;
  plan.items.push_back(std::move(t));
}

inline void text(PaintPlan& plan, std::string s, Rect r, NodeId owner, float size, Rgba c, std::uint8_t align,
                 float baseline) {
  text(plan, corvane::gui::element::arc_str_from_string(std::move(s)), r, owner, size, c, align, baseline);
}

}  // namespace ombrel::gui_app::widgets::paint_helpers
