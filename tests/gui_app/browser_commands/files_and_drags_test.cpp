// Copying the selection to the clipboard, files dropped on the waveform from
// outside, and the drags of sample rows: on real temporary folders, with a
// recording clipboard.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "../file_ops_support.h"
#include "../playback/playback_fixture.h"
#include "gui_app/actions/files_and_drags.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/internal_drag.h"
#include "message_match.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fb = folder_browser;
namespace fs = std::filesystem;
namespace rt = corvane::application::runtime;
using testing::PlaybackRig;
using Kind = m::NativeFileDropEvent::Kind;
using Task = rt::Task<GuiMessage>;

// Stands in for the desktop clipboard so tests can inspect every write; while `failure` holds a
// text, `write_files` returns it as the error and records nothing, and `write_text` always
// succeeds.
class RecordingClipboard final : public folder_browser::ClipboardWriter {
 public:
  // Each successful call appends one inner vector, so a test compares whole calls in order; for
  // example, copying `b` and then `a`, `b`, `c` records {{b}, {a, b, c}}.
  std::expected<void, std::string> write_files(std::span<const fs::path> paths) override {
    // The failure check comes before the append, so a failed write leaves `files` exactly as it
    // was.
    if (failure) return std::unexpected(*failure);
    files.emplace_back(paths.begin(), paths.end());
    return {};
  }
  std::expected<void, std::string> write_text(std::string_view text) override {
    texts.emplace_back(text);
    return {};
  }
  std::vector<std::vector<fs::path>> files;
  std::vector<std::string> texts;
  // Tests set this partway through to make every later file write fail with this text.
  std::optional<std::string> failure;
};

// A rig whose browser shows the rig's folder as read from disk.
struct DiskRig : PlaybackRig {
  // The source folder is "lib" inside the rig's temporary folder; `show`, `wav_in` and the tests'
  // expected paths all derive from it.
  fs::path root() const { return dir.path() / "lib"; }
  // Replaces the browser with one source, id and name "lib", rooted at `root()`; the tests write
  // their files before calling it.
  void show() { app->browser = fb::build_folder_browser({fb::new_source_entry("lib", "lib", root())}, "lib"); }
  // Creates missing parent folders first, so a nested relative path such as "A/a.wav" works on a
  // fresh rig; returns the absolute path, which tests pass to `key_of`.
  fs::path wav_in(const fs::path& relative, int frames = 4000) {
    const fs::path p = root() / relative;
    fs::create_directories(p.parent_path());
    testing::write_wav(p, frames);
    return p;
  }
  // A WAV file outside the source, as another program offers it.
  fs::path outside(const std::string& name, int frames = 4000) {
    // "outside" is a sibling of "lib", so a file made here is not inside the source, and dropping
    // it has to copy it in.
    fs::create_directories(dir / "outside");
    testing::write_wav(dir / "outside" / name, frames);
    return dir / "outside" / name;
  }
  // Each call uses a fresh `UpdateContext`, so the returned tasks are only the ones queued by this
  // one message.
  std::vector<Task> run(GuiMessage message) {
    UpdateContext context;
    update(*app, std::move(message), context);
    return context.take_tasks();
  }
  // Gives the names in the browser's sorted order; the tests expect "a.wav" before "Kick.WAV",
  // which raw byte order would reverse.
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const fb::FileEntry* row : fb::sorted_folder_files(app->browser)) names.push_back(row->name);
    return names;
  }
};

// Target 12 is the element the tests' drops are accepted on; tests pass other ids (30000, 40) to
// land on another element, and `std::nullopt` for an unknown pointer position.
m::NativeFileDropEvent drop_event(Kind kind, std::optional<fs::path> path, std::optional<std::uint64_t> target = 12) {
  m::NativeFileDropEvent event;
  event.kind = kind;
  event.path = std::move(path);
  event.target = target;
  return event;
}

