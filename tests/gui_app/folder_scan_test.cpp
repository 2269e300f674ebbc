/*
 * Tests the GUI folder scan from queueing to the finished tree. queue_folder_scan puts one
 * "gui-folder-scan" task into an update context. Runner runs that task on a headless runtime's
 * business workers. The progress and discovery-batch messages it streams on the app's job channel,
 * and the finish message from the runtime, are then passed through deliver to the apply_scan_*
 * handlers on a FakeApp. ScanFixture provides a temp source "s" whose browser already waits for
 * scan request 7, so stale messages can be told apart by source and request id. The logging test
 * runs its body in a child process.
 */
#include "gui_app/folder_scan_actions/ui.h"

#include <chrono>
#include <variant>

#include <gtest/gtest.h>

#include "application/runtime/app_runtime.h"
#include "application/runtime/business.h"
#include "application/runtime/headless_runner.h"
#include "folder_test_support.h"
#include "logged_child.h"
#include "support/slog.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_scan_actions {
namespace {

namespace fs = std::filesystem;
namespace rt = corvane::application::runtime;
namespace fb = folder_browser;
using namespace std::chrono_literals;
using ombrel_test::make_file;

using TestMsg = std::variant<FolderScanProgress, FolderScanDiscoveryBatch, FolderScanFinished>;

// The application state as the scan's handlers see it, recording the calls
// the scan makes of the rest of the application.
struct FakeApp {
  fb::FolderBrowserState browser;
  std::string status;
  std::optional<JobStatus> job;
  bool job_details_open = true;
  float spinner_phase = 0.5f;
  // The sender half of the fixture's channel; the scan's streamed progress and batches are read
  // back from the paired receiver by ScanFixture::drain.
  support::Sender<TestMsg> job_messages;
  // When set, reload_source_tags fails with this text, and the finish handler then shows "Tags not
  // loaded: <text>" as the status.
  std::optional<std::string> tag_error;
  // Every tag reload and settings persist, in call order, so tests can compare the whole sequence.
  std::vector<std::string> calls;

  std::expected<void, std::string> reload_source_tags(const fs::path& root) {
    calls.push_back("tags " + root.string());
    if (tag_error) return std::unexpected(*tag_error);
    return {};
  }
  void persist_settings(std::string_view action, std::chrono::steady_clock::time_point) {
    calls.push_back("persist " + std::string(action));
  }
};
// Checks at compile time that FakeApp meets the FolderBrowserApp concept for TestMsg, which the
// apply_scan_* handlers require of their app.
static_assert(FolderBrowserApp<FakeApp, TestMsg>);

// A browser whose first source "base" was read at start-up and whose second
// source "s" (rooted at `root`) is shown and waits for scan `request`.
fb::FolderBrowserState waiting_browser(const fs::path& base, const fs::path& root, std::uint64_t request) {
  fs::create_directories(base);
  fb::FolderBrowserState state = fb::build_folder_browser(
      {fb::new_source_entry("base", "base", base), fb::new_source_entry("s", "src", root)}, "base");
  // Only the message stream of this request id is applied; the stale-message test shows that
  // messages of request 6 leave this source untouched.
  state.sources[1].scan_active = true;
  state.sources[1].scan_request = request;
  // The shown tree starts as an empty root node; later tests keep a copy of it to check that
  // incoming batches build new nodes rather than filling this one.
  fb::show_source_tree(state, "s", fb::empty_folder_tree_node(root));
  return state;
}

// Members are initialised in declaration order, which this order relies on: app reads root and
// channel.first, and root reads dir.
struct ScanFixture {
  ombrel_testing::TempDir dir;
  fs::path root = dir / "src";
  std::pair<support::Sender<TestMsg>, support::Receiver<TestMsg>> channel = support::unbounded_channel<TestMsg>();
  // Aggregate order is browser, status, job, job_details_open, spinner_phase, job_messages,
  // tag_error, calls. Details start open and the spinner at 0.5 so the finish test can see both
  // reset.
  FakeApp app{waiting_browser(dir / "base", root, 7), {}, {}, true, 0.5f, channel.first, {}, {}};
  // Request id 7 matches the browser's scan_request, so this request is the current one.
  FolderScanRequest request{"s", "src", root, 7};

