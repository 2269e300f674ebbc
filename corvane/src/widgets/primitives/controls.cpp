/*
 * Implements the event state machines and paint routines of the Button, DragHandle, InteractiveBox
 * and Slider, plus the chamfered label box. Each on_event override forwards to a free function.
 * That function reads the event variant, updates the header's hovered, pressed and focused bytes
 * along with the widget's own flags, and returns a typed value that on_event wraps into a
 * WidgetOutput. For the Button and InteractiveBox, retain_state copies those bytes and flags from
 * the previous widget of the same type, so a press or drag in progress survives a rebuild. Paint
 * routines append fill, stroke and text items to a PaintPlan, owned by the header's id, with
 * colours resolved for the header's role, tone and interaction.
 */
#include "widgets/primitives/controls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::widgets::primitives {

namespace gw = gui::widget;
namespace item = gui::paint::item;
using gui::layout_core::Point;
using gui::theme::Theme;
using gui::theme::WidgetStyle;

namespace {

// Tolerance below which a slider width counts as zero and a change of slider value counts as no
// change.
constexpr float kEpsilon = 1.1920929e-7f;

// The interaction state takes part in the lookup, so hover, press and focus change the colours
// that paint routines get.
WidgetStyle style_of(const Theme& theme, const WidgetLayout& h) {
  return gui::theme::resolve_widget_style(theme, h.role, h.tone, h.interaction());
}

// Moves every edge outward by `by`; a negative value shrinks the rectangle, as the drag handle
// outline (-2) and the inset focus ring (-1) use it.
Rect grown(Rect r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

using gw::copy_state_bytes;

// The item holds the points through a shared pointer to an immutable vector built from the
// moved-in list.
void push_polyline(gui::paint::PaintPlan& list, std::vector<Point> points, gui::NodeId owner,
                   gui::theme::Rgba color, float width) {
  list.items.emplace_back(item::StrokePolyline{
      std::make_shared<const std::vector<Point>>(std::move(points)), owner, color, width});
}

// Five corners clockwise from the top left, with the bottom right corner replaced by a diagonal of
// length m on each side. For a 100 x 30 rectangle m is clamp(5.4, 4, 8) = 5.4, so the cut runs
// from (x1, y1 - 5.4) to (x1 - 5.4, y1).
std::vector<Point> label_box_points(Rect r) {
  const float m = label_box_cut(r);
  return {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1 - m}, {r.x1 - m, r.y1}, {r.x0, r.y1}};
}

}  // namespace

// ---- Button -------------------------------------------------------------------

Button::Button(gui::paint::SharedText text, gw::SizeSpec size)
    : label(text ? std::move(text) : std::make_shared<const std::string>()) {
  header_.size = size;
  header_.focus_mode = static_cast<std::uint8_t>(gw::FocusMode::TabStop);
  header_.focus_ring = true;
  header_.role = static_cast<std::uint8_t>(gui::theme::StyleRole::Flat);
  header_.tone = static_cast<std::uint8_t>(gui::theme::Tone::Neutral);
}

// Activation needs a primary press inside, then a primary release inside while still armed. Moving
// out clears armed and moving back in sets it again, so a press dragged away and brought back
// still clicks. Enter or Space while focused also activates, without touching pressed.
bool button_on_event(Button& button, Rect rect, const WidgetEvent& event) {
  WidgetLayout& h = button.header();
  // Cleared here so a button disabled mid-press is not drawn pressed and does not fire on a later
  // release.
  if (h.disabled != 0) {
    h.pressed = 0;
    button.armed = false;
    return false;
  }
  if (const auto* e = std::get_if<gw::PointerMoveEvent>(&event)) {
    const bool in = point_inside(rect, e->x, e->y);
    h.hovered = in ? 1 : 0;
    // Armed follows the pointer only during a press; without one, a move changes only the hover
    // byte.
    if (h.pressed != 0) button.armed = in;
    return false;
  }
  if (const auto* e = std::get_if<gw::PointerPressEvent>(&event)) {
    // A press outside the rectangle or with another button changes nothing; a press inside also
    // takes focus.
    if (e->button == 0 && point_inside(rect, e->x, e->y)) {
      h.hovered = h.pressed = h.focused = 1;
      button.armed = true;
    }
    return false;
  }
  if (const auto* e = std::get_if<gw::PointerReleaseEvent>(&event)) {
    // A release of another button leaves a primary press in progress.
    if (e->button != 0) return false;
    const bool in = point_inside(rect, e->x, e->y);
    const bool activated = h.pressed != 0 && button.armed && in;
    h.pressed = 0;
    h.hovered = in ? 1 : 0;
    button.armed = false;
    return activated;
  }
  if (const auto* e = std::get_if<gw::FocusChangedEvent>(&event)) {
    h.focused = e->gained ? 1 : 0;
    // Losing focus cancels the press, so the next release cannot activate.
    if (!e->gained) {
      h.pressed = 0;
      button.armed = false;
    }
    return false;
  }
  if (const auto* e = std::get_if<gw::NavigationKeyEvent>(&event)) {
    // Reports true on each Enter or Space while focused and changes no state.
    return h.focused != 0 && (e->code == gw::NavigationKey::Enter || e->code == gw::NavigationKey::Space);
  }
  return false;
}

