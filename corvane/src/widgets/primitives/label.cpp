/*
 * Builds the paint-only Label and the two 1 x 1 filler widgets. The Label paints its text as one
 * text item over the whole rectangle, in a theme colour and with the label's style option.
 */
#include "widgets/primitives/label.h"

#include <utility>

#include "gui/element/element.h"

namespace corvane::widgets::primitives {
namespace {

// No leading, and 1 x 1 as both least and natural size; SpacerBox and PointerArea both use it.
gui::widget::WidgetLayout filler_header() {
  gui::widget::WidgetLayout h;
  h.size = gui::widget::SizeSpec{std::nullopt, {1.0f, 1.0f}, {1.0f, 1.0f}};
  return h;
}

}  // namespace

Label::Label(gui::paint::SharedText t) : text(t ? std::move(t) : gui::element::arc_str_from_string({})) {
  header_.size = gui::widget::SizeSpec{17.0f, {160.0f, 24.0f}, {160.0f, 24.0f}};
}

// Both setters only store the value and always return true.
bool Label::set_style_flag(bool flag) {
  style_flag = flag;
  return true;
}

bool Label::set_style_option(std::uint8_t option) {
  style_option = option;
  return true;
}

void Label::paint(gui::paint::PaintPlan& plan, gui::layout_core::Rect rect, const gui::layout_core::engine::LayoutOutput&,
                  const gui::theme::Theme& theme) const {
  gui::paint::item::Text t;
  t.text = text;
  t.owner = header_.id;
  t.rect = rect;
  t.color = theme.color(21);
  t.option = style_option;
  plan.items.push_back(std::move(t));
}

SpacerBox::SpacerBox() { header_ = filler_header(); }
PointerArea::PointerArea() { header_ = filler_header(); }

}  // namespace corvane::widgets::primitives
