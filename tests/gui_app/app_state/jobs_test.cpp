// The job-message forwarder "gui-workers", the normalize job's body over
// generated WAV files, and a result that arrives after the runtime closed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "application/runtime/business.h"
#include "application/runtime/headless_runner.h"
#include "audio/wav/wav.h"
#include "gui_app/jobs/jobs.h"
#include "gui_app/launch/launch.h"
#include "gui_app/update.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app {
namespace {

namespace rt = corvane::application::runtime;
namespace fs = std::filesystem;
namespace m = messages;
using namespace std::chrono_literals;

// Builds the state with one end of a fresh unbounded channel and parks the receiving end in
// job_receiver, where the runtime's subscription set-up looks for it.
GuiApp fresh_app() {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  app.job_receiver.emplace(std::move(receiver));
  return app;
}

TEST(GuiJobs, TheForwarderTakesTheReceiverOnceAndCarriesMessagesToUpdate) {
  GuiApp app = fresh_app();
  // Load id 9 matches the SampleLoadProgress sent below, and the test then expects update to take
  // that message's 0.5 as the load progress.
  app.sample_load = {SampleLoadState::Phase::Loading, 9, 10};
  // The sender is copied before the state is moved into the runtime, so the worker thread still
  // holds a way into the channel.
  const support::Sender<GuiMessage> sender = app.job_messages;
  rt::HeadlessRunner<GuiApp, GuiMessage> runner{rt::build_app_runtime(std::move(app), launch::gui_runtime_options())};
  runner.start();
  auto& runtime = runner.runtime();
  // Starting the runner ran the subscription set-up, which moved the receiver out of the state and
  // left the optional empty.
  EXPECT_FALSE(runtime.state.job_receiver.has_value());
  // A second set-up finds no receiver and starts nothing.
  const auto again = runtime.options.subscriptions(runtime.state);
  // With job_receiver empty, the set-up yields None, so a second call cannot start a second
  // forwarder over the same channel.
  EXPECT_TRUE(std::holds_alternative<rt::Subscription<GuiMessage>::None>(again.value));

  // Joining before collecting ensures the message is already in the channel when collect_messages
  // starts its wait of up to 10 s.
  std::thread worker([sender] { (void)sender.send(GuiMessage(m::SampleLoadProgress{9, 0.5f})); });
  worker.join();
  auto received = runner.collect_messages(1, 10s);
  ASSERT_EQ(received.size(), 1u);
  UpdateContext context;
  // The collected message is applied by hand, and its fraction must land in load_progress.
  update(runtime.state, std::move(received[0]), context);
  EXPECT_EQ(runtime.state.load_progress, 0.5f);
}

TEST(GuiJobs, AResultAfterTheBridgeClosedIsDropped) {
  rt::HeadlessRunner<GuiApp, GuiMessage> runner{rt::build_app_runtime(fresh_app(), launch::gui_runtime_options())};
  runner.start();
  UpdateContext context;
  // Queues a normalize job with no files and job id 3; this only records a Perform task in the
  // context and runs nothing yet.
  jobs::queue_normalize_job(context, {runner.runtime().state.job_messages, {}, 3, {}});
  auto tasks = context.take_tasks();
  ASSERT_EQ(tasks.size(), 1u);
  auto* perform = tasks[0].get_if<rt::Task<GuiMessage>::Perform>();
  ASSERT_NE(perform, nullptr);
  EXPECT_EQ(perform->name.view(), "gui-normalize-selected-samples");
  // The runner is finished before the task is dispatched, so the job's result arrives after the
  // bridge has closed.
  runner.finish();
  (void)rt::dispatch_business_task<GuiMessage>(runner.runtime().bridge, perform->name, std::move(perform->job));
  // The sleep gives the dispatched job time to finish; any result it produced must not appear
  // among the pending messages.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(runner.take_pending_messages().empty());
}

// Writes 800 mono 16-bit samples at 8 kHz, which is 0.1 s of a square wave at ±3000 that switches
// sign every 20 samples, giving a period of 40 samples.
void write_tone(const fs::path& path) {
  audio::wav::WavSpec spec{1, 8000, 16, audio::wav::SampleFormat::Int};
  auto writer = audio::wav::WavWriter::create_file(path, spec);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 800; ++i) ASSERT_TRUE(writer->write_int((i % 40 < 20) ? 3000 : -3000));
  ASSERT_TRUE(writer->finalize());
}

// Files a and c are valid WAVs and b is plain text, so the job normalizes two files and fails on
// one.
TEST(NormalizeJob, ReportsEachFileTwiceAndKeepsTheLastError) {
  ombrel_testing::TempDir dir;
  const fs::path a = dir / "a.wav", b = dir / "b.wav", c = dir / "c.wav";
  write_tone(a);
  std::ofstream(b) << "not a wav file";
  write_tone(c);
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  jobs::NormalizeHandBack hand_back{a, true, 0.5f, std::pair{0.25f, 0.75f}};
  // The job id and the hand-back go in with the job and must come back unchanged in the finished
  // result.
  const auto finished = jobs::run_normalize_job({sender, {a, b, c}, 11, hand_back});
  EXPECT_EQ(finished.hand_back, hand_back);
  EXPECT_EQ(finished.job_id, 11u);
  EXPECT_EQ(finished.normalized, (std::vector<fs::path>{a, c}));
  ASSERT_TRUE(finished.last_error);
  // The error text begins with the failing file's name and ": ".
  EXPECT_TRUE(finished.last_error->starts_with("b.wav: ")) << *finished.last_error;

  std::vector<std::string> seen;
  // A zero timeout drains only what is already queued. std::get throws on any message that is not
  // a NormalizeProgress, which fails the test.
  for (auto message = receiver.recv_timeout(0ns); message; message = receiver.recv_timeout(0ns)) {
    const auto& p = std::get<m::NormalizeProgress>(*message).progress;
    EXPECT_EQ(p.label, "3 samples");
    EXPECT_EQ(p.job_id, 11u);
    seen.push_back(p.current + " " + std::to_string(p.done) + "/" + std::to_string(p.total));
  }
  // Each file is reported twice, before and after its turn, so done goes 0→1, 1→2, 2→3. The failed
  // b.wav still advances the count from 1/3 to 2/3.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.wav 0/3", "a.wav 1/3", "b.wav 1/3", "b.wav 2/3", "c.wav 2/3",
                                            "c.wav 3/3"}));

  // An empty file list sends no progress at all and finishes with no error.
  const auto empty = jobs::run_normalize_job({sender, {}, 12, {}});
  EXPECT_TRUE(empty.normalized.empty());
  EXPECT_FALSE(empty.last_error);
  EXPECT_FALSE(receiver.recv_timeout(0ns));
  // The label is singular for one sample, unlike "3 samples" above.
  EXPECT_EQ(jobs::normalize_label(1), "1 sample");
}

}  // namespace
}  // namespace ombrel::gui_app
