/*
 * Drives run_folder_browser_action with folder-browser messages against FakeApp, which holds the
 * state the dispatcher reads and writes and records the application calls it makes. The tests
 * check the changed state, the status text, the recorded calls and the tasks left in each returned
 * UpdateContext. Fixture builds a two-source browser over a temporary directory and turns one
 * message into one dispatcher call. answer() covers the asynchronous picker path: an AddSource
 * opens the picker, the picker's answer is sent on FakeApp's channel, and that message is run in
 * turn. The last test reruns itself in a child process with debug logging captured and compares
 * the action events that were logged.
 */
#include "gui_app/folder_browser_rename_actions/actions.h"

#include <chrono>
#include <variant>

#include <gtest/gtest.h>

#include "folder_test_support.h"
#include "logged_child.h"
#include "support/slog.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser_rename_actions {
namespace {

namespace fs = std::filesystem;
namespace rt = corvane::application::runtime;
namespace fb = folder_browser;
using namespace std::chrono_literals;
using ombrel_test::make_file;
using folder_scan_actions::FolderScanDiscoveryBatch;
using folder_scan_actions::FolderScanFinished;
using folder_scan_actions::FolderScanProgress;
using M = fb::FolderBrowserMessage;

using TestMsg =
    std::variant<FolderScanProgress, FolderScanDiscoveryBatch, FolderScanFinished, M, FocusRenameInput>;

// The application as the dispatcher sees it; the calls it makes of the rest
// of the application are recorded.
struct FakeApp {
  fb::FolderBrowserState browser;
  std::string status;
  std::optional<JobStatus> job;
  bool job_details_open = false;
  float spinner_phase = 0.0f;
  // Unbounded, so a send from the picker never waits; Fixture::answer reads the receiver half to
  // collect what was sent.
  std::pair<support::Sender<TestMsg>, support::Receiver<TestMsg>> channel = support::unbounded_channel<TestMsg>();
  // Copies the sender made for channel, which works only because channel is declared above it and
  // members are initialised in declaration order.
  support::Sender<TestMsg> job_messages = channel.first;
  // Starts at 10 so the tests can watch each scan-request number the dispatcher takes: a cancelled
  // add leaves it alone, and every answered add moves it on by one.
  std::uint64_t next_scan_request = 10;
  std::optional<ContextMenuTarget> context_menu;
  picker::FakeFolderPicker picker;
  // Records move, begin-drag and assign calls in the order they happen; the tests compare the
  // whole list or its last entry.
  std::vector<std::string> calls;