  // Everything the scan sent on the job-message channel so far.
  std::vector<TestMsg> drain() {
    std::vector<TestMsg> out;
    while (auto m = channel.second.recv_timeout(50ms)) out.push_back(std::move(*m));
    return out;
  }
};

struct Runner {
  struct State {};
  // One runtime with an empty state, started in the constructor and reused across all cases of a
  // test.
  rt::HeadlessRunner<State, TestMsg> runner{rt::build_app_runtime<State, TestMsg>(State{}, {}, {})};
  Runner() { runner.start(); }

  // Runs the queued task on the business workers and waits for its result.
  ScanResult run(rt::UpdateContext<TestMsg>& context) {
    auto tasks = context.take_tasks();
    EXPECT_EQ(tasks.size(), 1u);
    auto* perform = tasks.at(0).get_if<rt::Task<TestMsg>::Perform>();
    EXPECT_NE(perform, nullptr);
    EXPECT_EQ(perform->name.view(), "gui-folder-scan");
    EXPECT_TRUE(rt::dispatch_business_task<TestMsg>(runner.runtime().bridge, perform->name, std::move(perform->job)));
    auto messages = runner.collect_messages(1, 10s);
    EXPECT_EQ(messages.size(), 1u);
    return std::get<FolderScanFinished>(messages.at(0)).result;
  }
};

template <class App>
void deliver(App& app, const TestMsg& message) {
  if (auto* p = std::get_if<FolderScanProgress>(&message)) apply_scan_progress<TestMsg>(app, p->progress);
  if (auto* b = std::get_if<FolderScanDiscoveryBatch>(&message)) apply_scan_discovery_batch<TestMsg>(app, b->batch);
  if (auto* f = std::get_if<FolderScanFinished>(&message)) apply_scan_finish<TestMsg>(app, f->result);
}

TEST(FolderScanJob, ProgressAndBatchesFollowTheVisitCount) {
  struct Case {
    std::size_t files;
    std::vector<std::uint64_t> progress_done;
    std::vector<std::size_t> batch_sizes;
  };
  // Progress is reported at 0 before the walk, at the first visit and at every multiple of 64
  // visits; batches hold at most 64 entries. With only files in the root, visits equal files: 129
  // gives reports at 0, 1, 64 and 128, and batches of 64, 64 and 1, while 63 never reaches 64.
  const std::vector<Case> cases = {{64, {0, 1, 64}, {64}}, {63, {0, 1}, {63}}, {129, {0, 1, 64, 128}, {64, 64, 1}}};
  Runner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    ScanFixture fx;
    for (std::size_t i = 0; i < c.files; ++i) make_file(fx.root / ("f" + std::to_string(1000 + i) + ".wav"));
    rt::UpdateContext<TestMsg> context;
    queue_folder_scan(fx.app, fx.request, context);
    const ScanResult result = runner.run(context);
    EXPECT_EQ(result.file_count, c.files);
    std::vector<std::uint64_t> done;
    std::vector<std::size_t> sizes;
    for (const auto& m : fx.drain()) {
      if (auto* p = std::get_if<FolderScanProgress>(&m)) {
        done.push_back(p->progress.done);
        EXPECT_EQ(p->progress.kind, "Scanning");
        EXPECT_EQ(p->progress.task_id, 7u);
      }
      if (auto* b = std::get_if<FolderScanDiscoveryBatch>(&m)) sizes.push_back(b->batch.entries.size());
    }
    EXPECT_EQ(done, c.progress_done);
    EXPECT_EQ(sizes, c.batch_sizes);
  }
}