std::optional<WidgetOutput> Button::on_event(Rect rect, WidgetEvent event) {
  // The button reports only that it fired, as the unit output.
  if (button_on_event(*this, rect, event)) return WidgetOutput::unit();
  return std::nullopt;
}

// A previous widget of another type leaves this button's defaults in place.
void Button::retain_state(const gw::Widget& previous) {
  if (const Button* p = gw::widget_cast<Button>(previous)) {
    copy_state_bytes(header_, p->header_);
    armed = p->armed;
  }
}

void Button::paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
                   const Theme& theme) const {
  paint_button(list, *this, rect, theme);
}

void paint_button(gui::paint::PaintPlan& list, const Button& button, Rect rect, const Theme& theme) {
  const WidgetLayout& h = button.header();
  if (!h.visible) return;
  paint_surface_box(list, h, rect, theme);
  const float height = rect.height();
  // Example: a 40 high button falls in the 36 to 48 band and uses 14.
  const float font_size = height >= 48.0f ? 16.0f : (height >= 36.0f ? 14.0f : 13.0f);  // NaN gives 13
  // The label sits 8 in from each side and 3 in from top and bottom.
  const Rect inset{rect.x0 + 8.0f, rect.y0 + 3.0f, rect.x1 - 8.0f, rect.y1 - 3.0f};
  // Offset from the inset top: half the inset height plus 0.35 of the font size. For a 40 high
  // button the inset is 34 high and the font is 14, giving 17 + 4.9 = 21.9.
  const float baseline = std::max(0.0f, 0.35f * font_size + inset.height() * 0.5f);
  item::Text text;
  text.baseline_given = true;
  text.baseline_offset = baseline;
  text.text = button.label;
  text.owner = h.id;
  text.rect = inset;
  text.font_size = font_size;
  text.color = style_of(theme, h).text;
  text.option = 0;
  text.alignment = 1;
  list.items.emplace_back(std::move(text));
}

// ---- DragHandle ---------------------------------------------------------------

DragHandle::DragHandle() {
  // Like the Label's size spec: no leading, and 24 x 24 as both least and natural size.
  header_.size = {std::nullopt, {24.0f, 24.0f}, {24.0f, 24.0f}};
  header_.focus_ring = true;
  header_.role = static_cast<std::uint8_t>(gui::theme::StyleRole::Panel);
  header_.tone = static_cast<std::uint8_t>(gui::theme::Tone::Neutral);
  header_.focus_mode = static_cast<std::uint8_t>(gw::FocusMode::Focusable);
}

// Reports every stage of a drag with the pointer position: Started on a primary press inside,
// Moved on each move while pressed, and Ended on any primary release. A disabled handle returns
// nothing and keeps its bytes as they were.
std::optional<DragPhase> drag_handle_on_event(DragHandle& handle, Rect rect, const WidgetEvent& event) {
  WidgetLayout& h = handle.header();
  if (h.disabled != 0) return std::nullopt;
  if (const auto* e = std::get_if<gw::PointerMoveEvent>(&event)) {
    h.hovered = point_inside(rect, e->x, e->y) ? 1 : 0;
    // The position is not clamped, so moves outside the rectangle are reported as they are.
    if (h.pressed != 0) return DragPhase{DragStage::Moved, e->x, e->y};
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::PointerPressEvent>(&event)) {
    if (e->button != 0 || !point_inside(rect, e->x, e->y)) return std::nullopt;
    // active is set and cleared together with pressed.
    h.pressed = h.active = 1;
    return DragPhase{DragStage::Started, e->x, e->y};
  }
  if (const auto* e = std::get_if<gw::PointerReleaseEvent>(&event)) {
    if (e->button != 0) return std::nullopt;
    h.pressed = h.active = 0;
    // Reported also without a press: the owner ends whatever it started.
    return DragPhase{DragStage::Ended, e->x, e->y};
  }
  // Focus changes only the focused byte; losing focus does not end a drag.
  if (const auto* e = std::get_if<gw::FocusChangedEvent>(&event)) {
    h.focused = e->gained ? 1 : 0;
  }
  return std::nullopt;
}

