/*
 * Tests the business worker pool and its thread names: how many workers a processor count gives,
 * how names are shortened for the kernel, the workers' nice value, and what happens when threads
 * cannot start, when a job throws, and when a job outlives the runtime or finishes after its
 * close. Each test builds a runner through environment with an injected processor count and, where
 * needed, a TestLauncher that refuses names. Log output is read through a capture guard and
 * filtered to the threading target, and jobs report back through messages the runner collects.
 */
#include "application/runtime/threading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "application/runtime/app_runtime.h"
#include "application/runtime/business.h"
#include "application/runtime/headless_runner.h"
#include "runtime_test_support.h"
#include "support/slog.h"

namespace {

namespace rt = corvane::application::runtime;
using namespace corvane_test;

// The exact warning expected when no worker exists to take a job.
constexpr std::string_view kRefusal =
    "Corvane app runtime has no business workers available; refusing to block the UI path";
constexpr std::string_view kJobFailed = "Corvane app runtime business job failed; its message is dropped";

TEST(BusinessWorkers, CountFollowsTheProcessorCount) {
  struct Case {
    std::optional<unsigned> processors;
    std::size_t workers;
  };
  // Unknown gives two workers; up to two processors give one; three or more give two, and the
  // count never goes above two.
  const Case cases[] = {{std::nullopt, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {64, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(rt::business_worker_count(c.processors), c.workers)
        << (c.processors ? std::to_string(*c.processors) : "unknown");
  }
}

TEST(BusinessWorkers, ThreadNamesFitTheKernelAndStayDistinct) {
  struct Case {
    rt::ThreadName name;
    const char* full;
    const char* os;
  };
  // The kernel names shorten "business-worker" to "bw" and the subscription form to "bws" plus the
  // cut id, so both workers keep distinct names.
  const Case cases[] = {
      {rt::business_worker_thread_name(0), "corvane-business-worker-0", "corvane-bw-0"},
      {rt::business_worker_thread_name(1), "corvane-business-worker-1", "corvane-bw-1"},
      {rt::worker_subscription_thread_name("gui-workers"), "corvane-business-worker-subscription-gui-workers",
       "corvane-bws-gui"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.name.full, c.full);
    EXPECT_EQ(c.name.os, c.os);
  }
  // A cut never splits a UTF-8 sequence: "é" is two bytes at offsets 14 and 15.
  EXPECT_EQ(rt::kernel_thread_name("corvane-bws-ab\xc3\xa9z"), "corvane-bws-ab");
  EXPECT_EQ(rt::kernel_thread_name("corvane-timer"), "corvane-timer");
}

// A job that reports the kernel name and nice value of the thread it runs on.
std::string probe_thread() {
  // getpriority can return -1 as a real nice value, so errno is cleared first; only errno would
  // tell a failure apart.
  errno = 0;
  // With a thread id, getpriority reads this thread's own nice value rather than the process's.
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return this_thread_kernel_name() + " nice " + std::to_string(nice);
}

TEST(BusinessWorkers, StartWithInjectedProcessorCountNamedAndBelowNormal) {
  struct Case {
    std::optional<unsigned> processors;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {1, {"corvane-business-worker-0"}},
      {std::nullopt, {"corvane-business-worker-0", "corvane-business-worker-1"}},
      {16, {"corvane-business-worker-0", "corvane-business-worker-1"}},
  };
  errno = 0;
  const int ui_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // Workers are expected to run five nice steps below the UI thread, capped at 19: e.g. UI nice 0
  // gives 5, and UI nice 17 gives 19.
  const std::string expected_nice = " nice " + std::to_string(std::min(ui_nice + 5, 19));

  for (const auto& c : cases) {
    Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(c.processors)));
    runner.start();
    // One processor gives one named worker; an unknown count and 16 both give two.
    EXPECT_EQ(runner.bridge().workers().thread_names(), c.names);

    ASSERT_TRUE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-folder-scan", probe_thread));
    const auto got = runner.collect_messages(1, kPatience);
    ASSERT_EQ(got.size(), 1u);
    // Either worker may take the job, so either kernel name is accepted.
    EXPECT_TRUE(got[0] == "corvane-bw-0" + expected_nice || got[0] == "corvane-bw-1" + expected_nice) << got[0];
  }
}

TEST(BusinessWorkers, NoWorkerMeansEveryJobIsRefusedWithAWarning) {
  slog::CaptureGuard capture;
  TestLauncher launcher;
  // Set before the runtime is built, so every worker launch fails.
  launcher.refuse_all();
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(std::nullopt, launcher.launcher())));
  runner.start();

  const auto spawn_failures = capture.events(rt::kThreadingTarget);
  // An unknown processor count means two workers, so two spawn failures are logged, in worker
  // order.
  ASSERT_EQ(spawn_failures.size(), 2u);
  EXPECT_EQ(spawn_failures[0].message, "Corvane app runtime failed to spawn business worker");
  EXPECT_EQ(spawn_failures[0].field_text("thread.name"), "corvane-business-worker-0");
  EXPECT_EQ(spawn_failures[1].field_text("thread.name"), "corvane-business-worker-1");
  EXPECT_EQ(spawn_failures[1].field_text("error"), "no threads today");
  EXPECT_TRUE(runner.bridge().workers().is_none());

  // Clears the spawn failures, so only the refusal is counted below.
  capture.clear();
  auto ran = std::make_shared<bool>(false);
  EXPECT_FALSE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-sample-load", [ran] {
    *ran = true;
    return Msg("loaded");
  }));
  EXPECT_FALSE(*ran);
  // A count of one shows that the closure holding the flag was destroyed, not kept for later.
  EXPECT_EQ(ran.use_count(), 1) << "the refused job is dropped at once";
  const auto events = capture.events(rt::kThreadingTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Warn);
  EXPECT_EQ(events[0].message, kRefusal);
  EXPECT_TRUE(events[0].message.ends_with("refusing to block the UI path"));
  EXPECT_EQ(events[0].field_text("work.name"), "gui-sample-load");
}