// Lays out 4 × 30 = 120 files. Adding 7 folders gives 127 visits, so the last progress is 64. b/y
// holds no files and exists only as a parent.
TEST(FolderScanJob, TheTreeGrowsFromTheBatchesAndTheFinishIsApplied) {
  Runner runner;
  ScanFixture fx;
  for (const char* sub : {"a", "a/x", "b", "b/y/z"}) {
    for (int i = 0; i < 30; ++i) make_file(fx.root / sub / ("s" + std::to_string(i) + ".wav"), 10);
  }
  // too-deep is a fourth-level folder: it is counted among the folders, but hidden.wav inside it
  // is neither counted nor listed.
  make_file(fx.root / "a/x/y/too-deep/hidden.wav");
  rt::UpdateContext<TestMsg> context;
  queue_folder_scan(fx.app, fx.request, context);
  EXPECT_EQ(fx.app.job->kind, "Queued");
  const ScanResult result = runner.run(context);

  const std::vector<TestMsg> streamed = fx.drain();
  // Copies the displayed node handles before delivering anything, so the original root node can be
  // checked afterwards.
  const auto shown_before = fx.app.browser.tree;
  const std::string too_deep = fb::path_to_lossy_string(fx.root / "a/x/y/too-deep");
  bool too_deep_sent = false;
  for (const auto& m : streamed) {
    if (auto* b = std::get_if<FolderScanDiscoveryBatch>(&m)) {
      for (const auto& e : b->batch.entries) {
        const auto* f = std::get_if<fb::FolderNode>(&e.payload);
        // Records whether too-deep was streamed as a folder node with no children.
        too_deep_sent = too_deep_sent || (f && (*f)->path == too_deep && (*f)->children.empty());
      }
    }
    deliver(fx.app, m);
  }
  ASSERT_TRUE(fx.app.browser.sources[1].tree);
  // After the batches, the displayed root is the very node held as the source's tree.
  EXPECT_TRUE(fx.app.browser.tree.at(0).same_node(*fx.app.browser.sources[1].tree));
  EXPECT_EQ(fx.app.job->kind, "Scanning");
  EXPECT_EQ(fx.app.job->done, 64u);  // 127 visits: reports at 1 and 64
  EXPECT_TRUE(shown_before.at(0)->children.empty()) << "the tree shown before the batches is unchanged";

  // The fourth level is sent empty while its parent is being walked and goes
  // with the parent's complete entry; the grown tree is the finished tree.
  EXPECT_TRUE(too_deep_sent);
  EXPECT_EQ(**fx.app.browser.sources[1].tree, *result.root);
  // too-deep was streamed and counted, yet is absent from the finished tree. The equality above
  // therefore shows the grown tree dropped it as well.
  EXPECT_EQ(fb::find_folder_entry(*result.root, too_deep), nullptr);
  EXPECT_EQ(result.file_count, 120u);
  EXPECT_EQ(result.folder_count, 7u);  // a, a/x, a/x/y, too-deep, b, b/y, b/y/z

  // Applying the finish clears the job, closes the details, resets the spinner, writes the summary
  // status, ends the scan and shows result.root with its path selected.
  deliver(fx.app, TestMsg(FolderScanFinished{result}));
  EXPECT_FALSE(fx.app.job);
  EXPECT_FALSE(fx.app.job_details_open);
  EXPECT_EQ(fx.app.spinner_phase, 0.0f);
  EXPECT_EQ(fx.app.status, "Loaded source src: 120 files in 7 folders");
  // The tags are reloaded for the scanned root before the settings are persisted.
  EXPECT_EQ(fx.app.calls, (std::vector<std::string>{"tags " + fx.root.string(), "persist folder_browser.sources.persist"}));
  EXPECT_FALSE(fx.app.browser.sources[1].scan_active);
  EXPECT_TRUE(fx.app.browser.tree.at(0).same_node(result.root));
  EXPECT_EQ(fx.app.browser.selected_folder, result.root->path);
}

