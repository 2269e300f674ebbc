/*
 * Turns pointer and wheel input over the waveform into WaveformMessage values, paints the canvas
 * overlays, and builds the GPU request for the signal drawing. waveform_canvas_event reads the
 * canvas's drag code to decide what moves and releases mean, and hands presses to the
 * waveform::resolve_* functions. WaveformCanvasWidget wraps it and tracks hover.
 * paint_waveform_canvas draws extracted ranges, play range, edit selection, lone markers, playhead
 * and selection detail in that order, so later items sit on top. It then sets the owner on the
 * FillRects it appended. Separately, waveform_signal_of copies view and file data into a
 * WaveformSignal, and WaveformSignalLayer paints it as one GpuSurface item.
 */
#include "gui_app/widgets/waveform_canvas.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "gui_app/widgets/paint_helpers.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace cw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using waveform::WaveformMessage;
using K = waveform::WaveformMessageKind;
using paint_helpers::in_rect;
using corvane::gui::paint::PaintPlan;
using corvane::gui::theme::Rgba;
namespace gs = corvane::gui_runtime::native_plume::generic_runtime::gpu_surface;

// These are the values of c.drag.code this file tests. kNoDrag means no drag is running, so moves
// and releases are ignored.
constexpr std::uint8_t kResizeStart = 0;
constexpr std::uint8_t kResizeEnd = 1;
constexpr std::uint8_t kSelect = 2;
constexpr std::uint8_t kMove = 4;
constexpr std::uint8_t kExport = 5;
constexpr std::uint8_t kFadeHandle = 6;
constexpr std::uint8_t kPan = 7;
constexpr std::uint8_t kNoDrag = 8;

// All input is ignored unless a file is present with a non-empty path and a positive byte count.
bool loaded(const waveform::WaveformCanvas& c) {
  return c.loaded && !c.loaded->path.empty() && c.loaded->byte_count() > 0;
}

// The result is the horizontal fraction across the rect and is not clamped. With x0 = 100 and
// width 400, x = 300 gives 0.5 and x = 50 gives -0.125. The width floor of 1 avoids division by
// zero.
float ratio(const Rect& r, float x) { return (x - r.x0) / std::max(r.width(), 1.0f); }

// Field order: kind as a byte, two zero fields, then value, x and y.
WaveformMessage msg(K kind, float value = 0.0f, float x = 0.0f, float y = 0.0f) {
  return WaveformMessage{static_cast<std::uint8_t>(kind), 0, 0, value, x, y};
}

