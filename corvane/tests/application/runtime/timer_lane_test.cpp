/*
 * Tests the timer lane: the deadline and period arithmetic, and how the lane handles delayed
 * messages and interval subscriptions. LaneFixture runs the lane on FakeLaneClock, so time moves
 * only through advance_and_settle, which returns once the lane has served everything due; tests
 * then read the runner's pending messages. The lane-thread tests use the real clock to check that
 * the lane starts on first use and that, when its thread cannot start, each delay and interval is
 * refused with a warning.
 */
#include "application/runtime/timer/lane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "application/runtime/headless_runner.h"
#include "application/runtime/subscription.h"
#include "application/runtime/timer/delayed.h"
#include "runtime_test_support.h"
#include "support/slog.h"

namespace {

namespace rt = corvane::application::runtime;
using namespace corvane_test;
using std::chrono::nanoseconds;

TEST(TimerLane, DeadlineAfterIsNowPlusDelayOrNowWhenTheSumOverflows) {
  const rt::Instant t(std::chrono::seconds(1000));
  const rt::Instant last = rt::Instant::max();
  struct Case {
    const char* name;
    rt::Instant now;
    nanoseconds delay;
    rt::Instant deadline;
  };
  // A negative delay counts as zero; a sum that would pass the last instant gives now, not a
  // clamped deadline: last - 10ns plus 10 ns is last, but plus 11 ns gives last - 10ns.
  const Case cases[] = {
      {"no delay", t, 0ns, t},
      {"a few nanoseconds", t, 5ns, t + 5ns},
      {"a negative delay counts as none", t, -3ns, t},
      {"the largest delay", t, nanoseconds::max(), t},
      {"up to the last instant", last - 10ns, 10ns, last},
      {"one past the last instant", last - 10ns, 11ns, last - 10ns},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::deadline_after(c.now, c.delay), c.deadline) << c.name;
}

TEST(TimerLane, IntervalPeriodsAreAtLeastOneMillisecond) {
  struct Case {
    nanoseconds period;
    nanoseconds used;
  };
  // Any period below 1 ms, including zero and negative ones, is raised to 1 ms; 1 ms and longer
  // are used as given.
  const Case cases[] = {{0ns, 1ms}, {1ns, 1ms}, {1ms, 1ms}, {-5ms, 1ms}, {1ms + 1ns, 1ms + 1ns}, {2s, 2s}};
  for (const auto& c : cases) EXPECT_EQ(rt::interval_period(c.period), c.used) << c.period.count();
}

struct LaneFixture : ::testing::Test {
  // Shared with the runtime's environment, so the fixture can move the lane's time; it starts at
  // 1000 s.
  std::shared_ptr<FakeLaneClock> clock = std::make_shared<FakeLaneClock>();
  // Declared after clock, so the clock already exists when the runner is built.
  Runner runner{rt::build_app_runtime(TestState{}, Options{}, environment(1, rt::launch_named_thread, clock))};

