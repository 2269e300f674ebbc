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
#include "gui_app/widgets/stateful_widget.h"

namespace ombrel::gui_app::widgets {

namespace sw = corvane::gui::widget;

// A press focuses it; Enter or Space then toggles. Always sends
// ToggleAudioSettings.
class AudioEnginePill : public StatefulWidget<AudioEnginePill> {
 public:
  explicit AudioEnginePill(std::string label = {});  // 54 x 18, Focusable
  std::string label;
  bool active = false;  // the audio settings window is open

  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// A click sends ToggleJobDetails.
class StatusProgressBar : public StatefulWidget<StatusProgressBar> {
 public:
  enum class Mode : std::uint32_t { Determinate = 0, Indeterminate = 1 };
  StatusProgressBar(Mode mode = Mode::Determinate, float value = 0.0f);  // 1 x 1
  Mode mode = Mode::Determinate;
  float value = 0.0f;  // the fraction done, or the spinner phase

  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// A click sends a copy of its message.
class ContextMenuItem : public StatefulWidget<ContextMenuItem> {
 public:
  ContextMenuItem(std::string label, GuiMessage message);  // 1 x 28
  std::string label;
  GuiMessage message;

  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// The waveform pane's loading strip; paint only.
class WaveformLoadingVisual : public sw::WidgetBase<WaveformLoadingVisual> {
 public:
  explicit WaveformLoadingVisual(float fraction = 0.0f);
  float fraction = 0.0f;  // 0..1
  bool is_stateful() const override { return false; }
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// The frame shown while a file from outside hovers the waveform: green when
// it is accepted, red otherwise; paint only.
class WaveformDropHoverVisual : public sw::WidgetBase<WaveformDropHoverVisual> {
 public:
  explicit WaveformDropHoverVisual(bool accepted = false);
  bool accepted = false;
  bool is_stateful() const override { return false; }
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// Consumes the pointer over the waveform while a sample loads (sends Noop).
class WaveformInputBlocker : public sw::WidgetBase<WaveformInputBlocker> {
 public:
  WaveformInputBlocker();
  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
};

// While armed (the browser has a folder drop target), a move over the empty
// part of the sources pane tells the browser the pointer left the folders.
class FolderDropClearTarget : public sw::WidgetBase<FolderDropClearTarget> {
 public:
  explicit FolderDropClearTarget(bool armed = false);
  bool armed = false;
  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
  bool tracks_hover_while_pressed() const override { return armed; }
};

// Where an internal drag released over the sample list ends.
class SampleListDropTarget : public sw::WidgetBase<SampleListDropTarget> {
 public:
  SampleListDropTarget();
  std::optional<sw::WidgetOutput> on_event(sw::Rect rect, sw::WidgetEvent event) override;
};

// The completion shown beside the tag input; paint only.
class TagCompletionGhost : public sw::WidgetBase<TagCompletionGhost> {
 public:
  explicit TagCompletionGhost(std::string text = {});
  std::string text;
  bool is_stateful() const override { return false; }
  bool tracks_hover_while_pressed() const override { return false; }
  void paint(corvane::gui::paint::PaintPlan& plan, sw::Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme& theme) const override;
};

// The click rule over a header: answers whether the event completed a click.
bool apply_click_rule(sw::WidgetLayout& header, const sw::Rect& rect, const sw::WidgetEvent& event);

}  // namespace ombrel::gui_app::widgets
