// Wheel steps: widgets first, then the topmost overflowing scroll container.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/headless_runner.h"
#include "gui/element/element.h"
#include "runtime/controller/wheel.h"
#include "../application/runtime/runtime_test_support.h"
#include "../element_ids.h"

namespace {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using corvane::gui::NodeId;

// The update adds `value` to the state's count of wheel messages.
struct WheelMsg {
  int value = 0;
};
// `views` counts calls to the view function; `observed` collects each scroll event the observer is
// given.
struct WheelState {
  int wheel_messages = 0;
  int views = 0;
  std::vector<rt::ScrollEvent> observed;
};

// A wheel target that consumes the step only when `consumes`.
class WheelWidget : public wg::WidgetBase<WheelWidget> {
 public:
  // The natural and minimum sizes are both set to w x h, so the layout gives the widget exactly
  // that size.
  WheelWidget(float w, float h, bool consumes) : consumes_(consumes) {
    header_.size.natural_size = {w, h};
    header_.size.min_size = {w, h};
  }
  // Only a consuming widget answers a wheel event with an output. `nullopt` lets the step fall
  // through to the scroll containers below.
  std::optional<wg::WidgetOutput> on_event(corvane::gui::layout_core::Rect, wg::WidgetEvent event) override {
    if (consumes_ && std::holds_alternative<wg::WheelEvent>(event)) return wg::WidgetOutput::make(1);
    return std::nullopt;
  }
  // Every instance accepts the wheel, so even a passive widget is offered the step first.
  bool accepts_wheel() const override { return true; }

 private:
  bool consumes_;
};

using corvane_test::with_id;

// Any output maps to WheelMsg{1}, so each consumed step adds 1 to `wheel_messages`.
el::Element wheel_widget(std::uint64_t id, float w, float h, bool consumes) {
  wg::MessageMapper mapper =
      wg::make_message_mapper<WheelMsg>([](const wg::WidgetOutput&) -> std::optional<WheelMsg> { return WheelMsg{1}; });
  return with_id(el::wrap_widget_element(std::nullopt, std::make_unique<WheelWidget>(w, h, consumes), mapper), id);
}

constexpr NodeId kOuter = 100, kInner = 200, kWide = 300;
constexpr NodeId kPassive = 1, kGreedy = 2;

// Outer scroll at y 0..200 holding: the inner scroll (0..100, 1000 of
// content), a passive wheel widget (100..140), a consuming one (140..180),
// then 1000 more pixels. Below it at y 200..250: a scroll as wide as the
// window whose content is 600 wide and 20 high.
el::Element wheel_view(WheelState& s) {
  ++s.views;
  std::vector<el::Element> inner_rows;
  // A row 1000 high inside the 100-high inner scroll makes that scroll overflow vertically.
  inner_rows.push_back(wheel_widget(10, 100, 1000, false));
  el::Element inner = with_id(el::scroll(el::column(std::move(inner_rows), 0.0f)), kInner);
  inner.height = el::Length::fixed(100.0f);
  std::vector<el::Element> outer_rows;
  outer_rows.push_back(std::move(inner));
  outer_rows.push_back(wheel_widget(kPassive, 100, 40, false));
  outer_rows.push_back(wheel_widget(kGreedy, 100, 40, true));
  // The 1000-high filler makes the outer 200-high scroll overflow vertically.
  outer_rows.push_back(wheel_widget(11, 100, 1000, false));
  el::Element outer = with_id(el::scroll(el::column(std::move(outer_rows), 0.0f)), kOuter);
  outer.height = el::Length::fixed(200.0f);
  std::vector<el::Element> wide_row;
  // The row is 600 wide in a 400-wide window and 20 high inside 50, so the wide scroll overflows
  // only horizontally.
  wide_row.push_back(wheel_widget(12, 600, 20, false));
  el::Element wide = with_id(el::scroll(el::row(std::move(wide_row), 0.0f)), kWide);
  wide.height = el::Length::fixed(50.0f);
  std::vector<el::Element> children;
  children.push_back(std::move(outer));
  children.push_back(std::move(wide));
  return el::column(std::move(children), 0.0f);
}

void wheel_update(WheelState& s, WheelMsg m, rt::UpdateContext<WheelMsg>&) { s.wheel_messages += m.value; }

// The runner is declared before the controller, so it is built first. The controller's constructor
// takes `runner.runtime()`. The runner is started in the constructor and finished in the
// destructor.
struct WheelWindow {
  explicit WheelWindow(bool observe = true)
      : runner(rt::build_app_runtime(WheelState{}, options(observe), corvane_test::environment(1))),
        controller(runner.runtime(), {wheel_update, wheel_view}, 400.0f, 400.0f) {
    runner.start();
  }
  ~WheelWindow() { runner.finish(); }
  // With `observe`, every scroll event the runtime reports is appended to the state. Without it,
  // no observer is set.
  static rt::RuntimeOptions<WheelState, WheelMsg> options(bool observe) {
    rt::RuntimeOptions<WheelState, WheelMsg> o;
    if (!observe) return o;
    o.scroll_observer = [](WheelState& s, const rt::ScrollEvent& e, std::vector<rt::Task<WheelMsg>>&) {
      s.observed.push_back(e);
    };
    return o;
  }
  ctl::ScrollOffset offset(NodeId id) {
    return corvane::gui::layout_core::engine::scroll_offset_of(controller.window().scroll_offsets, id);
  }
  WheelState& state() { return runner.runtime().state; }

