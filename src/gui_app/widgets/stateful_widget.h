// The base of the application's interactive widgets. Views rebuild every
// tick during playback or a scan, so a widget's hovered, pressed and focused
// bytes must pass from the previous frame's widget at the same node to the new
// one, or a click in progress is lost. `StatefulWidget` does that handover and
// gives the header accessors the views and tests read; a widget that keeps more
// than the header across a rebuild adds a `keep_more(const Derived& previous)`.
#pragma once

#include "gui/widget/widget.h"

namespace ombrel::gui_app::widgets {

template <class Derived>
class StatefulWidget : public corvane::gui::widget::WidgetBase<Derived> {
 public:
  using WidgetLayout = corvane::gui::widget::WidgetLayout;

  WidgetLayout& header() { return this->header_; }
  const WidgetLayout& header() const { return this->header_; }

  // Only a widget of the same type hands over its state: a node whose widget
  // changed type starts fresh.
  void retain_state(const corvane::gui::widget::Widget& previous) override {
    if (const Derived* p = corvane::gui::widget::widget_cast<Derived>(previous)) {
      corvane::gui::widget::copy_state_bytes(this->header_, p->header());
      static_cast<Derived&>(*this).keep_more(*p);
    }
  }

  // Nothing beyond the header by default.
  void keep_more(const Derived&) {}
};

}  // namespace ombrel::gui_app::widgets
