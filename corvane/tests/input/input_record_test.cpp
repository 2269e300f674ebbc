// The double-click rule, the packed key and modifier words, and the cursor
// a window shows.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "gui/element/element.h"
#include "gui/tree/conversion.h"
#include "runtime/controller/cursor.h"
#include "runtime/controller/input_record.h"

namespace {

namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A second press is a double when it uses the same button, comes no more than 500 ms later and
// lies no more than 5 px away; both limits are inclusive, so a (3, 4) offset at exactly 500 ms is
// still a double.
TEST(DoubleClick, SameButtonCloseInTimeAndSpaceIsADoublePress) {
  // t0 lies 100 s past the clock's epoch, so the negative offset in one case still gives a valid
  // time point.
  const Clock::time_point t0 = Clock::time_point{} + 100s;
  const ctl::PreviousPress first{t0, 10.0f, 10.0f, 0};
  struct Case {
    const char* name;
    ctl::PreviousPress previous;
    Clock::duration after;
    float x, y;
    std::uint8_t button;
    ctl::InputKind expected;
  };
  const Case cases[] = {
      {"400 ms and 4 px", first, 400ms, 14.0f, 10.0f, 0, ctl::InputKind::DoublePress},
      {"600 ms", first, 600ms, 10.0f, 10.0f, 0, ctl::InputKind::Press},
      {"6 px", first, 100ms, 16.0f, 10.0f, 0, ctl::InputKind::Press},
      {"exactly 500 ms and 5 px (3, 4)", first, 500ms, 13.0f, 14.0f, 0, ctl::InputKind::DoublePress},
      {"500 ms and one nanosecond", first, 500ms + 1ns, 10.0f, 10.0f, 0, ctl::InputKind::Press},
      {"left then right", first, 100ms, 10.0f, 10.0f, 1, ctl::InputKind::Press},
      {"no previous press", ctl::PreviousPress{}, 0ms, 10.0f, 10.0f, 0, ctl::InputKind::Press},
      {"stamped before the previous press", first, -10ms, 10.0f, 10.0f, 0, ctl::InputKind::Press},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Modifiers pass through unchanged: packing (true, false, true) comes back as ctrl_or_super 1,
    // shift 0, alt 1 whatever kind is detected.
    const ctl::RuntimeInput in = ctl::detect_double_click(c.previous, t0 + c.after, c.x, c.y, c.button,
                                                          ctl::pack_modifiers(true, false, true));
    EXPECT_EQ(in.kind, c.expected);
    EXPECT_EQ(in.button, c.button);
    EXPECT_EQ(in.x, c.x);
    EXPECT_EQ(in.y, c.y);
    EXPECT_EQ(in.ctrl_or_super, 1);
    EXPECT_EQ(in.shift, 0);
    EXPECT_EQ(in.alt, 1);
  }
}

// detect_double_click does not update the stored press itself; the caller replaces previous after
// every press, so each click is judged against the one just before it.
TEST(DoubleClick, ThreeQuickClicksWhenTheCallerStoresEachPress) {
  ctl::PreviousPress previous;
  Clock::time_point t = Clock::time_point{} + 5s;
  std::vector<ctl::InputKind> kinds;
  for (int i = 0; i < 3; ++i) {
    kinds.push_back(ctl::detect_double_click(previous, t, 20.0f, 20.0f, 0, 0).kind);
    previous = {t, 20.0f, 20.0f, 0};
    t += 200ms;
  }
  EXPECT_EQ(kinds, (std::vector{ctl::InputKind::Press, ctl::InputKind::DoublePress, ctl::InputKind::DoublePress}));
}

// The key code fills the top byte and the three flags take bytes 0, 1 and 2 as 0 or 1; for example
// the code 0x41 with only the first flag set packs to 0x41000001.
TEST(KeyBinding, KeyCodeAndModifiersPackIntoTheirBytes) {
  EXPECT_EQ(ctl::pack_modifiers(false, false, false), 0u);
  EXPECT_EQ(ctl::pack_modifiers(true, true, true), 0x010101u);
  EXPECT_EQ(ctl::pack_key_binding(0x41, true, false, false), 0x41000001u);
  EXPECT_EQ(ctl::pack_key_binding(0x41, false, true, true), 0x41010100u);
  EXPECT_EQ(ctl::pack_key_binding(0xff, true, true, true), 0xff010101u);
}

// Answers `icon` inside its left half and leaves the choice to the window
// in its right half.
class CursorWidget : public wg::WidgetBase<CursorWidget> {
 public:
  CursorWidget(std::uint8_t icon, bool disabled) : icon_(icon) {
    header_.size.natural_size = {100, 40};
    header_.size.min_size = {100, 40};
    header_.focus_mode = static_cast<std::uint8_t>(wg::FocusMode::Focusable);
    header_.pointer_sensitive = true;
    header_.disabled = disabled ? 1 : 0;
  }
  // In the left half of its rect the widget answers with its icon; in the right half it answers
  // kCursorUnset and the window picks the cursor, which these cases show as 0.
  std::uint8_t cursor_icon(corvane::gui::layout_core::Rect r, float x, float) const override {
    return x < (r.x0 + r.x1) / 2 ? icon_ : ctl::kCursorUnset;
  }

 private:
  std::uint8_t icon_;
};

el::Element cursor_widget(std::uint64_t id, std::uint8_t icon, bool disabled = false) {
  el::Element e = el::wrap_widget_element(std::nullopt, std::make_unique<CursorWidget>(icon, disabled), {});
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

// Three widgets stacked at y 0..40, 40..80, 80..120: a resize handle, a
// disabled one that would show a hand, a text field.
struct CursorWindow {
  // The three widgets have ids 1, 2 and 3 with icons 7, 1 and 2, and only the second is disabled;
  // the window is laid out at 400 by 300.
  CursorWindow() {
    std::vector<el::Element> children;
    children.push_back(cursor_widget(1, 7));
    children.push_back(cursor_widget(2, 1, true));
    children.push_back(cursor_widget(3, 2));
    ctl::init_window_state(window, corvane::gui::tree::build_element_tree(el::column(std::move(children), 0.0f)),
                           400.0f, 300.0f);
  }
  ctl::WindowState window;
};

// A held press lets the pressed widget choose wherever the pointer is, but a disabled widget or a
// pressed id that no longer exists gives 0.
TEST(Cursor, TheWidgetUnderThePointerOrThePressedOneChooses) {
  CursorWindow w;
  struct Case {
    const char* name;
    std::optional<corvane::gui::NodeId> pressed;
    float x, y;
    ctl::CursorIcon expected;
  };
  const Case cases[] = {
      {"over the resize handle", {}, 10, 20, 7},
      {"unset answer", {}, 390, 20, 0},
      {"disabled widget", {}, 10, 60, 0},
      {"text field", {}, 10, 100, 2},
      {"empty space", {}, 300, 250, 0},
      {"held press outside its widget", 1, 10, 250, 7},
      {"held press over another widget", 1, 10, 100, 7},
      {"held press on a disabled widget", 2, 10, 60, 0},
      {"pressed node that vanished", 99, 10, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case sets pressed, clearing it with an empty optional where needed, so one window can
    // serve all cases without a press carrying over.
    w.window.pressed = c.pressed;
    EXPECT_EQ(ctl::resolve_cursor_icon(w.window, c.x, c.y), c.expected);
  }
}

}  // namespace
