/*
 * Checks how the runtime starts subscriptions. A worker subscription gets a forwarder thread that
 * moves each message from a channel receiver into the runner's pending messages, and a batch
 * starts each of its children. The fixture builds a runner with one processor and a recording
 * launcher, so a test can read which thread names were asked for and make some of them fail. Tests
 * send on the kept sender, then read what the runner collected, finish the runner or drop the
 * sender, and watch the business thread count and whether the receiver is still alive.
 */
#include "application/runtime/subscription.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "application/runtime/headless_runner.h"
#include "runtime_test_support.h"
#include "support/channel.h"
#include "support/slog.h"

namespace {

namespace rt = corvane::application::runtime;
using namespace corvane_test;
using Sub = rt::Subscription<Msg>;

// Every expected thread name in these tests ends in this id, and the kernel name keeps only "gui"
// of it.
Sub worker(support::Receiver<Msg> receiver) { return Sub::Worker{"gui-workers", std::move(receiver)}; }

// A runner whose application hands out one worker subscription, once.
struct ForwarderFixture : ::testing::Test {
  // Replaced by start, so a test can pass a launcher that refuses a name; copies share one state,
  // so asked() here sees every launch the runtime tried.
  TestLauncher launcher;
  // Held in an optional so a test can reset it and drop the only sender, which closes the channel.
  std::optional<support::Sender<Msg>> sender;
  std::unique_ptr<Runner> runner;

  void start(TestLauncher with = TestLauncher()) {
    // Must be assigned before the environment is built below, since launcher() captures this
    // launcher's shared state.
    launcher = std::move(with);
    auto [tx, rx] = support::unbounded_channel<Msg>();
    sender.emplace(std::move(tx));
    Options options;
    // The receiver sits in an optional, so the first call hands it out and every later call
    // returns an empty subscription; each call is logged, which lets a test count how often the
    // runner asked.
    options.subscriptions = [rx = std::optional<support::Receiver<Msg>>(std::move(rx))](TestState& s) mutable {
      s.calls.push_back("subscriptions");
      if (!rx) return Sub();
      auto taken = std::move(*rx);
      rx.reset();
      return worker(std::move(taken));
    };
    // One processor gives one business worker, so the expected launches are exactly two: the
    // worker, then the forwarder.
    runner = std::make_unique<Runner>(
        rt::build_app_runtime(TestState{}, std::move(options), environment(1, launcher.launcher())));
    runner->start();
  }