// Counts regular files in the whole tree, so a folder that is named like a WAV file is not
// counted; the refusal test uses this to prove nothing was copied into the source.
std::size_t count_files(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// True when any queued task is a `Perform` named "gui-sample-load"; an accepted drop queues it and
// a refused one must not.
bool queued_load(const std::vector<Task>& tasks) {
  for (const Task& task : tasks) {
    if (const auto* perform = task.get_if<Task::Perform>(); perform && perform->name.view() == "gui-sample-load") {
      return true;
    }
  }
  return false;
}

// The first drop keeps the file's own name, including its upper-case extension; dropping the same
// file again finds that name taken and inserts "_copy001" before the extension instead of
// replacing anything.
TEST(FileDropImport, ACapitalWavIsCopiedUnderItsNameThenTheFirstFreeCopyName) {
  DiskRig rig;
  (void)rig.wav_in("a.wav");
  // 1234 frames makes the dropped file's bytes differ from the 4000-frame "a.wav", so the byte
  // comparisons below can tell which file was copied.
  const fs::path dropped = rig.outside("Kick.WAV", 1234);
  rig.show();

  auto tasks = rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, dropped)});
  const fs::path first = rig.root() / "Kick.WAV";
  EXPECT_EQ(ombrel_test::read_all(first), ombrel_test::read_all(dropped));
  EXPECT_EQ(rig.app->status, "Loading Kick.WAV");
  EXPECT_TRUE(queued_load(tasks));
  // After an import, focus and selection move to the new copy, and the listing shows it without a
  // separate rescan.
  EXPECT_EQ(rig.app->browser.focused_file, ombrel_test::key_of(first));
  EXPECT_EQ(fb::effective_selection(rig.app->browser), std::set<std::string>{ombrel_test::key_of(first)});
  EXPECT_EQ(rig.listed(), (std::vector<std::string>{"a.wav", "Kick.WAV"}));

  // A dropped file with no target (pointer unknown) is accepted too.
  tasks = rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, dropped, std::nullopt)});
  // The suffix is placed before the extension, and the extension keeps its case: "Kick.WAV"
  // becomes "Kick_copy001.WAV".
  const fs::path second = rig.root() / "Kick_copy001.WAV";
  EXPECT_EQ(ombrel_test::read_all(second), ombrel_test::read_all(dropped));
  EXPECT_EQ(rig.app->status, "Loading Kick_copy001.WAV");
  EXPECT_EQ(fb::effective_selection(rig.app->browser), std::set<std::string>{ombrel_test::key_of(second)});
  EXPECT_TRUE(queued_load(tasks));
  EXPECT_EQ(ombrel_test::read_all(first), ombrel_test::read_all(dropped)) << "the first copy is not replaced";
}

// Creates a file at the candidate right after the free-name check, as another
// program might.
class TakesTheCandidate final : public fb::FileOps {
 public:
  fs::path candidate;
  bool taken = false;
  // Asks the real check first; the first time it is asked about `candidate` while that name is
  // free, it writes a foreign file there and still answers false. The import therefore picks a
  // name that is already taken by the time it copies. Every later call reports what is really on
  // disk.
  bool entry_exists(const fs::path& path) override {
    const bool exists = fb::FileOps::entry_exists(path);
    if (!taken && path == candidate && !exists) {
      taken = true;
      ombrel_test::write_text(path, "someone else's file");
      return false;
    }
    return exists;
  }
};

// The existing "kick.wav" makes "kick_copy001.wav" the first candidate; the file that races in is
// kept, and the copy goes to "kick_copy002.wav". The import must not overwrite a name that becomes
// taken after its check.
TEST(FileDropImport, ANameTakenJustBeforeTheCopyIsLeftAloneAndTheNextNameUsed) {
  DiskRig rig;
  (void)rig.wav_in("kick.wav");
  const fs::path dropped = rig.outside("kick.wav", 999);
  rig.show();
  TakesTheCandidate ops;
  ops.candidate = rig.root() / "kick_copy001.wav";
  UpdateContext context;
  // Calls the action directly because `run` gives no way to pass a custom `FileOps`.
  actions::import_dropped_files(*rig.app, drop_event(Kind::Dropped, dropped), context, ops);
  EXPECT_TRUE(ops.taken);
  EXPECT_EQ(ombrel_test::read_all(ops.candidate), "someone else's file");
  EXPECT_EQ(ombrel_test::read_all(rig.root() / "kick_copy002.wav"), ombrel_test::read_all(dropped));
  EXPECT_EQ(rig.app->status, "Loading kick_copy002.wav");
}

