// Focus traversal, shortcuts ahead of the focused widget, navigation keys
// and text-edit commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/headless_runner.h"
#include "gui/element/element.h"
#include "runtime/controller/input_dispatch.h"
#include "../application/runtime/runtime_test_support.h"

namespace {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using corvane::gui::NodeId;

using Log = std::shared_ptr<std::vector<std::string>>;

// Carries the name that key_update appends to KeyState::applied, so a test can see which shortcut
// messages were applied and in what order.
struct KeyMsg {
  std::string name;
};
// The log is shared with every KeyWidget the view builds; tab_stops picks TabStop or only
// Focusable for a, b and c, so one test can build a view whose tab order is empty.
struct KeyState {
  Log log = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> applied;
  bool tab_stops = true;
};

// Logs the focus changes, navigation keys and text-edit commands it gets.
class KeyWidget : public wg::WidgetBase<KeyWidget> {
 public:
  // The size is fixed at 80 x 22. The mode decides whether the widget takes part in the tab order,
  // and text is what exposes_text reports, which is how the text-input cases tell c from a.
  KeyWidget(Log log, std::string name, wg::FocusMode mode, bool text)
      : log_(std::move(log)), name_(std::move(name)), text_(text) {
    header_.size.natural_size = {80, 22};
    header_.size.min_size = {80, 22};
    header_.focus_mode = static_cast<std::uint8_t>(mode);
  }
  // Only focus changes, navigation keys and text-edit commands are logged; every other event is
  // ignored. It never returns output, so these widgets raise no messages, and their empty mapper
  // is never asked for one.
  std::optional<wg::WidgetOutput> on_event(corvane::gui::layout_core::Rect, wg::WidgetEvent event) override {
    if (const auto* f = std::get_if<wg::FocusChangedEvent>(&event)) {
      log_->push_back(name_ + (f->gained ? ":gained" : ":lost"));
    } else if (const auto* k = std::get_if<wg::NavigationKeyEvent>(&event)) {
      // The logged number is the enum's integer value; the tests below expect Enter to log as key0
      // and Down as key6.
      log_->push_back(name_ + ":key" + std::to_string(static_cast<int>(k->code)));
    } else if (const auto* t = std::get_if<wg::TextEditEvent>(&event)) {
      log_->push_back(name_ + ":edit " + t->command.text);
    }
    return std::nullopt;
  }
  // dispatch_text_input routes only to a focused widget for which this returns true, as the
  // TextInput cases check.
  bool exposes_text() const override { return text_; }