std::optional<WidgetOutput> DragHandle::on_event(Rect rect, WidgetEvent event) {
  if (auto phase = drag_handle_on_event(*this, rect, event)) return WidgetOutput::make(*phase);
  return std::nullopt;
}

void DragHandle::paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
                       const Theme& theme) const {
  paint_drag_handle(list, *this, rect, theme);
}

void paint_drag_handle(gui::paint::PaintPlan& list, const DragHandle& handle, Rect rect, const Theme& theme) {
  const WidgetLayout& h = handle.header();
  if (!h.visible) return;
  gui::theme::Rgba color = theme.text_muted;
  float width = 1.25f;
  if (h.pressed != 0) {
    color = theme.danger;
    width = 2.0f;
  } else if (h.hovered != 0) {
    color = style_of(theme, h).tone;
  }
  const float w = rect.width();
  const float left = rect.x0 + w / 4.0f;
  const float right = rect.x1 - w / 4.0f;
  const float cy = (rect.y0 + rect.y1) * 0.5f;
  for (const float y : {cy - 5.0f, cy, cy + 5.0f}) push_polyline(list, {{left, y}, {right, y}}, h.id, color, width);
  // The outline sits 2 inside the rectangle.
  if (h.hovered != 0 || h.pressed != 0) {
    list.items.emplace_back(item::StrokeRect{grown(rect, -2.0f), h.id, color, 1.0f});
  }
}

gui::element::Element wrap_drag_handle(gw::MessageMapper mapper) {
  return gui::element::wrap_widget_element(std::nullopt, std::make_unique<DragHandle>(), std::move(mapper));
}

// ---- InteractiveBox -----------------------------------------------------------

InteractiveBox::InteractiveBox(WidgetLayout header) { header_ = header; }

// Separates a click from a drag. A primary press inside only marks the box pressed and resets
// drag_started. On a draggable box, the first move while pressed reports DragStarted and later
// moves report DragMoved. The primary release then reports DragEnded if a drag began, or Activated
// if none did and the pointer is inside.
std::optional<BoxAction> route_pointer_to_control(InteractiveBox& box, Rect rect, const WidgetEvent& event) {
  WidgetLayout& h = box.header();
  if (const auto* e = std::get_if<gw::PointerMoveEvent>(&event)) {
    h.hovered = point_inside(rect, e->x, e->y) ? 1 : 0;
    // Drag reporting comes first: a pressed draggable box never reports DropHover for its own
    // moves.
    if (h.pressed != 0 && box.draggable) {
      const bool first = !box.drag_started;
      box.drag_started = true;
      return BoxAction{first ? BoxActionKind::DragStarted : BoxActionKind::DragMoved, e->x, e->y};
    }
    // DropHover is sent on each move over the box, not only on entry, and only when both drop
    // flags are set.
    if (h.hovered != 0 && box.drop_target && box.reports_drop_hover) return BoxAction{BoxActionKind::DropHover};
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::PointerPressEvent>(&event)) {
    if (!point_inside(rect, e->x, e->y)) return std::nullopt;
    if (e->button == 0) {
      h.hovered = h.pressed = h.focused = 1;
      box.drag_started = false;
      return std::nullopt;
    }
    // Button 1 reports a secondary press with its position but sets neither pressed nor focus.
    if (e->button == 1) {
      h.hovered = 1;
      return BoxAction{BoxActionKind::SecondaryPress, e->x, e->y};
    }
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::PointerReleaseEvent>(&event)) {
    // A release of any other button cancels the primary press, so a later primary release neither
    // clicks nor ends a drag.
    if (e->button != 0) {
      h.pressed = 0;
      box.drag_started = false;
      return std::nullopt;
    }
    const bool in = point_inside(rect, e->x, e->y);
    const bool was_pressed = h.pressed != 0;
    // dragging ignores where the pointer ends; click needs no drag and a release inside. So press,
    // drag and release back inside reports only DragEnded.
    const bool dragging = was_pressed && box.drag_started;
    const bool click = was_pressed && !box.drag_started && in;
    h.pressed = 0;
    h.hovered = in ? 1 : 0;
    box.drag_started = false;
    if (dragging) return BoxAction{BoxActionKind::DragEnded, e->x, e->y};
    if (click) return BoxAction{BoxActionKind::Activated};
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::DropEvent>(&event)) {
    // Accepted only with the primary button, on a drop target, inside the rectangle; the pressed
    // byte plays no part.
    if (e->button == 0 && box.drop_target && point_inside(rect, e->x, e->y)) return BoxAction{BoxActionKind::Dropped};
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::FocusChangedEvent>(&event)) {
    h.focused = e->gained ? 1 : 0;
    if (!e->gained) {
      h.pressed = 0;
      box.drag_started = false;
    }
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::NavigationKeyEvent>(&event)) {
    if (h.focused != 0 && (e->code == gw::NavigationKey::Enter || e->code == gw::NavigationKey::Space))
      return BoxAction{BoxActionKind::Activated};
  }
  return std::nullopt;
}