TEST(BusinessWorkers, PoolGoesOnWithTheWorkersThatStarted) {
  // Only worker 0 is refused, so the pool runs with worker 1 alone and the job must land there.
  TestLauncher launcher({"corvane-business-worker-0"});
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(std::nullopt, launcher.launcher())));
  runner.start();
  EXPECT_EQ(runner.bridge().workers().thread_names(), std::vector<std::string>{"corvane-business-worker-1"});
  ASSERT_TRUE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-folder-scan",
                                              [] { return this_thread_kernel_name(); }));
  EXPECT_EQ(runner.collect_messages(1, kPatience), std::vector<Msg>{"corvane-bw-1"});
}

TEST(BusinessWorkers, ThrowingJobIsReportedAndTheWorkerGoesOn) {
  struct Case {
    const char* name;
    std::function<Msg()> job;
    const char* error;
  };
  const Case cases[] = {
      {"standard exception", []() -> Msg { throw std::runtime_error("disk on fire"); }, "disk on fire"},
      {"anything else", []() -> Msg { throw 42; }, "unknown exception"},
  };
  // One worker, so the job after the failure runs on the very thread that failed.
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(1)));
  runner.start();
  for (const auto& c : cases) {
    slog::CaptureGuard capture;
    // The throwing job and the next one run on the same worker, in order; only the second job's
    // message arrives, which shows the worker survived the throw.
    ASSERT_TRUE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-normalize-selected-samples", c.job));
    ASSERT_TRUE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-normalize-selected-samples",
                                                [] { return Msg("still working"); }));
    EXPECT_EQ(runner.collect_messages(1, kPatience), std::vector<Msg>{"still working"}) << c.name;
    const auto events = capture.events(rt::kThreadingTarget);
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].level, slog::Level::Error);
    EXPECT_EQ(events[0].message, kJobFailed);
    EXPECT_EQ(events[0].field_text("thread.name"), "corvane-business-worker-0");
    EXPECT_EQ(events[0].field_text("work.name"), "gui-normalize-selected-samples");
    // An exception that is not a standard exception is reported as "unknown exception".
    EXPECT_EQ(events[0].field_text("error"), c.error) << c.name;
  }
}

TEST(BusinessWorkers, JobThatOutlivesTheRuntimeDropsItsMessage) {
  // The message carries a token, so its release can be seen.
  using Token = std::shared_ptr<int>;
  // The local token is one owner; the job holds a second until its result is dropped.
  auto token = std::make_shared<int>(1);
  auto gate = std::make_shared<Gate>();
  auto started = std::make_shared<Gate>();
  std::weak_ptr<rt::RuntimeBridge<Token>> weak;
  {
    auto runtime = rt::build_app_runtime(TestState{}, rt::RuntimeOptions<TestState, Token>{}, environment(1));
    weak = runtime.bridge;
    ASSERT_TRUE(rt::dispatch_business_task<Token>(runtime.bridge, "gui-sample-load", [token, gate, started] {
      started->open();
      gate->wait();
      return token;
    }));
    // Waits until the job is running, so the runtime is destroyed while the job is still in
    // progress.
    ASSERT_TRUE(started->wait());
  }  // the runtime record goes while the job runs
  // The bridge must be freed even while a worker is still running one of its jobs.
  EXPECT_TRUE(weak.expired());
  gate->open();
  // Opening the gate lets the job return its token; with no runtime left to take it, the message
  // is dropped and only the local owner remains.
  EXPECT_TRUE(eventually([&] { return token.use_count() == 1; })) << "the message and the job were released";
}

TEST(BusinessWorkers, JobFinishingAfterTheCloseHasItsPostRefused) {
  auto gate = std::make_shared<Gate>();
  auto done = std::make_shared<Gate>();
  Runner runner(rt::build_app_runtime(TestState{}, Options{}, environment(1)));
  runner.start();
  // The single worker blocks here until the gate opens, so the next job waits in the queue behind
  // it.
  ASSERT_TRUE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-metadata-tag-persist", [gate] {
    gate->wait();
    return Msg("late");
  }));
  // Runs on the same single worker after the first job's post was tried.
  ASSERT_TRUE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-metadata-tag-persist", [done] {
    done->open();
    return Msg("later");
  }));
  runner.finish();
  // After finish, dispatch refuses new work and returns false.
  EXPECT_FALSE(rt::dispatch_business_task<Msg>(runner.runtime().bridge, "gui-metadata-tag-persist",
                                               [] { return Msg("refused"); }));
  gate->open();
  // done opens only after the first job's post was tried, so when the pending list is empty here,
  // both late posts were refused.
  ASSERT_TRUE(done->wait());
  EXPECT_TRUE(runner.take_pending_messages().empty());
}

}  // namespace
