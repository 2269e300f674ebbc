// The waveform canvas widget: turns presses, drags, releases and the wheel
// over the canvas snapshot into waveform edits, and draws the extracted
// ranges, the play range, the edit selection with its fades and handles and
// the marker lines over the signal. Its outputs are WaveformMessage values
// (mapped to GuiMessage::Waveform). The signal itself is drawn on the GPU by
// the signal layer beneath it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "gui/widget/widget.h"
#include "gui_app/waveform/canvas.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"

namespace ombrel::gui_app::widgets {

class WaveformCanvasWidget : public corvane::gui::widget::WidgetBase<WaveformCanvasWidget> {
 public:
  explicit WaveformCanvasWidget(waveform::WaveformCanvas canvas = {});
  waveform::WaveformCanvas canvas;

  corvane::gui::widget::WidgetLayout& header() { return header_; }
  const corvane::gui::widget::WidgetLayout& header() const { return header_; }
  std::optional<corvane::gui::widget::WidgetOutput> on_event(corvane::gui::layout_core::Rect rect,
                                                             corvane::gui::widget::WidgetEvent event) override;
  bool accepts_wheel() const override { return true; }
  void paint(corvane::gui::paint::PaintPlan& plan, corvane::gui::layout_core::Rect rect,
             const corvane::gui::layout_core::engine::LayoutOutput&, const corvane::gui::theme::Theme&) const override;
};

// What one event on the canvas asks for; none when it does nothing.
std::optional<waveform::WaveformMessage> waveform_canvas_event(const waveform::WaveformCanvas& canvas,
                                                               const corvane::gui::layout_core::Rect& rect,
                                                               const corvane::gui::widget::WidgetEvent& event);

// Appends the canvas's fills, every one owned by `owner`: extracted ranges,
// play range, edit selection, play start, third marker, playhead, then the
// edit selection's fades, curves and handles.
void paint_waveform_canvas(corvane::gui::paint::PaintPlan& plan, const waveform::WaveformCanvas& canvas,
                           const corvane::gui::layout_core::Rect& rect, corvane::gui::NodeId owner);

// What the signal layer draws: the loaded sample's summary over the visible
// window, keyed by the sample so the renderer keeps its body between frames.
struct WaveformSignal {
  std::shared_ptr<const corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::GpuSignalSummary> summary;
  std::uint64_t view_start = 0;
  std::uint64_t view_end = 1;
  std::uint64_t frames = 0;
  std::uint64_t surface_key = 0;
  std::uint64_t content_revision = 0;
  std::optional<corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::GainPreview> gain_preview;
};

inline constexpr std::uint64_t kSignalBands = 4;
inline constexpr corvane::gui::theme::Rgba kSignalHoverCursor{255, 255, 255, 235};

// The gain preview of an edit selection: on when a fade is set or the gain
// is not 1; none without a selection.
std::optional<corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::GainPreview> signal_gain_preview(
    const std::optional<waveform::EditSelection>& selection);
// The signal of the waveform state's loaded sample (no summary while nothing
// is loaded).
WaveformSignal waveform_signal_of(const waveform::WaveformState& state);
// The GPU surface request of the signal over `rect`.
corvane::gui::paint::GpuSurfaceRequest signal_surface_request(const WaveformSignal& signal,
                                                             const corvane::gui::layout_core::Rect& rect);

// Beneath the canvas: asks the renderer for the signal surface and takes no
// input.
class WaveformSignalLayer : public corvane::gui::widget::WidgetBase<WaveformSignalLayer> {
 public:
  explicit WaveformSignalLayer(WaveformSignal signal = {});
  WaveformSignal signal;

  corvane::gui::widget::WidgetLayout& header() { return header_; }
  const corvane::gui::widget::WidgetLayout& header() const { return header_; }
  std::optional<corvane::gui::widget::WidgetOutput> on_event(corvane::gui::layout_core::Rect,
                                                             corvane::gui::widget::WidgetEvent) override {
    return std::nullopt;
  }
  void paint(corvane::gui::paint::PaintPlan& plan, corvane::gui::layout_core::Rect rect,
             const corvane::gui::layout_core::engine::LayoutOutput&, const corvane::gui::theme::Theme&) const override;
};

}  // namespace ombrel::gui_app::widgets
