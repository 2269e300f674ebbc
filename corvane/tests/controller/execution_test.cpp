// Task execution and message application on the main window and a popup.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "controller_fixture.h"
#include "gui/paint/traversal.h"

namespace controller_test {
namespace {

using T = rt::Task<Msg>;

// Reads the node's current offset from the window's offset map through the layout engine's lookup.
ctl::ScrollOffset offset_of(MainWindow& w, NodeId node) {
  return corvane::gui::layout_core::engine::scroll_offset_of(w.window().scroll_offsets, node);
}

TEST(TaskExecution, AppliedMessagesAlwaysRedrawAndCountNestedOnes) {
  MainWindow w;
  ctl::ExecutionOutcome plain;
  // One applied message counts once and sets relayout, rebuild_view and the window's needs_redraw.
  w.controller.execute_task(T::message(Msg{Msg::Kind::Add, 3}), plain);
  EXPECT_EQ(plain.messages_applied, 1u);
  EXPECT_TRUE(plain.relayout);
  EXPECT_TRUE(plain.rebuild_view);
  EXPECT_TRUE(w.window().needs_redraw);

  ctl::ExecutionOutcome nested;
  // AddTwice adds 5 and pushes Add 5, which runs inside the same execute_task and is counted too:
  // 2 messages, count 3 + 5 + 5 = 13, and only the Add shows in `applied`.
  w.controller.execute_task(T::message(Msg{Msg::Kind::AddTwice, 5}), nested);
  EXPECT_EQ(nested.messages_applied, 2u);
  EXPECT_TRUE(nested.rebuild_view);
  EXPECT_EQ(w.state().count, 13);
  EXPECT_EQ(w.state().applied, (std::vector<int>{3, 5}));

  // A keep-view update still gets the redraw appended.
  EXPECT_EQ(rt::task_tree_keeps_view(w.controller.apply_message(Msg{Msg::Kind::Keep, 0})), false);
}

TEST(TaskExecution, OutcomeFlagsOfEachVariant) {
  struct Case {
    const char* name;
    std::function<T()> task;
    bool relayout, repaint, rebuild, exit;
  };
  // Columns: relayout, repaint, rebuild, exit; only Exit sets the window's exit_requested, a
  // default-constructed task sets nothing, and none applies a message.
  const std::vector<Case> cases = {
      {"redraw", [] { return T(T::Redraw{}); }, true, false, false, false},
      {"keep view", [] { return T(T::KeepView{}); }, false, true, false, false},
      {"ui scale", [] { return T(T::SetUiScale{1.5f}); }, true, false, true, false},
      {"resize", [] { return T(T::ResizeWindow{640, 480}); }, true, false, true, false},
      {"drag preview", [] { return T(T::SetDragPreview{"two files", 90, 20, 5, 6}); }, true, false, false, false},
      {"clear preview", [] { return T(T::ClearDragPreview{}); }, true, false, false, false},
      {"exit", [] { return T(T::Exit{}); }, false, false, false, true},
      {"none", [] { return T(); }, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow w;
    ctl::ExecutionOutcome o;
    w.controller.execute_task(c.task(), o);
    EXPECT_EQ(o.relayout, c.relayout);
    EXPECT_EQ(o.repaint, c.repaint);
    EXPECT_EQ(o.rebuild_view, c.rebuild);
    EXPECT_EQ(o.exit, c.exit);
    EXPECT_EQ(w.window().exit_requested, c.exit);
    EXPECT_EQ(o.messages_applied, 0u);
  }
  MainWindow w;
  ctl::ExecutionOutcome o;
  // Within a batch later settings overwrite earlier ones: the ui scale ends at 2.0, not 1.25,
  // while the size comes from the single resize.
  w.controller.execute_task(T::batch(T::SetUiScale{1.25f}, T::ResizeWindow{640, 480}, T::SetUiScale{2.0f}), o);
  EXPECT_EQ(o.ui_scale, 2.0f);
  EXPECT_EQ(o.window_size, (ctl::LogicalSize{640, 480}));
}

TEST(TaskExecution, FocusTasksFollowTheFocusRule) {
  MainWindow w;
  auto& log = *w.log();
  ctl::ExecutionOutcome first;
  // Focusing a focusable node lays out again and tells its widget it gained focus.
  w.controller.execute_task(T::Focus{kInput}, first);
  EXPECT_TRUE(first.relayout);
  EXPECT_EQ(w.window().focused, kInput);
  EXPECT_EQ(log, (std::vector<std::string>{"input:gained"}));

  log.clear();
  ctl::ExecutionOutcome again;
  // Focusing the node that already has focus still lays out but sends no focus events.
  w.controller.execute_task(T::Focus{kInput}, again);
  EXPECT_TRUE(again.relayout);
  EXPECT_TRUE(log.empty());

  ctl::ExecutionOutcome move;
  // Moving focus tells the old widget first, then the new one.
  w.controller.execute_task(T::Focus{kButton}, move);
  EXPECT_EQ(log, (std::vector<std::string>{"input:lost", "button:gained"}));

  log.clear();
  ctl::ExecutionOutcome outside;
  // Rows are NotFocusable, so the request is ignored: no relayout, focus stays on the button and
  // no events are sent.
  w.controller.execute_task(T::Focus{1000}, outside);  // a row: not focusable
  EXPECT_FALSE(outside.relayout);
  EXPECT_EQ(w.window().focused, kButton);
  EXPECT_TRUE(log.empty());
}

TEST(TaskExecution, ScrollTasksGiveTheirOffsets) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float start_y;
    std::function<T()> task;
    float expected_y;
  };
  // Content is 100 rows × 22 = 2200 high in a 300 high viewport, so offsets run from 0 to 1900.
  // ScrollTo turns the negative x and the NaN y into 0. Into view with margins of 44: the item at
  // 500 ends at 522, plus 44 is 566, minus 300 gives 266; the item at 200 seen from 400 gives 200
  // - 44 = 156; snapping to 22 turns 266 into 264 = 12 × 22.
  const std::vector<Case> cases = {
      {"scroll to clamps below zero and NaN", 100, [=] { return T(T::ScrollTo{kScroll, -5, nan}); }, 0},
      {"into view, visible", 0, [] { return T(T::ScrollIntoView{kScroll, 100, 22, 44, 44, false, 0}); }, 0},
      {"into view, below", 0, [] { return T(T::ScrollIntoView{kScroll, 500, 22, 44, 44, false, 0}); }, 266},
      {"into view, above", 400, [] { return T(T::ScrollIntoView{kScroll, 200, 22, 44, 44, false, 0}); }, 156},
      {"into view, snapped", 0, [] { return T(T::ScrollIntoView{kScroll, 500, 22, 44, 44, true, 22}); }, 264},
      {"by items down", 0, [] { return T(T::ScrollByItems{kScroll, 40, 2, 2, 22, 1}); }, 660},
      {"by items up", 1000, [] { return T(T::ScrollByItems{kScroll, 40, 2, 2, 22, -1}); }, 836},
      {"by items, no direction", 1000, [] { return T(T::ScrollByItems{kScroll, 40, 2, 2, 22, 0}); }, 1000},
      {"by items, zero extent", 1000, [] { return T(T::ScrollByItems{kScroll, 40, 2, 2, 0, 1}); }, 1000},
      {"by items, NaN extent", 1000, [=] { return T(T::ScrollByItems{kScroll, 40, 2, 2, nan, 1}); }, 1000},
  };
  // Scrolling by items lands on multiples of the 22 extent (660 = 30 × 22, 836 = 38 × 22); no
  // direction, a zero extent or a NaN extent leave the offset where it started.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow w;
    // Each case starts from a known offset set through the controller and checked before the task
    // runs.
    w.controller.set_scroll_offset(kScroll, 0, c.start_y);
    ASSERT_EQ(offset_of(w, kScroll).y, c.start_y);
    ctl::ExecutionOutcome o;
    w.controller.execute_task(c.task(), o);
    EXPECT_TRUE(o.relayout);
    EXPECT_EQ(offset_of(w, kScroll), (ctl::ScrollOffset{0, c.expected_y}));
  }
}

