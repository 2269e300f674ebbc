// The root pass and the recursive node layout.
#include <cmath>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"

namespace corvane::gui::layout_core::engine {

namespace {

// round half away from zero; NaN or negative gives 0.
inline float rounded_extent(float v) { return max0(std::round(v)); }

}  // namespace

Rect snap_rect(Rect rect) {
  const float fx = std::floor(rect.x0);
  const float fy = std::floor(rect.y0);
  // The extents are rounded from the unsnapped rectangle, so the right edge is
  // not floor(x1) in general: {10.6, 0, 20.4, 10} becomes {10, 0, 20, 10}.
  const float w = rounded_extent(rect.x1 - rect.x0);
  const float h = rounded_extent(rect.y1 - rect.y0);
  return Rect{fx, fy, fx + w, fy + h};
}

void layout_root(LayoutEngine& engine, LayoutNode root, Rect viewport, const ScrollOffsets& scroll_offsets,
                 LayoutOptions options, LayoutOutput& output) {
  const LayoutConstraints root_constraints{0.0f, max0(viewport.x1 - viewport.x0), 0.0f,
                                           max0(viewport.y1 - viewport.y0)};
  engine.current_measures.clear();
  engine.measured_sizes.clear();
  engine.used_metrics_keys.clear();
  clear_materialized_windows(engine);
  engine.scratch_sizes.clear();
  engine.scratch_indices.clear();
  output.clear();

  LayoutPass pass{engine, scroll_offsets, output,
                  options.diagnostics && !engine.diagnostics_filter.empty() ? &engine.diagnostics_filter : nullptr,
                  options};
  if (root.valid()) {
    const LayoutConstraints c = clamp_constraints(pass, root.id(), root_constraints);
    // The root always gets the viewport; measuring it first fills the cache
    // for the children's measurements.
    (void)measure_node_cached(root, c, pass);
    layout_node(root, snap_rect(viewport), pass);
  }
  retain_measure_cache(engine);
  retain_metrics_cache(engine);
  engine.diagnostics_filter.clear();
}

void layout_node(LayoutNode node, Rect rect, LayoutPass& pass) {
  ++pass.output.layout_count;
  const Rect r = snap_rect(rect);
  pass.output.rects.insert_or_assign(node.id(), r);
  record_node_rect_diagnostics(pass, node.id(), r);
  if (node.is_leaf()) return;

  const ContainerLayout& layout = node.layout();
  const Edges& pad = layout.padding;
  const float left = r.x0 + pad.left;
  const float top = r.y0 + pad.top;
  // Padding larger than the rectangle gives an empty box at the padding
  // corner, never an inverted one.
  const float right = std::fmax(left, r.x1 - pad.right);
  const float bottom = std::fmax(top, r.y1 - pad.bottom);
  const Rect content{left, top, right, bottom};
  if (pass.options.record_content_boxes) record_diagnostic(pass, node.id(), content, DiagnosticKind::ContentBox);

  switch (layout.kind) {
    case ContainerKind::Row: layout_linear_container(node, content, true, pass); break;
    case ContainerKind::Column: layout_linear_container(node, content, false, pass); break;
    case ContainerKind::Stack: layout_stack(node, content, pass); break;
    case ContainerKind::Grid: layout_grid(node, content, pass); break;
    case ContainerKind::Scroll: layout_scroll_container(node, content, pass); break;
    case ContainerKind::Wrap: layout_wrap(node, content, pass); break;
    case ContainerKind::Layer: layout_layer(node, content, pass); break;
  }
}

}  // namespace corvane::gui::layout_core::engine