// Each refused drop copies nothing, queues no load and leaves loading idle; an empty `status` in a
// case means the status must still read "before".
TEST(FileDropImport, RefusedAndIgnoredDropsCopyNothing) {
  struct Case {
    const char* name;
    std::string dropped;  // below the rig's "outside" folder
    std::optional<std::uint64_t> target;
    std::string status;   // "" : left as it was
  };
  const std::vector<Case> cases = {
      {"mp3", "loop.mp3", 12, "Unsupported waveform drop: loop.mp3"},
      {"folder", "Drums.wav", 12, "Unsupported waveform drop: Drums.wav"},
      {"missing file", "gone.wav", 12, "Unsupported waveform drop: gone.wav"},
      {"another element", "kick.wav", 30000, ""},
  };
  for (const Case& c : cases) {
    DiskRig rig;
    (void)rig.wav_in("a.wav");
    // Makes a folder named "Drums.wav", so a drop can end with ".wav" without being a file.
    fs::create_directories(rig.dir / "outside" / "Drums.wav");
    ombrel_test::write_text(rig.dir / "outside" / "loop.mp3", "ID3");
    testing::write_wav(rig.dir / "outside" / "kick.wav");
    rig.show();
    rig.app->status = "before";
    const auto tasks = rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, rig.dir / "outside" / c.dropped, c.target)});
    EXPECT_EQ(rig.app->status, c.status.empty() ? "before" : c.status) << c.name;
    // The source holds only "a.wav", so a count of 1 means no copy landed anywhere under it.
    EXPECT_EQ(count_files(rig.root()), 1u) << c.name;
    EXPECT_FALSE(queued_load(tasks)) << c.name;
    EXPECT_EQ(rig.app->sample_load.state, SampleLoadState::Phase::Idle) << c.name;
  }
}

TEST(FileDropImport, FailuresNameTheirCause) {
  // Without a displayed tree.
  {
    // `show` is never called, so the browser has no displayed folder to copy into.
    DiskRig rig;
    testing::write_wav(rig.dir / "kick.wav");
    (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, rig.dir / "kick.wav")});
    EXPECT_EQ(rig.app->status, "External drop failed: no selected folder");
  }
  // The selected folder cannot be made: a file stands where its parent is.
  {
    DiskRig rig;
    testing::write_wav(rig.dir / "kick.wav");
    ombrel_test::write_text(rig.dir / "blocker", "x");
    // The displayed folder's path runs through a regular file, so creating it fails.
    rig.app->browser = ombrel_test::state_showing(ombrel_test::folder_node(rig.dir / "blocker" / "lib"), rig.dir / "blocker" / "lib");
    (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, rig.dir / "kick.wav")});
    // Only the prefix is checked (`rfind` at position 0), because the operating system's error
    // text follows the colon.
    EXPECT_EQ(rig.app->status.rfind("External drop failed: failed to create target folder " +
                                        (rig.dir / "blocker" / "lib").string() + ": ",
                                    0),
              0u)
        << rig.app->status;
    EXPECT_EQ(rig.app->sample_load.state, SampleLoadState::Phase::Idle);
  }
}