TEST(TaskExecution, ScrollObserverHearsOfChangesOnly) {
  std::vector<rt::ScrollEvent> events;
  rt::RuntimeOptions<CounterState, Msg> options;
  options.scroll_observer = [&events](CounterState&, const rt::ScrollEvent& e, std::vector<T>& tasks) {
    events.push_back(e);
    tasks.push_back(T::message(Msg{Msg::Kind::Add, 4}));
  };
  MainWindow w(std::move(options));
  const int views = w.state().views;
  // Past the end of the range: the pass clamps it to 2200 - 300.
  w.controller.set_scroll_offset(kScroll, 0, 5000);
  // The request for 5000 is clamped to 1900 (2200 - 300) and reported once with that offset; the
  // observer's Add 4 is applied at once, then the view is rebuilt a single time.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (rt::ScrollEvent{kScroll, 0, 0, 0, 1900, 0, 0, 0, 1900, 800, 300}));
  EXPECT_EQ(w.state().applied, std::vector<int>{4});  // the observer's task ran at once
  EXPECT_EQ(w.state().views, views + 1);              // then one rebuild
  EXPECT_TRUE(w.window().needs_redraw);

  // Setting the offset it already has reports no event and rebuilds nothing.
  w.controller.set_scroll_offset(kScroll, 0, 1900);  // no change
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(w.state().views, views + 1);
}

TEST(TaskExecution, PlatformRequestsAreRefusedThroughTheirReply) {
  MainWindow w;
  std::string seen;
  ctl::ExecutionOutcome o;
  // The runtime bridge answers this platform request with an error result through the reply
  // callback, whose returned message (Add 9) is then applied like any other.
  w.controller.execute_task(T::PlatformRequest{{"share"},
                                               [&seen](rt::PlatformServiceResult r) {
                                                 seen = r.error();
                                                 return Msg{Msg::Kind::Add, 9};
                                               }},
                            o);
  EXPECT_EQ(seen, "platform service requests are not supported by this runtime bridge");
  EXPECT_EQ(o.messages_applied, 1u);
  EXPECT_TRUE(o.rebuild_view);
  EXPECT_EQ(w.state().applied, std::vector<int>{9});
}