std::optional<WidgetOutput> InteractiveBox::on_event(Rect rect, WidgetEvent event) {
  if (auto action = route_pointer_to_control(*this, rect, event)) return WidgetOutput::make(*action);
  return std::nullopt;
}

// Keeps the header bytes and drag_started so a drag continues across rebuilds; draggable and the
// drop flags come from the new box.
void InteractiveBox::retain_state(const gw::Widget& previous) {
  if (const InteractiveBox* p = gw::widget_cast<InteractiveBox>(previous)) {
    copy_state_bytes(header_, p->header_);
    drag_started = p->drag_started;
  }
}

void InteractiveBox::paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
                           const Theme& theme) const {
  if (header_.visible) paint_surface_box(list, header_, rect, theme);
}

// Paints a fill, a one pixel border, and, while focused with the ring enabled, a tone coloured
// ring one pixel outside. It does not check visible; the Button and InteractiveBox callers do.
void paint_surface_box(gui::paint::PaintPlan& list, const WidgetLayout& h, Rect rect, const Theme& theme) {
  const WidgetStyle style = style_of(theme, h);
  list.items.emplace_back(item::FillRect{rect, h.id, style.fill});
  list.items.emplace_back(item::StrokeRect{rect, h.id, style.border, 1.0f});
  if (h.focused != 0 && h.focus_ring) list.items.emplace_back(item::StrokeRect{grown(rect, 1.0f), h.id, style.tone, 1.0f});
}

// ---- Slider -------------------------------------------------------------------

Slider::Slider(float initial, float step_size, WidgetLayout header) : step(step_size), value(initial) {
  // The initial value is stored as given, without clamping.
  header_ = header;
}

// Example: for a rectangle from 100 to 300, x = 150 gives 0.25, and x = 50 or 400 clamps to 0 or
// 1.
float slider_value_at(Rect rect, float x) {
  const float w = rect.width();
  if (!(w > kEpsilon)) return 0.0f;  // also a NaN width
  return std::clamp((x - rect.x0) / w, 0.0f, 1.0f);
}