// A copy cut short by the file-size limit leaves no partial file behind.
TEST(FileDropImport, ACopyThatFailsHalfwayRemovesItsPartialFile) {
  // Runs in a child process, because the file-size limit and the ignored signal would otherwise
  // stay in force for the whole test binary; the parent only checks the child's exit code.
  if (ombrel_testing::child_case()) {
    DiskRig rig;
    (void)rig.wav_in("a.wav", 10);
    const fs::path dropped = rig.dir / "big.wav";
    // 100000 frames makes the source larger than the 100000-byte limit, so the copy fails partway
    // through.
    testing::write_wav(dropped, 100000);
    rig.show();
    // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of killing
    // the process.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, dropped)});
    const fs::path destination = rig.root() / "big.wav";
    EXPECT_EQ(rig.app->status, "External drop failed: failed to copy " + dropped.string() + " to " +
                                   destination.string() + ": File too large");
    // The partial file is removed, and the listing shows only the original file.
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(rig.listed(), std::vector<std::string>{"a.wav"});
    return;
  }
  const auto r = ombrel_testing::run_in_child("fsize");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

// Runs in a child with debug logging on, so the captured action lines come only from the steps
// below, in order.
TEST(FileDropImport, CopiesDropsAndMovesReportTheirActionEvents) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    DiskRig rig;
    const fs::path a = rig.wav_in("A/a.wav");
    fs::create_directories(rig.root() / "B");
    testing::write_wav(rig.dir / "kick.wav");
    ombrel_test::write_text(rig.dir / "loop.mp3", "ID3");
    rig.show();
    RecordingClipboard clipboard;
    rig.app->desktop.clipboard = &clipboard;
    (void)rig.run(m::CopySelectedFiles{});
    fb::select_folder(rig.app->browser, ombrel_test::key_of(rig.root() / "A"));
    fb::select_file(rig.app->browser, ombrel_test::key_of(a));
    (void)rig.run(m::CopySelectedFiles{});
    // From here on, clipboard writes fail, and the third copy logs the error text.
    clipboard.failure = "no owner";
    (void)rig.run(m::CopySelectedFiles{});
    (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, rig.dir / "loop.mp3")});
    (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Dropped, rig.dir / "kick.wav")});
    (void)rig.run(m::FolderBrowser{fb::FolderBrowserMessage{fb::FolderBrowserMessage::DropOnFolder{ombrel_test::key_of(rig.root() / "B")}}});
    // The drop on B just above had no row drag behind it, so it was logged as "unchanged"; this
    // selection and the drag below make the next drop a real move.
    fb::select_file(rig.app->browser, ombrel_test::key_of(a));
    (void)rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragStarted, 1, 2});
    (void)rig.run(m::FolderBrowser{fb::FolderBrowserMessage{fb::FolderBrowserMessage::DropOnFolder{ombrel_test::key_of(rig.root() / "B")}}});
    std::vector<std::string> lines;
    // Selection lines are filtered out because the selections above add them, and the test checks
    // only the copy, drop and move events.
    for (const std::string& line : testing::action_lines(capture)) {
      if (line.rfind("browser.select_sample", 0) != 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "browser.copy_selected_files  skipped [no selection]",
                         "browser.copy_selected_files  success",
                         "browser.copy_selected_files  error [no owner]",
                         "waveform.external_file_drop  unsupported [unsupported file type]",
                         "waveform.external_file_drop  copied",
                         "browser.drag_drop.move  unchanged",
                         "browser.drag_drop.move  success",
                     }));
    return;
  }
  testing::expect_logged_child_passes("events");
}

// A hover over the waveform records the path and whether it is a WAV file; a cancelled hover, a
// hover over another element, or a hover with no path each clear the mark.
TEST(FileDropImport, HoverMarksWavFilesOverTheWaveformOnly) {
  DiskRig rig;
  testing::write_wav(rig.dir / "kick.wav");
  ombrel_test::write_text(rig.dir / "loop.MP3", "ID3");
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Hovered, rig.dir / "kick.wav")});
  // The second field is true for a WAV file and false for "loop.MP3".
  EXPECT_EQ(rig.app->external_drag_hover, (ExternalDragHover{(rig.dir / "kick.wav").string(), true}));
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Hovered, rig.dir / "loop.MP3")});
  EXPECT_EQ(rig.app->external_drag_hover, (ExternalDragHover{(rig.dir / "loop.MP3").string(), false}));
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::HoverCancelled, std::nullopt)});
  EXPECT_FALSE(rig.app->external_drag_hover);
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Hovered, rig.dir / "kick.wav")});
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Hovered, rig.dir / "kick.wav", 40)});
  // The previous hover was marked; moving over element 40 clears it rather than keeping it.
  EXPECT_FALSE(rig.app->external_drag_hover) << "over another element";
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Hovered, rig.dir / "kick.wav")});
  (void)rig.run(m::ExternalFilesDropped{drop_event(Kind::Hovered, std::nullopt)});
  EXPECT_FALSE(rig.app->external_drag_hover) << "a hover without a path";
}

