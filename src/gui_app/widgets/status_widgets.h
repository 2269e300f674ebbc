// The main window's status and menu widgets: the audio engine pill of the top
// bar, the status bar's progress bar and the context-menu item. Each keeps
// hovered, pressed and focused across a view rebuild, so a click during
// playback or a scan (which rebuild the view every tick) is not lost.
#pragma once

#include <cstdint>
#include <string>

#include "gui/paint/plan.h"
#include "gui/widget/widget.h"
#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::widgets {

namespace sw = corvane::gui::widget;

// A press focuses it; Enter or Space then toggles. Always sends
// ToggleAudioSettings.
class AudioEnginePill : public sw::WidgetBase<AudioEnginePill> {
 public:
  explicit AudioEnginePill(std::string label = {});  // 54 x 18, Focusable
  std::string label;
  bool active = false;  // the audio settings window is open

  sw::WidgetLayout& header() { return header_; }
  const sw::WidgetLayout& header() const { return header_; }
  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  void retain_state(const sw::Widget& previous) override;
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// A click sends ToggleJobDetails.
class StatusProgressBar : public sw::WidgetBase<StatusProgressBar> {
 public:
  enum class Mode : std::uint32_t { Determinate = 0, Indeterminate = 1 };
  StatusProgressBar(Mode mode = Mode::Determinate, float value = 0.0f);  // 1 x 1
  Mode mode = Mode::Determinate;
  float value = 0.0f;  // the fraction done, or the spinner phase

  sw::WidgetLayout& header() { return header_; }
  const sw::WidgetLayout& header() const { return header_; }
  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  void retain_state(const sw::Widget& previous) override;
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// A click sends a copy of its message.
class ContextMenuItem : public sw::WidgetBase<ContextMenuItem> {
 public:
  ContextMenuItem(std::string label, GuiMessage message);  // 1 x 28
  std::string label;
  GuiMessage message;

  sw::WidgetLayout& header() { return header_; }
  const sw::WidgetLayout& header() const { return header_; }
  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  void retain_state(const sw::Widget& previous) override;
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// The click rule over a header: answers whether the event completed a click.
bool apply_click_rule(sw::WidgetLayout& header, const sw::Rect& rect, const sw::WidgetEvent& event);

}  // namespace ombrel::gui_app::widgets
