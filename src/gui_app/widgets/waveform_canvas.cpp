#include "gui_app/widgets/waveform_canvas.h"

#include <algorithm>
#include <variant>

#include "gui_app/widgets/paint_helpers.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace cw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using waveform::WaveformMessage;
using K = waveform::WaveformMessageKind;
using paint_helpers::in_rect;

constexpr std::uint8_t kResizeStart = 0;
constexpr std::uint8_t kResizeEnd = 1;
constexpr std::uint8_t kSelect = 2;
constexpr std::uint8_t kMove = 4;
constexpr std::uint8_t kExport = 5;
constexpr std::uint8_t kFadeHandle = 6;
constexpr std::uint8_t kPan = 7;
constexpr std::uint8_t kNoDrag = 8;

bool loaded(const waveform::WaveformCanvas& c) {
  return c.loaded && !c.loaded->path.empty() && c.loaded->byte_count() > 0;
}

float ratio(const Rect& r, float x) { return (x - r.x0) / std::max(r.width(), 1.0f); }

WaveformMessage msg(K kind, float value = 0.0f, float x = 0.0f, float y = 0.0f) {
  return WaveformMessage{static_cast<std::uint8_t>(kind), 0, 0, value, x, y};
}

// Which drags a release of `button` finishes.
std::optional<WaveformMessage> on_release(const waveform::WaveformCanvas& c, const Rect& rect,
                                          const cw::PointerButtonEvent& e) {
  const std::uint8_t mode = c.drag.code;
  const std::uint8_t detail = c.drag.detail;
  const WaveformMessage finish = msg(K::FinishSelection, ratio(rect, e.x));
  switch (e.button) {
    case 0:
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
    if (c.drag.code == kExport) return msg(K::SelectionExportDrag, 1.0f, m->x, m->y);
    return msg(K::DragPointerMoved, ratio(rect, m->x));
  }
  if (auto* p = std::get_if<cw::PointerPressEvent>(&event)) {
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
    if (d->button != 0 || !in_rect(rect, d->x, d->y)) return std::nullopt;
    return waveform::resolve_canvas_handle_click(c, rect, d->x, d->y);
  }
  if (auto* r = std::get_if<cw::PointerReleaseEvent>(&event)) {
    if (c.drag.code == kNoDrag) return std::nullopt;
    return on_release(c, rect, *r);
  }
  if (auto* w = std::get_if<cw::WheelEvent>(&event)) {
    if (!in_rect(rect, w->x, w->y)) return std::nullopt;
    return msg(K::ZoomWheel, std::clamp(ratio(rect, w->x), 0.0f, 1.0f), w->dx, w->dy);
  }
  return std::nullopt;
}

WaveformCanvasWidget::WaveformCanvasWidget(waveform::WaveformCanvas c) : canvas(std::move(c)) {
  header_.size = cw::SizeSpec{std::nullopt, canvas.layout, canvas.layout};
  header_.pointer_sensitive = true;
  header_.focus_mode = static_cast<std::uint8_t>(cw::FocusMode::NotFocusable);
}

std::optional<cw::WidgetOutput> WaveformCanvasWidget::on_event(Rect rect, cw::WidgetEvent event) {
  if (auto* m = std::get_if<cw::PointerMoveEvent>(&event)) header_.hovered = in_rect(rect, m->x, m->y);
  if (auto out = waveform_canvas_event(canvas, rect, event)) return cw::WidgetOutput::make(*out);
  return std::nullopt;
}

}  // namespace ombrel::gui_app::widgets
