/*
 * An icon button. icon_button_event updates the header's hovered, pressed and focused bytes from
 * pointer, focus and key events and reports a click. paint_icon_button draws the shared body, a
 * hover or press overlay and the icon. retain_state carries the pointer and focus bytes over from
 * the previous build but keeps this build's active and disabled flags.
 */
#include "gui_runtime/native_plume/widgets/icon_button.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui_runtime/native_plume/widgets/button_body.h"

namespace corvane::gui_runtime::native_plume::widgets {

namespace w = gui::widget;
namespace item = gui::paint::item;

std::optional<IconButtonClick> icon_button_event(IconButton& b, const w::Rect& rect, const w::WidgetEvent& event) {
  w::WidgetLayout& h = b.header();
  // A disabled button drops any press and ignores every event.
  if (h.disabled != 0) {
    h.pressed = 0;
    return std::nullopt;
  }
  if (const auto* move = std::get_if<w::PointerMoveEvent>(&event)) {
    h.hovered = rect_contains(rect, move->x, move->y) ? 1 : 0;
  } else if (const auto* press = std::get_if<w::PointerPressEvent>(&event)) {
    // Only a primary press inside arms the button, and it also takes focus.
    if (press->button == 0 && rect_contains(rect, press->x, press->y)) h.hovered = h.pressed = h.focused = 1;
  } else if (const auto* release = std::get_if<w::PointerReleaseEvent>(&event)) {
    // Read before clearing: a release of any button ends the press, but only a primary release
    // inside after a press clicks.
    const bool was_pressed = h.pressed != 0;
    h.pressed = 0;
    if (release->button == 0) {
      const bool inside = rect_contains(rect, release->x, release->y);
      h.hovered = inside ? 1 : 0;
      if (was_pressed && inside) return IconButtonClick{};
    }
  } else if (const auto* focus = std::get_if<w::FocusChangedEvent>(&event)) {
    h.focused = focus->gained ? 1 : 0;
    // Losing focus cancels a press in progress.
    if (!focus->gained) h.pressed = 0;
  } else if (const auto* key = std::get_if<w::NavigationKeyEvent>(&event)) {
    // Keyboard activation needs focus but no press.
    if (h.focused != 0 && (key->code == w::NavigationKey::Enter || key->code == w::NavigationKey::Space))
      return IconButtonClick{};
  }
  return std::nullopt;
}

w::Rect icon_square(const w::Rect& rect) {
  const float width = rect.width(), height = rect.height();
  // Example: a 40 x 24 rect gives side min(40, 24) clamped to 16, insets 12 and 4, so a centred 16
  // x 16 square; a rect under 8 pixels gives negative insets and a square larger than the rect.
  const float side = std::clamp(std::isnan(width) ? height : std::min(width, height), 8.0f, 16.0f);
  const float dx = (width - side) / 2.0f, dy = (height - side) / 2.0f;
  return inset_rect(rect, dx, dy);
}

void paint_icon_button(gui::paint::PaintPlan& plan, const IconButton& b, const w::Rect& rect,
                       const gui::theme::Theme& theme) {
  const w::WidgetLayout& h = b.header();
  push_button_body(plan, h, rect, theme);
  // Hover and press draw the same inset shape, the press more opaque (alpha 92 and 240 against 48
  // and 180).
  if (h.disabled == 0 && (h.hovered != 0 || h.pressed != 0)) {
    const bool pressed = h.pressed != 0;
    auto shape = std::make_shared<const std::vector<Point>>(chamfered_outline(inset_rect(rect, 1.0f, 1.0f)));
    gui::theme::Rgba overlay = theme.color(13);
    overlay.a = pressed ? 92 : 48;
    gui::theme::Rgba outline = theme.color(13);
    outline.a = pressed ? 240 : 180;
    plan.items.emplace_back(item::FillPolygon{shape, h.id, overlay});
    plan.items.emplace_back(item::StrokePolygon{shape, h.id, outline, 1.0f});
  }
  // Painted last so the icon sits above the overlay.
  plan.items.emplace_back(item::SvgIcon{b.icon, h.id, icon_square(rect)});
}

std::optional<w::WidgetOutput> IconButton::on_event(w::Rect rect, w::WidgetEvent event) {
  auto click = icon_button_event(*this, rect, event);
  if (!click) return std::nullopt;
  return w::WidgetOutput::make(*click);
}

void IconButton::retain_state(const w::Widget& previous) {
  const auto* before = w::widget_cast<IconButton>(previous);
  if (before == nullptr) return;
  // Whether the button is active or disabled is the view's to say on every
  // rebuild (a stop button enables once a sample loads); only the pointer
  // and focus state carry over.
  const std::uint8_t active = header_.active, disabled = header_.disabled;
  copy_state_bytes(header_, before->header_);
  header_.active = active;
  header_.disabled = disabled;
  // Keeps a disabled button from holding a carried-over press.
  if (disabled != 0) header_.pressed = 0;
}

void IconButton::paint(gui::paint::PaintPlan& plan, w::Rect rect, const gui::layout_core::engine::LayoutOutput&,
                       const gui::theme::Theme& theme) const {
  paint_icon_button(plan, *this, rect, theme);
}

}  // namespace corvane::gui_runtime::native_plume::widgets
