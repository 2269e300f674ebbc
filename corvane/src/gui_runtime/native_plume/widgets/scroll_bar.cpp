/*
 * Implements the scroll bar's geometry, events and painting. track_of derives the axis start,
 * length and thumb fraction from the rect, and scroll_bar_thumb_rect, scroll_bar_position_at and
 * the drag handler all build on it, so the thumb drawn and the thumb dragged agree.
 * scroll_bar_event updates the header's hovered, focused and active bytes and the bar's
 * drag_active and grab_offset, and returns a position only when it changed. on_event wraps that
 * position as widget output.
 */
#include "gui_runtime/native_plume/widgets/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "gui_runtime/native_plume/widgets/button_body.h"

namespace corvane::gui_runtime::native_plume::widgets {

namespace w = gui::widget;
namespace item = gui::paint::item;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
// Smallest thumb length in pixels, turned into a fraction of the track by track_of.
constexpr float kMinThumb = 12.0f;

struct Track {
  float start = 0.0f;   // along the axis
  float length = 0.0f;  // d
  float fraction = 1.0f;  // e
  float thumb = 0.0f;     // l
};

// For a 200-pixel track and a visible fraction of 0.02 the floor 12/200 = 0.06 wins, so the thumb
// is 12. On an 8-pixel track min(12/8, 1) = 1, so the thumb fills it. A track of length zero or
// less gets fraction 1.
Track track_of(float visible_fraction, bool vertical, const w::Rect& rect) {
  Track t;
  t.start = vertical ? rect.y0 : rect.x0;
  t.length = std::max(vertical ? rect.height() : rect.width(), 0.0f);
  t.fraction = t.length <= kEpsilon
                   ? 1.0f
                   : std::max(std::clamp(visible_fraction, 0.0f, 1.0f), std::min(kMinThumb / t.length, 1.0f));
  t.thumb = t.fraction * t.length;
  return t;
}

float along(bool vertical, float x, float y) { return vertical ? y : x; }

}  // namespace

w::Rect scroll_bar_thumb_rect(const ScrollBar& bar, const w::Rect& rect) {
  const Track t = track_of(bar.visible_fraction, bar.vertical, rect);
  // The travel is length minus thumb. With length 200, fraction 0.25 and position 0.5 the offset
  // is 75, so the thumb spans 75 to 125. The position is not clamped here.
  const float offset = (1.0f - t.fraction) * bar.position * t.length;
  if (bar.vertical) return {rect.x0, rect.y0 + offset, rect.x1, rect.y0 + offset + t.thumb};
  return {rect.x0 + offset, rect.y0, rect.x0 + offset + t.thumb, rect.y1};
}

float scroll_bar_position_at(float visible_fraction, bool vertical, const w::Rect& rect, float x, float y) {
  const Track t = track_of(visible_fraction, vertical, rect);
  const float travel = t.length - t.thumb;
  if (travel <= kEpsilon) return 0.0f;
  // With start 0, length 200 and thumb 50 the travel is 150; a pointer at 100 gives (100 - 25) /
  // 150 = 0.5, and a pointer at 0 gives -1/6.
  return (along(vertical, x, y) - t.start - t.thumb / 2.0f) / travel;
}

