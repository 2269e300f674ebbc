/*
 * Prepares a frame's display list with a bounded reserve sized from the layout output, and appends
 * red outlines for layout diagnostics.
 */
#include "gui/paint/plan.h"

#include <algorithm>
#include <limits>

#include "runtime/controller/hit_order.h"

namespace corvane::gui::paint {

void reset_display_list(PaintPlan& plan, const layout_core::engine::LayoutOutput& output, std::uint32_t background) {
  plan.background = background;
  plan.items.clear();
  const std::size_t n = output.rects.size();
  constexpr std::size_t kCeiling = 1024;
  // The first test keeps n * 5 from overflowing; for example, 100 rects reserve 500 items and 300
  // rects reach the 1024 ceiling.
  const std::size_t wanted = n > kCeiling / 5 ? kCeiling : std::min(n * 5, kCeiling);
  plan.items.reserve(wanted);
}

void push_debug_outlines(PaintPlan& plan, const std::vector<layout_core::engine::LayoutDiagnostic>& diagnostics) {
  constexpr Rgba kRed{255, 0, 0, 255};
  for (const auto& d : diagnostics) {
    if (!runtime::controller::rect_is_drawable(d.rect)) continue;
    plan.items.emplace_back(item::StrokeRect{d.rect, d.node, kRed, 1.0f});
  }
}

}  // namespace corvane::gui::paint
