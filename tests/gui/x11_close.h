// Closing a window the way a window manager does: a WM_DELETE_WINDOW client
// message. Xvfb runs no window manager, so the tests send it themselves.
// Include it last: the X11 headers define macros that clash with other names.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace x11_close {

inline void send_delete_window(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

}  // namespace x11_close
