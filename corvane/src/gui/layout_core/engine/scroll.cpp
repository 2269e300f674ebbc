// Scroll containers: the layout pass with offset clamping, and the vertical
// scrollbar geometry.
#include <cmath>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"

namespace corvane::gui::layout_core::engine {

ScrollOffset scroll_offset_of(const ScrollOffsets& offsets, std::uint64_t node) {
  const auto it = offsets.find(node);
  return it == offsets.end() ? ScrollOffset{} : it->second;
}

void layout_scroll_container(LayoutNode scroll, Rect box, LayoutPass& pass) {
  if (scroll.child_count() == 0) return;
  const ContainerLayout& layout = scroll.layout();
  const LayoutNode content = scroll.child(0);
  const Edges& m = content.placement().margins;
  const float vx = max0(box.x1 - box.x0 - m.left - m.right);
  const float vy = max0(box.y1 - box.y0 - m.top - m.bottom);

  Size s;
  bool from_extents = false;
  if (layout.virtualization && layout.virtualization->enabled && content.is_container()) {
    const ContainerKind kind = content.layout().kind;
    const VirtualizationAxis axis = layout.virtualization->axis;
    const bool horizontal = kind == ContainerKind::Row && axis == VirtualizationAxis::Horizontal;
    const bool vertical = kind == ContainerKind::Column && axis == VirtualizationAxis::Vertical;
    if (horizontal || vertical) {
      if (const auto total = content.extents().total(horizontal)) {
        // Known without measuring the (possibly huge) content. The extents
        // sum the children; the content's own padding on the axis belongs to
        // its size as a measurement would give it.
        const Edges& pad = content.layout().padding;
        const float padded = *total + (horizontal ? pad.left + pad.right : pad.top + pad.bottom);
        s = horizontal ? Size{padded, vy} : Size{vx, padded};
        from_extents = true;
      }
    }
  }
  if (!from_extents) s = measure_node_cached(content, content.placement().constraints, pass);

  const float ex = std::fmax(vx, s.width);
  const float ey = std::fmax(vy, s.height);
  const float rx = max0(ex - vx);
  const float ry = max0(ey - vy);

  const ScrollOffset stored = scroll_offset_of(pass.scroll_offsets, scroll.id());
  const bool finite = std::isfinite(stored.x) && std::isfinite(stored.y);
  const float ox = std::isfinite(stored.x) ? stored.x : 0.0f;
  const float oy = std::isfinite(stored.y) ? stored.y : 0.0f;
  const float cx = std::fmin(std::fmax(ox, 0.0f), rx);
  const float cy = std::fmin(std::fmax(oy, 0.0f), ry);
  if (!finite || std::fabs(cx - ox) > kLayoutEpsilon || std::fabs(cy - oy) > kLayoutEpsilon) {
    // The stored offset stays as it is; the window controller commits the
    // clamped value after the pass.
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::ScrollClamped, warning_text::kScrollClamped);
  }

  const float px = box.x0 + m.left;
  const float py = box.y0 + m.top;
  const Rect content_rect{px - cx, py - cy, px - cx + ex, py - cy + ey};
  const Rect viewport{px, py, px + vx, py + vy};
  record_rect_diagnostic(pass, content.id(), content_rect, m);
  record_diagnostic(pass, scroll.id(), viewport, DiagnosticKind::ScrollViewport);
  pass.output.scroll_views.insert_or_assign(scroll.id(), ScrollView{viewport, rx, ry, cx, cy});

  if (!virtualize_container_children(scroll, content, content_rect, viewport, cx, cy, pass)) {
    layout_node(content, content_rect, pass);
  }
  if (vx < ex || vy < ey) record_node_overflow(pass, scroll.id(), layout.overflow, vx < ex, vy < ey);
}

std::optional<ScrollbarGeometry> vertical_scrollbar_geometry(std::uint64_t scroll_node, std::uint64_t content_node,
                                                             const LayoutOutput& output) {
  const Rect* sr = output.rect_of(scroll_node);
  const Rect* cr = output.rect_of(content_node);
  const ScrollView* view = output.scroll_view_of(scroll_node);
  if (sr == nullptr || cr == nullptr || view == nullptr) return std::nullopt;
  for (const Rect* r : {sr, cr, &view->viewport}) {
    if (!std::isfinite(r->x0) || !std::isfinite(r->y0) || !std::isfinite(r->x1) || !std::isfinite(r->y1) ||
        !std::isfinite(r->width()) || !std::isfinite(r->height())) {
      return std::nullopt;
    }
  }
  const auto of = output.overflows.find(scroll_node);
  if (of == output.overflows.end() || of->second.policy != OverflowPolicy::Scroll || !of->second.overflow_y) {
    return std::nullopt;
  }
  // The content moves in the viewport the layout used (the container less its
  // padding), not in the whole rectangle: otherwise the thumb at the end of
  // its track would stop short of the content's end.
  const float vh = max0(view->viewport.y1 - view->viewport.y0);
  const float ch = vh + view->range_y;
  if (vh == 0.0f || !(ch > vh)) return std::nullopt;
  const float track_len = (sr->y1 - 6.0f) - (sr->y0 + 6.0f);
  if (!(track_len > 0.0f)) return std::nullopt;

  ScrollbarGeometry g;
  g.track = Rect{sr->x1 - 3.0f, sr->y0 + 6.0f, sr->x1, sr->y1 - 6.0f};
  // At least 24 px unless the track itself is shorter.
  const float thumb_len = limit(vh / ch * track_len, std::fmin(24.0f, track_len), track_len);
  g.range = std::fmax(ch - vh, 1.0f);
  const float offset = std::fmin(std::fmax(view->offset_y, 0.0f), g.range);
  const float thumb_top = sr->y0 + 6.0f + offset / g.range * (track_len - thumb_len);
  g.thumb = Rect{sr->x1 - 3.0f, thumb_top, sr->x1, thumb_top + thumb_len};
  return g;
}

}  // namespace corvane::gui::layout_core::engine
