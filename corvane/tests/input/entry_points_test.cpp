// The entry points the native window calls: press classification, the
// dispatcher, outcome collection, drag-out completion and the interaction
// overlays.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/paint/traversal.h"
#include "gui/tree/conversion.h"
#include "input_test_support.h"

namespace {

using namespace input_test;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Two tab stops with ids 1 and 2, stacked by column_of so that the cases below reach a at y 20 and
// b at y 60.
ProbeSpec a_spec() { return {.name = "a", .id = 1, .focus = wg::FocusMode::TabStop}; }
ProbeSpec b_spec() { return {.name = "b", .id = 2, .focus = wg::FocusMode::TabStop}; }

// Focus events of rebuilds aside, what the widgets heard.
Strings pointer_events(const Strings& log) {
  // Entries ending in ":gained" or ":lost" are dropped because a press on a tab stop also moves
  // the focus, and those entries would otherwise sit between the pointer events each case lists.
  Strings out;
  for (const std::string& e : log) {
    if (!e.ends_with(":gained") && !e.ends_with(":lost")) out.push_back(e);
  }
  return out;
}

// Each press is compared only with the press the window stored last, so three clicks 200 ms apart
// give press, double, double rather than press, double, press.
TEST(PressEntry, EachPressIsClassifiedAgainstTheStoredOne) {
  struct Click {
    Clock::duration at;
    float x;
    std::uint8_t button;
  };
  struct Case {
    const char* name;
    std::vector<Click> clicks;
    Strings events;
  };
  // A double press that yields no message is also heard as an ordinary press, so each "a:double"
  // is followed by "a:press"; the 600 ms gap, button 1 and the 6 px shift each break the double.
  const Case cases[] = {
      {"three quick clicks: press, double, double",
       {{0ms, 10, 0}, {200ms, 10, 0}, {400ms, 10, 0}},
       {"a:press", "a:release", "a:double", "a:press", "a:release", "a:double", "a:press", "a:release"}},
      {"600 ms apart: two presses", {{0ms, 10, 0}, {600ms, 10, 0}}, {"a:press", "a:release", "a:press", "a:release"}},
      {"another button: two presses", {{0ms, 10, 0}, {100ms, 10, 1}}, {"a:press", "a:release", "a:press", "a:release"}},
      {"6 px apart: two presses", {{0ms, 10, 0}, {100ms, 16, 0}}, {"a:press", "a:release", "a:press", "a:release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(column_of({a_spec(), b_spec()}));
    const Clock::time_point start = Clock::now();
    for (const Click& k : c.clicks) {
      // The press carries its own time point, start plus the case's offset, so the double-press
      // rule is checked against chosen gaps rather than the real clock.
      const ctl::RuntimeOutcome pressed = w.controller.dispatch_pointer_press(k.x, 20, k.button, {}, start + k.at);
      EXPECT_TRUE(pressed.routed);
      EXPECT_TRUE(pressed.redraw_requested);
      w.controller.dispatch_pointer_release(k.x, 20, k.button, {});
    }
    EXPECT_EQ(pointer_events(w.take_log()), c.events);
    // Doubles are stored too, which is why the third quick click pairs with the second and not
    // with the first.
    EXPECT_EQ(w.window().previous_press.instant, start + c.clicks.back().at);
  }
}

// With message_on_double, the second press 100 ms later is a double that yields a message, so no
// "a:press" follows "a:double".
TEST(PressEntry, ADoublePressThatProducesAMessageIsNotRepeatedAsAPress) {
  ProbeSpec a = a_spec();
  a.message_on_double = true;
  Window w(column_of({a, b_spec()}));
  const Clock::time_point start = Clock::now();
  w.controller.dispatch_pointer_press(10, 20, 0, {}, start);
  w.controller.dispatch_pointer_release(10, 20, 0, {});
  w.controller.dispatch_pointer_press(10, 20, 0, {}, start + 100ms);
  EXPECT_EQ(pointer_events(w.take_log()), (Strings{"a:press", "a:release", "a:double"}));
  EXPECT_EQ(w.state().messages, 1);
}

// A message queued while a press holds the pointer is reported as more_pending by the release, but
// only when nothing else still holds the pointer; a drag preview counts as holding it.
TEST(ReleaseEntry, WorkHeldDuringAPressIsReportedOnceNothingHoldsThePointer) {
  struct Case {
    const char* name;
    bool drag_preview;
    bool more_pending;
  };
  const Case cases[] = {{"nothing held after the release", false, true},
                        {"a drag preview is still shown", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(column_of({a_spec(), b_spec()}));
    w.controller.dispatch_pointer_press(10, 20, 0, {});
    // Queued between press and release, so the release is the first point where it can be
    // reported.
    w.controller.queue_message(Msg{5});
    if (c.drag_preview) w.window().drag_preview = ctl::DragPreview{el::arc_str_from_string("x"), 10, 10, 0, 0, false};
    const ctl::RuntimeOutcome released = w.controller.dispatch_pointer_release(10, 20, 0, {});
    EXPECT_TRUE(released.routed);
    EXPECT_EQ(released.more_pending, c.more_pending);
  }
}

TEST(Dispatcher, EachKindReachesItsTarget) {
  struct Case {
    const char* name;
    ctl::RuntimeInput input;
    bool handled;
    NodeId id;
    Strings events;
  };
  // Builds an input with only its kind set; each case below then fills in the fields its kind
  // reads.
  auto input = [](ctl::InputKind kind) {
    ctl::RuntimeInput in;
    in.kind = kind;
    return in;
  };
  ctl::RuntimeInput move = input(ctl::InputKind::PointerMove);
  move.x = 10;
  move.y = 60;
  ctl::RuntimeInput key = input(ctl::InputKind::NavigationKey);
  key.navigation = wg::NavigationKey::Enter;
  ctl::RuntimeInput character = input(ctl::InputKind::Character);
  character.code_point = U'x';
  ctl::RuntimeInput next = input(ctl::InputKind::FocusTraversal);
  ctl::RuntimeInput previous = next;
  previous.backward = true;
  ctl::RuntimeInput wheel = input(ctl::InputKind::Wheel);
  wheel.x = 10;
  wheel.y = 20;
  wheel.dy = 30;
  ctl::RuntimeInput resize = input(ctl::InputKind::Resize);
  resize.width = 200;
  resize.height = 100;
  // Each case starts with a focused.
  const Case cases[] = {
      {"move", move, true, 2, {"b:move@10,60"}},
      {"navigation key to the focused node", key, true, 1, {"a:key"}},
      {"character to the focused node", character, true, 1, {"a:char"}},
      {"traversal forward", next, true, 2, {"a:lost", "b:gained"}},
      {"traversal backward wraps", previous, true, 2, {"a:lost", "b:gained"}},
      {"clear focus", input(ctl::InputKind::ClearFocus), false, 0, {"a:lost"}},
      {"wheel over a widget that takes none and nothing scrollable", wheel, false, 0, {}},
      {"resize", resize, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(column_of({a_spec(), b_spec()}));
    // Focus goes to a before each case, and the log is emptied so that only the events of the
    // dispatched input are compared.
    ctl::focus_move(w.window(), 1);
    w.take_log();
    const ctl::RoutedInput r = w.controller.dispatch_runtime_event(c.input);
    EXPECT_EQ(r.handled, c.handled);
    // The routed id is only meaningful when the input was handled; clear focus, wheel and resize
    // report no target.
    if (c.handled) {
      EXPECT_EQ(r.id, c.id);
    }
    EXPECT_EQ(w.take_log(), c.events);
  }
}

// With no node focused, neither a navigation key nor a character is routed, and no widget logs
// anything.
TEST(Dispatcher, KeysWithoutFocusGoNowhere) {
  Window w(column_of({a_spec(), b_spec()}));
  EXPECT_FALSE(w.controller.dispatch_key_event(wg::NavigationKey::Enter).routed);
  ctl::RuntimeInput character;
  character.kind = ctl::InputKind::Character;
  EXPECT_FALSE(w.controller.dispatch_runtime_event(character).handled);
  EXPECT_TRUE(w.take_log().empty());
}

// Finishing a drag calls on_finish once with the outcome and applies the message it returns;
// applying it rebuilds the view, so views grows by exactly one.
TEST(ExternalDrag, TheCompletionMessageIsAppliedAndTheRequestReleased) {
  Window w(column_of({a_spec(), b_spec()}));
  std::vector<rt::ExternalDragResult> results;
  rt::ExternalDragRequest<Msg> request{{"/tmp/one.wav", "/tmp/two.wav"}, "two files", {}};
  request.on_finish = [&results](rt::ExternalDragResult r) {
    results.push_back(r);
    return Msg{7};
  };
  const int views = w.state().views;
  const ctl::ExecutionOutcome out =
      w.controller.finish_external_drag(std::move(request), rt::ExternalDragOutcome::Moved);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], rt::ExternalDragResult(rt::ExternalDragOutcome::Moved));
  EXPECT_EQ(w.state().messages, 7);
  EXPECT_EQ(out.messages_applied, 1u);
  EXPECT_TRUE(out.rebuild_view);
  EXPECT_EQ(w.state().views, views + 1);

  // Without a callback the result is dropped and nothing happens.
  const ctl::ExecutionOutcome none = w.controller.finish_external_drag(
      rt::ExternalDragRequest<Msg>{{"/tmp/one.wav"}, "one", {}}, std::unexpected(std::string("Drag failed: x")));
  // An empty on_finish with a failed outcome gives a default outcome and leaves messages at 7.
  EXPECT_EQ(none, ctl::ExecutionOutcome{});
  EXPECT_EQ(w.state().messages, 7);
}

// A popup controller built from a shared tree and a size has no app state, so the completion
// message lands in its outbox and the main window's messages stay at 0.
TEST(ExternalDrag, APopupQueuesTheCompletionMessage) {
  Window main(column_of({a_spec()}));
  auto tree = std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree(column_of({a_spec()})(main.state())));
  ctl::WindowController<State, Msg> popup(tree, 300, 200);
  rt::ExternalDragRequest<Msg> request{{"/tmp/one.wav"}, "one", [](rt::ExternalDragResult) { return Msg{3}; }};
  const ctl::ExecutionOutcome out = popup.finish_external_drag(std::move(request), rt::ExternalDragOutcome::Copied);
  EXPECT_EQ(out.messages_applied, 1u);
  ASSERT_EQ(popup.popup_view()->outbox.size(), 1u);
  EXPECT_EQ(popup.popup_view()->outbox[0].value, 3);
  EXPECT_EQ(main.state().messages, 0);
}

// The owners and kinds of the items, e.g. "push 1", "fill 1", "pop 1".
Strings describe(const corvane::gui::paint::PaintPlan& plan) {
  namespace item = corvane::gui::paint::item;
  // Only clip pushes, clip pops and rectangle fills are listed; any other item kind is skipped,
  // and a fill owned by the drag preview is shown as "preview" instead of by its owner.
  Strings out;
  for (const auto& p : plan.items) {
    if (const auto* c = std::get_if<item::PushClip>(&p)) out.push_back("push " + std::to_string(c->owner));
    if (const auto* c = std::get_if<item::PopClip>(&p)) out.push_back("pop " + std::to_string(c->owner));
    if (const auto* f = std::get_if<item::FillRect>(&p)) {
      out.push_back(f->owner == corvane::gui::paint::kDragPreviewOwner ? "preview" : "fill " + std::to_string(f->owner));
    }
  }
  return out;
}

// b is unclipped and stops tracking hover while pressed, so after pressing b and moving over a
// nothing is hovered and only b's press overlay is painted, with no clip scope around it.
TEST(Overlays, HoverThenPressEachInItsClipAndThePreviewFollowsEveryMove) {
  ProbeSpec b = b_spec();
  b.unclipped = true;
  b.tracks_hover_while_pressed = false;
  Window w(column_of({a_spec(), b}));
  w.controller.dispatch_pointer_press(10, 60, 0, {});  // b holds the pointer...
  w.controller.dispatch_pointer_moved(10, 20);          // ...and captures it: nothing hovered
  corvane::gui::paint::PaintPlan plan;
  w.controller.paint_interaction_overlays(plan);
  EXPECT_EQ(describe(plan), (Strings{"fill 2"}));  // unclipped: no clip scope

  // In the second window a is hovered first and b pressed afterwards, so both overlays are
  // painted, each wrapped in its own owner's clip push and pop.
  Window v(column_of({a_spec(), b_spec()}));
  v.controller.dispatch_pointer_moved(10, 20);  // a hovered
  v.controller.dispatch_pointer_press(10, 60, 0, {});
  ASSERT_EQ(v.window().hovered, NodeId{1});
  ASSERT_EQ(v.window().pressed, NodeId{2});
  v.window().drag_preview = ctl::DragPreview{el::arc_str_from_string("kick.wav"), 120, 20, 0, 0, false};
  plan.items.clear();
  v.controller.paint_interaction_overlays(plan);
  // The drag preview is set but no move has placed it yet, so it adds no items.
  EXPECT_EQ(describe(plan), (Strings{"push 1", "fill 1", "pop 1", "push 2", "fill 2", "pop 2"}));  // not placed yet
  // After each move the preview paints two fills, a shadow and then the chip; for the move to (30,
  // 70) the chip spans (44, 88) to (164, 108), using the preview's 120 by 20 size.
  for (const auto& [x, y] : {std::pair{30.0f, 70.0f}, std::pair{35.0f, 72.0f}}) {
    v.controller.dispatch_pointer_moved(x, y);
    plan.items.clear();
    v.controller.paint_interaction_overlays(plan);
    std::vector<ctl::Rect> preview;
    for (const auto& p : plan.items) {
      const auto* f = std::get_if<corvane::gui::paint::item::FillRect>(&p);
      if (f != nullptr && f->owner == corvane::gui::paint::kDragPreviewOwner) preview.push_back(f->rect);
    }
    // The chip (after its shadow) sits 14 px right of and 18 px below the pointer.
    ASSERT_EQ(preview.size(), 2u);
    EXPECT_EQ(preview[1], (ctl::Rect{x + 14, y + 18, x + 14 + 120, y + 18 + 20}));
  }
}

}  // namespace
