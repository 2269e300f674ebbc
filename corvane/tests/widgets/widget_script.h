// Shorthands for the widget events that input routing delivers, so a test
// can script the sequence a click, a drag or a key press produces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gui/widget/widget.h"

namespace widgets_test {

namespace gw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using gw::NavigationKey;
using gw::WidgetEvent;

// Each helper builds one concrete event and converts it to the WidgetEvent that routing delivers,
// so a test script can be written as a plain sequence of calls.
inline WidgetEvent move(float x, float y) { return gw::PointerMoveEvent{x, y}; }

// Shared by the four button-carrying events. E must be default-constructible and have public
// button, x and y fields. The callers below default the button to 0.
template <class E>
E button_event(float x, float y, std::uint8_t button) {
  E e;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}
inline WidgetEvent press(float x, float y, std::uint8_t button = 0) {
  return button_event<gw::PointerPressEvent>(x, y, button);
}
inline WidgetEvent double_press(float x, float y, std::uint8_t button = 0) {
  return button_event<gw::PointerDoublePressEvent>(x, y, button);
}
inline WidgetEvent release(float x, float y, std::uint8_t button = 0) {
  return button_event<gw::PointerReleaseEvent>(x, y, button);
}
inline WidgetEvent drop(float x, float y, std::uint8_t button = 0) {
  return button_event<gw::DropEvent>(x, y, button);
}
// true scripts gaining focus and false scripts losing it.
inline WidgetEvent focus(bool gained) { return gw::FocusChangedEvent{gained}; }
inline WidgetEvent key(NavigationKey code) { return gw::NavigationKeyEvent{code}; }
inline WidgetEvent character(char32_t c) { return gw::CharacterEvent{c}; }
// extend and text have defaults, so a plain caret command needs only its kind. The text is moved
// into the command.
inline WidgetEvent edit(gw::TextEditCommand::Kind kind, bool extend = false, std::string text = {}) {
  return gw::TextEditEvent{gw::TextEditCommand{kind, extend, std::move(text)}};
}

}  // namespace widgets_test