  void SetUp() override { runner.start(); }
  const std::shared_ptr<rt::RuntimeBridge<Msg>>& bridge() { return runner.runtime().bridge; }
  rt::TimerLane& lane() { return *bridge()->timer_lane().get(); }
};

TEST_F(LaneFixture, EqualDeadlinesArePostedInSchedulingOrder) {
  ASSERT_TRUE(rt::send_delayed_message<Msg>(bridge(), 10ms, "late"));
  ASSERT_TRUE(rt::send_delayed_message<Msg>(bridge(), 5ms, "a"));
  ASSERT_TRUE(rt::send_delayed_message<Msg>(bridge(), 5ms, "b"));
  ASSERT_TRUE(rt::send_delayed_message<Msg>(bridge(), 5ms, "c"));
  // At +4 ms nothing is due yet; the next step reaches +10 ms, when all four are due.
  ASSERT_TRUE(clock->advance_and_settle(lane(), 4ms));
  EXPECT_TRUE(runner.take_pending_messages().empty());
  ASSERT_TRUE(clock->advance_and_settle(lane(), 6ms));
  // The three 5 ms messages come out in the order they were scheduled, before the 10 ms one.
  EXPECT_EQ(runner.collect_messages(4, kPatience), (std::vector<Msg>{"a", "b", "c", "late"}));
  EXPECT_EQ(lane().scheduled(), 0u);
}

TEST_F(LaneFixture, IntervalOfZeroTicksEveryMillisecondAndEndsAtItsFirstTickAfterTheClose) {
  int ticks = 0;
  rt::start_subscription(rt::RuntimeHandle<Msg>::downgrade(bridge()),
                         rt::Subscription<Msg>(rt::Subscription<Msg>::Interval{"tick", 0ns, [&ticks] {
                           return "tick " + std::to_string(++ticks);
                         }}));
  std::vector<Msg> seen;
  auto step = [&](nanoseconds d) {
    EXPECT_TRUE(clock->advance_and_settle(lane(), d));
    runner.bridge().take_pending_messages(seen);
    return seen.size();
  };
  // Time 0.999 ms: nothing; 1 ms: tick 1; 1.999 ms: still one; 2 ms: tick 2; a jump to 7 ms gives
  // only tick 3.
  EXPECT_EQ(step(999us), 0u);
  EXPECT_EQ(step(1us), 1u);
  EXPECT_EQ(step(999us), 1u);
  EXPECT_EQ(step(1us), 2u);
  EXPECT_EQ(step(5ms), 3u) << "a late tick is not made up";
  EXPECT_EQ(seen, (std::vector<Msg>{"tick 1", "tick 2", "tick 3"}));
  // The one remaining entry is the interval's next tick.
  EXPECT_EQ(lane().scheduled(), 1u);

  runner.finish();  // closes the bridge
  // The tick due after the close posts nothing and ends the interval, without calling the factory.
  EXPECT_EQ(step(1ms), 3u);
  EXPECT_EQ(lane().scheduled(), 0u) << "the interval ended at its first tick after the close";
  EXPECT_EQ(ticks, 3) << "a closed runtime asks the factory for nothing";
}

TEST_F(LaneFixture, DelayedMessageDueAfterTheCloseIsDropped) {
  ASSERT_TRUE(rt::send_delayed_message<Msg>(bridge(), 10ms, "too late"));
  runner.finish();
  // The message comes due after the close, is dropped, and leaves nothing scheduled.
  ASSERT_TRUE(clock->advance_and_settle(lane(), 10ms));
  EXPECT_EQ(lane().scheduled(), 0u);
  EXPECT_TRUE(runner.take_pending_messages().empty());
  EXPECT_FALSE(rt::send_delayed_message<Msg>(bridge(), 0ms, "refused")) << "a closed bridge takes no new message";
}

TEST(TimerLaneThread, ZeroDelayIsPostedAtTheLanesNextTurn) {
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(1)));
  runner.start();
  // Real clock: the lane thread is not started until the first delayed message.
  EXPECT_FALSE(runner.bridge().timer_lane().started()) << "the lane starts on first use";
  ASSERT_TRUE(rt::send_delayed_message<Msg>(runner.runtime().bridge, 0ms, "now"));
  // Both zero delays come due at once and are posted in the order they were sent.
  ASSERT_TRUE(rt::send_delayed_message<Msg>(runner.runtime().bridge, 0ms, "next"));
  EXPECT_EQ(runner.collect_messages(2, kPatience), (std::vector<Msg>{"now", "next"}));
}

TEST(TimerLaneThread, WithoutALaneDelaysAndIntervalsAreRefusedWithWarnings) {
  slog::CaptureGuard capture;
  // Only the lane's name is refused; the one business worker still starts.
  TestLauncher launcher({"corvane-timer"});
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(1, launcher.launcher())));
  runner.start();
  const auto& bridge = runner.runtime().bridge;

  EXPECT_FALSE(rt::send_delayed_message<Msg>(bridge, 1ms, "first"));
  EXPECT_FALSE(rt::send_delayed_message<Msg>(bridge, 1ms, "second"));
  rt::start_subscription(rt::RuntimeHandle<Msg>::downgrade(bridge),
                         rt::Subscription<Msg>(rt::Subscription<Msg>::Interval{"playback", 16ms, [] { return Msg("t"); }}));

  std::vector<std::string> seen;
  // Keeps all but threading-target events, so only the lane and subscription messages are
  // compared, in order.
  for (const auto& e : capture.events()) {
    if (e.target != rt::kThreadingTarget) seen.push_back(e.target + ": " + e.message);
  }
  const std::string lane = std::string(rt::kTimerLaneTarget) + ": ";
  const std::vector<std::string> expected = {
      lane + "Corvane app runtime failed to spawn timer lane",
      lane + "Corvane app runtime has no timer lane available for delayed message; refusing to block the UI path",
      lane + "Corvane app runtime has no timer lane available for delayed message; refusing to block the UI path",
      lane +
          "Corvane app runtime has no timer lane available for interval subscription; refusing to block the UI "
          "path",
      std::string(rt::kSubscriptionTarget) + ": Corvane app runtime failed to start interval subscription",
  };
  EXPECT_EQ(seen, expected);
  const auto events = capture.events();
  const auto spawn = std::ranges::find(events, std::string("Corvane app runtime failed to spawn timer lane"),
                                       &slog::Event::message);
  ASSERT_NE(spawn, events.end());
  EXPECT_EQ(spawn->field_text("thread.name"), "corvane-timer");
  EXPECT_EQ(spawn->field_text("error"), "no threads today");
  // The last event is the subscription failure, and it names the interval's id.
  EXPECT_EQ(events.back().field_text("subscription.id"), "playback");
  // Asked once for the worker and once for the lane; the later delays and the interval only warn.
  EXPECT_EQ(launcher.asked().size(), 2u) << "one worker and one attempt at the lane, never retried";
}

}  // namespace