  rt::DetachedThreads& threads() { return *runner->bridge().business_threads(); }
};

TEST_F(ForwarderFixture, ForwardsInChannelOrderUnderItsOwnName) {
  // Two hundred messages give the order check enough traffic to catch any reordering between
  // channel and runner.
  start();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(sender->send("progress " + std::to_string(i)).has_value());
  const auto got = runner->collect_messages(200, kPatience);
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(got[i], "progress " + std::to_string(i));

  const auto asked = launcher.asked();
  ASSERT_EQ(asked.size(), 2u);  // the worker, then the forwarder
  EXPECT_EQ(asked[1].full, "corvane-business-worker-subscription-gui-workers");
  EXPECT_EQ(asked[1].os, "corvane-bws-gui");
  EXPECT_EQ(threads().running(), 1u);

  runner->start();  // the runner starts its subscriptions only once
  EXPECT_EQ(runner->runtime().state.calls, std::vector<std::string>{"subscriptions"});
}

TEST_F(ForwarderFixture, EndsWhenEverySenderIsGone) {
  start();
  ASSERT_TRUE(sender->send("last words").has_value());
  // This drops the last sender: the forwarder must still deliver the message already queued and
  // then end on its own.
  sender.reset();
  EXPECT_TRUE(threads().wait_idle(kPatience));
  EXPECT_EQ(runner->collect_messages(1, kPatience), std::vector<Msg>{"last words"});
}

TEST_F(ForwarderFixture, EndsSoonAfterTheCloseWithoutPostingMore) {
  start();
  ASSERT_TRUE(sender->send("before").has_value());
  ASSERT_EQ(runner->collect_messages(1, kPatience), std::vector<Msg>{"before"});

  // Timed from just before finish, so the measurement covers only the forwarder's reaction to the
  // close.
  const auto closed_at = std::chrono::steady_clock::now();
  runner->finish();
  // The forwarder looks at the runtime after every receive timeout of 50 ms.
  ASSERT_TRUE(threads().wait_idle(kPatience));
  const auto took = std::chrono::steady_clock::now() - closed_at;
  // 500 ms leaves room for about ten 50 ms timeouts, enough slack for a loaded machine.
  EXPECT_LT(took, 500ms) << "expected about one receive timeout";
  // Once the receiver is gone, sends fail and no message posted after the close reaches the
  // runner.
  EXPECT_FALSE(sender->receiver_alive()) << "the forwarder released its receiver";
  EXPECT_FALSE(sender->send("after").has_value());
  EXPECT_TRUE(runner->take_pending_messages().empty());
}

TEST_F(ForwarderFixture, ShutdownLetsTheForwarderEndBeforeItReturns) {
  start();
  ASSERT_TRUE(sender->send("before").has_value());
  ASSERT_EQ(runner->collect_messages(1, kPatience), std::vector<Msg>{"before"});
  // The handle is taken before finish and shutdown, so the thread count can still be read
  // afterwards.
  auto threads = runner->bridge().business_threads();
  runner->finish();
  // Shutdown must wait for the forwarder to end: the count is checked at once, with no polling.
  runner->runtime().shutdown();
  EXPECT_EQ(threads->running(), 0u);
  EXPECT_FALSE(sender->receiver_alive());
}

TEST_F(ForwarderFixture, ThreadThatCannotStartIsLoggedAndItsReceiverDropped) {
  slog::CaptureGuard capture;
  // Only the forwarder's name is refused; the worker thread still starts, so exactly one spawn
  // failure is logged.
  start(TestLauncher({"corvane-business-worker-subscription-gui-workers"}));
  const auto events = capture.events(rt::kThreadingTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Warn);
  EXPECT_EQ(events[0].message, "Corvane app runtime failed to spawn business thread");
  EXPECT_EQ(events[0].field_text("thread.name"), "corvane-business-worker-subscription-gui-workers");
  EXPECT_EQ(events[0].field_text("error"), "no threads today");
  // A subscription whose thread never started must not keep its receiver, so its senders see no
  // receiver.
  EXPECT_FALSE(sender->receiver_alive());
  EXPECT_EQ(threads().running(), 0u);
}

TEST(Subscriptions, BatchStartsEveryChildAndAFreedRuntimeStartsNothing) {
  auto [tx, rx] = support::unbounded_channel<Msg>();
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(1)));
  runner.start();
  const auto handle = rt::RuntimeHandle<Msg>::downgrade(runner.runtime().bridge);
  // The batch mixes an empty subscription, a 1 ms interval on the real clock and a worker; both
  // live children must deliver.
  rt::start_subscription(handle, Sub::batch(Sub(), Sub::Interval{"blink", 1ms, [] { return Msg("blink"); }},
                                            worker(std::move(rx))));
  ASSERT_TRUE(tx.send("job").has_value());
  std::vector<Msg> got;
  auto seen = [&](const char* m) { return std::ranges::find(got, Msg(m)) != got.end(); };
  EXPECT_TRUE(eventually([&] {
    runner.bridge().take_pending_messages(got);
    return seen("job") && seen("blink");
  }));

  auto [tx2, rx2] = support::unbounded_channel<Msg>();
  // A default handle refers to no runtime, so nothing starts and the subscription, with its
  // receiver, is dropped.
  rt::start_subscription(rt::RuntimeHandle<Msg>(), worker(std::move(rx2)));
  EXPECT_FALSE(tx2.receiver_alive()) << "dropped silently";
}

}  // namespace