// Which drags a release of `button` finishes.
std::optional<WaveformMessage> on_release(const waveform::WaveformCanvas& c, const Rect& rect,
                                          const cw::PointerButtonEvent& e) {
  // The drag that a release ends depends on both the button and the drag's detail byte. The same
  // drag code can therefore finish on a left release or a right release, depending on its detail.
  const std::uint8_t mode = c.drag.code;
  const std::uint8_t detail = c.drag.detail;
  // Built once at the release position and returned by whichever case finishes the drag.
  const WaveformMessage finish = msg(K::FinishSelection, ratio(rect, e.x));
  switch (e.button) {
    case 0:
      // An export drag ends with SelectionExportDrag value 2 at the raw pointer position; moves
      // during it send value 1.
      if (mode == kExport) return msg(K::SelectionExportDrag, 2.0f, e.x, e.y);
      if (mode == kResizeStart || mode == kMove || mode == kFadeHandle || (mode == kSelect && detail == 0)) return finish;
      return std::nullopt;
    case 1:
      if (mode == kFadeHandle || (mode == kMove && detail == 1) || (mode == kSelect && detail == 1)) return finish;
      return std::nullopt;
    case 2:
      if (mode == kPan) return finish;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<WaveformMessage> waveform_canvas_event(const waveform::WaveformCanvas& c, const Rect& rect,
                                                     const cw::WidgetEvent& event) {
  if (!loaded(c)) return std::nullopt;
  if (auto* m = std::get_if<cw::PointerMoveEvent>(&event)) {
    // The canvas holds the capture during a drag, so moves outside count too.
    if (c.drag.code == kNoDrag) return std::nullopt;
    // Moves during an export drag carry raw coordinates. Every other drag gets DragPointerMoved
    // with the unclamped ratio, so a value outside 0..1 means the pointer left the canvas.
    if (c.drag.code == kExport) return msg(K::SelectionExportDrag, 1.0f, m->x, m->y);
    return msg(K::DragPointerMoved, ratio(rect, m->x));
  }
  if (auto* p = std::get_if<cw::PointerPressEvent>(&event)) {
    // A press outside the canvas is ignored. Inside, button 0 goes to the press resolver, button 1
    // to the drag-start resolver, and button 2 begins a pan.
    if (!in_rect(rect, p->x, p->y)) return std::nullopt;
    switch (p->button) {
      case 0:
        return waveform::resolve_canvas_press(c, rect, p->x, p->y);
      case 1:
        return waveform::resolve_canvas_drag_start(c, rect, p->x, p->y);
      case 2:
        return msg(K::BeginPan, ratio(rect, p->x));
      default:
        return std::nullopt;
    }
  }
  if (auto* d = std::get_if<cw::PointerDoublePressEvent>(&event)) {
    // Only a primary double press inside the canvas reaches the handle-click resolver.
    if (d->button != 0 || !in_rect(rect, d->x, d->y)) return std::nullopt;
    return waveform::resolve_canvas_handle_click(c, rect, d->x, d->y);
  }
  if (auto* r = std::get_if<cw::PointerReleaseEvent>(&event)) {
    // A release is not hit-tested, so a release outside still ends the drag through on_release.
    if (c.drag.code == kNoDrag) return std::nullopt;
    return on_release(c, rect, *r);
  }
  if (auto* w = std::get_if<cw::WheelEvent>(&event)) {
    if (!in_rect(rect, w->x, w->y)) return std::nullopt;
    // The wheel's position ratio is clamped to 0..1 and sent as the value, with the wheel deltas
    // in the x and y fields.
    return msg(K::ZoomWheel, std::clamp(ratio(rect, w->x), 0.0f, 1.0f), w->dx, w->dy);
  }
  return std::nullopt;
}

WaveformCanvasWidget::WaveformCanvasWidget(waveform::WaveformCanvas c) : canvas(std::move(c)) {
  // Minimum and maximum size are both canvas.layout.
  header_.size = cw::SizeSpec{std::nullopt, canvas.layout, canvas.layout};
  header_.pointer_sensitive = true;
  header_.focus_mode = static_cast<std::uint8_t>(cw::FocusMode::NotFocusable);
}

std::optional<cw::WidgetOutput> WaveformCanvasWidget::on_event(Rect rect, cw::WidgetEvent event) {
  // Hover changes only on moves and is set before the event is translated. A move during a drag
  // updates hover and also sends a message.
  if (auto* m = std::get_if<cw::PointerMoveEvent>(&event)) header_.hovered = in_rect(rect, m->x, m->y);
  if (auto out = waveform_canvas_event(canvas, rect, event)) return cw::WidgetOutput::make(*out);
  return std::nullopt;
}

// ---- Paint -------------------------------------------------------------------

namespace {

struct Span {
  float left = 0.0f;
  float right = 0.0f;
  float width() const { return right - left; }
};

// Maps file positions (fractions) through the visible window of frames.
class FrameMapper {
 public:
  // The frame count and window length are each at least 1, even with no file or an empty or
  // inverted view. A view of 1000..3000 gives len_ = 2000.
  FrameMapper(const waveform::WaveformCanvas& c, const Rect& rect)
      : rect_(rect),
        frames_(static_cast<double>(std::max<std::uint64_t>(c.loaded ? c.loaded->frames : 0, 1))),
        start_(static_cast<double>(c.view_start)),
        end_(static_cast<double>(c.view_end)),
        len_(static_cast<double>(std::max<std::uint64_t>(c.view_end > c.view_start ? c.view_end - c.view_start : 0, 1))) {}

  float x_of_frame(double p) const {
    // Frames outside the window pin to the canvas edges. With start 1000, len 2000, x0 = 0 and
    // width 400, frame 2000 maps to 0.5, which is x = 200.
    const double v = std::clamp((p - start_) / len_, 0.0, 1.0);
    return rect_.x0 + static_cast<float>(v) * rect_.width();
  }
  // The span between two file positions (either order), clipped to the
  // window; none when nothing of it is visible.
  std::optional<Span> span(double a, double b) const {
    // NaN becomes 0, and fractions are clamped to 0..1 before scaling by the frame count. With
    // 48000 frames, 0.5 gives frame 24000.
    const auto frame = [&](double f) { return (std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0)) * frames_; };
    const double lo = std::max(std::min(frame(a), frame(b)), start_);
    const double hi = std::min(std::max(frame(a), frame(b)), end_);
    // Worked case: 48000 frames, view 0..12000, range 0.5..0.75. Then lo = 24000 and hi = 12000,
    // so there is no span. Equal endpoints also return none.
    if (!(hi > lo)) return std::nullopt;
    const Span s{x_of_frame(lo), x_of_frame(hi)};
    // On a canvas of zero width both ends land on the same pixel, so the span is dropped there
    // too.
    if (!(s.right > s.left)) return std::nullopt;
    return s;
  }

 private:
  Rect rect_;
  double frames_;
  double start_;
  double end_;
  double len_;
};

constexpr Rgba kExtracted{156, 160, 168, 108};
constexpr Rgba kExtractedEdge{206, 211, 219, 225};
constexpr Rgba with_alpha(Rgba c, std::uint8_t a) { return Rgba{c.r, c.g, c.b, a}; }
constexpr Rgba kOrange{255, 142, 92, 255};
constexpr Rgba kBlue{82, 168, 255, 255};
constexpr float kGripWidth = 7.0f;
constexpr float kGripHeight = 22.0f;
constexpr float kTabSide = 16.0f;
constexpr float kPlayStartMin = 0.0001f;

// Pushes with owner 0; paint_waveform_canvas stamps the real owner afterwards.
void fill(PaintPlan& plan, Rect r, Rgba c) { plan.items.push_back(corvane::gui::paint::item::FillRect{r, 0, c}); }

// False for NaN, so markers with an undefined ratio are skipped.
bool in01(float v) { return v >= 0.0f && v <= 1.0f; }

void paint_extracted(PaintPlan& plan, const waveform::WaveformCanvas& c, const FrameMapper& map, const Rect& r) {
  // Edge lines are 1 to 2 px thick, following the canvas height.
  const float t = std::clamp(r.height(), 1.0f, 2.0f);
  // Each visible range gets a body fill and top and bottom edge strips. Ranges wholly outside the
  // view are skipped.
  for (const auto& range : c.extracted_ranges) {
    const auto s = map.span(range.start, range.end);
    if (!s) continue;
    fill(plan, Rect{s->left, r.y0, s->right, r.y1}, kExtracted);
    const float top_end = std::min(r.y1, r.y0 + t);
    if (top_end > r.y0) fill(plan, Rect{s->left, r.y0, s->right, top_end}, kExtractedEdge);
    const float bottom_start = std::max(r.y0, r.y1 - t);
    if (r.y1 > bottom_start) fill(plan, Rect{s->left, bottom_start, s->right, r.y1}, kExtractedEdge);
  }
}

void paint_play_range(PaintPlan& plan, const waveform::WaveformCanvas& c, const FrameMapper& map, const Rect& r) {
  // The caller runs this only when play_range is set.
  const auto& range = *c.play_range;
  // While the extract flash is on, every orange alpha in this function is raised.
  const bool flash = c.extract_flash != 0;
  const auto span = map.span(range.start, range.end);
  if (span) fill(plan, Rect{span->left, r.y0, span->right, r.y1}, with_alpha(kOrange, flash ? 118 : 48));
  waveform::paint_selection_edge_markers(plan, c, r, c.play_range, with_alpha(kOrange, flash ? 255 : 230));
  // Grips on both markers; a canvas narrower than a pixel has no room for one.
  if (r.width() >= 1.0f) {
    // Grips are up to 7 px wide. They run from the top down to at most 22 px, never past the
    // bottom, and are at least 1 px tall.
    const float g = std::clamp(r.width(), 1.0f, kGripWidth);
    const float bottom = std::max(r.y0 + 1.0f, std::min(r.y1, r.y0 + kGripHeight));
    for (const double position : {range.start, range.end}) {
      const float ratio = waveform::canvas_view_ratio(c, position);
      if (!in01(ratio)) continue;
      const float centre = r.x0 + ratio * r.width();
      // The clamp keeps the grip inside the canvas. With x0 = 0, width 400 and g = 7, a marker at
      // ratio 1 gives centre 400, so left = 393.
      const float left = std::clamp(centre - g / 2.0f, r.x0, r.x1 - g);
      fill(plan, Rect{left, r.y0, left + g, bottom}, with_alpha(kOrange, flash ? 255 : 220));
    }
  }
  waveform::paint_selection_band(plan, r, waveform::canvas_view_ratio(c, range.start),
                                 waveform::canvas_view_ratio(c, range.end), with_alpha(kOrange, flash ? 245 : 185));
  // The export tab in the span's bottom-right corner.
  if (span) {
    // The tab side is the span width clamped to 1..16 and capped by the canvas height. A 10 px
    // wide span gets a 10 px tab; a 100 px span gets 16 px.
    const float h = std::min(std::clamp(span->width(), 1.0f, kTabSide), std::max(r.height(), 1.0f));
    // The tab stays within the span's left edge, the canvas top and the canvas right edge.
    fill(plan, Rect{std::max(span->left, span->right - h), std::max(r.y0, r.y1 - h), std::min(r.x1, span->right), r.y1},
         with_alpha(kOrange, flash ? 255 : 235));
  }
}

void paint_edit_selection(PaintPlan& plan, const waveform::WaveformCanvas& c, const FrameMapper& map, const Rect& r) {
  // The caller runs this only when edit_selection is set.
  const auto& sel = *c.edit_selection;
  if (const auto span = map.span(sel.start, sel.end)) fill(plan, Rect{span->left, r.y0, span->right, r.y1}, with_alpha(kBlue, 46));
  waveform::paint_selection_edge_markers(plan, c, r, c.edit_selection, with_alpha(kBlue, 230));
  waveform::paint_selection_band(plan, r, waveform::canvas_view_ratio(c, sel.start), waveform::canvas_view_ratio(c, sel.end),
                                 with_alpha(kBlue, 180));
}

// Markers whose view ratio falls outside 0..1, or is NaN, are not drawn.
void paint_marker(PaintPlan& plan, const waveform::WaveformCanvas& c, const Rect& r, float position, Rgba color,
                  float width) {
  const float ratio = waveform::canvas_view_ratio(c, position);
  if (in01(ratio)) waveform::paint_marker_line(plan, r, ratio, color, width);
}

// The pixel of a position in millionths, clamped to the canvas.
float ppm_x(const waveform::WaveformCanvas& c, const Rect& r, std::uint32_t ppm) {
  // The value is millionths of the file, capped at 1,000,000 before division. For example, 250000
  // means 0.25 of the file, which is then mapped through the visible window.
  const float ratio = waveform::canvas_view_ratio(c, static_cast<double>(std::min<std::uint32_t>(ppm, 1000000)) / 1e6);
  return r.x0 + std::clamp(std::isnan(ratio) ? 0.0f : ratio, 0.0f, 1.0f) * r.width();
}

// Either argument order works; equal edges draw nothing.
void fill_between(PaintPlan& plan, const Rect& band, float a, float b, Rgba color) {
  const float left = std::min(a, b);
  const float right = std::max(a, b);
  if (right > left) fill(plan, Rect{left, band.y0, right, band.y1}, color);
}

void paint_selection_detail(PaintPlan& plan, const waveform::WaveformCanvas& c, const Rect& r) {
  const auto& g = c.geometry;
  // Nothing is drawn without geometry, or when no selection band can be computed.
  if (!g.present) return;
  const auto band = waveform::compute_selection_rect(c, r, g.span.start_ppm, g.span.end_ppm);
  if (!band) return;
  const float start_x = ppm_x(c, r, g.span.start_ppm);
  const float end_x = ppm_x(c, r, g.span.end_ppm);
  // Inner fade shading fills from the span edge into the selection at alpha 52. Outer shading
  // fills outward from the span edge at the lighter alpha 38.
  if (g.fade_in_inner_ppm) fill_between(plan, *band, start_x, ppm_x(c, r, *g.fade_in_inner_ppm), with_alpha(kBlue, 52));
  if (g.fade_in_outer_ppm) fill_between(plan, *band, ppm_x(c, r, *g.fade_in_outer_ppm), start_x, with_alpha(kBlue, 38));
  if (g.fade_out_inner_ppm) fill_between(plan, *band, ppm_x(c, r, *g.fade_out_inner_ppm), end_x, with_alpha(kBlue, 52));
  if (g.fade_out_outer_ppm) fill_between(plan, *band, end_x, ppm_x(c, r, *g.fade_out_outer_ppm), with_alpha(kBlue, 38));
  if (c.edit_selection) {
    // Each curve runs from the silent end of its mute ramp to the end of the
    // ramp inside the selection.
    const auto& sel = *c.edit_selection;
    // Fade lengths and outer extents are fractions of the selection width w. With start 0.2, end
    // 0.6, fade-in length 0.25 and outer extent 0.5, the curve runs from clamp(0.2 - 0.2) = 0 to
    // 0.3.
    const double w = sel.end - sel.start;
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    if (sel.fade_in) {
      waveform::paint_fade_curve(plan, c, r, sel, clamp01(sel.start - sel.fade_in->outer_extent * w),
                                 clamp01(sel.start + sel.fade_in->length * w));
    }
    if (sel.fade_out) {
      waveform::paint_fade_curve(plan, c, r, sel, clamp01(sel.end - sel.fade_out->length * w),
                                 clamp01(sel.end + sel.fade_out->outer_extent * w));
    }
  }
  // Tries all six SelectionHandle values 0..5. Only handles for which a rect comes back are
  // filled.
  for (std::uint8_t h = 0; h < 6; ++h) {
    const auto square =
        waveform::compute_selection_handle_rect(c, r, band->y0, band->y1, static_cast<waveform::SelectionHandle>(h));
    if (square) fill(plan, *square, with_alpha(kBlue, 205));
  }
}

}  // namespace

void paint_waveform_canvas(PaintPlan& plan, const waveform::WaveformCanvas& c, const Rect& r,
                           corvane::gui::NodeId owner) {
  // Records where this call's items begin, so the owner pass below touches nothing pushed earlier.
  const std::size_t first = plan.items.size();
  const FrameMapper map(c, r);
  paint_extracted(plan, c, map, r);
  if (c.play_range) paint_play_range(plan, c, map, r);
  if (c.edit_selection) paint_edit_selection(plan, c, map, r);
  // Without a play range, the orange start marker is drawn only when its clamped position exceeds
  // kPlayStartMin, so a start at 0 shows no line.
  if (!c.play_range && c.markers[0] && std::clamp(*c.markers[0], 0.0f, 1.0f) > kPlayStartMin) {
    paint_marker(plan, c, r, *c.markers[0], with_alpha(kOrange, 230), 1.25f);
  }
  // The blue marker is shown only when no edit selection draws its own edges.
  if (!c.edit_selection && c.markers[1]) paint_marker(plan, c, r, *c.markers[1], with_alpha(kBlue, 230), 1.25f);
  // The playhead is painted after the other markers and wider (1.75 against 1.25), so it sits on
  // top.
  if (c.playhead) paint_marker(plan, c, r, *c.playhead, waveform::canvas_colors::kPlayhead, 1.75f);
  paint_selection_detail(plan, c, r);
  // The shared paint operations leave the owner unset.
  for (std::size_t i = first; i < plan.items.size(); ++i) {
    // Only FillRect items get the owner; other item kinds appended here keep what they had.
    if (auto* f = std::get_if<corvane::gui::paint::item::FillRect>(&plan.items[i])) f->owner = owner;
  }
}

void WaveformCanvasWidget::paint(PaintPlan& plan, Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
                                 const corvane::gui::theme::Theme&) const {
  paint_waveform_canvas(plan, canvas, rect, header_.id);
}

// ---- Signal layer ------------------------------------------------------------

std::optional<gs::GainPreview> signal_gain_preview(const std::optional<waveform::EditSelection>& selection) {
  // No preview is returned without a selection, or when the selection has no fades and its gain is
  // within float epsilon of 1. A gain of exactly 1 returns none; 0.5 returns a preview. A NaN gain
  // with no fades also returns none.
  if (!selection) return std::nullopt;
  constexpr float kEpsilon = 1.1920929e-7f;
  if (!selection->fade_in && !selection->fade_out && !(std::fabs(selection->gain - 1.0f) > kEpsilon)) return std::nullopt;
  gs::GainPreview p;
  // The selection bounds are narrowed to float for the GPU preview.
  p.selection_start = static_cast<float>(selection->start);
  p.selection_end = static_cast<float>(selection->end);
  p.gain = selection->gain;
  // An absent fade leaves that side's GainPreview fields at their defaults.
  if (selection->fade_in) {
    p.fade_in_length = selection->fade_in->length;
    p.fade_in_curve = selection->fade_in->curve;
    p.fade_in_mute = selection->fade_in->outer_extent;
  }
  if (selection->fade_out) {
    p.fade_out_length = selection->fade_out->length;
    p.fade_out_curve = selection->fade_out->curve;
    p.fade_out_mute = selection->fade_out->outer_extent;
  }
  return p;
}

// The view is always copied. Summary, frames, revision and surface key are filled only when a file
// is loaded. The key is derived from path, frame count, sample rate and channel count.
WaveformSignal waveform_signal_of(const waveform::WaveformState& state) {
  WaveformSignal s;
  s.view_start = state.view_start;
  s.view_end = state.view_end;
  s.gain_preview = signal_gain_preview(state.edit_selection);
  if (const auto& loaded = state.loaded) {
    s.summary = loaded->summary;
    s.frames = loaded->frames;
    s.content_revision = loaded->content_revision;
    s.surface_key =
        waveform::audio_file::hash_path_key(loaded->path, loaded->frames, loaded->sample_rate, loaded->channels);
  }
  return s;
}

corvane::gui::paint::GpuSurfaceRequest signal_surface_request(const WaveformSignal& signal, const Rect& rect) {
  corvane::gui::paint::GpuSurfaceRequest request;
  // The view bounds are narrowed to float, next to the fixed band count kSignalBands.
  request.content = gs::content::SignalSummary{signal.gain_preview,
                                               signal.summary,
                                               signal.frames,
                                               kSignalBands,
                                               static_cast<float>(signal.view_start),
                                               static_cast<float>(signal.view_end)};
  request.hover_cursor = gs::HoverCursor{kSignalHoverCursor, 1.0f};
  request.surface_key = signal.surface_key;
  request.content_revision = signal.content_revision;
  request.rect = rect;
  return request;
}

WaveformSignalLayer::WaveformSignalLayer(WaveformSignal s) : signal(std::move(s)) {
  // Minimum and maximum are both the default canvas size, and the layer is not focusable.
  const cw::Size size{waveform::kDefaultCanvasWidth, waveform::kDefaultCanvasHeight};
  header_.size = cw::SizeSpec{std::nullopt, size, size};
  header_.focus_mode = static_cast<std::uint8_t>(cw::FocusMode::NotFocusable);
}

void WaveformSignalLayer::paint(PaintPlan& plan, Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
                                const corvane::gui::theme::Theme&) const {
  // Each paint builds a fresh request and pushes it as one GpuSurface item holding a shared const
  // pointer.
  plan.items.push_back(corvane::gui::paint::item::GpuSurface{
      std::make_shared<const corvane::gui::paint::GpuSurfaceRequest>(signal_surface_request(signal, rect))});
}

}  // namespace ombrel::gui_app::widgets