TEST(FolderScanJob, AMissingRootAndADroppedReceiver) {
  Runner runner;
  ScanFixture fx;
  // Assigning a fresh receiver destroys the one paired with the app's sender, yet the scan below
  // still counts all 100 files.
  fx.channel.second = support::unbounded_channel<TestMsg>().second;  // the scan's receiver is gone
  for (int i = 0; i < 100; ++i) make_file(fx.root / ("f" + std::to_string(i) + ".wav"));
  rt::UpdateContext<TestMsg> context;
  queue_folder_scan(fx.app, fx.request, context);
  EXPECT_EQ(runner.run(context).file_count, 100u) << "the scan ran to its end";

  ScanFixture missing;
  missing.request.root = missing.dir / "nowhere";
  // The browser's source root is moved too, so request and source describe the same missing
  // folder.
  missing.app.browser.sources[1].root = missing.request.root;
  rt::UpdateContext<TestMsg> again;
  queue_folder_scan(missing.app, missing.request, again);
  const ScanResult result = runner.run(again);
  // A missing root yields the root node alone, and the finish reports 0 files in 0 folders.
  EXPECT_TRUE(result.root->children.empty());
  EXPECT_TRUE(result.root->files.empty());
  deliver(missing.app, TestMsg(FolderScanFinished{result}));
  EXPECT_EQ(missing.app.status, "Loaded source src: 0 files in 0 folders");
}

TEST(FolderScanUi, StaleMessagesChangeNothing) {
  ScanFixture fx;
  make_file(fx.root / "a.wav");
  // Collects messages synchronously, so run_folder_scan_job runs on the test thread without a
  // runtime.
  struct Sink final : ScanMessageSink {
    std::vector<TestMsg> sent;
    void send_progress(ScanProgress p) override { sent.emplace_back(FolderScanProgress{std::move(p)}); }
    void send_batch(DiscoveryBatch b) override { sent.emplace_back(FolderScanDiscoveryBatch{std::move(b)}); }
  };
  Sink old_scan;
  FolderScanRequest old_request = fx.request;
  // Request 6 is older than the browser's current request 7.
  old_request.scan_request = 6;
  const ScanResult old_result = run_folder_scan_job(old_request, old_scan);
  // The job belongs to request 7 and is still "Queued"; any change to it would show that a stale
  // message was applied.
  fx.app.job = JobStatus{"s", "src", "Queued", "", 7, 0, 0};
  const auto before = fx.app.browser.tree;

  // An older request of the same source.
  for (const auto& m : old_scan.sent) deliver(fx.app, m);
  deliver(fx.app, TestMsg(FolderScanFinished{old_result}));
  EXPECT_EQ(fx.app.job->kind, "Queued");
  EXPECT_FALSE(fx.app.browser.sources[1].tree);
  EXPECT_TRUE(fx.app.browser.tree.at(0).same_node(before.at(0)));
  EXPECT_TRUE(fx.app.browser.sources[1].scan_active);
  EXPECT_TRUE(fx.app.calls.empty());

  // The current scan finishes; what comes after its finish is ignored.
  Sink current;
  const ScanResult result = run_folder_scan_job(fx.request, current);
  deliver(fx.app, TestMsg(FolderScanFinished{result}));
  const auto finished = fx.app.browser.tree;
  fx.app.calls.clear();
  // The finish ended request 7's scan, so replaying its own progress, batches and finish
  // afterwards changes nothing and calls nothing.
  for (const auto& m : current.sent) deliver(fx.app, m);
  deliver(fx.app, TestMsg(FolderScanFinished{result}));
  EXPECT_FALSE(fx.app.job);
  EXPECT_TRUE(fx.app.browser.tree.at(0).same_node(finished.at(0)));
  EXPECT_TRUE(fx.app.calls.empty());

  // A removed source.
  fx.app.browser.sources.pop_back();
  fx.app.status = "unchanged";
  deliver(fx.app, TestMsg(FolderScanFinished{result}));
  EXPECT_EQ(fx.app.status, "unchanged");
}

