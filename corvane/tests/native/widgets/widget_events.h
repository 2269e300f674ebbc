// Widget events for the widget tests, built in one line each.
#pragma once

#include <cstdint>

#include "gui/widget/widget.h"

namespace widget_test {

namespace w = corvane::gui::widget;

// Sets the button index and position on any pointer event type that has those fields. The tests
// use 0 for primary, 1 for secondary and 2 for middle.
template <class E>
w::WidgetEvent button_event(float x, float y, std::uint8_t button) {
  E e;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

// A pointer move carries only a position, with no button.
inline w::WidgetEvent move(float x, float y) { return w::PointerMoveEvent{x, y}; }
inline w::WidgetEvent press(float x, float y, std::uint8_t button = 0) {
  return button_event<w::PointerPressEvent>(x, y, button);
}
inline w::WidgetEvent release(float x, float y, std::uint8_t button = 0) {
  return button_event<w::PointerReleaseEvent>(x, y, button);
}
// A navigation key press, such as Enter, Space, Tab or an arrow key.
inline w::WidgetEvent key(w::NavigationKey code) { return w::NavigationKeyEvent{code}; }
// True when focus is gained, false when it is lost.
inline w::WidgetEvent focus(bool gained) { return w::FocusChangedEvent{gained}; }

}  // namespace widget_test
