/*
 * Implements the labelled button's event handling and painting. push_button_event is the state
 * machine: it updates the header's hovered, pressed and focused bytes and the button's
 * inside_while_pressed and drag_started flags, and returns an outcome only for activation, a
 * secondary click or a drag step. PushButton::on_event wraps that outcome as widget output.
 * retain_state carries the header state and both flags over from the previous PushButton, so a
 * press or drag in progress survives a rebuild. paint_push_button draws the shared body, then one
 * text item whose size comes from the rect height.
 */
#include "gui_runtime/native_plume/widgets/push_button.h"

#include <algorithm>
#include <utility>

#include "gui_runtime/native_plume/widgets/button_body.h"

namespace corvane::gui_runtime::native_plume::widgets {

namespace w = gui::widget;
using Kind = PushButtonOutcome::Kind;

PushButton::PushButton() {
  // Like the framework's Button: reached by Tab, with a focus ring.
  header_.focus_mode = static_cast<std::uint8_t>(w::FocusMode::TabStop);
  header_.focus_ring = true;
}

PushButton::PushButton(gui::paint::SharedText text) : PushButton() { label = std::move(text); }

std::optional<PushButtonOutcome> push_button_event(PushButton& b, const w::Rect& rect, const w::WidgetEvent& event) {
  w::WidgetLayout& h = b.header();
  // A disabled button clears any press and answers nothing, so a release after re-enabling it
  // cannot complete an old click.
  if (h.disabled != 0) {
    h.pressed = 0;
    b.inside_while_pressed = false;
    return std::nullopt;
  }
  if (const auto* move = std::get_if<w::PointerMoveEvent>(&event)) {
    h.hovered = rect_contains(rect, move->x, move->y) ? 1 : 0;
    if (h.pressed == 0) return std::nullopt;
    // This follows the latest move. Dragging out and back in before release still counts as
    // inside.
    b.inside_while_pressed = h.hovered != 0;
    if (b.drag_enabled != 1) return std::nullopt;
    // The first move of a press yields DragStart and later ones DragMove; a press clears
    // drag_started, so each press starts a fresh drag.
    const Kind kind = b.drag_started ? Kind::DragMove : Kind::DragStart;
    b.drag_started = true;
    return PushButtonOutcome{kind, move->x, move->y};
  }
  if (const auto* press = std::get_if<w::PointerPressEvent>(&event)) {
    const bool inside = rect_contains(rect, press->x, press->y);
    // Only the primary button (0) inside the rect starts a press, and it also takes focus.
    if (press->button == 0 && inside) {
      h.focused = h.hovered = h.pressed = 1;
      b.inside_while_pressed = true;
      b.drag_started = false;
    } else if (press->button == 1 && inside && b.secondary_click_enabled) {
      h.hovered = 1;
      return PushButtonOutcome{Kind::SecondaryClick, press->x, press->y};
    }
    return std::nullopt;
  }
  if (const auto* release = std::get_if<w::PointerReleaseEvent>(&event)) {
    if (release->button != 0) return std::nullopt;
    const bool inside = rect_contains(rect, release->x, release->y);
    // was_dragging is read before the reset below. A drag end wins over a click, so a press that
    // produced drag moves never activates.
    const bool was_dragging = b.drag_started;
    // A click needs an active press, the last move inside and the release inside.
    const bool click = h.pressed != 0 && b.inside_while_pressed && inside;
    h.pressed = 0;
    h.hovered = inside ? 1 : 0;
    b.inside_while_pressed = false;
    b.drag_started = false;
    if (was_dragging) return PushButtonOutcome{Kind::DragEnd, release->x, release->y};
    if (click) return PushButtonOutcome{Kind::Activate};
    return std::nullopt;
  }
  // Losing focus cancels the press and drag silently, so the later release gives neither DragEnd
  // nor Activate.
  if (const auto* focus = std::get_if<w::FocusChangedEvent>(&event)) {
    h.focused = focus->gained ? 1 : 0;
    if (!focus->gained) {
      h.pressed = 0;
      b.inside_while_pressed = false;
      b.drag_started = false;
    }
    return std::nullopt;
  }
  // Keys activate only while focused; the outcome keeps x and y at 0.
  if (const auto* key = std::get_if<w::NavigationKeyEvent>(&event)) {
    if (h.focused != 0 && (key->code == w::NavigationKey::Enter || key->code == w::NavigationKey::Space))
      return PushButtonOutcome{Kind::Activate};
  }
  return std::nullopt;
}

float push_button_font_size(float height) {
  if (height >= 48.0f) return 16.0f;
  if (height >= 36.0f) return 14.0f;
  return 13.0f;
}

void paint_push_button(const PushButton& b, const w::Rect& rect, const gui::theme::Theme& theme,
                       gui::paint::PaintPlan& plan) {
  const w::WidgetLayout& h = b.header();
  if (!h.visible) return;
  push_button_body(plan, h, rect, theme);
  const float size = push_button_font_size(rect.height());
  const w::Rect inner = inset_rect(rect, 8.0f, 4.0f);
  gui::paint::item::Text text;
  text.baseline_given = true;
  // For size 14 and an inner height of 32 the offset is 4.9 + 16 = 20.9; the max keeps it from
  // going negative on a collapsed rect.
  text.baseline_offset = std::max(size * 0.35f + inner.height() * 0.5f, 0.0f);
  text.text = b.label;
  text.owner = h.id;
  text.rect = inner;
  text.font_size = size;
  // The text colour follows header_style, which reads the header's state.
  text.color = header_style(theme, h).text;
  text.option = 0;
  text.alignment = b.label_alignment;
  plan.items.emplace_back(std::move(text));
}

std::optional<w::WidgetOutput> PushButton::on_event(w::Rect rect, w::WidgetEvent event) {
  auto outcome = push_button_event(*this, rect, event);
  if (!outcome) return std::nullopt;
  return w::WidgetOutput::make(*outcome);
}

// Only a previous PushButton hands over its state; otherwise the new button keeps its defaults.
void PushButton::retain_state(const w::Widget& previous) {
  const auto* before = w::widget_cast<PushButton>(previous);
  if (!before) return;
  copy_state_bytes(header_, before->header_);
  inside_while_pressed = before->inside_while_pressed;
  drag_started = before->drag_started;
}

// Any value is accepted and stored; painting reads it as the label alignment.
bool PushButton::set_style_option(std::uint8_t option) {
  label_alignment = option;
  return true;
}

void PushButton::paint(gui::paint::PaintPlan& plan, w::Rect rect, const gui::layout_core::engine::LayoutOutput&,
                       const gui::theme::Theme& theme) const {
  paint_push_button(*this, rect, theme, plan);
}

}  // namespace corvane::gui_runtime::native_plume::widgets