  rt::HeadlessRunner<WheelState, WheelMsg> runner;
  ctl::WindowController<WheelState, WheelMsg> controller;
};

TEST(Wheel, StepsFallThroughToTheTopmostOverflowingContainer) {
  struct Case {
    const char* name;
    float x, y, dx, dy;
    bool handled;
    ctl::ScrollOffset outer, inner, wide;
    int messages;
  };
  // The y values place the pointer over the outer scroll's children. Passive at 100..140, greedy
  // at 140..180, the inner scroll at 0..100, the wide scroll at 200..250. At y 380 the pointer is
  // below everything, since the column ends at 250.
  const Case cases[] = {
      {"passive widget falls through to the outer scroll", 50, 120, 0, 30, true, {0, 30}, {0, 0}, {0, 0}, 0},
      {"consuming widget keeps the step", 50, 160, 0, 30, true, {0, 0}, {0, 0}, {0, 0}, 1},
      {"nested: only the inner scroll moves", 50, 50, 0, 30, true, {0, 0}, {0, 30}, {0, 0}, 0},
      {"nested at the start of its range: consumed, outer still", 50, 50, 0, -30, true, {0, 0}, {0, 0}, {0, 0}, 0},
      {"horizontal-only overflow takes both components", 50, 220, 30, 10, true, {0, 0}, {0, 0}, {30, 0}, 0},
      {"nothing scrollable", 300, 380, 0, 30, false, {0, 0}, {0, 0}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WheelWindow w;
    // The `true` here is the same flag the entry-point test passes as `apply_now`.
    EXPECT_EQ(ctl::dispatch_wheel(w.controller, c.x, c.y, c.dx, c.dy, {}, true), c.handled);
    EXPECT_EQ(w.offset(kOuter), c.outer);
    EXPECT_EQ(w.offset(kInner), c.inner);
    EXPECT_EQ(w.offset(kWide), c.wide);
    EXPECT_EQ(w.state().wheel_messages, c.messages);
  }
}

TEST(Wheel, TheObserverHearsOfAChangeWithThePointerAndTheDelta) {
  WheelWindow w;
  EXPECT_TRUE(ctl::dispatch_wheel(w.controller, 50, 120, 0, 30, {}, true));
  ASSERT_EQ(w.state().observed.size(), 1u);
  const rt::ScrollEvent& e = w.state().observed[0];
  EXPECT_EQ(e.node, kOuter);
  EXPECT_EQ(e.pointer_x, 50);
  EXPECT_EQ(e.pointer_y, 120);
  EXPECT_EQ(e.delta_y, 30);
  EXPECT_EQ(e.previous_y, 0);
  EXPECT_EQ(e.offset_y, 30);
  // The viewport height is the outer scroll's fixed height of 200.
  EXPECT_EQ(e.viewport_height, 200);
  // Against the end of the range: consumed, no further notice.
  EXPECT_TRUE(ctl::dispatch_wheel(w.controller, 50, 190, 0, -100, {}, true));
  EXPECT_TRUE(ctl::dispatch_wheel(w.controller, 50, 190, 0, -100, {}, true));
  EXPECT_EQ(w.state().observed.size(), 2u);
  EXPECT_EQ(w.offset(kOuter), (ctl::ScrollOffset{0, 0}));
}

// `apply_now` decides whether a message from a consuming widget runs the view at once or leaves
// the rebuild to the native window.
TEST(Wheel, TheEntryPointLeavesARebuildToTheNativeWindowOnlyWhenAskedTo) {
  struct Case {
    const char* name;
    float y;
    bool apply_now;
    bool rebuild_deferred;
    int views;  // view calls during the step
  };
  const Case cases[] = {
      {"a message applied now rebuilds at once", 160, true, false, 1},
      {"a message with the rebuild left to the window", 160, false, true, 0},
      {"a container scroll runs no view (no observer here)", 120, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WheelWindow w(false);
    const int views = w.state().views;
    // The member form returns a `RuntimeOutcome` rather than the free function's plain flag.
    const ctl::RuntimeOutcome out = w.controller.dispatch_wheel(50, c.y, 0, 30, {}, c.apply_now);
    EXPECT_TRUE(out.routed);
    EXPECT_TRUE(out.redraw_requested);
    EXPECT_EQ(out.rebuild_deferred, c.rebuild_deferred);
    EXPECT_EQ(w.state().views - views, c.views);
  }
}

TEST(Wheel, StepOffsetNeverGoesNegativeOrNaN) {
  // x goes 5 - 10, which is held at 0; y goes 5 + 3 = 8.
  EXPECT_EQ(ctl::wheel_step_offset({5, 5}, -10, 3), (ctl::ScrollOffset{0, 8}));
  // A NaN x step leaves x at 0 instead of poisoning the offset; y still moves by 2.
  EXPECT_EQ(ctl::wheel_step_offset({0, 0}, std::nanf(""), 2), (ctl::ScrollOffset{0, 2}));
}

}  // namespace
