// The waveform canvas widget: turns presses, drags, releases and the wheel
// over the canvas snapshot into waveform edits. Its outputs are
// WaveformMessage values (mapped to GuiMessage::Waveform).
#pragma once

#include <optional>

#include "gui/widget/widget.h"
#include "gui_app/waveform/canvas.h"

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
};

// What one event on the canvas asks for; none when it does nothing.
std::optional<waveform::WaveformMessage> waveform_canvas_event(const waveform::WaveformCanvas& canvas,
                                                               const corvane::gui::layout_core::Rect& rect,
                                                               const corvane::gui::widget::WidgetEvent& event);

}  // namespace ombrel::gui_app::widgets
