// Paint-only leaves: a text Label, and the SpacerBox and PointerArea fillers.
// None of them keeps state, and none produces output; without a mapper they
// are no pointer targets, so clicks pass through them.
#pragma once

#include <cstdint>
#include <optional>

#include "gui/paint/plan.h"
#include "gui/widget/widget.h"

namespace corvane::widgets::primitives {

class Label : public gui::widget::WidgetBase<Label> {
 public:
  // Leading 17, 160 x 24 at its least and natural size.
  explicit Label(gui::paint::SharedText text);

  gui::paint::SharedText text;  // never null
  bool style_flag = false;
  std::uint8_t style_option = 0;

  gui::widget::WidgetLayout& header() { return header_; }
  const gui::widget::WidgetLayout& header() const { return header_; }
  bool is_stateful() const override { return false; }
  // The label keeps the flag and the option it is given.
  bool set_style_flag(bool flag) override;
  bool set_style_option(std::uint8_t option) override;
  void paint(gui::paint::PaintPlan& plan, gui::layout_core::Rect rect, const gui::layout_core::engine::LayoutOutput&,
             const gui::theme::Theme& theme) const override;
};

// 1 x 1 fillers that paint nothing.
class SpacerBox : public gui::widget::WidgetBase<SpacerBox> {
 public:
  SpacerBox();
  bool is_stateful() const override { return false; }
};

class PointerArea : public gui::widget::WidgetBase<PointerArea> {
 public:
  PointerArea();
  bool is_stateful() const override { return false; }
};

}  // namespace corvane::widgets::primitives
