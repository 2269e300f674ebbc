// Press, double press and release routing over a small tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/headless_runner.h"
#include "gui/element/element.h"
#include "runtime/controller/pointer_routing.h"
#include "../application/runtime/runtime_test_support.h"

namespace {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using corvane::gui::NodeId;

using Log = std::shared_ptr<std::vector<std::string>>;
// Empty message; pointer_update ignores it, and the widgets' mappers are empty.
struct PMsg {};
struct PState {
  Log log = std::make_shared<std::vector<std::string>>();
};

// Non-focus events are logged through kinds[event.index()], so kinds must list names in the order
// of WidgetEvent's alternatives.
class PointerLog : public wg::WidgetBase<PointerLog> {
 public:
  PointerLog(Log log, std::string name, wg::FocusMode mode) : log_(std::move(log)), name_(std::move(name)) {
    header_.size.natural_size = {100, 40};
    header_.size.min_size = {100, 40};
    header_.focus_mode = static_cast<std::uint8_t>(mode);
    header_.pointer_sensitive = true;
  }
  std::optional<wg::WidgetOutput> on_event(corvane::gui::layout_core::Rect, wg::WidgetEvent event) override {
    static const char* const kinds[] = {"move",  "modifiers", "press", "double", "release", "drop",
                                        "wheel", "focus",     "key",   "char",   "edit"};
    if (const auto* f = std::get_if<wg::FocusChangedEvent>(&event)) {
      log_->push_back(name_ + (f->gained ? ":gained" : ":lost"));
    } else {
      log_->push_back(name_ + ":" + kinds[event.index()]);
    }
    return std::nullopt;
  }

 private:
  Log log_;
  std::string name_;
};

// Fixed ids 1 and 2 are what focused is compared against.
el::Element pointer_log(const Log& log, std::string name, std::uint64_t id, wg::FocusMode mode) {
  el::Element e =
      el::wrap_widget_element(std::nullopt, std::make_unique<PointerLog>(log, std::move(name), mode), {});
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

// a at y 0..40 (focusable), b at y 40..80 (not focusable); nothing below.
el::Element pointer_view(PState& s) {
  std::vector<el::Element> children;
  children.push_back(pointer_log(s.log, "a", 1, wg::FocusMode::Focusable));
  children.push_back(pointer_log(s.log, "b", 2, wg::FocusMode::NotFocusable));
  return el::column(std::move(children), 0.0f);
}

void pointer_update(PState&, PMsg, rt::UpdateContext<PMsg>&) {}

// The runner is declared before the controller, which needs runner.runtime() while it is being
// constructed.
struct PointerWindow {
  PointerWindow()
      : runner(rt::build_app_runtime(PState{}, rt::RuntimeOptions<PState, PMsg>{}, corvane_test::environment(1))),
        controller(runner.runtime(), {pointer_update, pointer_view}, 400.0f, 300.0f) {
    runner.start();
  }
  ~PointerWindow() { runner.finish(); }
  Log log() { return runner.runtime().state.log; }
  rt::HeadlessRunner<PState, PMsg> runner;
  ctl::WindowController<PState, PMsg> controller;
};

TEST(PointerButtons, PressReleaseSequencesReachTheRightNodes) {
  enum class Op { Press, Double, Release };
  struct Step {
    Op op;
    float y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;
    std::optional<NodeId> focused;
  };
  // For example, a press at y 20 focuses a (a:gained) and presses it; the release at y 60 gives b
  // a drop, then a its release. A release without a press goes to b alone.
  const Case cases[] = {
      {"release over another node goes there first",
       {{Op::Press, 20}, {Op::Release, 60}},
       {"a:gained", "a:press", "b:drop", "a:release"},
       1},
      {"release without a press goes to the topmost node", {{Op::Release, 60}}, {"b:release"}, {}},
      {"release outside every node still reaches the pressed one",
       {{Op::Press, 20}, {Op::Release, 250}},
       {"a:gained", "a:press", "a:release"},
       1},
      {"a double click on a widget without double handling",
       {{Op::Press, 20}, {Op::Release, 20}, {Op::Double, 20}, {Op::Release, 20}},
       {"a:gained", "a:press", "a:release", "a:double", "a:press", "a:release"},
       1},
      {"pressing a non-focusable widget clears the focus",
       {{Op::Press, 20}, {Op::Release, 20}, {Op::Press, 60}},
       {"a:gained", "a:press", "a:release", "a:lost", "b:press"},
       {}},
      {"pressing empty space clears the focus", {{Op::Press, 20}, {Op::Press, 250}}, {"a:gained", "a:press", "a:lost"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    // Clears whatever the start-up build logged.
    w.log()->clear();
    for (const Step& s : c.steps) {
      switch (s.op) {
        // x 10 lies inside both probes, so y alone picks the node: 20 is a, 60 is b, 250 is
        // nothing.
        case Op::Press: ctl::pointer_press(w.controller, 10, s.y, 0, {}); break;
        case Op::Double: ctl::pointer_double_press(w.controller, 10, s.y, 0, {}); break;
        case Op::Release: ctl::pointer_release(w.controller, 10, s.y, 0, {}); break;
      }
    }
    // Rebuilds tell the focused widget again; only the routing order counts here.
    std::vector<std::string> routed;
    for (const std::string& e : *w.log()) {
      // Drops a ":gained" entry equal to the one just before it, so a repeat from a rebuild does
      // not break the order check.
      if (e.ends_with(":gained") && !routed.empty() && routed.back() == e) continue;
      routed.push_back(e);
    }
    EXPECT_EQ(routed, c.events);
    // Pressing b or empty space leaves nothing focused; a focused by a press stays focused.
    EXPECT_EQ(w.controller.window().focused, c.focused);
    // A press over a node holds it until the release.
    EXPECT_EQ(w.controller.window().pressed.has_value(), c.steps.back().op != Op::Release && c.steps.back().y < 80);
  }
}

}  // namespace