// Copying sends the selected files' paths in the browser's display order, whatever order they were
// clicked in, and the status counts them.
TEST(CopySelectedFiles, TheSelectionGoesToTheClipboardInDisplayedOrder) {
  DiskRig rig;
  const fs::path a = rig.wav_in("a.wav"), b = rig.wav_in("b.wav"), c = rig.wav_in("c.wav");
  rig.show();
  RecordingClipboard clipboard;
  rig.app->desktop.clipboard = &clipboard;

  (void)rig.run(m::CopySelectedFiles{});
  EXPECT_EQ(rig.app->status, "Select files before copying");
  EXPECT_TRUE(clipboard.files.empty());

  fb::select_file(rig.app->browser, ombrel_test::key_of(b));
  (void)rig.run(m::CopySelectedFiles{});
  EXPECT_EQ(rig.app->status, "Copied selected file");
  // Ctrl-clicks add `c` and then `a`, yet the clipboard receives `a`, `b`, `c`.
  fb::select_file_with_modifiers(rig.app->browser, ombrel_test::key_of(c), {.ctrl = true});
  fb::select_file_with_modifiers(rig.app->browser, ombrel_test::key_of(a), {.ctrl = true});
  (void)rig.run(m::CopySelectedFiles{});
  EXPECT_EQ(rig.app->status, "Copied 3 selected files");
  EXPECT_EQ(clipboard.files, (std::vector<std::vector<fs::path>>{{b}, {a, b, c}}));

  // The writer's error text comes back after a "Copy failed: " prefix.
  clipboard.failure = "Clipboard write failed: no owner";
  (void)rig.run(m::CopySelectedFiles{});
  EXPECT_EQ(rig.app->status, "Copy failed: Clipboard write failed: no owner");
}

// Returns a pointer into `tasks`, so it is valid only while that vector lives; it returns null
// when no preview was queued.
const Task::SetDragPreview* preview_of(const std::vector<Task>& tasks) {
  for (const Task& task : tasks) {
    if (const auto* p = task.get_if<Task::SetDragPreview>()) return p;
  }
  return nullptr;
}

// Width is 28 plus 7 per label character, clamped to 96..280. "k.wav" has 5 characters: 28 + 35 =
// 63, raised to 96. The 21-character label gives 175. The 40-character one gives 308, cut to 280.
TEST(RowDrags, StartingADragPushesAPreviewSizedByItsLabelAndTheDragOutOffer) {
  struct Case {
    std::string name;
    float width;
  };
  // 28 + 7 per character, within 96..280.
  const std::vector<Case> cases = {{"k.wav", 96.0f},
                                   {"abcdefghijklmnopq.wav", 28.0f + 7.0f * 21},
                                   {std::string(36, 'x') + ".wav", 280.0f}};
  for (const Case& c : cases) {
    DiskRig rig;
    const fs::path file = rig.wav_in(c.name);
    rig.show();
    const auto tasks = rig.run(m::BeginSampleDrag{ombrel_test::key_of(file), m::kDragStarted, 40, 50});
    const auto* preview = preview_of(tasks);
    ASSERT_NE(preview, nullptr) << c.name;
    EXPECT_EQ(preview->label, c.name);
    EXPECT_EQ(preview->width, c.width) << c.name;
    EXPECT_EQ(preview->height, 20.0f);
    // The preview is placed at the pointer position given with the start message.
    EXPECT_EQ(std::pair(preview->x, preview->y), std::pair(40.0f, 50.0f));
    // Starting a drag queues exactly two tasks: the preview first, then the offer of the file to
    // other programs.
    ASSERT_EQ(tasks.size(), 2u);
    auto* offer = const_cast<Task&>(tasks[1]).get_if<Task::SetExternalDragPayload>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->request.paths, std::vector<fs::path>{file});
    // The drag's end comes back as the application's message.
    EXPECT_TRUE(testing::same_message(offer->request.on_finish(rt::ExternalDragOutcome::Moved),
                                      GuiMessage(m::ExternalDragFinished{rt::ExternalDragOutcome::Moved})));
  }
}