std::optional<float> scroll_bar_event(ScrollBar& bar, const w::Rect& rect, const w::WidgetEvent& event) {
  w::WidgetLayout& h = bar.header();
  auto end_drag = [&] {
    h.active = 0;
    bar.drag_active = false;
  };
  auto change_to = [&](float next) -> std::optional<float> {
    // Changes within 2^-23 are dropped, and so is a NaN, since the comparison fails for it.
    if (!(std::abs(next - bar.position) > kEpsilon)) return std::nullopt;
    bar.position = next;
    return next;
  };
  // A disabled bar ends any drag and ignores the event.
  if (h.disabled != 0) {
    end_drag();
    return std::nullopt;
  }
  if (const auto* move = std::get_if<w::PointerMoveEvent>(&event)) {
    h.hovered = rect_contains(rect, move->x, move->y) ? 1 : 0;
    if (!bar.drag_active) return std::nullopt;
    const Track t = track_of(bar.visible_fraction, bar.vertical, rect);
    const float travel = t.length - t.thumb;
    const float p = along(bar.vertical, move->x, move->y);
    // A thumb that fills the track has nowhere to go: the position stays.
    if (travel <= kEpsilon) return std::nullopt;
    // Subtracting grab_offset keeps the pointer on the same point of the thumb. With grab 0.5,
    // thumb 50 and travel 150, a pointer at 100 gives (100 - 25) / 150 = 0.5.
    return change_to(std::clamp((p - bar.grab_offset * t.thumb - t.start) / travel, 0.0f, 1.0f));
  }
  if (const auto* press = std::get_if<w::PointerPressEvent>(&event)) {
    // Non-primary presses and presses outside the rect are ignored and do not take focus.
    if (press->button != 0 || !rect_contains(rect, press->x, press->y)) return std::nullopt;
    h.focused = h.hovered = 1;
    const w::Rect thumb = scroll_bar_thumb_rect(bar, rect);
    // A press on the thumb starts a drag without moving it.
    if (rect_contains(thumb, press->x, press->y)) {
      h.active = 1;
      bar.drag_active = true;
      const float thumb_start = bar.vertical ? thumb.y0 : thumb.x0;
      const float thumb_length = bar.vertical ? thumb.height() : thumb.width();
      // The max guards the division for a degenerate thumb. For a thumb spanning 75 to 125 and a
      // pointer at 90, grab is 15 / 50 = 0.3.
      bar.grab_offset =
          std::clamp((along(bar.vertical, press->x, press->y) - thumb_start) / std::max(thumb_length, 1.0f), 0.0f, 1.0f);
      return std::nullopt;
    }
    // A press on the track jumps the position so the thumb centres on the pointer, clamped into
    // 0..1.
    return change_to(
        std::clamp(scroll_bar_position_at(bar.visible_fraction, bar.vertical, rect, press->x, press->y), 0.0f, 1.0f));
  }
  if (const auto* release = std::get_if<w::PointerReleaseEvent>(&event)) {
    if (release->button != 0) return std::nullopt;
    // Any primary release ends the drag, inside the rect or not.
    h.hovered = rect_contains(rect, release->x, release->y) ? 1 : 0;
    end_drag();
    return std::nullopt;
  }
  if (const auto* focus = std::get_if<w::FocusChangedEvent>(&event)) {
    h.focused = focus->gained ? 1 : 0;
    if (!focus->gained) end_drag();
    return std::nullopt;
  }
  if (const auto* key = std::get_if<w::NavigationKeyEvent>(&event)) {
    // Keys need focus, and the axis picks the arrow pair. With step left at 0 the arrows change
    // nothing, because change_to drops the zero change.
    if (h.focused == 0) return std::nullopt;
    const w::NavigationKey back = bar.vertical ? w::NavigationKey::Up : w::NavigationKey::Left;
    const w::NavigationKey forward = bar.vertical ? w::NavigationKey::Down : w::NavigationKey::Right;
    if (key->code == back) return change_to(std::clamp(bar.position - bar.step, 0.0f, 1.0f));
    if (key->code == forward) return change_to(std::clamp(bar.position + bar.step, 0.0f, 1.0f));
    if (key->code == w::NavigationKey::Home) return change_to(0.0f);
    if (key->code == w::NavigationKey::End) return change_to(1.0f);
  }
  return std::nullopt;
}

void paint_scroll_bar(gui::paint::PaintPlan& plan, const ScrollBar& bar, const w::Rect& rect,
                      const gui::theme::Theme& theme) {
  const w::WidgetLayout& h = bar.header();
  // The track is filled first so the thumb paints over it.
  plan.items.emplace_back(item::FillRect{rect, h.id, theme.color(1)});
  gui::theme::Rgba thumb;
  // Dragging takes precedence over hovering for the thumb colour.
  if (h.active != 0 || bar.drag_active) {
    thumb = gui::theme::mix(theme.color(8), theme.color(22), 0.30f);
  } else if (h.hovered != 0) {
    thumb = gui::theme::mix(theme.color(9), theme.color(8), 0.45f);
  } else {
    thumb = theme.color(9);
  }
  plan.items.emplace_back(item::FillRect{scroll_bar_thumb_rect(bar, rect), h.id, thumb});
}

std::optional<w::WidgetOutput> ScrollBar::on_event(w::Rect rect, w::WidgetEvent event) {
  auto next = scroll_bar_event(*this, rect, event);
  if (!next) return std::nullopt;
  return w::WidgetOutput::make(*next);
}

// Only the drag fields are carried over; position, visible_fraction and step come from the newly
// built bar.
void ScrollBar::retain_state(const w::Widget& previous) {
  const auto* before = w::widget_cast<ScrollBar>(previous);
  if (!before) return;
  drag_active = before->drag_active;
  grab_offset = before->grab_offset;
}

void ScrollBar::paint(gui::paint::PaintPlan& plan, w::Rect rect, const gui::layout_core::engine::LayoutOutput&,
                      const gui::theme::Theme& theme) const {
  paint_scroll_bar(plan, *this, rect, theme);
}

}  // namespace corvane::gui_runtime::native_plume::widgets