  std::expected<void, std::string> reload_source_tags(const fs::path&) { return {}; }
  void persist_settings(std::string_view, std::chrono::steady_clock::time_point) {}
  picker::FolderPicker* folder_picker() { return &picker; }
  void move_dragged_samples(const fb::PathKey& key, rt::UpdateContext<TestMsg>&) { calls.push_back("move " + key); }
  void begin_sample_drag(rt::UpdateContext<TestMsg>&) { calls.push_back("begin drag"); }
  // Hands the keys back unchanged, so an assignment's reported count is exactly the number of keys
  // the dispatcher passed.
  std::vector<fb::PathKey> resolve_sample_sources(std::vector<fb::PathKey> keys) { return keys; }
  void assign_selection_to_collection(std::uint8_t index, std::vector<fb::PathKey> refs, std::string_view origin) {
    calls.push_back(fmt::format("assign {} {} {}", index, refs.size(), origin));
  }
};
// Compiles only if FakeApp offers every member that FolderBrowserActionApp requires for TestMsg.
static_assert(FolderBrowserActionApp<FakeApp, TestMsg>);

// Two sources: "lib" (shown, read: A/a.wav, B/) and the built-in assets.
struct Fixture {
  ombrel_testing::TempDir dir;
  fs::path lib = dir / "lib";
  fs::path assets = dir / "bin/assets";
  FakeApp app;
  Fixture() {
    make_file(lib / "A/a.wav", 4);
    fs::create_directories(lib / "B");
    fs::create_directories(assets);
    // lib is the selected source; the assets folder exists but is empty.
    app.browser = fb::build_folder_browser(
        {fb::new_source_entry(lib.string(), "lib", lib), fb::new_source_entry("assets", "Assets", assets)},
        lib.string());
  }
  // A fresh context per call makes size() and tasks() show only what that one message queued.
  rt::UpdateContext<TestMsg> run(M message) {
    rt::UpdateContext<TestMsg> context;
    run_folder_browser_action(app, message, context);
    return context;
  }
  // Delivers what the picker's answer sent on the channel.
  rt::UpdateContext<TestMsg> answer(std::optional<fs::path> folder) {
    // AddSource has to run first, so the picker holds a pending request that the answer below can
    // complete.
    run(M{M::AddSource{}});
    EXPECT_TRUE(app.picker.answer(std::move(folder)));
    // The answer arrives as a message on the channel rather than as a return value; the one-second
    // timeout makes a missing send a failed expectation instead of a hang.
    auto sent = app.channel.second.recv_timeout(1s);
    EXPECT_TRUE(sent.has_value());
    return run(std::get<M>(*sent));
  }
};

TEST(FolderBrowserActions, AddSourceThroughThePicker) {
  Fixture fx;
  fx.answer(std::nullopt);
  EXPECT_EQ(fx.app.picker.titles, std::vector<std::string>{"Add source"});
  EXPECT_EQ(fx.app.next_scan_request, 10u) << "a cancel takes no number";
  EXPECT_EQ(fx.app.browser.sources.size(), 2u);

  // An existing source with its tree: a number is used, nothing is queued.
  auto context = fx.answer(fx.lib);
  // Tracing the counter: lib already has its tree, so this answer only takes 10 to 11 and queues
  // nothing.
  EXPECT_EQ(fx.app.next_scan_request, 11u);
  EXPECT_TRUE(context.empty());

  const fs::path fresh = fx.dir / "new";
  fs::create_directories(fresh);
  context = fx.answer(fresh);
  EXPECT_EQ(fx.app.next_scan_request, 12u);
  ASSERT_EQ(context.size(), 1u);
  // The new folder has no tree yet, so its scan is queued as the single Perform task.
  EXPECT_EQ(context.tasks()[0].kind(), rt::TaskKind::Perform);
  EXPECT_EQ(fx.app.browser.selected_source_id, fb::path_to_lossy_string(fresh));
  // The new source keeps 11, the number it was given before the counter moved on to 12.
  EXPECT_EQ(fx.app.browser.sources.back().scan_request, 11u);

  // The folder name ends in a raw byte that the status below reports as a UTF-8 problem.
  const fs::path bad = fx.dir / "bad\xff";
  fs::create_directories(bad);
  context = fx.answer(bad);
  EXPECT_EQ(fx.app.next_scan_request, 13u);
  EXPECT_TRUE(context.empty());
  EXPECT_NE(fx.app.status.find("UTF-8"), std::string::npos) << fx.app.status;
  // Three sources, as before this answer: the number was used up, but no source was added.
  EXPECT_EQ(fx.app.browser.sources.size(), 3u);
}

TEST(FolderBrowserActions, ContextMenusAndDrops) {
  Fixture fx;
  fx.run(M{M::OpenSourceContextMenu{{1.0f, 2.0f}, "assets"}});
  ASSERT_TRUE(fx.app.context_menu);
  EXPECT_EQ(fx.app.context_menu->kind, ContextMenuKind::Source);
  EXPECT_EQ(fx.app.context_menu->label, "assets");
  // The built-in assets source gets a menu with no source_id, while the lib source's menu below
  // carries its id.
  EXPECT_EQ(fx.app.context_menu->source_id, std::nullopt);
  fx.run(M{M::OpenSourceContextMenu{{1.0f, 2.0f}, fx.lib.string()}});
  EXPECT_EQ(fx.app.context_menu->source_id, fx.lib.string());
  fx.run(M{M::OpenSourceContextMenu{{1.0f, 2.0f}, "gone"}});
  EXPECT_EQ(fx.app.status, "Source is unavailable");

  // B stays in the tree but is gone from disk, which gives a different status from Z, which was
  // never in the tree.
  fs::remove_all(fx.lib / "B");
  // Cleared so that the check below shows a failed open leaves no menu behind.
  fx.app.context_menu.reset();
  fx.run(M{M::OpenFolderContextMenu{{0.0f, 0.0f}, (fx.lib / "B").string()}});
  EXPECT_EQ(fx.app.status, "Folder is missing");
  EXPECT_FALSE(fx.app.context_menu);
  fx.run(M{M::OpenFolderContextMenu{{0.0f, 0.0f}, (fx.lib / "Z").string()}});
  EXPECT_EQ(fx.app.status, "Folder is unavailable");
  fx.run(M{M::OpenFolderContextMenu{{3.0f, 4.0f}, (fx.lib / "A").string()}});
  ASSERT_TRUE(fx.app.context_menu);
  EXPECT_EQ(fx.app.context_menu->label, "A");

  // A folder drag released over nothing: the two clears, in order; no drag.
  const std::string a = (fx.lib / "A").string();
  // Starting a drag closes the menu opened on A and asks the app to begin the drag.
  auto context = fx.run(M{M::FolderRowDrag{fb::DragPhase::Started, {5.0f, 5.0f}, a}});
  EXPECT_FALSE(fx.app.context_menu);
  EXPECT_EQ(fx.app.calls, std::vector<std::string>{"begin drag"});
  context = fx.run(M{M::FolderRowDrag{fb::DragPhase::Ended, {5.0f, 5.0f}, a}});
  ASSERT_EQ(context.size(), 2u);
  EXPECT_EQ(context.tasks()[0].kind(), rt::TaskKind::ClearDragPreview);
  EXPECT_EQ(context.tasks()[1].kind(), rt::TaskKind::ClearExternalDragPayload);
  EXPECT_TRUE(fx.app.browser.drag.is_none());

  // Released over a valid folder: the hovered folder goes to the drop handler.
  fs::create_directories(fx.lib / "B");
  // Rebuilt after B is created again, so the tree lists B as a folder that can take a drop.
  fx.app.browser = fb::build_folder_browser({fb::new_source_entry(fx.lib.string(), "lib", fx.lib)},
                                                   fx.lib.string());
  fx.run(M{M::FolderRowDrag{fb::DragPhase::Started, {5.0f, 5.0f}, a}});
  fx.run(M{M::FolderRowHover{{6.0f, 6.0f}, (fx.lib / "B").string()}});
  context = fx.run(M{M::FolderRowDrag{fb::DragPhase::Ended, {6.0f, 6.0f}, a}});
  // The move receives the hovered folder's key, not the key of the dragged folder.
  EXPECT_EQ(fx.app.calls.back(), "move " + (fx.lib / "B").string());
  EXPECT_TRUE(context.empty());

  // A collection drop while a folder is dragged assigns nothing and ends it.
  EXPECT_FALSE(fx.app.browser.drag.is_none());
  context = fx.run(M{M::DropOnCollection{3}});
  // A folder drag carries no files, so the assignment gets zero references; the origin is "drop".
  EXPECT_EQ(fx.app.calls.back(), "assign 3 0 drop");
  // Two tasks, the same number as for the release over nothing above.
  EXPECT_EQ(context.size(), 2u);
  EXPECT_TRUE(fx.app.browser.drag.is_none());
}

TEST(FolderBrowserActions, RenamesAndNewFolders) {
  Fixture fx;
  fb::select_folder(fx.app.browser, (fx.lib / "A").string());
  auto context = fx.run(M{M::BeginRename{}});
  EXPECT_EQ(fx.app.status, "Renaming selected folder");
  ASSERT_EQ(context.size(), 1u);
  // The focus request is not applied at once; it comes back as a message after a 1 ms delay.
  const auto* delayed = context.tasks()[0].get_if<rt::Task<TestMsg>::DelayedMessage>();
  ASSERT_NE(delayed, nullptr);
  EXPECT_EQ(delayed->delay, 1ms);
  EXPECT_EQ(std::get<FocusRenameInput>(delayed->message).focus_id,
            fb::folder_edit_focus_id((fx.lib / "A").string()));
  // A failed submit still counts as applied; its text is the status.
  fx.run(M{M::RenameInput{{fb::RenameEditEvent::Kind::Submitted, "a:b"}}});
  EXPECT_EQ(fx.app.status, "Folder rename failed: use a plain folder name");

  // With the source root selected there is no subfolder to rename.
  fb::select_folder(fx.app.browser, fx.lib.string());
  fx.run(M{M::BeginRename{}});
  EXPECT_EQ(fx.app.status, "Select a subfolder to rename");
  context = fx.run(M{M::BeginNewFolder{}});
  EXPECT_EQ(fx.app.status, "Creating new folder");
  EXPECT_EQ(context.size(), 1u);
  // The new folder is created in the selected folder, the lib root, as the directory check below
  // confirms.
  fx.run(M{M::RenameInput{{fb::RenameEditEvent::Kind::Submitted, "Pads"}}});
  EXPECT_EQ(fx.app.status, "Created folder Pads");
  EXPECT_TRUE(fs::is_directory(fx.lib / "Pads"));
}

TEST(FolderBrowserActions, SplitterSortAndColumns) {
  Fixture fx;
  auto& state = fx.app.browser;
  fx.run(M{M::ResizeCollections{fb::DragPhase::Started, {0.0f, 500.0f}}});
  fx.run(M{M::ResizeCollections{fb::DragPhase::Moved, {0.0f, 300.0f}}});
  EXPECT_EQ(state.collections_height, 260.0f);
  // Ended still applies its pointer position before clearing collections_resize, so the height
  // changes again here.
  fx.run(M{M::ResizeCollections{fb::DragPhase::Ended, {0.0f, 600.0f}}});
  EXPECT_EQ(state.collections_height, 72.0f);
  EXPECT_FALSE(state.collections_resize);
  fx.run(M{M::ResizeCollections{fb::DragPhase::Moved, {0.0f, 0.0f}}});
  EXPECT_EQ(state.collections_height, 72.0f) << "no drag without a start";

  // The key starts as "name" and ascending. The first click toggles it to descending and the
  // second back to ascending, which is what the checks see. The third makes it descending, and a
  // click on a different key resets it to ascending.
  fx.run(M{M::SortBy{"name"}});
  fx.run(M{M::SortBy{"name"}});
  EXPECT_EQ(state.sort_key, "name");
  EXPECT_FALSE(state.sort_descending);
  fx.run(M{M::SortBy{"name"}});
  EXPECT_TRUE(state.sort_descending);
  fx.run(M{M::SortBy{"size"}});
  EXPECT_EQ(state.sort_key, "size");
  EXPECT_FALSE(state.sort_descending);

  auto& columns = state.columns.columns;
  ASSERT_GE(columns.size(), 3u);
  const std::string first = columns[0].key;
  // The resize is anchored at x=100; a move to 600 is a 500-pixel drag and gives 420. Ended at
  // -900 is still applied, giving 48, and it ends the resize.
  fx.run(M{M::ResizeColumn{fb::DragPhase::Started, 100.0f, first}});
  fx.run(M{M::ResizeColumn{fb::DragPhase::Moved, 600.0f, first}});
  EXPECT_EQ(columns[0].width, 420.0f);
  fx.run(M{M::ResizeColumn{fb::DragPhase::Ended, -900.0f, first}});
  EXPECT_EQ(columns[0].width, 48.0f);
  EXPECT_FALSE(state.column_resize);

  // Three columns with fixed widths make the positions used by the move below predictable.
  columns.resize(3);
  columns[0].width = 240.0f;
  columns[1].width = 68.0f;
  columns[2].width = 58.0f;
  const std::string third = columns[2].key;
  // Grabbed at its centre (328 + 29), dropped with its centre at 200.
  fx.run(M{M::MoveColumn{fb::DragPhase::Started, 357.0f, third}});
  // With the third column's left edge at 328, the first column spans 20 to 260 and the second 260
  // to 328. A centre at 200 falls before the second column, so the moved column becomes the
  // second.
  fx.run(M{M::MoveColumn{fb::DragPhase::Ended, 200.0f, third}});
  EXPECT_EQ(columns[1].key, third);
  EXPECT_FALSE(state.column_drag);
}

TEST(FolderBrowserActions, ActionEvents) {
  // Only the child run logs and captures; the parent branch below just checks that the child
  // passed.
  if (ombrel_testing::child_case()) {
    gui_app::testing::init_debug_logging();
    // Collects slog events for as long as it lives, so only events logged after this line are
    // compared.
    slog::CaptureGuard capture;
    Fixture fx;
    const std::string a = (fx.lib / "A").string();
    // The same three answers as in the first test: a cancel, an existing source and a name that is
    // not UTF-8.
    fx.answer(std::nullopt);
    fx.answer(fx.lib);
    const fs::path bad = fx.dir / "bad\xff";
    fs::create_directories(bad);
    fx.answer(bad);
    fx.run(M{M::SelectSource{"assets"}});
    fx.run(M{M::SelectSource{fx.lib.string()}});
    fx.run(M{M::OpenSourceContextMenu{{0.0f, 0.0f}, "gone"}});
    fx.run(M{M::ActivateFolder{a}});
    fx.run(M{M::OpenFolderContextMenu{{0.0f, 0.0f}, "/nowhere"}});
    fx.run(M{M::BeginRename{}});
    fx.run(M{M::RenameInput{{fb::RenameEditEvent::Kind::Changed, "x"}}});
    fx.run(M{M::RenameInput{{fb::RenameEditEvent::Kind::Submitted, "A"}}});
    fx.run(M{M::BeginNewFolder{}});
    fx.run(M{M::RenameInput{{fb::RenameEditEvent::Kind::Submitted, ""}}});
    fb::select_folder(fx.app.browser, fx.lib.string());
    fx.run(M{M::BeginRename{}});
    // Clears any open edit and focuses a file, so that the new-folder begin below is expected to
    // fail with create_begin_failed.
    fx.app.browser.folder_edit.reset();
    fx.app.browser.focused_file = (fx.lib / "A/a.wav").string();
    fx.run(M{M::BeginNewFolder{}});

    std::vector<std::string> actions;
    for (const auto& e : capture.events(logging::kActionDebugTarget)) {
      if (e.message != "Action debug event") continue;
      // Scan actions are left out, so only the actions run above are compared.
      if (e.field_text("action").starts_with("folder_browser.scan")) continue;
      // Empty fields still leave their separating spaces, which is why several expected lines end
      // in a space.
      actions.push_back(fmt::format("{} {} [{}] {} {}", e.field_text("action"), e.field_text("pane"),
                                    e.field_text("source"), e.field_text("outcome"), e.field_text("error")));
    }
    // The Changed rename input logs no event, and both Submitted inputs log "applied", including
    // the one with an empty name.
    const std::vector<std::string> expected = {
        "folder_browser.add_source_dialog folder_browser [] cancelled ",
        "folder_browser.add_source_dialog folder_browser [] short_circuit source_not_queued",
        "folder_browser.add_source_dialog folder_browser [] error source_path_not_utf8",
        "folder_browser.select_source folder_browser [Assets] scan_queued ",
        "folder_browser.select_source folder_browser [assets] applied ",
        "folder_browser.select_source folder_browser [] short_circuit source_not_found",
        "folder_browser.select_source folder_browser [" + fx.lib.string() + "] applied ",
        "browser.context_menu.source.open sources [] error source unavailable",
        "folder_browser.activate_folder folder_browser [" + a + "] applied ",
        "browser.context_menu.folder.open folder_browser [] error folder unavailable",
        "folder_browser.rename.begin folder_browser [folder] success ",
        "folder_browser.rename.submit folder_browser [] applied ",
        "folder_browser.folder.create_begin folder_browser [folder] success ",
        "folder_browser.rename.submit folder_browser [] applied ",
        "folder_browser.rename.begin folder_browser [] error rename_begin_failed",
        "folder_browser.folder.create_begin folder_browser [] error create_begin_failed",
    };
    EXPECT_EQ(actions, expected);
    // Returning here keeps the child from reaching the parent branch and starting another child.
    return;
  }
  // Runs this test's child case, named "events", and expects it to pass.
  gui_app::testing::expect_logged_child_passes("events");
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser_rename_actions
