// The framework's ready-made controls: a Button with a text label, a
// DragHandle that reports drags (splitters, resize handles), an
// InteractiveBox that can be clicked, dragged, right-clicked and dropped onto,
// and a Slider. Each is a widget header plus a few fields, an event state
// machine over the header's interaction bytes, a paint routine and a typed
// output. Also the chamfered label box that text and icon buttons paint as
// their background.
//
// Points and rectangles are window logical pixels; a point is inside a
// rectangle when x0 <= x <= x1 and y0 <= y <= y1, edges included. Only the
// primary button (0) presses or releases a control unless a rule says
// otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "gui/element/element.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"
#include "widgets/primitives/geometry.h"

namespace corvane::widgets::primitives {

using gui::layout_core::Rect;
using gui::widget::WidgetEvent;
using gui::widget::WidgetLayout;
using gui::widget::WidgetOutput;

// ---- Outputs ------------------------------------------------------------------

enum class DragStage : std::uint32_t { Started = 0, Moved = 1, Ended = 2 };

// The DragHandle's output.
struct DragPhase {
  DragStage phase = DragStage::Started;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const DragPhase&, const DragPhase&) = default;
};

enum class BoxActionKind : std::uint32_t {
  DragStarted = 0,
  DragMoved = 1,
  DragEnded = 2,
  Activated = 3,
  SecondaryPress = 4,
  Dropped = 6,
  DropHover = 7,
};

// The InteractiveBox's output; the position is 0 for kinds without one.
struct BoxAction {
  BoxActionKind kind = BoxActionKind::Activated;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const BoxAction&, const BoxAction&) = default;
};

// The Slider's output: the new value.
struct SliderValue {
  float value = 0.0f;
  friend bool operator==(const SliderValue&, const SliderValue&) = default;
};

// The Button's output is the unit output (gui::widget::UnitOutput).

// ---- Button -------------------------------------------------------------------

class Button : public gui::widget::WidgetBase<Button> {
 public:
  // Focus mode TabStop, focus ring on, role Flat, tone Neutral.
  explicit Button(gui::paint::SharedText label, gui::widget::SizeSpec size = {});

  gui::paint::SharedText label;  // never null
  bool armed = false;            // the pointer stayed inside since the press

  WidgetLayout& header() { return header_; }
  const WidgetLayout& header() const { return header_; }

  std::optional<WidgetOutput> on_event(Rect rect, WidgetEvent event) override;
  void retain_state(const gui::widget::Widget& previous) override;
  bool wants_pointer_moves() const override { return false; }
  void paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

// Answers whether the button was activated.
bool button_on_event(Button& button, Rect rect, const WidgetEvent& event);
void paint_button(gui::paint::PaintPlan& list, const Button& button, Rect rect, const gui::theme::Theme& theme);

// ---- DragHandle ---------------------------------------------------------------

class DragHandle : public gui::widget::WidgetBase<DragHandle> {
 public:
  // 24 x 24, focus ring on, role Panel, tone Neutral, focus mode Focusable.
  DragHandle();

  WidgetLayout& header() { return header_; }
  const WidgetLayout& header() const { return header_; }

  std::optional<WidgetOutput> on_event(Rect rect, WidgetEvent event) override;
  bool wants_pointer_moves() const override { return false; }
  // A pressed handle captures the pointer.
  bool tracks_hover_while_pressed() const override { return false; }
  void paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

std::optional<DragPhase> drag_handle_on_event(DragHandle& handle, Rect rect, const WidgetEvent& event);
void paint_drag_handle(gui::paint::PaintPlan& list, const DragHandle& handle, Rect rect,
                       const gui::theme::Theme& theme);

// A Widget element holding a DragHandle and the mapper; no element style.
gui::element::Element wrap_drag_handle(gui::widget::MessageMapper mapper);

// ---- InteractiveBox -----------------------------------------------------------

class InteractiveBox : public gui::widget::WidgetBase<InteractiveBox> {
 public:
  // The header (size, role, tone, focus mode) is the caller's.
  explicit InteractiveBox(WidgetLayout header = {});

  bool draggable = false;
  bool drop_target = false;
  bool reports_drop_hover = false;
  bool drag_started = false;

  WidgetLayout& header() { return header_; }
  const WidgetLayout& header() const { return header_; }

  std::optional<WidgetOutput> on_event(Rect rect, WidgetEvent event) override;
  void retain_state(const gui::widget::Widget& previous) override;
  void paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

std::optional<BoxAction> route_pointer_to_control(InteractiveBox& box, Rect rect, const WidgetEvent& event);
// Also the background of the Button. Paints from any header.
void paint_surface_box(gui::paint::PaintPlan& list, const WidgetLayout& header, Rect rect,
                       const gui::theme::Theme& theme);

// ---- Slider -------------------------------------------------------------------

class Slider : public gui::widget::WidgetBase<Slider> {
 public:
  // The header (size, role, tone, focus mode) is the caller's.
  Slider(float value, float step, WidgetLayout header = {});

  float step = 0.0f;
  float value = 0.0f;  // 0..1

  WidgetLayout& header() { return header_; }
  const WidgetLayout& header() const { return header_; }

  std::optional<WidgetOutput> on_event(Rect rect, WidgetEvent event) override;
  void paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

// The value for pointer x: clamp((x - x0) / (x1 - x0), 0, 1), 0 for a
// rectangle at most 1.1920929e-7 wide.
float slider_value_at(Rect rect, float x);
std::optional<float> slider_on_event(Slider& slider, Rect rect, const WidgetEvent& event);
void paint_slider(gui::paint::PaintPlan& list, const Slider& slider, Rect rect, const gui::theme::Theme& theme);

// ---- Label box ------------------------------------------------------------------

// The chamfered box: the lower right corner cut by clamp(min(w, h) * 0.18, 4,
// 8) (h taken as w when it is not a number), filled and outlined in the
// header's style, with a focus ring one pixel outside while focused. The
// caller checks `visible`.
void paint_label_box(gui::paint::PaintPlan& list, const WidgetLayout& header, Rect rect,
                     const gui::theme::Theme& theme);
// The cut of the label box for a rectangle.
float label_box_cut(Rect rect);

}  // namespace corvane::widgets::primitives
