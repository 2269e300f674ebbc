/*
 * Tests build_app_runtime and the headless runner over the test state from runtime_test_support.
 * They cover what a freshly built runtime holds, and how start runs the init hook and the
 * subscriptions once and posts the tasks they push. They also check that wake-ups coalesce between
 * drains, and that the bridge is freed correctly when a worker thread holds its last reference.
 */
#include "application/runtime/app_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/runtime/business.h"
#include "application/runtime/headless_runner.h"
#include "application/runtime/timer/delayed.h"
#include "runtime_test_support.h"

namespace {

namespace rt = corvane::application::runtime;
using namespace corvane_test;
using T = rt::Task<Msg>;

TEST(AppRuntime, BuiltWithWorkersAndAnOpenEmptyBridge) {
  Runtime runtime = rt::build_app_runtime(TestState{{"built"}}, Options{}, environment(3));
  EXPECT_EQ(runtime.state.calls, std::vector<std::string>{"built"});
  ASSERT_NE(runtime.bridge, nullptr);
  EXPECT_EQ(runtime.bridge.use_count(), 1) << "the record holds the only strong reference";
  EXPECT_TRUE(runtime.bridge->is_open());
  EXPECT_FALSE(runtime.bridge->tick_queued());
  EXPECT_FALSE(runtime.bridge->timer_lane().started());
  EXPECT_EQ(runtime.bridge->workers().thread_count(), 2u);
  EXPECT_FALSE(runtime.init_done);
  EXPECT_FALSE(runtime.subscriptions_started);
  EXPECT_EQ(runtime.cached_tick_wish, std::nullopt);
}

TEST(AppRuntime, WithoutHooksTheRunnerStartsOnlyTheWorkers) {
  TestLauncher launcher;
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(std::nullopt, launcher.launcher())));
  runner.start();
  EXPECT_TRUE(runner.runtime().init_done);
  EXPECT_TRUE(runner.runtime().subscriptions_started);
  EXPECT_FALSE(runner.bridge().timer_lane().started());
  EXPECT_EQ(runner.bridge().business_threads()->running(), 0u);
  // Without hooks, start still marks init and subscriptions done, and the launcher sees just two
  // requests while no business thread runs.
  EXPECT_EQ(launcher.asked().size(), 2u);
  EXPECT_TRUE(runner.take_pending_tasks().empty());
}

TEST(AppRuntime, RunnerRunsTheInitHookOnceAndPostsItsFoldedTasks) {
  Options options;
  options.init_hook = [](TestState& s, rt::UpdateContext<Msg>& context) {
    s.calls.push_back("init");
    context.push_message("hello");
    context.push(T::batch(T(), T::Redraw{}));
  };
  options.subscriptions = [](TestState& s) {
    s.calls.push_back("subscriptions");
    return rt::Subscription<Msg>();
  };
  options.exit_hook = [](TestState& s) { s.calls.push_back("exit"); };
  Runner runner(rt::build_app_runtime(TestState{}, std::move(options), environment(1)));
  runner.start();
  // The second start checks that init and subscriptions run only once: calls lists each of them a
  // single time.
  runner.start();

  auto tasks = runner.take_pending_tasks();
  // The pushed message and the pushed batch fold into one Batch of two: the None inside the inner
  // batch drops out, and that batch collapses to its Redraw.
  ASSERT_EQ(tasks.size(), 1u);
  const auto* batch = tasks[0].get_if<T::Batch>();
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->tasks.size(), 2u);
  EXPECT_EQ(batch->tasks[0].get_if<T::Message>()->message, "hello");
  EXPECT_EQ(batch->tasks[1].kind(), rt::TaskKind::Redraw);
  EXPECT_EQ(runner.wakes_sent(), 1u);
  EXPECT_FALSE(runner.bridge().timer_lane().started()) << "a None subscription starts nothing";

  // finish runs the exit hook and closes the bridge, after which posts are refused.
  runner.finish();
  EXPECT_EQ(runner.runtime().state.calls, (std::vector<std::string>{"init", "subscriptions", "exit"}));
  EXPECT_FALSE(runner.bridge().is_open());
  EXPECT_FALSE(runner.bridge().post_message("after the loop"));
}

TEST(AppRuntime, WakeUpsCoalesceUntilTheRunnerHandlesThem) {
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(1)));
  runner.start();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(runner.bridge().post_message("m" + std::to_string(i)));
  // Ten posts send one wake; another wake goes out only after the runner has waited for the first
  // one and taken the messages, which gives 2 on the eleventh post.
  EXPECT_EQ(runner.wakes_sent(), 1u);
  ASSERT_TRUE(runner.wait_for_wake(kPatience));
  EXPECT_EQ(runner.take_pending_messages().size(), 10u);
  ASSERT_TRUE(runner.bridge().post_message("again"));
  EXPECT_EQ(runner.wakes_sent(), 2u);
}

// The UI thread lets go while a worker is inside a post: the worker then holds
// the last reference and frees the bridge on its own thread. Nothing may join
// that thread from itself (the sanitizer build runs this).
TEST(AppRuntime, LastReferenceReleasedOnAWorkerJoinsNothing) {
  // in_waker tells the test that the worker is inside the waker; ui_released holds the worker
  // there until the runtime record is gone.
  auto in_waker = std::make_shared<Gate>();
  auto ui_released = std::make_shared<Gate>();
  const auto ui_thread = std::this_thread::get_id();
  std::weak_ptr<rt::RuntimeBridge<Msg>> weak;
  {
    Runtime runtime = rt::build_app_runtime(TestState{}, Options{}, environment(1));
    weak = runtime.bridge;
    // Start the lane too, so shutdown has a thread to join.
    ASSERT_TRUE(rt::send_delayed_message<Msg>(runtime.bridge, std::chrono::hours(1), "never"));
    runtime.bridge->set_bridge_waker(std::make_shared<const std::function<void()>>([=] {
      // Posts from the UI thread pass straight through; only the worker's post blocks in the
      // waker.
      if (std::this_thread::get_id() == ui_thread) return;
      in_waker->open();
      ui_released->wait();
    }));
    ASSERT_TRUE(rt::dispatch_business_task<Msg>(runtime.bridge, "gui-folder-scan", [] { return Msg("done"); }));
    ASSERT_TRUE(in_waker->wait());
    // shutdown clears the record's pointer while the worker, blocked in its waker, still holds a
    // strong reference.
    runtime.shutdown();
    EXPECT_EQ(runtime.bridge, nullptr);
    EXPECT_FALSE(weak.expired()) << "the worker still holds the bridge";
  }
  ui_released->open();
  // Once released, the worker finishes its post and drops the last reference, so the bridge is
  // freed off the UI thread; eventually polls until the weak pointer expires.
  EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

}  // namespace