TEST(TaskExecution, DragPayloadAndPreviewAreKept) {
  MainWindow w;
  ctl::ExecutionOutcome o;
  // The payload stays stored until ClearExternalDragPayload drops it.
  w.controller.execute_task(T::SetExternalDragPayload{{{"/tmp/a.wav"}, "a.wav", {}}}, o);
  ASSERT_TRUE(w.controller.external_drag_payload());
  EXPECT_EQ(w.controller.external_drag_payload()->label, "a.wav");
  w.controller.execute_task(T::ClearExternalDragPayload{}, o);
  EXPECT_FALSE(w.controller.external_drag_payload());

  w.controller.execute_task(T::SetDragPreview{"a.wav", 90, 20, 100, 50}, o);
  ASSERT_TRUE(w.controller.drag_preview_shown());
  corvane::gui::paint::PaintPlan plan;
  // The preview is painted as a stroked rect owned by kDragPreviewOwner, keeping its 90 by 20 size
  // (204 - 114, 88 - 68).
  w.controller.paint_frame_display_list(plan);
  bool found = false;
  for (const auto& item : plan.items) {
    if (const auto* stroke = std::get_if<corvane::gui::paint::item::StrokeRect>(&item)) {
      if (stroke->owner == corvane::gui::paint::kDragPreviewOwner) {
        EXPECT_EQ(stroke->rect, (corvane::gui::layout_core::Rect{114, 68, 204, 88}));
        found = true;
      }
    }
  }
  EXPECT_TRUE(found);
}

TEST(TaskExecution, DroppedFilesReachTheApplicationHook) {
  rt::RuntimeOptions<CounterState, Msg> options;
  options.file_drop = [](CounterState&, const rt::NativeFileDropEvent& event, std::vector<T>& tasks) {
    // Encodes the drop into the Add value: the kind as an integer plus 10 when a path is given, so
    // the expected 12 is a Dropped drop with a path.
    tasks.push_back(T::message(Msg{Msg::Kind::Add, static_cast<int>(event.kind) + (event.path ? 10 : 0)}));
  };
  MainWindow w(std::move(options));
  const int views = w.state().views;
  rt::NativeFileDropEvent dropped;
  dropped.path = "/tmp/a.wav";
  dropped.kind = rt::NativeFileDropEvent::Kind::Dropped;
  // The hook's task is applied at once, the view rebuilt once, and the counts recorded in
  // window().outcome.
  EXPECT_TRUE(w.controller.drop_files(dropped));
  EXPECT_EQ(w.state().applied, std::vector<int>{12});
  EXPECT_EQ(w.state().views, views + 1);
  EXPECT_EQ(w.window().outcome.messages_applied, 1u);
  EXPECT_TRUE(w.window().outcome.rebuild_view);
  MainWindow without;
  // A window without a file_drop hook reports the drop as not taken.
  EXPECT_FALSE(without.controller.drop_files(dropped));
}

TEST(PopupExecution, MessagesGoToTheOutboxAndJobsAreDropped) {
  CounterState state;
  auto tree = std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree(counter_view(state)));
  Controller popup(tree, 400, 300);
  ASSERT_TRUE(popup.is_popup());
  auto ran = std::make_shared<std::atomic<bool>>(false);
  ctl::ExecutionOutcome o;
  // In a popup the background job and the delayed message are dropped: the job never runs and only
  // the two plain messages, 2 and 3, reach the outbox, in order.
  popup.execute_task(T::batch(T::Perform{"gui-test-job",
                                         [ran] {
                                           ran->store(true);
                                           return Msg{};
                                         }},
                              T::DelayedMessage{Msg{Msg::Kind::Add, 1}, std::chrono::milliseconds(1)},
                              T::message(Msg{Msg::Kind::Add, 2}), T::message(Msg{Msg::Kind::Add, 3})),
                     o);
  EXPECT_FALSE(ran->load());
  EXPECT_EQ(o.messages_applied, 2u);
  EXPECT_TRUE(o.rebuild_view);
  ASSERT_EQ(popup.popup_view()->outbox.size(), 2u);
  EXPECT_EQ(popup.popup_view()->outbox[0].value, 2);
  EXPECT_EQ(popup.popup_view()->outbox[1].value, 3);

  // Its own focus and offsets.
  popup.execute_task(T::Focus{kInput}, o);
  EXPECT_EQ(popup.window().focused, kInput);
  // The popup clamps its own offsets against the same content, to 2200 - 300 = 1900.
  EXPECT_EQ(popup.set_scroll_offset(kScroll, 0, 9999).y, 2200 - 300);
}

}  // namespace
}  // namespace controller_test