TEST(RowDrags, MovesFollowAPayloadAndTheEndClearsEverything) {
  DiskRig rig;
  const fs::path a = rig.wav_in("a.wav");
  rig.show();
  // A move without a payload changes nothing.
  const std::uint64_t generation = rig.app->browser.interaction_generation;
  auto tasks = rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragMoved, 5, 6});
  EXPECT_TRUE(tasks.empty());
  EXPECT_FALSE(rig.app->browser.drag_pointer);
  EXPECT_EQ(rig.app->browser.interaction_generation, generation);

  (void)rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragStarted, 1, 2});
  // Once a drag has started, a move only updates `drag_pointer` and queues no task.
  tasks = rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragMoved, 30, 40});
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(rig.app->browser.drag_pointer, (std::pair{30.0f, 40.0f}));
  // The end of the drag clears the preview and the external offer, the payload and the pointer,
  // and raises the generation.
  tasks = rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragEnded, 30, 40});
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_TRUE(tasks[0].get_if<Task::ClearDragPreview>());
  EXPECT_TRUE(tasks[1].get_if<Task::ClearExternalDragPayload>());
  EXPECT_TRUE(rig.app->browser.drag.is_none());
  EXPECT_FALSE(rig.app->browser.drag_pointer);
  EXPECT_GT(rig.app->browser.interaction_generation, generation);
}

// Each outcome of a drag out of the window gets its own status. The end queues only the preview
// clear, unlike `kDragEnded`, which also clears the offer.
TEST(RowDrags, TheEndOfADragOutOfTheWindowNamesItsEffect) {
  struct Case {
    rt::ExternalDragResult outcome;
    const char* status;
  };
  const std::vector<Case> cases = {
      {rt::ExternalDragOutcome::Copied, "Dragged item externally"},
      {rt::ExternalDragOutcome::Moved, "Moved item externally"},
      {rt::ExternalDragOutcome::Linked, "Linked item externally"},
      {rt::ExternalDragOutcome::Cancelled, "External drag cancelled"},
      {std::unexpected(std::string("copy")), "External drag failed: copy"},
  };
  for (const Case& c : cases) {
    DiskRig rig;
    const fs::path a = rig.wav_in("a.wav");
    rig.show();
    (void)rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragStarted, 1, 2});
    // The error case's text is appended to "External drag failed: ".
    const auto tasks = rig.run(m::ExternalDragFinished{c.outcome});
    EXPECT_EQ(rig.app->status, c.status);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(tasks[0].get_if<Task::ClearDragPreview>());
    EXPECT_TRUE(rig.app->browser.drag.is_none());
  }
}

TEST(RowDrags, FinishInternalDragActsOnAnExtractionOnly) {
  DiskRig rig;
  const fs::path a = rig.wav_in("a.wav");
  rig.show();
  (void)rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragStarted, 1, 2});
  // A copy of the payload is kept so that the drag can be compared after the finish message.
  const fb::DragPayload rows = rig.app->browser.drag;
  ASSERT_FALSE(rows.is_none());
  // With a drag of rows, the finish queues nothing and leaves both the payload and the pointer
  // unchanged.
  EXPECT_TRUE(rig.run(m::FinishInternalDrag{}).empty());
  EXPECT_EQ(rig.app->browser.drag, rows) << "a drag of rows is left alone";
  EXPECT_EQ(rig.app->browser.drag_pointer, (std::pair{1.0f, 2.0f}));

  // The extraction written into the shown folder appears there.
  const fs::path extracted = rig.wav_in("a_extract.wav");
  // Replaces the row drag with an extraction of a file already written into the shown folder.
  fb::begin_extraction_drag(rig.app->browser, extracted, {3, 4});
  const std::uint64_t generation = rig.app->browser.interaction_generation;
  const auto tasks = rig.run(m::FinishInternalDrag{});
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_TRUE(rig.app->browser.drag.is_none());
  EXPECT_FALSE(rig.app->browser.drag_pointer);
  // Finishing an extraction raises the generation by exactly one, and the listing then shows the
  // extracted file.
  EXPECT_EQ(rig.app->browser.interaction_generation, generation + 1);
  EXPECT_EQ(rig.app->status, "Extracted a_extract.wav");
  EXPECT_EQ(rig.listed(), (std::vector<std::string>{"a.wav", "a_extract.wav"}));
}

