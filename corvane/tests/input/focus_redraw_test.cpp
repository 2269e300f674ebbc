// A press that moves or clears the focus asks for a frame: the caret and the
// focus frame are painted from the focus, so a press on empty space that
// takes the focus away must repaint even though no widget heard it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "input_test_support.h"

namespace {

using namespace input_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// a 0..40 (tab stop), b 40..80 (not focusable); nothing below 80.
std::function<el::Element(State&)> focus_view() {
  return column_of({{.name = "a", .id = 1, .focus = wg::FocusMode::TabStop},
                    {.name = "b", .id = 2, .focus = wg::FocusMode::NotFocusable}});
}

TEST(FocusRedraw, APressThatChangesTheFocusAsksForAFrame) {
  struct Case {
    const char* name;
    bool focus_first;  // a press on a takes the focus before the press under test
    float y;
    bool frame;
    std::optional<NodeId> focused;
  };
  const Case cases[] = {
      {"a press on empty space clears the focus and repaints", true, 200, true, {}},
      {"a press on a node that cannot take the focus", true, 60, true, {}},
      {"a press that gives a node the focus", false, 20, true, 1},
      {"a press on empty space without focus changes nothing", false, 200, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(focus_view());
    const Clock::time_point start = Clock::now();
    if (c.focus_first) {
      w.controller.dispatch_pointer_press(10, 20, 0, {}, start);
      w.controller.dispatch_pointer_release(10, 20, 0, {});
      ASSERT_EQ(w.window().focused, NodeId{1});
    }
    // Far enough in time that the press is never a double press.
    const ctl::RuntimeOutcome pressed = w.controller.dispatch_pointer_press(10, c.y, 0, {}, start + 2s);
    EXPECT_EQ(pressed.wants_frame(), c.frame);
    EXPECT_EQ(w.window().focused, c.focused);
    w.controller.dispatch_pointer_release(10, c.y, 0, {});
  }
}

TEST(FocusRedraw, AKeyAfterAPressOnEmptySpaceReachesNobody) {
  Window w(focus_view());
  const Clock::time_point start = Clock::now();
  w.controller.dispatch_pointer_press(10, 20, 0, {}, start);
  w.controller.dispatch_pointer_release(10, 20, 0, {});
  w.controller.dispatch_pointer_press(10, 200, 0, {}, start + 2s);
  w.controller.dispatch_pointer_release(10, 200, 0, {});
  w.take_log();
  const ctl::RuntimeOutcome typed = w.controller.dispatch_text_input(wg::TextEditCommand{wg::TextEditCommand::Kind::Insert, false, "x"});
  EXPECT_FALSE(typed.routed);
  EXPECT_TRUE(w.take_log().empty());
}

}  // namespace