// Collects at most one candidate per event. The candidate is committed and reported only when it
// differs from the current value by more than the tolerance, so repeated moves at one position
// send nothing.
std::optional<float> slider_on_event(Slider& slider, Rect rect, const WidgetEvent& event) {
  WidgetLayout& h = slider.header();
  std::optional<float> candidate;
  if (const auto* e = std::get_if<gw::PointerMoveEvent>(&event)) {
    h.hovered = point_inside(rect, e->x, e->y) ? 1 : 0;
    // While pressed the value follows the pointer even outside the rectangle, clamped at the ends.
    if (h.pressed != 0) candidate = slider_value_at(rect, e->x);
  } else if (const auto* e = std::get_if<gw::PointerPressEvent>(&event)) {
    if (e->button == 0 && point_inside(rect, e->x, e->y)) {
      h.hovered = h.pressed = h.focused = 1;
      candidate = slider_value_at(rect, e->x);
    }
  } else if (const auto* e = std::get_if<gw::PointerReleaseEvent>(&event)) {
    if (e->button == 0) {
      const bool was_pressed = h.pressed != 0;
      h.pressed = 0;
      // The release reports the final position again; that yields output only if the pointer moved
      // since the last move.
      if (was_pressed) candidate = slider_value_at(rect, e->x);
    }
  } else if (const auto* e = std::get_if<gw::FocusChangedEvent>(&event)) {
    h.focused = e->gained ? 1 : 0;
  } else if (const auto* e = std::get_if<gw::NavigationKeyEvent>(&event)) {
    if (h.focused != 0) {
      switch (e->code) {
        case gw::NavigationKey::Right:
        // Example: value 0.95 and step 0.1 give 1.05 on Right, clamped to 1; a second Right gives
        // 1 again and is dropped as no change.
        case gw::NavigationKey::Up: candidate = slider.value + slider.step; break;
        case gw::NavigationKey::Left:
        case gw::NavigationKey::Down: candidate = slider.value - slider.step; break;
        case gw::NavigationKey::Home: candidate = 0.0f; break;
        case gw::NavigationKey::End: candidate = 1.0f; break;
        default: break;
      }
      // Key results are clamped here; pointer values are already clamped by slider_value_at.
      if (candidate) candidate = std::clamp(*candidate, 0.0f, 1.0f);
    }
  }
  // A NaN candidate never differs by more than the tolerance: it is dropped.
  if (!candidate || !(std::fabs(*candidate - slider.value) > kEpsilon)) return std::nullopt;
  slider.value = *candidate;
  return slider.value;
}

std::optional<WidgetOutput> Slider::on_event(Rect rect, WidgetEvent event) {
  if (auto v = slider_on_event(*this, rect, event)) return WidgetOutput::make(SliderValue{*v});
  return std::nullopt;
}

void Slider::paint(gui::paint::PaintPlan& list, Rect rect, const gui::layout_core::engine::LayoutOutput&,
                   const Theme& theme) const {
  paint_slider(list, *this, rect, theme);
}

void paint_slider(gui::paint::PaintPlan& list, const Slider& slider, Rect rect, const Theme& theme) {
  const WidgetLayout& h = slider.header();
  if (!h.visible) return;
  const WidgetStyle style = style_of(theme, h);
  // A 6 pixel track centred vertically: in a 24 high rectangle at y0 = 0 it spans 9 to 15.
  const float top = rect.y0 + (rect.height() - 6.0f) / 2.0f;
  list.items.emplace_back(item::FillRect{Rect{rect.x0, top, rect.x1, top + 6.0f}, h.id, theme.track});
  // Clamped again because the constructor stores the initial value unclamped.
  const float filled = std::clamp(slider.value, 0.0f, 1.0f) * rect.width();
  list.items.emplace_back(item::FillRect{Rect{rect.x0, top, rect.x0 + filled, top + 6.0f}, h.id, style.tone});
  if (h.focused != 0 && h.focus_ring) list.items.emplace_back(item::StrokeRect{rect, h.id, style.tone, 1.0f});
}

// ---- Label box ------------------------------------------------------------------

float label_box_cut(Rect r) {
  // Example: a 30 x 20 box gives 20 * 0.18 = 3.6, raised to 4; a 100 x 60 box gives 10.8, lowered
  // to 8.
  const float w = r.width();
  float h = r.height();
  if (std::isnan(h)) h = w;
  return std::clamp(std::min(w, h) * 0.18f, 4.0f, 8.0f);
}

void paint_label_box(gui::paint::PaintPlan& list, const WidgetLayout& h, Rect rect, const Theme& theme) {
  const WidgetStyle style = style_of(theme, h);
  // One shared point list serves both the fill and the border.
  auto shape = std::make_shared<const std::vector<Point>>(label_box_points(rect));
  list.items.emplace_back(item::FillPolygon{shape, h.id, style.fill});
  list.items.emplace_back(item::StrokePolygon{shape, h.id, style.border, 1.0f});
  if (h.focused != 0 && h.focus_ring) {
    // Inset by its width, inside the border: the widget is clipped to its
    // own rectangle, so a ring outside it would not show.
    auto ring = std::make_shared<const std::vector<Point>>(label_box_points(grown(rect, -1.0f)));
    list.items.emplace_back(item::StrokePolygon{ring, h.id, style.tone, 1.0f});
  }
}

}  // namespace corvane::widgets::primitives