// Moving the loaded file, and then a folder that contains it, updates the loaded path and moves
// the moved file's tag to its new key.
TEST(RowDrags, AMoveOntoAFolderRebasesTheLoadedPathAndTheTags) {
  // A file, then the folder above the loaded file.
  DiskRig rig;
  const fs::path a = rig.wav_in("A/a.wav"), b = rig.wav_in("A/b.wav");
  fs::create_directories(rig.root() / "B");
  rig.show();
  fb::select_folder(rig.app->browser, ombrel_test::key_of(rig.root() / "A"));
  // Loads `a` through the playback rig, so the waveform has a loaded path that must follow the
  // move.
  rig.load(a);
  ASSERT_TRUE(rig.app->waveform.loaded);
  rig.app->tag_cache.insert_or_assign(ombrel_test::key_of(a), {"kick"});
  rig.app->tag_cache.insert_or_assign(ombrel_test::key_of(b), {"snare"});

  (void)rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragStarted, 1, 2});
  auto tasks = rig.run(m::FolderBrowser{fb::FolderBrowserMessage{fb::FolderBrowserMessage::DropOnFolder{ombrel_test::key_of(rig.root() / "B")}}});
  const fs::path moved = rig.root() / "B" / "a.wav";
  EXPECT_TRUE(fs::exists(moved));
  EXPECT_EQ(rig.app->waveform.loaded->path, moved);
  // The tag is moved to the new key, and none is left under the old one.
  EXPECT_TRUE(rig.app->tag_cache.find(ombrel_test::key_of(moved)));
  EXPECT_FALSE(rig.app->tag_cache.find(ombrel_test::key_of(a)));
  EXPECT_EQ(rig.app->status, "Moved 1 file");
  // The preview clear and the offer clear come first, in that order; other tasks may follow.
  ASSERT_GE(tasks.size(), 2u);
  EXPECT_TRUE(tasks[0].get_if<Task::ClearDragPreview>());
  EXPECT_TRUE(tasks[1].get_if<Task::ClearExternalDragPayload>());

  // The folder B (holding the loaded file) dragged into A.
  fb::handle_browser_pointer_event(
      rig.app->browser, fb::FolderBrowserMessage{fb::FolderBrowserMessage::FolderRowDrag{
                            fb::DragPhase::Started, {1, 2}, ombrel_test::key_of(rig.root() / "B")}});
  // The folder drag is started through the pointer handler, because `BeginSampleDrag` starts drags
  // of file rows.
  ASSERT_FALSE(rig.app->browser.drag.is_none());
  (void)rig.run(m::FolderBrowser{fb::FolderBrowserMessage{fb::FolderBrowserMessage::DropOnFolder{ombrel_test::key_of(rig.root() / "A")}}});
  // B moves into A as a whole, so the loaded file ends up two levels below A.
  const fs::path nested = rig.root() / "A" / "B" / "a.wav";
  EXPECT_TRUE(fs::exists(nested)) << rig.app->status;
  EXPECT_EQ(rig.app->waveform.loaded->path, nested);
  EXPECT_TRUE(rig.app->tag_cache.find(ombrel_test::key_of(nested)));
  // `b` never moved, so its key and tag stay as they were.
  EXPECT_TRUE(rig.app->tag_cache.find(ombrel_test::key_of(b))) << "a tag outside the move stays";
}

// B already holds an "a.wav", so the move is refused: the status names the clash, the drag still
// ends, and the source file stays.
TEST(RowDrags, ARefusedMoveEndsTheDragWithItsText) {
  DiskRig rig;
  const fs::path a = rig.wav_in("A/a.wav");
  (void)rig.wav_in("B/a.wav");
  rig.show();
  fb::select_folder(rig.app->browser, ombrel_test::key_of(rig.root() / "A"));
  (void)rig.run(m::BeginSampleDrag{ombrel_test::key_of(a), m::kDragStarted, 1, 2});
  (void)rig.run(m::FolderBrowser{fb::FolderBrowserMessage{fb::FolderBrowserMessage::DropOnFolder{ombrel_test::key_of(rig.root() / "B")}}});
  EXPECT_NE(rig.app->status.find("already exists"), std::string::npos) << rig.app->status;
  EXPECT_TRUE(rig.app->browser.drag.is_none());
  EXPECT_TRUE(fs::exists(a));
}

}  // namespace
}  // namespace ombrel::gui_app
