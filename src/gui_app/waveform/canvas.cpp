/*
 * Maps positions to the visible part of the waveform, hit-tests pointer presses, and pushes fill
 * rectangles for marker lines, selection bars and fade curves. Every function reads a
 * WaveformCanvas taken by snapshot_waveform_canvas, so painting and hit testing share one view
 * window, one set of selections and one handle geometry. canvas_view_ratio turns a position within
 * the whole sample into a ratio where 0 and 1 are the view's edges, and pixel turns that ratio
 * into an x within the rect. The press resolvers and paint_selection_band share bar_body and
 * bar_bottom, so the bar that is painted is the area a press tests.
 */
#include "gui_app/waveform/canvas.h"

#include <algorithm>
#include <cmath>

#include "gui_runtime/native_plume/view_window/view_window.h"

namespace ombrel::gui_app::waveform {

namespace vw = corvane::gui_runtime::native_plume::view_window;
using corvane::gui::paint::item::FillRect;

namespace {

constexpr float kBarHeight = 7.0f;
constexpr float kEdgeStrip = 22.0f;
constexpr float kEdgeHandleWidth = 7.0f;
constexpr float kExportGrip = 16.0f;
constexpr float kHandleSide = 10.0f;

// NaN maps to 0, like any value below the range.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
bool in01(float v) { return v >= 0.0f && v <= 1.0f; }
float width_of(const Rect& r) { return r.x1 - r.x0; }
bool contains(const Rect& r, float x, float y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

float pixel(const Rect& rect, float ratio) { return rect.x0 + ratio * width_of(rect); }
// The width is floored at 1 so a zero-width rect does not divide by zero; the ratio falls outside
// 0..1 for points outside the rect.
float pointer_ratio(const Rect& rect, float x) { return (x - rect.x0) / std::max(width_of(rect), 1.0f); }

WaveformMessage message(WaveformMessageKind kind, std::uint8_t arg, float value) {
  return WaveformMessage{static_cast<std::uint8_t>(kind), arg, 0, value, 0.0f, 0.0f};
}

const std::optional<EditSelection>& selection_of(const WaveformCanvas& canvas, SelectionTarget target) {
  return target == SelectionTarget::PlayRange ? canvas.play_range : canvas.edit_selection;
}

// A selection's span in pixels, its ends clamped to the canvas.
struct Span {
  float left = 0.0f;
  float right = 0.0f;
};
Span visible_span(const WaveformCanvas& canvas, const Rect& rect, const EditSelection& selection) {
  // Clamping to the rect keeps a partly hidden selection's span on screen; a selection wholly off
  // one side collapses to zero width at that edge.
  const float a = std::clamp(pixel(rect, canvas_view_ratio(canvas, selection.start)), rect.x0, rect.x1);
  const float b = std::clamp(pixel(rect, canvas_view_ratio(canvas, selection.end)), rect.x0, rect.x1);
  return {std::min(a, b), std::max(a, b)};
}

// The bar's body: the span without caps of min(0.28 x width, 9) px, unless
// the span is too narrow to have caps.
Span bar_body(Span span) {
  // For a 20 px span the cap is 5.6 and the body 8.8 px wide. A span of 100 px is capped at 9 per
  // side, leaving 82. A 1 px span fails the test below (1 > 1.56 is false) and stays whole.
  const float cap = std::min(0.28f * (span.right - span.left), 9.0f);
  if (span.right - span.left > 2.0f * cap + 1.0f) return {span.left + cap, span.right - cap};
  return span;
}

// The bar is 7 px tall from the top, less in a shorter rect, and taken as at least 1 px high.
float bar_bottom(const Rect& rect) { return rect.y0 + std::min(std::max(rect.y1 - rect.y0, 1.0f), kBarHeight); }

// FadeInEnd and FadeOutStart always have a position, falling back to the span's ends without a
// fade. The edge and extent handles exist only when their fade's inner point is set.
std::optional<std::uint32_t> handle_position(const PackedEditSelection& g, SelectionHandle handle) {
  const bool fade_in = g.fade_in_inner_ppm.has_value();
  const bool fade_out = g.fade_out_inner_ppm.has_value();
  switch (handle) {
    case SelectionHandle::FadeInEnd:
      return g.fade_in_inner_ppm.value_or(g.span.start_ppm);
    case SelectionHandle::StartEdge:
      if (!fade_in) return std::nullopt;
      return g.span.start_ppm;
    case SelectionHandle::FadeInExtent:
      if (!fade_in) return std::nullopt;
      return g.fade_in_outer_ppm.value_or(g.span.start_ppm);
    case SelectionHandle::FadeOutStart:
      return g.fade_out_inner_ppm.value_or(g.span.end_ppm);
    case SelectionHandle::EndEdge:
      if (!fade_out) return std::nullopt;
      return g.span.end_ppm;
    case SelectionHandle::FadeOutExtent:
      if (!fade_out) return std::nullopt;
      return g.fade_out_outer_ppm.value_or(g.span.end_ppm);
    default:
      return std::nullopt;
  }
}

float ppm_ratio(const WaveformCanvas& canvas, std::uint32_t ppm) {
  // ppm above 1,000,000 is capped, so 500000 is the sample's midpoint and nothing lies past its
  // end.
  return canvas_view_ratio(canvas, static_cast<double>(std::min<std::uint32_t>(ppm, 1000000)) / 1e6);
}

void push_fill(PaintPlan& plan, Rect rect, Rgba color) { plan.items.push_back(FillRect{rect, 0, color}); }

}  // namespace

DragSummary summarize_drag(const std::optional<WaveformDrag>& drag) {
  // The first byte names the drag's kind: fixed codes 2 to 8, with 8 for no drag. A resize puts
  // its target's own value there instead.
  if (!drag) return {8, 0};
  return std::visit(
      [](const auto& d) -> DragSummary {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, WaveformDrag::Resize>) {
          return {static_cast<std::uint8_t>(d.target), static_cast<std::uint8_t>(d.dragging_end)};
        } else if constexpr (std::is_same_v<D, WaveformDrag::Select>) {
          return {2, static_cast<std::uint8_t>(d.target)};
        } else if constexpr (std::is_same_v<D, WaveformDrag::Move>) {
          return {4, static_cast<std::uint8_t>(d.target)};
        } else if constexpr (std::is_same_v<D, WaveformDrag::ExportDrag>) {
          return {5, 0};
        } else if constexpr (std::is_same_v<D, WaveformDrag::FadeHandle>) {
          return {6, static_cast<std::uint8_t>(d.handle)};
        } else {
          return {7, 0};
        }
      },
      drag->value);
}

WaveformCanvas snapshot_waveform_canvas(const WaveformState& state, PackedEditSelection geometry) {
  WaveformCanvas canvas;
  canvas.extracted_ranges = state.extracted_ranges;
  canvas.playhead = state.playhead;
  canvas.markers = state.markers;
  canvas.geometry = std::move(geometry);
  canvas.play_range = state.play_range;
  canvas.edit_selection = state.edit_selection;
  canvas.loaded = state.loaded;
  canvas.view_start = state.view_start;
  canvas.view_end = state.view_end;
  canvas.drag = summarize_drag(state.drag);
  canvas.extract_flash = state.extract_flash;
  return canvas;
}

float canvas_view_ratio(const WaveformCanvas& canvas, double position) {
  // The frame total is at least 1 even with no sample loaded. For example, position 0.5 of 48000
  // frames, with view_start 12000 and a view length of 24000, gives (24000 − 12000) / 24000 = 0.5.
  const double total = static_cast<double>(std::max<std::uint64_t>(canvas.loaded ? canvas.loaded->frames : 0, 1));
  const double len = static_cast<double>(vw::view_window_len(canvas.view_start, canvas.view_end));
  return static_cast<float>((position * total - static_cast<double>(canvas.view_start)) / len);
}

std::optional<Rect> compute_selection_rect(const WaveformCanvas& canvas, const Rect& rect, std::uint32_t start_ppm,
                                           std::uint32_t end_ppm) {
  const float a = ppm_ratio(canvas, start_ppm);
  const float b = ppm_ratio(canvas, end_ppm);
  // A selection with either end outside the view gets no rect at all, rather than a clipped one.
  if (!in01(a) || !in01(b)) return std::nullopt;
  const float pa = pixel(rect, a);
  const float pb = pixel(rect, b);
  const float left = std::max(rect.x0, std::min(pa, pb));
  const float right = std::min(rect.x1, std::max(pa, pb));
  // This rejects zero width and NaN alike.
  if (!(right > left)) return std::nullopt;
  return Rect{left, rect.y0, right, rect.y1};
}

std::optional<Rect> compute_selection_handle_rect(const WaveformCanvas& canvas, const Rect& rect, float band_top,
                                                  float band_bottom, SelectionHandle handle) {
  const auto position = handle_position(canvas.geometry, handle);
  if (!position) return std::nullopt;
  const float ratio = ppm_ratio(canvas, *position);
  if (!in01(ratio)) return std::nullopt;
  // The square is 10 px on a side, shrunk to fit a smaller rect.
  const float side =
      std::min({kHandleSide, std::max(width_of(rect), 1.0f), std::max(rect.y1 - rect.y0, 1.0f)});
  const float centre = pixel(rect, ratio);
  // Shifted left near the right edge and right near the left edge, so the whole square stays
  // inside the rect.
  const float left = std::max(rect.x0, std::min(centre - side / 2.0f, rect.x1 - side));
  const float right = std::max(left + 1.0f, std::min(rect.x1, left + side));
  float top = band_top;
  // The inner fade handles sit at the band's top, the edges at its bottom, and the outer extents
  // in its middle.
  switch (handle) {
    case SelectionHandle::StartEdge:
    case SelectionHandle::EndEdge:
      top = band_bottom - side;
      break;
    case SelectionHandle::FadeInExtent:
    case SelectionHandle::FadeOutExtent:
      top = (band_bottom + band_top) / 2.0f - side / 2.0f;
      break;
    default:
      break;
  }
  // Inside the band and at least one pixel high.
  top = std::max(band_top, std::min(top, band_bottom - 1.0f));
  const float bottom = std::max(top + 1.0f, std::min(band_bottom, top + side));
  return Rect{left, top, right, bottom};
}

SelectionHandle hit_test_selection_handles(const WaveformCanvas& canvas, const Rect& rect, float x, float y) {
  if (!canvas.geometry.present) return SelectionHandle::None;
  const auto band = compute_selection_rect(canvas, rect, canvas.geometry.span.start_ppm, canvas.geometry.span.end_ppm);
  if (!band) return SelectionHandle::None;
  // Fade handles win over edges, edges over outer extents.
  for (const SelectionHandle handle :
       {SelectionHandle::FadeInEnd, SelectionHandle::FadeOutStart, SelectionHandle::StartEdge, SelectionHandle::EndEdge,
        SelectionHandle::FadeInExtent, SelectionHandle::FadeOutExtent}) {
    const auto square = compute_selection_handle_rect(canvas, rect, band->y0, band->y1, handle);
    if (square && contains(*square, x, y)) return handle;
  }
  return SelectionHandle::None;
}

bool pointer_on_selection_bar(const WaveformCanvas& canvas, const Rect& rect, float x, float y,
                              SelectionTarget target) {
  const auto& selection = selection_of(canvas, target);
  if (!selection) return false;
  const Span body = bar_body(visible_span(canvas, rect, *selection));
  return x >= body.left && x <= body.right && y >= rect.y0 && y <= bar_bottom(rect);
}

WaveformMessage resolve_canvas_press(const WaveformCanvas& canvas, const Rect& rect, float x, float y) {
  using K = WaveformMessageKind;
  const float value = clamp01(pointer_ratio(rect, x));
  const SelectionHandle handle = hit_test_selection_handles(canvas, rect, x, y);
  // With a play range, a press tries the export grip, then any handle, then the edge strip, before
  // falling through to the bars.
  if (canvas.play_range) {
    const Span span = visible_span(canvas, rect, *canvas.play_range);
    const bool visible = span.right > span.left;
    // The export grip: the play range's bottom-right corner.
    if (visible && y <= rect.y1) {
      // The grip is up to 16 px square, no wider than the visible span or taller than the rect.
      const float grip = std::min({kExportGrip, std::max(span.right - span.left, 1.0f), std::max(rect.y1 - rect.y0, 1.0f)});
      if (x >= std::max(span.left, span.right - grip) && x <= std::min(rect.x1, span.right) &&
          y >= std::max(rect.y0, rect.y1 - grip)) {
        return WaveformMessage{static_cast<std::uint8_t>(K::SelectionExportDrag), 0, 0, 0.0f, x, y};
      }
    }
    if (handle != SelectionHandle::None) return message(K::BeginFadeEdit, static_cast<std::uint8_t>(handle), value);
    // The edge handles in the top strip.
    if (visible && y >= rect.y0 && y <= std::max(rect.y0 + 1.0f, std::min(rect.y0 + kEdgeStrip, rect.y1))) {
      const float h = std::min(std::max(width_of(rect), 1.0f), kEdgeHandleWidth);
      const auto grabbed = [&](double position) {
        const float centre = pixel(rect, canvas_view_ratio(canvas, position));
        const float left = std::max(rect.x0, std::min(centre - h / 2.0f, rect.x1 - h));
        return x >= left && x <= std::max(left + 1.0f, std::min(rect.x1, left + h));
      };
      // The start edge is tested first, so where both edges' hit areas overlap the press resizes
      // the start.
      for (const std::uint8_t edge : {0, 1}) {
        if (grabbed(edge == 0 ? canvas.play_range->start : canvas.play_range->end)) {
          WaveformMessage m = message(K::BeginSelectionResize, 0, value);
          m.edge = edge;
          return m;
        }
      }
    }
  } else if (handle != SelectionHandle::None) {
    return message(K::BeginFadeEdit, static_cast<std::uint8_t>(handle), value);
  }
  // The play range's bar is tested before the edit selection's, so where they overlap the play
  // range moves.
  if (pointer_on_selection_bar(canvas, rect, x, y, SelectionTarget::PlayRange)) {
    return message(K::BeginSelectionMove, 0, value);
  }
  if (pointer_on_selection_bar(canvas, rect, x, y, SelectionTarget::EditSelection)) {
    return message(K::BeginSelectionMove, 1, value);
  }
  // A press on nothing else starts a new selection carrying 0.
  return message(K::BeginSelection, 0, value);
}

WaveformMessage resolve_canvas_drag_start(const WaveformCanvas& canvas, const Rect& rect, float x, float y) {
  using K = WaveformMessageKind;
  const float value = clamp01(pointer_ratio(rect, x));
  const SelectionHandle handle = hit_test_selection_handles(canvas, rect, x, y);
  // Unlike a press, a drag start skips the play range's grip, edges and bar, and its new selection
  // carries 1.
  if (handle != SelectionHandle::None) return message(K::BeginFadeEdit, static_cast<std::uint8_t>(handle), value);
  if (pointer_on_selection_bar(canvas, rect, x, y, SelectionTarget::EditSelection)) {
    return message(K::BeginSelectionMove, 1, value);
  }
  return message(K::BeginSelection, 1, value);
}

std::optional<WaveformMessage> resolve_canvas_handle_click(const WaveformCanvas& canvas, const Rect& rect, float x,
                                                           float y) {
  const SelectionHandle handle = hit_test_selection_handles(canvas, rect, x, y);
  // Only the outer extent handles answer a click; other handles and empty space give nothing.
  if (handle != SelectionHandle::FadeInExtent && handle != SelectionHandle::FadeOutExtent) return std::nullopt;
  return message(WaveformMessageKind::ClearFadeSilence, static_cast<std::uint8_t>(handle), 0.0f);
}

void paint_marker_line(PaintPlan& plan, const Rect& rect, float ratio, Rgba color, float width) {
  const float w = std::isfinite(width) ? width : 0.0f;
  // Width 1.25 rounds up to 2 px. The bar is never thinner than 2 px or wider than the rect.
  const float bar = std::min(std::max(std::ceil(w), 2.0f), std::max(width_of(rect), 1.0f));
  // The centre is rounded so the bar lands on whole pixels.
  const float centre = std::round(pixel(rect, clamp01(ratio)));
  const float left = std::max(rect.x0, std::min(centre - bar / 2.0f, rect.x1 - bar));
  const float right = std::min(rect.x1, left + bar);
  if (!(right > left) || !(rect.y1 > rect.y0)) return;
  push_fill(plan, Rect{left, rect.y0, right, rect.y1}, color);
}

void paint_selection_edge_markers(PaintPlan& plan, const WaveformCanvas& canvas, const Rect& rect,
                                  const std::optional<EditSelection>& selection, Rgba color) {
  if (!selection) return;
  for (const double position : {selection->start, selection->end}) {
    const float ratio = canvas_view_ratio(canvas, position);
    // Only the ends inside the view are painted; the clamp in paint_marker_line would otherwise
    // pin hidden ends to the rect's edges.
    if (in01(ratio)) paint_marker_line(plan, rect, ratio, color, 1.25f);
  }
}

void paint_selection_band(PaintPlan& plan, const Rect& rect, float ratio_a, float ratio_b, Rgba color) {
  const float a = pixel(rect, clamp01(ratio_a));
  const float b = pixel(rect, clamp01(ratio_b));
  // This is the body pointer_on_selection_bar tests, so the painted band and the pressable area
  // match.
  const Span body = bar_body({std::min(a, b), std::max(a, b)});
  if (!(body.right > body.left)) return;
  push_fill(plan, Rect{body.left, rect.y0, body.right, bar_bottom(rect)}, color);
}

void paint_fade_curve(PaintPlan& plan, const WaveformCanvas& canvas, const Rect& area, const EditSelection& selection,
                      double fade_start, double fade_end) {
  const float width = width_of(area);
  const float height = area.y1 - area.y0;
  const double span = fade_end - fade_start;
  const double scaled = std::max(static_cast<double>(width) * std::fabs(span), 1.0) * 0.25;
  // A quarter of the fade's width in pixels, limited to 10..96, or 96 when that width is not
  // finite. For example, 800 px × 0.1 × 0.25 gives 20, and the loop draws 21 points.
  const int n = static_cast<int>(std::clamp(std::round(std::isfinite(scaled) ? scaled : 96.0), 10.0, 96.0));
  const float side = std::min(std::max(height, 1.0f), 2.25f);
  for (int i = 0; i <= n; ++i) {
    const double position = fade_start + (static_cast<double>(i) / n) * span;
    const float ratio = canvas_view_ratio(canvas, position);
    // Points outside the view are skipped, not clamped, so the curve is cut at the view's edges.
    if (!in01(ratio)) continue;
    const float gain = std::clamp(audio::edit_selection_gain_at(selection, static_cast<float>(position), 0.0f), 0.0f, 1.0f);
    const float cx = area.x0 + ratio * width;
    // Gain 1 sits at the top of the area and gain 0 at its bottom.
    const float cy = area.y1 - gain * height;
    // Each dot is shifted to stay inside the area, so dots at gain 0 or 1 are not cut off.
    const float left = std::max(area.x0, std::min(cx - side / 2.0f, area.x1 - side));
    const float top = std::max(area.y0, std::min(cy - side / 2.0f, area.y1 - side));
    push_fill(plan, Rect{left, top, left + side, top + side}, canvas_colors::kFadeCurve);
  }
}

}  // namespace ombrel::gui_app::waveform
