/*
 * Paints the text box from a TextBoxView, either as an underline or as a filled, bordered frame,
 * followed by one TextInput item placed in an inset text rect. paint_text_input_box adapts the
 * framework's text input widget to that view, and install_text_box_painter registers it, so the
 * text input is painted through here. Insets and font size depend only on the rect height.
 */
#include "gui_runtime/native_plume/widgets/text_box.h"

#include <algorithm>
#include <string>

#include "gui_runtime/native_plume/widgets/button_body.h"

namespace corvane::gui_runtime::native_plume::widgets {

namespace w = gui::widget;
namespace item = gui::paint::item;
using gui::theme::mix;

w::Rect text_box_text_rect(const w::Rect& rect) {
  // A box 28 high gets the (8, 2) inset; at 29 it gets (16, 4).
  return rect.height() <= 28.0f ? inset_rect(rect, 8.0f, 2.0f) : inset_rect(rect, 16.0f, 4.0f);
}

float text_box_font_size(float height) { return height < 42.0f ? 13.0f : 15.0f; }

void paint_text_box(gui::paint::PaintPlan& plan, const TextBoxView& box, const w::Rect& rect,
                    const gui::theme::Theme& theme) {
  const w::WidgetLayout& h = box.header;
  const auto style = header_style(theme, h);
  // The underline is a one-pixel stroke along the bottom edge, toned only while focused.
  if (box.underline_only) {
    plan.items.emplace_back(item::StrokeRect{w::Rect{rect.x0, rect.y1 - 1.0f, rect.x1, rect.y1}, h.id,
                                             h.focused != 0 ? style.tone : theme.color(22), 1.0f});
  } else {
    gui::theme::Rgba fill = theme.color(1);
    // The disabled fill wins over the hover fill.
    if (h.disabled != 0) {
      fill = style.fill;
    } else if (h.hovered != 0) {
      // The hover blend weight comes from the theme factors, clamped into 0..1.
      fill = mix(theme.color(1), theme.color(5), std::clamp(theme.factors()[1], 0.0f, 1.0f));
    }
    plan.items.emplace_back(item::FillRect{rect, h.id, fill});
    plan.items.emplace_back(item::StrokeRect{rect, h.id, style.border, 1.0f});
    // The focus ring is drawn one pixel outside the border, using a negative inset.
    if (h.focused != 0 && h.focus_ring)
      plan.items.emplace_back(item::StrokeRect{inset_rect(rect, -1.0f, -1.0f), h.id, style.tone, 1.0f});
  }
  const w::Rect text_rect = text_box_text_rect(rect);
  item::TextInput input;
  // The view holds a string_view, so the text is copied into the item.
  input.text = std::string(box.text);
  input.cursor = box.cursor;
  input.anchor = box.anchor;
  input.font_size = text_box_font_size(rect.height());
  input.baseline_given = true;
  // With font size 13 and a text rect 20 high, the offset is 4.55 + 10 = 14.55.
  input.baseline_offset = std::max(0.35f * input.font_size + text_rect.height() * 0.5f, 0.0f);
  input.owner = h.id;
  input.rect = text_rect;
  input.placeholder = box.placeholder;
  input.text_color = style.text;
  input.placeholder_color = theme.color(22);
  input.selection_color = mix(theme.color(1), theme.color(13), 0.34f);
  input.caret_color = theme.color(13);
  // The item's state carries the header's focused byte.
  input.state = h.focused;
  plan.items.emplace_back(std::move(input));
}

void paint_text_input_box(gui::paint::PaintPlan& plan, const corvane::widgets::primitives::text_input::TextInput& input,
                          w::Rect rect, const gui::theme::Theme& theme) {
  const w::WidgetLayout& h = input.header();
  if (!h.visible) return;
  paint_text_box(plan,
                 {.header = h,
                  .text = input.model.text,
                  .cursor = input.model.cursor,
                  .anchor = input.model.anchor,
                  .placeholder = input.placeholder,
                  .underline_only = input.underline_only},
                 rect, theme);
}

void install_text_box_painter() {
  corvane::widgets::primitives::text_input::install_text_input_painter(&paint_text_input_box);
}

}  // namespace corvane::gui_runtime::native_plume::widgets