 private:
  Log log_;
  std::string name_;
  bool text_;
};

// Sets numeric_id and explicit_id so the nodes get the fixed ids 1 to 4 that focus_move takes and
// that the FocusStep expectations compare against.
el::Element key_widget(const Log& log, std::string name, std::uint64_t id, wg::FocusMode mode, bool text = false) {
  el::Element e = el::wrap_widget_element(std::nullopt, std::make_unique<KeyWidget>(log, std::move(name), mode, text),
                                          {});
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

// a, b, c in the tab order (c takes text), m focusable by pointer only.
el::Element key_view(KeyState& s) {
  // With tab_stops false, a, b and c are Focusable like m, which leaves the tab order empty.
  const wg::FocusMode stop = s.tab_stops ? wg::FocusMode::TabStop : wg::FocusMode::Focusable;
  std::vector<el::Element> children;
  children.push_back(key_widget(s.log, "a", 1, stop));
  children.push_back(key_widget(s.log, "b", 2, stop));
  children.push_back(key_widget(s.log, "c", 3, stop, true));
  // m (id 4) is never a TabStop; the traversal cases show that moving backward from it lands on c,
  // the last stop in the order.
  children.push_back(key_widget(s.log, "m", 4, wg::FocusMode::Focusable));
  return el::column(std::move(children), 4.0f);
}

void key_update(KeyState& s, KeyMsg m, rt::UpdateContext<KeyMsg>&) { s.applied.push_back(m.name); }

using Controller = ctl::WindowController<KeyState, KeyMsg>;

// The runner is declared before the controller, so it is built first; the controller's initializer
// needs that, because it takes runner.runtime(). The destructor finishes the runner.
struct KeyWindow {
  explicit KeyWindow(rt::RuntimeOptions<KeyState, KeyMsg> options = {}, KeyState state = {})
      : runner(rt::build_app_runtime(std::move(state), std::move(options), corvane_test::environment(1))),
        controller(runner.runtime(), {key_update, key_view}, 400.0f, 300.0f) {
    runner.start();
  }
  ~KeyWindow() { runner.finish(); }
  ctl::WindowState& window() { return controller.window(); }
  Log log() { return runner.runtime().state.log; }

  rt::HeadlessRunner<KeyState, KeyMsg> runner;
  Controller controller;
};

constexpr auto kEnter = wg::NavigationKey::Enter;

// Each case builds a fresh window, so focus from one case never carries into the next.
TEST(FocusTraversal, WrapsAndReportsWhatItFocused) {
  struct Case {
    const char* name;
    std::optional<NodeId> focused;
    bool backward;
    NodeId expected;
    std::vector<std::string> events;
  };
  // Ids follow key_view: a 1, b 2, c 3, m 4. For example, forward from c (3) wraps to a (1),
  // logging c:lost before a:gained.
  const Case cases[] = {
      {"forward from b", 2, false, 3, {"b:lost", "c:gained"}},
      {"backward from b", 2, true, 1, {"b:lost", "a:gained"}},
      {"forward from the last wraps", 3, false, 1, {"c:lost", "a:gained"}},
      {"backward from the first wraps", 1, true, 3, {"a:lost", "c:gained"}},
      {"no focus forward", {}, false, 1, {"a:gained"}},
      {"focusable outside the order, backward", 4, true, 3, {"m:lost", "c:gained"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyWindow w;
    // focus_move logs its own gained event; clearing the log afterwards leaves only what the
    // traversal caused.
    if (c.focused) ctl::focus_move(w.window(), *c.focused);
    w.log()->clear();
    // The first FocusStep field says whether a node was found, the second which node it is.
    EXPECT_EQ(ctl::traverse_focus(w.window(), c.backward), (ctl::FocusStep{true, c.expected}));
    EXPECT_EQ(w.window().focused, c.expected);
    EXPECT_EQ(*w.log(), c.events);
  }
}

TEST(FocusTraversal, AnEmptyTabOrderLeavesTheFocusAlone) {
  KeyState s;
  s.tab_stops = false;
  KeyWindow w({}, std::move(s));
  ctl::focus_move(w.window(), 4);
  w.log()->clear();
  // A default FocusStep means nothing was found; focus stays on m and no focus event fires.
  EXPECT_EQ(ctl::traverse_focus(w.window(), false), ctl::FocusStep{});
  EXPECT_EQ(w.window().focused, NodeId{4});
  EXPECT_TRUE(w.log()->empty());
}

// Each call records the state it was given in seen. The answer's second value becomes the window's
// shortcut_state, and the third says the key was consumed.
rt::RuntimeOptions<KeyState, KeyMsg> resolver_options(std::vector<std::uint32_t>* seen) {
  rt::RuntimeOptions<KeyState, KeyMsg> o;
  // Ctrl+S answers a message, F1 (0x70) is consumed silently, the rest passes.
  o.shortcut_resolver = [seen](KeyState&, std::uint32_t state, std::uint32_t key,
                               std::uint8_t) -> rt::ShortcutAnswer<KeyMsg> {
    seen->push_back(state);
    if (key == ctl::pack_key_binding('S', true, false, false)) return {KeyMsg{"save"}, 7, true};
    if (key == ctl::pack_key_binding(0x70, false, false, false)) return {std::nullopt, 9, true};
    // An unbound key answers state 2 and is not consumed, so the dispatch passes the navigation
    // key on to the focused widget.
    return {std::nullopt, 2, false};
  };
  return o;
}

TEST(Shortcuts, TheResolverSeesTheKeyBeforeTheFocusedWidget) {
  std::vector<std::uint32_t> seen;
  KeyWindow w(resolver_options(&seen));
  ctl::focus_move(w.window(), 2);
  w.log()->clear();

  // Bound: applied at once, the focused widget sees nothing, even for Enter.
  EXPECT_TRUE(ctl::dispatch_shortcut_key(w.controller, ctl::pack_key_binding('S', true, false, false), kEnter, 0).found);
  // The message is applied inside the dispatch call itself, and the outcome counts it once.
  EXPECT_EQ(w.runner.runtime().state.applied, std::vector<std::string>{"save"});
  EXPECT_EQ(w.window().shortcut_state, 7u);
  EXPECT_EQ(w.window().outcome.messages_applied, 1u);
  // The rebuild tells the focused widget again; no key reached it.
  EXPECT_EQ(*w.log(), std::vector<std::string>{"b:gained"});
  w.log()->clear();
  // Consumed without a message.
  EXPECT_TRUE(ctl::dispatch_shortcut_key(w.controller, ctl::pack_key_binding(0x70, false, false, false), kEnter, 0)
                  .found);
  EXPECT_EQ(w.window().shortcut_state, 9u);
  EXPECT_EQ(*w.log(), std::vector<std::string>{});
  // Not bound: the navigation key reaches the focused widget.
  const ctl::FocusStep passed =
      ctl::dispatch_shortcut_key(w.controller, ctl::pack_key_binding('Q', false, false, false), kEnter, 0);
  // The pass-through reports the focused node that received the key.
  EXPECT_EQ(passed, (ctl::FocusStep{true, 2}));
  EXPECT_EQ(*w.log(), std::vector<std::string>{"b:key0"});
  // The resolver saw 2 on the first call, then the 7 and 9 left by the two earlier answers.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 7, 9}));
  // Code None is never delivered.
  EXPECT_FALSE(ctl::dispatch_shortcut_key(w.controller, 0, wg::NavigationKey::None, 0).found);
}

TEST(Shortcuts, WithoutResolverOrFocusTheKeyGoesNowhereElse) {
  KeyWindow w;
  // Seeded with 5 to show that a dispatch without a resolver resets the state to 2.
  w.window().shortcut_state = 5;
  EXPECT_FALSE(ctl::dispatch_shortcut_key(w.controller, 0, kEnter, 0).found);
  EXPECT_EQ(w.window().shortcut_state, 2u);
  ctl::focus_move(w.window(), 1);
  w.log()->clear();
  // dispatch_navigation_key skips the resolver and hands Down straight to the focused widget a.
  EXPECT_EQ(ctl::dispatch_navigation_key(w.controller, wg::NavigationKey::Down), (ctl::FocusStep{true, 1}));
  EXPECT_EQ(*w.log(), std::vector<std::string>{"a:key6"});
}

TEST(TextInput, CommandsReachOnlyAFocusedWidgetThatTakesText) {
  struct Case {
    const char* name;
    std::optional<NodeId> focused;
    bool routed;
    std::vector<std::string> events;
  };
  // Only c exposes text; a focused a or no focus at all leaves the command unrouted.
  const Case cases[] = {
      {"text widget", 3, true, {"c:edit hi"}},
      {"widget without text", 1, false, {}},
      {"no focus", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyWindow w;
    if (c.focused) ctl::focus_move(w.window(), *c.focused);
    w.log()->clear();
    wg::TextEditCommand command;
    command.text = "hi";
    const ctl::RuntimeOutcome out = ctl::dispatch_text_input(w.controller, std::move(command), false);
    EXPECT_EQ(out.routed, c.routed);
    // A redraw is asked for only when the command was routed.
    EXPECT_EQ(out.redraw_requested, c.routed);
    EXPECT_EQ(*w.log(), c.events);
  }
}

}  // namespace