TEST(FolderScanUi, EventsAndTextsOfEachStep) {
  // The body runs only when child_case() is true, inside the child started by
  // expect_logged_child_passes below. The debug-logging setup and capture therefore live in that
  // process.
  if (ombrel_testing::child_case()) {
    gui_app::testing::init_debug_logging();
    slog::CaptureGuard capture;
    ScanFixture fx;
    make_file(fx.root / "a.wav");
    rt::UpdateContext<TestMsg> context;
    queue_folder_scan(fx.app, fx.request, context);
    EXPECT_EQ(*fx.app.job, (JobStatus{"s", "src", "Queued", fx.root.string(), 7, 0, 0}));
    EXPECT_EQ(fx.app.status, "Scanning source src");
    // Queueing adds exactly one task to the context.
    ASSERT_EQ(context.size(), 1u);

    struct Sink final : ScanMessageSink {
      std::vector<TestMsg> sent;
      void send_progress(ScanProgress p) override { sent.emplace_back(FolderScanProgress{std::move(p)}); }
      void send_batch(DiscoveryBatch b) override { sent.emplace_back(FolderScanDiscoveryBatch{std::move(b)}); }
    } sink;
    const ScanResult result = run_folder_scan_job(fx.request, sink);
    for (const auto& m : sink.sent) deliver(fx.app, m);
    // The tag reload fails on this finish, so the status shows the error. The persist call still
    // follows it.
    fx.app.tag_error = "database is locked";
    deliver(fx.app, TestMsg(FolderScanFinished{result}));
    EXPECT_EQ(fx.app.status, "Tags not loaded: database is locked");
    EXPECT_EQ(fx.app.calls.back(), "persist folder_browser.sources.persist");
    // The first finish ended the scan, so this one is logged with outcome "stale".
    deliver(fx.app, TestMsg(FolderScanFinished{result}));  // stale now

    std::vector<std::string> actions;
    for (const auto& e : capture.events(logging::kActionDebugTarget)) {
      // Action debug events become "action source outcome" lines. Every other event under this
      // target must be the batch-applied detail; its item_count is 1, the single file a.wav.
      if (e.message == "Action debug event") {
        actions.push_back(e.field_text("action") + " " + e.field_text("source") + " " + e.field_text("outcome"));
      } else {
        EXPECT_EQ(e.message, "Folder browser scan discovery batch applied");
        EXPECT_EQ(e.field_text("event"), "action_detail");
        EXPECT_EQ(e.field_text("item_count"), "1");
      }
    }
    // Two progress events (at 0 and at the first visit) and one batch of the one file. The batch
    // line has an empty source field, hence the double space. The two finishes come out as success
    // and then stale.
    const std::vector<std::string> expected = {
        "folder_browser.scan.queue src queued",          "folder_browser.scan.progress Scanning active",
        "folder_browser.scan.progress Scanning active",  "folder_browser.scan.discovery_batch  applied",
        "folder_browser.scan.finish src success",        "folder_browser.scan.finish src stale"};
    EXPECT_EQ(actions, expected);
    const auto info = capture.events(kScanTarget);
    // The scan target logs only queueing and the one applied finish. folder_count is 0 because
    // a.wav sits in the root.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].message, "default gui: folder scan queued");
    EXPECT_EQ(info[0].field_text("root"), fx.root.string());
    EXPECT_EQ(info[0].field_text("task_id"), "7");
    EXPECT_EQ(info[1].message, "default gui: folder scan finished");
    EXPECT_EQ(info[1].field_text("file_count"), "1");
    EXPECT_EQ(info[1].field_text("folder_count"), "0");
    return;
  }
  gui_app::testing::expect_logged_child_passes("events");
}

}  // namespace
}  // namespace ombrel::gui_app::folder_scan_actions
