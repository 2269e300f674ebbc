// Geometry shared by the framework's widgets.
#pragma once

#include "gui/layout_core/types.h"

namespace corvane::widgets::primitives {

// Inside means x0 <= x <= x1 and y0 <= y <= y1, edges included; a NaN
// coordinate is never inside.
inline bool point_inside(const gui::layout_core::Rect& r, float x, float y) {
  return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1;
}

}  // namespace corvane::widgets::primitives
