// View rebuild and relayout, viewport changes, widget delivery and focus
// traversal on the window controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "controller_fixture.h"
#include "runtime/controller/focus.h"

namespace controller_test {
namespace {

using T = rt::Task<Msg>;

// Looks up the widget now at `id` in the current frame and returns it as a LogWidget, so tests can
// read its memory and header flags.
LogWidget& widget_of(MainWindow& w, NodeId id) {
  ctl::WidgetNode* leaf = ctl::find_widget_by_id(w.window(), id);
  EXPECT_NE(leaf, nullptr);
  return const_cast<LogWidget&>(*wg::widget_cast<LogWidget>(*leaf->widget));
}

bool logged(MainWindow& w, const std::string& entry) {
  const auto& log = *w.log();
  return std::find(log.begin(), log.end(), entry) != log.end();
}

void focus(MainWindow& w, NodeId id) {
  ctl::ExecutionOutcome o;
  w.controller.execute_task(T::Focus{id}, o);
}

// SetShape 1 removes the input; its focus is dropped without a lost event, and no gained event
// goes anywhere.
TEST(Rebuild, FocusIsClearedSilentlyOrToldAgain) {
  MainWindow w;
  focus(w, kInput);
  w.log()->clear();
  w.controller.apply_message_now(Msg{Msg::Kind::SetShape, 1});  // the input is gone
  EXPECT_EQ(w.window().focused, std::nullopt);
  EXPECT_FALSE(logged(w, "input:lost"));
  EXPECT_FALSE(logged(w, "input:gained"));

  // A rebuild creates fresh widgets; the button still exists, so focus stays and the new instance
  // is told it gained focus again, which sets its focused flag.
  focus(w, kButton);
  w.log()->clear();
  w.controller.rebuild_view();
  EXPECT_EQ(w.window().focused, kButton);
  EXPECT_TRUE(logged(w, "button:gained"));
  EXPECT_EQ(widget_of(w, kButton).layout().focused, 1);
}

TEST(Rebuild, StatefulWidgetKeepsItsStateWhereverItMoved) {
  MainWindow w;
  // A press maps to Add 1, applied at once; the view is rebuilt.
  EXPECT_EQ(w.controller.deliver_widget_event(kButton, wg::PointerPressEvent{}, true), ctl::DeliveryResult::Handled);
  EXPECT_EQ(w.state().applied, std::vector<int>{1});
  EXPECT_EQ(widget_of(w, kButton).memory, 1);
  // Keep the button's id path so the move under shape 1 can be detected.
  const auto path_before = w.window().frame_index.id_paths.at(kButton);

  // Shape 1 moves the button into a row, so its path changes, yet its state was matched by id and
  // memory 1 carried over.
  w.controller.apply_message_now(Msg{Msg::Kind::SetShape, 1});
  EXPECT_NE(w.window().frame_index.id_paths.at(kButton), path_before);
  EXPECT_EQ(widget_of(w, kButton).memory, 1);
  // A widget new in this view is not asked to retain anything.
  w.log()->clear();
  // Back to shape 0: the input is new and gets no retain call, while the button, present in both
  // views, is retained.
  w.controller.apply_message_now(Msg{Msg::Kind::SetShape, 0});
  EXPECT_FALSE(logged(w, "input:retain"));
  EXPECT_TRUE(logged(w, "button:retain"));
}

TEST(Rebuild, PressedWidgetKeepsItsInteractionBytesUntilTheRelease) {
  MainWindow w;
  // With the node marked pressed, the delivery leaves its interaction bytes saved under its id;
  // byte 1 is the pressed flag the widget set.
  w.window().pressed = kPlain;
  EXPECT_EQ(w.controller.deliver_widget_event(kPlain, wg::PointerPressEvent{}, true), ctl::DeliveryResult::Handled);
  ASSERT_TRUE(w.window().saved_interaction);
  EXPECT_EQ(w.window().saved_interaction->id, kPlain);
  EXPECT_EQ(w.window().saved_interaction->bytes[1], 1);  // pressed

  // While the node is still pressed, a rebuild restores that flag on the new widget.
  w.controller.rebuild_view();
  EXPECT_EQ(widget_of(w, kPlain).layout().pressed, 1);

  // After the release, the next rebuild starts the widget unpressed and drops the saved bytes.
  w.window().pressed.reset();
  w.controller.rebuild_view();
  EXPECT_EQ(widget_of(w, kPlain).layout().pressed, 0);
  EXPECT_FALSE(w.window().saved_interaction);
}

TEST(Rebuild, VanishedIdsAreDroppedAndClampedOffsetsCommitted) {
  MainWindow w;
  auto& win = w.window();
  win.hovered = kInput;
  win.pressed = kInput;
  win.scrollbar_hovered = kScroll;
  win.scrollbar_drag = ctl::ScrollbarDrag{kScroll, 0.5f};
  win.scroll_offsets[kScroll] = ctl::ScrollOffset{0, 5000};
  // 5 rows × 22 = 110 px fits the 300 px viewport, so the only valid offset is 0.
  w.state().rows = 5;  // 110 px of content in a 300 px viewport
  // The input vanishes, so hover and press on it are cleared; the scroll container survives, so
  // its scrollbar hover and drag stay, and the offset of 5000 is clamped to 0 and stored.
  w.controller.apply_message_now(Msg{Msg::Kind::SetShape, 1});
  EXPECT_EQ(win.hovered, std::nullopt);
  EXPECT_EQ(win.pressed, std::nullopt);
  EXPECT_EQ(win.scrollbar_hovered, kScroll);
  ASSERT_TRUE(win.scrollbar_drag);
  EXPECT_EQ(corvane::gui::layout_core::engine::scroll_offset_of(win.scroll_offsets, kScroll),
            (ctl::ScrollOffset{0, 0}));

  // With 100 rows again, 5000 is clamped to 2200 - 300 = 1900 and stored by a plain rebuild.
  w.state().rows = 100;
  win.scroll_offsets[kScroll] = ctl::ScrollOffset{0, 5000};
  w.controller.rebuild_view();
  EXPECT_EQ(corvane::gui::layout_core::engine::scroll_offset_of(win.scroll_offsets, kScroll),
            (ctl::ScrollOffset{0, 2200 - 300}));
}

TEST(Viewport, OnlyWholePixelChangesLayOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  {
    CounterState state;
    rt::RuntimeOptions<CounterState, Msg> none;
    auto runtime = rt::build_app_runtime(std::move(state), std::move(none), corvane_test::environment(1));
    // A zero width and a NaN height both fall back to 1.
    Controller c(runtime, {counter_update, counter_view}, 0.0f, nan);
    EXPECT_EQ(c.window().viewport, (corvane::gui::layout_core::Rect{0, 0, 1, 1}));
  }
  MainWindow w;
  struct Step {
    float width;
    bool laid_out;
    float stored;
  };
  // 800.2 still rounds to the current 800 whole pixels, so no layout runs.
  EXPECT_FALSE(w.controller.resize_viewport(800.2f, 600.0f));  // 800 whole pixels still
  // Steps: 800.4 is stored but still rounds to 800, twice without a layout; 800.6 rounds to 801
  // and lays out; NaN is stored as 1 and lays out.
  for (const Step s : {Step{800.4f, false, 800.4f}, Step{800.4f, false, 800.4f}, Step{800.6f, true, 800.6f},
                       Step{nan, true, 1.0f}}) {
    SCOPED_TRACE(s.width);
    // Sentinel: a layout pass resets the count, so a changed value shows a pass ran.
    w.window().layout_output.layout_count = 12345;  // a pass resets it
    EXPECT_EQ(w.controller.resize_viewport(s.width, 600.0f), s.laid_out);
    EXPECT_EQ(w.window().viewport.x1, s.stored);
    EXPECT_EQ(w.window().layout_output.layout_count != 12345, s.laid_out);
  }

  w.window().layout_output.layout_count = 12345;
  // Default options cause no pass; debug layout options lay out again and fill the diagnostics.
  w.controller.set_layout_options({});
  EXPECT_EQ(w.window().layout_output.layout_count, 12345u);
  w.controller.set_layout_options(ctl::LayoutOptions::debug_layout());
  EXPECT_NE(w.window().layout_output.layout_count, 12345u);
  EXPECT_FALSE(w.window().layout_output.diagnostics.empty());
}

TEST(Delivery, ResultsFollowWhatTheWidgetGave) {
  MainWindow w;
  const int views = w.state().views;
  // An output without a mapper lays the tree out again without the view.
  EXPECT_EQ(w.controller.deliver_widget_event(kPlain, wg::PointerPressEvent{}, true), ctl::DeliveryResult::Handled);
  // The plain widget has no mapper, so its output relays out without calling the view function.
  EXPECT_EQ(w.state().views, views);
  // No output.
  EXPECT_EQ(w.controller.deliver_widget_event(kPlain, wg::PointerMoveEvent{}, true), ctl::DeliveryResult::NoEffect);
  // No such node.
  EXPECT_EQ(w.controller.deliver_widget_event(4242, wg::PointerPressEvent{}, true),
            ctl::DeliveryResult::NotDelivered);

  // Not now: the update runs, the rebuild is only recorded.
  EXPECT_EQ(w.controller.deliver_widget_event(kButton, wg::PointerPressEvent{}, false), ctl::DeliveryResult::Handled);
  // With `now` false the update still ran (Add 1 applied) but the rebuild is only recorded in
  // window().outcome.
  EXPECT_EQ(w.state().applied, std::vector<int>{1});
  EXPECT_EQ(w.state().views, views);
  EXPECT_TRUE(w.window().outcome.rebuild_view);
  EXPECT_EQ(w.window().outcome.messages_applied, 1u);

  // Collecting reports the recorded work as routed with redraw and repaint requested, and resets
  // window().outcome to its default.
  const ctl::RuntimeOutcome collected = w.controller.collect_outcome(true);
  EXPECT_TRUE(collected.routed);
  EXPECT_TRUE(collected.redraw_requested);
  EXPECT_TRUE(collected.repaint_requested);
  EXPECT_FALSE(collected.more_pending);
  EXPECT_EQ(w.window().outcome, ctl::ExecutionOutcome{});
}

TEST(Delivery, PopupMessagesWaitInTheOutbox) {
  CounterState state;
  auto tree = std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree(counter_view(state)));
  Controller popup(tree, 400, 300);
  // Each popup press goes to the outbox as an Add message and marks the popup for a redraw.
  EXPECT_EQ(popup.deliver_widget_event(kButton, wg::PointerPressEvent{}, true), ctl::DeliveryResult::Handled);
  EXPECT_EQ(popup.deliver_widget_event(kButton, wg::PointerPressEvent{}, true), ctl::DeliveryResult::Handled);
  ASSERT_EQ(popup.popup_view()->outbox.size(), 2u);
  EXPECT_EQ(popup.popup_view()->outbox[0].kind, Msg::Kind::Add);
  EXPECT_TRUE(popup.window().needs_redraw);
  // Rebuilt from the stored tree: the new widget keeps the press count.
  const auto* leaf = ctl::find_widget_by_id(popup.window(), kButton);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(wg::widget_cast<LogWidget>(*leaf->widget)->memory, 2);
}

TEST(Focus, CopyTextComesFromAFocusedTextWidgetOnly) {
  MainWindow w;
  // With no focus there is no copy text, and the button, though focused next, exposes none either.
  EXPECT_EQ(ctl::focused_text_value(w.window()), std::nullopt);
  focus(w, kButton);
  EXPECT_EQ(ctl::focused_text_value(w.window()), std::nullopt);
  EXPECT_FALSE(w.controller.focus_wants_ticks());
  focus(w, kInput);
  EXPECT_EQ(ctl::focused_text_value(w.window()), "typed");
  // A focused text widget makes the focus want ticks.
  EXPECT_TRUE(w.controller.focus_wants_ticks());
  w.log()->clear();
  // Clearing focus tells the input it lost focus.
  ctl::focus_clear(w.window());
  EXPECT_EQ(*w.log(), std::vector<std::string>{"input:lost"});
}

TEST(Focus, TraversalWrapsAroundTheTabOrder) {
  const std::vector<NodeId> order{1, 2, 3};
  ctl::OrderPositions positions;
  // Maps each id to its index in the tab order.
  for (std::uint64_t i = 0; i < order.size(); ++i) positions.insert_or_assign(order[i], i);
  struct Case {
    bool has_focus;
    NodeId focused;
    bool backward;
    NodeId expected;
  };
  // Steps wrap at both ends; a focused id outside the order (9), or no focus at all, starts from
  // the first node going forward and the last going back.
  for (const Case c : {Case{true, 2, false, 3}, Case{true, 2, true, 1}, Case{true, 3, false, 1},
                       Case{true, 1, true, 3}, Case{true, 9, false, 1}, Case{true, 9, true, 3},
                       Case{false, 0, false, 1}, Case{false, 0, true, 3}}) {
    SCOPED_TRACE(testing::Message() << c.focused << (c.backward ? " back" : " forth"));
    EXPECT_EQ(ctl::next_focus_in_order(c.has_focus, c.focused, order, positions, c.backward),
              (ctl::FocusStep{true, c.expected}));
  }
  // An empty order yields the default FocusStep, that is no step.
  EXPECT_EQ(ctl::next_focus_in_order(true, 2, {}, {}, false), ctl::FocusStep{});
  const std::vector<NodeId> single{7};
  ctl::OrderPositions single_position;
  single_position.insert_or_assign(7, 0);
  // A single-node order steps back onto the same node.
  EXPECT_EQ(ctl::next_focus_in_order(true, 7, single, single_position, false), (ctl::FocusStep{true, 7}));
}

}  // namespace
}  // namespace controller_test
