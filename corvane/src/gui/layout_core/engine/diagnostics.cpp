// Constraint sanitizing, warnings, diagnostics and overflow records.
#include <cmath>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"

namespace corvane::gui::layout_core::engine {

// Empties every collection and zeroes both counters, so an output reused across passes holds only
// the latest pass.
void LayoutOutput::clear() {
  warnings.clear();
  diagnostics.clear();
  rects.clear();
  overflows.clear();
  overflowed.clear();
  virtualized.clear();
  scroll_views.clear();
  measure_count = 0;
  layout_count = 0;
}

// Returns null when the pass recorded no rectangle for the node.
const Rect* LayoutOutput::rect_of(std::uint64_t node) const {
  const auto it = rects.find(node);
  return it == rects.end() ? nullptr : &it->second;
}

const ScrollView* LayoutOutput::scroll_view_of(std::uint64_t node) const {
  const auto it = scroll_views.find(node);
  return it == scroll_views.end() ? nullptr : &it->second;
}

namespace {

// The sanitizing steps in their fixed order; `warn` receives each correction.
template <class Warn>
LayoutConstraints sanitize(LayoutConstraints c, Warn&& warn) {
  using namespace warning_text;
  // Non-finite values are fixed first, because a NaN minimum would pass the later negative check
  // (NaN < 0 is false). Both NaN limits on one axis give min 0 and max infinity, with two
  // warnings.
  if (!std::isfinite(c.min_width)) {
    c.min_width = 0.0f;
    warn(LayoutWarningCode::Clamped, kMinWidthNonFinite);
  }
  // Any non-finite maximum is reported, +inf included: an unbounded node
  // warns every time its limits are sanitized.
  if (!std::isfinite(c.max_width)) {
    c.max_width = kInfinity;
    warn(LayoutWarningCode::Clamped, kMaxWidthNonFinite);
  }
  if (!std::isfinite(c.min_height)) {
    c.min_height = 0.0f;
    warn(LayoutWarningCode::Clamped, kMinHeightNonFinite);
  }
  if (!std::isfinite(c.max_height)) {
    c.max_height = kInfinity;
    warn(LayoutWarningCode::Clamped, kMaxHeightNonFinite);
  }
  if (c.min_width < 0.0f) {
    c.min_width = 0.0f;
    warn(LayoutWarningCode::Clamped, kNegativeMinWidth);
  }
  if (c.min_height < 0.0f) {
    c.min_height = 0.0f;
    warn(LayoutWarningCode::Clamped, kNegativeMinHeight);
  }
  // A contradiction raises the maximum rather than lowering the minimum. For example, min 50 and
  // max 20 become 50..50, with a Normalized warning.
  if (c.min_width > c.max_width) {
    c.max_width = c.min_width;
    warn(LayoutWarningCode::Normalized, kWidthContradictory);
  }
  if (c.min_height > c.max_height) {
    c.max_height = c.min_height;
    warn(LayoutWarningCode::Normalized, kHeightContradictory);
  }
  return c;
}

}  // namespace

// The same corrections, for callers that have no pass to hold warnings.
LayoutConstraints sanitize_constraints(LayoutConstraints constraints) {
  return sanitize(constraints, [](LayoutWarningCode, std::string_view) {});
}

LayoutConstraints clamp_constraints(LayoutPass& pass, std::uint64_t node, LayoutConstraints constraints) {
  return sanitize(constraints, [&](LayoutWarningCode code, std::string_view message) {
    push_layout_warning(pass, node, code, message);
  });
}

float clamp_size(LayoutPass& pass, std::uint64_t node, LayoutConstraints constraints, float value, bool horizontal) {
  // The constraints are sanitized again on every call, so faulty or unbounded limits push their
  // warnings each time a size is clamped.
  const LayoutConstraints c = clamp_constraints(pass, node, constraints);
  if (!std::isfinite(value)) {
    push_layout_warning(pass, node, LayoutWarningCode::Clamped, warning_text::kNonFiniteSize);
    value = 0.0f;
  } else if (value < 0.0f) {
    push_layout_warning(pass, node, LayoutWarningCode::Clamped, warning_text::kNegativeSize);
    value = 0.0f;
  }
  const float lo = horizontal ? c.min_width : c.min_height;
  const float hi = horizontal ? c.max_width : c.max_height;
  // The cleaned value, which is never negative or non-finite by this point, is passed to limit
  // with the axis's sanitized minimum and maximum.
  return limit(value, lo, hi);
}

void push_layout_warning(LayoutPass& pass, std::uint64_t node, LayoutWarningCode code, std::string_view message) {
  pass.output.warnings.push_back(LayoutWarning{message, node, code});
}

bool diagnostic_allowed(const LayoutPass& pass, std::uint64_t node) {
  // The master switch comes first. A null filter admits every node.
  if (!pass.options.diagnostics) return false;
  return pass.diagnostics_filter == nullptr || pass.diagnostics_filter->contains(node);
}

void record_diagnostic(LayoutPass& pass, std::uint64_t node, Rect rect, DiagnosticKind kind) {
  const LayoutOptions& o = pass.options;
  bool on = false;
  switch (kind) {
    case DiagnosticKind::NodeRect: on = o.record_node_rects; break;
    case DiagnosticKind::MeasuredRect: on = o.record_measured_rects; break;
    case DiagnosticKind::ContentBox: on = o.record_content_boxes; break;
    case DiagnosticKind::MarginBox: on = o.record_margin_boxes; break;
    case DiagnosticKind::OverflowRect: on = o.record_overflow_rects; break;
    // Scroll and virtualization kinds have no option of their own, so the master switch and the
    // filter alone decide them.
    case DiagnosticKind::ScrollViewport:
    case DiagnosticKind::VirtualWindow:
    case DiagnosticKind::VirtualSpacer: on = true; break;
  }
  if (on && diagnostic_allowed(pass, node)) pass.output.diagnostics.push_back(LayoutDiagnostic{node, rect, kind});
}

void record_node_rect_diagnostics(LayoutPass& pass, std::uint64_t node, Rect rect) {
  if (!pass.options.diagnostics) return;
  if (pass.options.record_node_rects) record_diagnostic(pass, node, rect, DiagnosticKind::NodeRect);
  // Recorded only for nodes with a measured size. It uses the placed origin and the smaller size
  // on each axis: a 100×40 rect measured at 80×50 gives 80×40.
  if (pass.options.record_measured_rects) {
    const auto it = pass.engine.measured_sizes.find(node);
    if (it != pass.engine.measured_sizes.end()) {
      const float w = max0(rect.x1 - rect.x0);
      const float h = max0(rect.y1 - rect.y0);
      const float mw = max0(it->second.width);
      const float mh = max0(it->second.height);
      record_diagnostic(pass, node, Rect{rect.x0, rect.y0, rect.x0 + std::fmin(w, mw), rect.y0 + std::fmin(h, mh)},
                        DiagnosticKind::MeasuredRect);
    }
  }
}

void record_rect_diagnostic(LayoutPass& pass, std::uint64_t node, Rect rect, Edges margins) {
  record_diagnostic(pass, node,
                    Rect{rect.x0 - margins.left, rect.y0 - margins.top, rect.x1 + margins.right,
                         rect.y1 + margins.bottom},
                    DiagnosticKind::MarginBox);
}

void record_node_overflow(LayoutPass& pass, std::uint64_t node, OverflowPolicy policy, bool overflow_x,
                          bool overflow_y) {
  // A later call for the same node replaces its flags and pushes another warning.
  pass.output.overflowed.insert(node);
  pass.output.overflows[node] = NodeOverflow{overflow_x, overflow_y, policy};
  push_layout_warning(pass, node, LayoutWarningCode::Overflow, warning_text::kNodeOverflowed);
  if (pass.options.record_overflow_rects) {
    // The overflow rectangle is recorded only if the node's own rect is already in the output, so
    // it is skipped otherwise.
    if (const Rect* r = pass.output.rect_of(node)) record_diagnostic(pass, node, *r, DiagnosticKind::OverflowRect);
  }
}

}  // namespace corvane::gui::layout_core::engine
