// The queue drain, the frame step and the runtime side of the loop's wake.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "controller_fixture.h"

namespace controller_test {
namespace {

using T = rt::Task<Msg>;

// Returns the integers from `from` up to but not including `to`, so iota(0, 3) is {0, 1, 2}; `to`
// must not be below `from`, because the difference is converted to a size.
std::vector<int> iota(int from, int to) {
  std::vector<int> v(static_cast<std::size_t>(to - from));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Posts Add messages carrying from, from + 1, ..., to - 1 through the runtime bridge, so each
// value also records its post order; a refused post fails the test and ends this helper early,
// though the calling test goes on.
void post_adds(MainWindow& w, int from, int to) {
  for (int i = from; i < to; ++i) ASSERT_TRUE(w.runner.bridge().post_message(Msg{Msg::Kind::Add, i}));
}

// Runs a SetDragPreview task straight on the controller and drops its outcome; the tests use the
// shown preview to put the window into the dragging state that lowers the drain budget.
void show_drag_preview(MainWindow& w) {
  ctl::ExecutionOutcome o;
  w.controller.execute_task(T::SetDragPreview{"a.wav", 90, 20, 0, 0}, o);
}

TEST(QueueDrain, AppliesAtMost64MessagesPerDrainInOrder) {
  MainWindow w;
  post_adds(w, 0, 100);
  ASSERT_TRUE(w.runner.wait_for_wake(corvane_test::kPatience));
  const int views = w.state().views;

  // With the budget of 64, the first drain applies 0 to 63 and leaves 100 - 64 = 36 queued, hence
  // more_pending; all 64 updates share a single view rebuild.
  const ctl::RuntimeOutcome first = w.runner.drain(w.controller);
  EXPECT_EQ(w.state().applied, iota(0, 64));
  EXPECT_TRUE(first.routed);
  EXPECT_TRUE(first.redraw_requested);
  EXPECT_TRUE(first.more_pending);
  EXPECT_EQ(w.state().views, views + 1);  // one rebuild for 64 messages

  // The remaining 36 messages (64 to 99) fit in one budget, so this drain empties the queue,
  // rebuilds once more and leaves the controller holding nothing.
  const ctl::RuntimeOutcome second = w.runner.drain(w.controller);
  EXPECT_EQ(w.state().applied, iota(0, 100));
  EXPECT_FALSE(second.more_pending);
  EXPECT_EQ(w.state().views, views + 2);
  EXPECT_FALSE(w.controller.holds_pending_work());
}

TEST(QueueDrain, BudgetIsEightWhileDragging) {
  struct Case {
    const char* name;
    bool preview;
    bool pressed;
  };
  for (const Case c : {Case{"drag preview", true, false}, Case{"pressed node", false, true}}) {
    SCOPED_TRACE(c.name);
    MainWindow w;
    if (c.preview) show_drag_preview(w);
    if (c.pressed) w.window().pressed = kButton;
    post_adds(w, 0, 10);
    std::vector<T> batch;
    // The twenty message tasks 100 to 119 go in as one Batch, yet the budget counts its leaf
    // tasks, eight per drain, not the batch as one task.
    for (int i = 100; i < 120; ++i) batch.push_back(T::message(Msg{Msg::Kind::Add, i}));
    ASSERT_TRUE(w.runner.bridge().post_task(T(T::Batch{std::move(batch)})));

    // Tasks run before messages, eight leaf tasks and eight messages per drain.
    EXPECT_TRUE(w.runner.drain(w.controller).more_pending);
    // First drain: leaf tasks 100 to 107, then messages 0 to 7, tasks first although the messages
    // were posted earlier.
    std::vector<int> expected = iota(100, 108);
    for (int v : iota(0, 8)) expected.push_back(v);
    EXPECT_EQ(w.state().applied, expected);

    // Second drain: leaf tasks 108 to 115, then only messages 8 and 9, since just 2 of the 10 were
    // left; 4 leaf tasks still wait.
    EXPECT_TRUE(w.runner.drain(w.controller).more_pending);
    for (int v : iota(108, 116)) expected.push_back(v);
    for (int v : iota(8, 10)) expected.push_back(v);
    EXPECT_EQ(w.state().applied, expected);

    // Third drain: the last 4 leaf tasks, 116 to 119, with no messages left, so both queues are
    // empty.
    EXPECT_FALSE(w.runner.drain(w.controller).more_pending);
    for (int v : iota(116, 120)) expected.push_back(v);
    EXPECT_EQ(w.state().applied, expected);
  }
}

// The message task carrying 2 is posted between the plain messages 1 and 3 but applied first,
// giving {2, 1, 3}: the task queue drains ahead of the message queue and each keeps its own order.
TEST(QueueDrain, TasksRunBeforeMessagesWhateverThePostOrder) {
  MainWindow w;
  w.runner.bridge().post_message(Msg{Msg::Kind::Add, 1});
  w.runner.bridge().post_task(T::message(Msg{Msg::Kind::Add, 2}));
  w.runner.bridge().post_message(Msg{Msg::Kind::Add, 3});
  w.runner.drain(w.controller);
  EXPECT_EQ(w.state().applied, (std::vector<int>{2, 1, 3}));
}

// A KeepView task with no message asks only for a repaint: no redraw is requested and the view
// function is not called.
TEST(QueueDrain, KeepViewHoldsOnlyForTasksWithoutAMessage) {
  MainWindow w;
  const int views = w.state().views;
  w.runner.bridge().post_task(T(T::KeepView{}));
  const ctl::RuntimeOutcome kept = w.runner.drain(w.controller);
  EXPECT_FALSE(kept.redraw_requested);
  EXPECT_TRUE(kept.repaint);
  EXPECT_EQ(w.state().views, views);

  // An update that asks to keep the view still ends with a redraw.
  w.runner.bridge().post_message(Msg{Msg::Kind::Keep, 0});
  // Each Keep update pushes a KeepView task, but since messages were applied the drain still
  // requests a redraw, and both updates share one rebuild, hence views + 1.
  w.runner.bridge().post_message(Msg{Msg::Kind::Keep, 0});
  const ctl::RuntimeOutcome applied = w.runner.drain(w.controller);
  EXPECT_TRUE(applied.redraw_requested);
  EXPECT_EQ(w.state().views, views + 1);
}

TEST(QueueDrain, WorkHeldDuringADragIsReportedOnceTheDragEnds) {
  MainWindow w;
  show_drag_preview(w);
  post_adds(w, 0, 20);
  w.runner.drain(w.controller);
  ASSERT_TRUE(w.controller.holds_pending_work());

  // Still dragging: the native window does not wake for it.
  EXPECT_FALSE(w.controller.collect_outcome(false).more_pending);

  // Clearing the preview ends the drag, so the next collected outcome reports the 12 held messages
  // as more_pending and asks for a repaint.
  ctl::ExecutionOutcome o;
  w.controller.execute_task(T::ClearDragPreview{}, o);
  const ctl::RuntimeOutcome released = w.controller.collect_outcome(false);
  EXPECT_TRUE(released.more_pending);
  EXPECT_TRUE(released.repaint_requested);

  // Back at the full budget of 64, one drain applies the 12 held messages, completing 0 to 19 in
  // order with nothing left to report.
  w.runner.drain(w.controller);
  EXPECT_EQ(w.state().applied, iota(0, 20));
  EXPECT_FALSE(w.controller.collect_outcome(false).more_pending);
}

// Posting sets the waker's pending mark; the drain is expected to leave it cleared while still
// applying the posted message.
TEST(QueueDrain, WakeClearsThePendingMarkBeforeDraining) {
  MainWindow w;
  w.runner.bridge().post_message(Msg{Msg::Kind::Add, 1});
  ASSERT_TRUE(w.runner.waker().pending());
  w.runner.drain(w.controller);
  EXPECT_FALSE(w.runner.waker().pending());
  EXPECT_EQ(w.state().applied, std::vector<int>{1});
}

// The predicate counts its calls and always wants a tick, and every tick is Add 7, so each 7 in
// `applied` is one posted tick.
TEST(FrameStep, OneTickMessageWaitsAtATime) {
  int asked = 0;
  rt::RuntimeOptions<CounterState, Msg> options;
  options.tick_predicate = [&asked](CounterState&, ctl::FrameStepRequest, bool) {
    ++asked;
    return true;
  };
  options.tick_message = [] { return Msg{Msg::Kind::Add, 7}; };
  MainWindow w(std::move(options));
  const ctl::FrameStepRequest tick{true, true};

  // The first frame asks the predicate once, posts the tick and drains it within the same call, so
  // 7 is applied and the outcome is routed.
  const ctl::RuntimeOutcome first = w.runner.frame_tick(w.controller, tick, false);
  EXPECT_TRUE(first.routed);
  EXPECT_EQ(w.state().applied, std::vector<int>{7});
  EXPECT_EQ(asked, 1);

  // A tick still waiting in the bridge: nothing more is posted, the waiting
  // one is applied.
  ASSERT_TRUE(w.runner.bridge().post_frame_tick(Msg{Msg::Kind::Add, 8}));
  // A tick (Add 8) already waits in the bridge, so this frame posts no 7 of its own and the drain
  // applies the 8.
  w.runner.frame_tick(w.controller, tick, false);
  EXPECT_EQ(w.state().applied, (std::vector<int>{7, 8}));
  w.runner.frame_tick(w.controller, tick, false);  // the last drain applied it
  EXPECT_EQ(w.state().applied, (std::vector<int>{7, 8, 7}));

  // The wish cached by the pacing is used once instead of the predicate.
  w.controller.cache_tick_wish(false);
  // The cached wish, false here, stands in for the predicate for one frame: `asked` stays at 3,
  // one call for each earlier frame, and no tick is posted.
  w.runner.frame_tick(w.controller, tick, false);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(w.state().applied, (std::vector<int>{7, 8, 7}));
}

// A backlog larger than the drain budget keeps the frame tick waiting in the
// window across frames; no second tick may join it, and none is lost.
TEST(TickCoalescing, OneTickAtMostPerDrainAndNoneLostBehindABacklog) {
  constexpr int kTick = -1;
  struct Case {
    const char* name;
    bool pressed;  // the drag budget of 8 instead of 64
    int frames;
  };
  // With 115 messages in all, budget 8 needs at least 15 drains to clear the backlog, hence 30
  // frames; budget 64 needs only 2, so 8 frames suffice.
  for (const Case c : {Case{"budget 64", false, 8}, Case{"budget 8", true, 30}}) {
    SCOPED_TRACE(c.name);
    rt::RuntimeOptions<CounterState, Msg> options;
    options.tick_predicate = [](CounterState&, ctl::FrameStepRequest, bool) { return true; };
    options.tick_message = [] { return Msg{Msg::Kind::Add, kTick}; };
    MainWindow w(std::move(options));
    if (c.pressed) w.window().pressed = kButton;
    post_adds(w, 0, 100);
    const ctl::FrameStepRequest tick{true, true};
    std::size_t seen = 0;
    int ticks_total = 0;
    int posted_later = 100;
    bool backlog_cleared = false;
    for (int frame = 0; frame < c.frames; ++frame) {
      SCOPED_TRACE(frame);
      // Workers keep posting during the first frames, behind the held tick.
      if (frame < 3) {
        post_adds(w, posted_later, posted_later + 5);
        posted_later += 5;
      }
      w.runner.frame_tick(w.controller, tick, false);
      const std::vector<int>& applied = w.state().applied;
      // Ticks applied in this frame alone, counted from `seen`; more than one would mean a second
      // tick joined one still held.
      const int ticks = static_cast<int>(std::count(applied.begin() + static_cast<std::ptrdiff_t>(seen), applied.end(), kTick));
      seen = applied.size();
      EXPECT_LE(ticks, 1) << "ticks piled up";
      ticks_total += ticks;
      // Once nothing is held back, every frame's tick is applied in its own drain.
      if (backlog_cleared) EXPECT_EQ(ticks, 1);
      // Judged after the frame and only from frame 3, after the last extra posts, so the exact-one
      // check above covers only frames that follow an empty backlog.
      backlog_cleared = !w.controller.holds_pending_work() && frame >= 3;
    }
    std::vector<int> adds;
    for (const int v : w.state().applied) {
      if (v != kTick) adds.push_back(v);
    }
    // Dropping the ticks must leave exactly 0 to 114: no message lost, duplicated or reordered
    // behind the held tick.
    EXPECT_EQ(adds, iota(0, posted_later)) << "every message applied once, in order";
    EXPECT_TRUE(backlog_cleared);
    EXPECT_GE(ticks_total, 2);
    // The last frame applied its tick: the next frame posts a fresh one.
    EXPECT_FALSE(w.runner.bridge().tick_queued());
  }
}

TEST(FrameStep, AnIdleFrameStillPresentsWhenAsked) {
  struct Case {
    bool frames_wanted;
    bool element_ticks;
    bool redraw;
    bool repaint;
  };
  // Columns: frames wanted, element ticks, expected redraw, expected repaint; with nothing queued,
  // frames_wanted alone gives a repaint without a redraw, element ticks give a redraw instead, and
  // neither gives nothing.
  for (const Case c : {Case{false, false, false, false}, Case{true, false, false, true},
                       Case{false, true, true, false}, Case{true, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.frames_wanted << c.element_ticks);
    MainWindow w;
    const ctl::RuntimeOutcome out = w.runner.frame_tick(w.controller, ctl::FrameStepRequest{c.frames_wanted, false},
                                                        c.element_ticks);
    EXPECT_EQ(out.redraw_requested, c.redraw);
    EXPECT_EQ(out.repaint, c.repaint);
    EXPECT_FALSE(out.repaint_requested);
    EXPECT_FALSE(out.routed);
  }
}

TEST(PopupDrain, QueuedMessagesGoToTheOutbox) {
  CounterState state;
  auto tree = std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree(counter_view(state)));
  Controller popup(tree, 400, 300);
  for (int i = 0; i < 70; ++i) popup.queue_message(Msg{Msg::Kind::Add, i});
  popup.queue_task(T(T::Redraw{}));
  // Of the 70 queued messages the first drain applies the budget of 64 and leaves 6, hence
  // more_pending; the second drain takes the rest.
  const ctl::ExecutionOutcome first = popup.drain_runtime_queues();
  EXPECT_EQ(first.messages_applied, 64u);
  EXPECT_TRUE(first.rebuild_view);
  EXPECT_TRUE(first.relayout);
  EXPECT_TRUE(first.more_pending);
  EXPECT_FALSE(popup.drain_runtime_queues().more_pending);
  // The applied messages are collected in the popup's outbox, all 70 in the order they were
  // queued.
  ASSERT_EQ(popup.popup_view()->outbox.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(popup.popup_view()->outbox[static_cast<std::size_t>(i)].value, i);
}

}  // namespace
}  // namespace controller_test
