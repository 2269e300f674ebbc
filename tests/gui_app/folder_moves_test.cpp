/*
 * Tests drop_on_folder, which moves dragged files, a dragged folder or an extraction file into a
 * target folder, and two path helpers, unique_copy_path and rebase_loaded_path_after_move. Each
 * test builds a Library fixture in a temporary folder, puts a DragPayload on its
 * FolderBrowserState, calls drop_on_folder with real or ScriptedFileOps, and then checks three
 * things: the disk, the returned FolderDrop (status and moves), and the browser view (tree rows,
 * selection, focus, expansion). A refused drop must leave the disk and the tree as they were. A
 * failure after some renames must move those back, and a failed move back is added to the error
 * text. ScriptedFileOps injects a failure by rename ordinal and errno, and before_rename can
 * create a file just before a rename.
 */
#include "gui_app/folder_browser/moves.h"

#include <sys/stat.h>


#include <fmt/format.h>
#include <gtest/gtest.h>

#include "browser_tree_support.h"
#include "file_ops_support.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace ombrel_test;


// A source "lib" in a temporary folder: A/{a1,a2,a3}.wav, B/{b.wav, Sub/},
// C/ and the extraction file outside the source. The browser shows A with
// a1 and a2 selected, a2 focused.
struct Library {
  // Members initialise in declaration order, so dir must come first: every path below is built
  // from it.
  ombrel_testing::TempDir dir;
  fs::path root = dir / "lib";
  fs::path a = root / "A";
  fs::path b = root / "B";
  fs::path c = root / "C";
  // The extraction file lives under out/, outside root, so it is never a row of the source tree.
  fs::path extraction = dir / "out/kick.wav";
  FolderBrowserState state;

  Library() {
    for (const char* name : {"a1.wav", "a2.wav", "a3.wav"}) write_text(a / name, name);
    write_text(b / "b.wav", "b");
    fs::create_directories(b / "Sub");
    fs::create_directories(c);
    write_text(extraction, "extracted");
    // The tree is built only after the files are written, so the first state reflects them.
    reload();
  }
  void reload() {
    // build_folder_browser reads the disk only here. Later disk changes stay invisible to state
    // until the next reload, which is how the tests simulate changes made behind the browser's
    // back.
    state = build_folder_browser({new_source_entry(key_of(root), "lib", root)}, key_of(root));
    state.expanded.insert(key_of(a));
    state.selected_folder = key_of(a);
    state.selected_files = {key_of(a / "a1.wav"), key_of(a / "a2.wav")};
    state.focused_file = key_of(a / "a2.wav");
    // A non-zero offset lets tests see whether a drop resets the list position (0 when the target
    // is shown) or keeps it (extraction).
    state.file_list_offset = 4;
  }
  // Names are keyed under A as given, duplicates included; the drop itself must collapse them (see
  // the test that drags a3.wav twice).
  void drag_files(std::initializer_list<const char*> names) {
    DragPayload::Files files;
    for (const char* name : names) files.files.push_back(DragKey{key_of(a / name), a / name});
    state.drag = DragPayload{files};
  }
  void drag_folder(const fs::path& folder) { state.drag = DragPayload{DragPayload::Folder{{key_of(folder), folder}}}; }
  void drag_extraction() { state.drag = DragPayload{DragPayload::Extraction{extraction}}; }
  // Returns a copy, so a snapshot taken before a drop can be compared with the tree afterwards.
  std::vector<FolderNode> tree() const { return state.tree; }
};

// Unwraps a result: on error it records a test failure with the error text and returns an empty
// FolderDrop, so the test goes on to its later checks.
FolderDrop ok(const FolderDropResult& result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or(FolderDrop{});
}

// Each case must leave the disk, the tree and the selection untouched. Either an error is
// returned, or a success with no moves and a status only.
TEST(FolderMoves, RefusedDropsMoveNothing) {
  struct Case {
    const char* name;
    std::function<void(Library&, ScriptedFileOps&)> setup;
    std::string target;  // relative to the source root
    std::string error;   // empty: a status without moves
    std::string status;
  };
  const std::vector<Case> cases = {
      {"taken name refuses the whole drop",
       [](Library& l, ScriptedFileOps&) {
         // B already holds a2.wav, so the drop is refused before any rename and a1.wav must not
         // move either; this is checked at the end of the loop.
         write_text(l.b / "a2.wav", "theirs");
         l.drag_files({"a1.wav", "a2.wav", "a3.wav"});
       },
       "B", "File move failed: a2.wav already exists", ""},
      {"second of three renames fails",
       [](Library& l, ScriptedFileOps& ops) {
         // The first rename (a1) succeeds and the second fails, so the drop must move a1 back
         // before reporting.
         ops.failing_renames = {2};
         l.drag_files({"a1.wav", "a2.wav", "a3.wav"});
       },
       "B", "File move failed: Input/output error", ""},
      {"the undo fails too",
       [](Library& l, ScriptedFileOps& ops) {
         // Rename 3 is the move back of a1, so a1 stays stranded in B and the error names both
         // paths.
         ops.failing_renames = {2, 3};
         l.drag_files({"a1.wav", "a2.wav", "a3.wav"});
       },
       "B", "", ""},  // checked below: the file stays in B
      {"folder dropped on its own parent",
       [](Library& l, ScriptedFileOps&) { l.drag_folder(l.b / "Sub"); }, "B", "", "Folder move unchanged"},
      {"folder dropped on itself", [](Library& l, ScriptedFileOps&) { l.drag_folder(l.b); }, "B", "",
       "Drop target unchanged"},
      {"folder dropped below itself", [](Library& l, ScriptedFileOps&) { l.drag_folder(l.b); }, "B/Sub", "",
       "Drop target unchanged"},
      {"file dropped on its own folder", [](Library& l, ScriptedFileOps&) { l.drag_files({"a1.wav"}); }, "A", "",
       "Drop target unchanged"},
      {"target deleted behind the browser's back",
       [](Library& l, ScriptedFileOps&) {
         // C is removed after the tree was built, so the tree still lists it as a target.
         fs::remove(l.c);
         l.drag_files({"a1.wav"});
       },
       "C", "File move failed: target folder is missing", ""},
      {"extraction target deleted",
       [](Library& l, ScriptedFileOps&) {
         fs::remove(l.c);
         l.drag_extraction();
       },
       "C", "Extraction move failed: target folder is missing", ""},
      {"dragged file gone",
       [](Library& l, ScriptedFileOps&) {
         l.drag_files({"a1.wav", "a3.wav"});
         // The payload was built while a3.wav still existed; only the disk loses it.
         fs::remove(l.a / "a3.wav");
       },
       "B", "File move failed: a3.wav is missing", ""},
      {"folder of that name in the target",
       [](Library& l, ScriptedFileOps&) {
         fs::create_directories(l.c / "A");
         l.drag_folder(l.a);
       },
       "C", "Folder move failed: A already exists", ""},
      {"files during a file rename",
       [](Library& l, ScriptedFileOps&) {
         // A pending file rename blocks file drops, whichever file it edits.
         l.state.file_edit = FileEdit{key_of(l.a / "a1.wav"), "x", 1, 0, 0};
         l.drag_files({"a1.wav"});
       },
       "B", "Finish rename before moving files", ""},
      {"folder during a new folder edit",
       [](Library& l, ScriptedFileOps&) {
         l.state.folder_edit = FolderEdit{key_of(l.c / "New folder"), "New folder", key_of(l.c), 1};
         l.drag_folder(l.a);
       },
       "B", "Finish rename before moving a folder", ""},
      {"extraction during a collection rename",
       [](Library& l, ScriptedFileOps&) {
         // A pending collection rename blocks an extraction drop, with the same message as for
         // files.
         l.state.collection_edit = CollectionEdit{"x", 1, 0};
         l.drag_extraction();
       },
       "B", "Finish rename before moving files", ""},
      {"cross-device rename",
       [](Library& l, ScriptedFileOps& ops) {
         ops.failing_renames = {1};
         // EXDEV gives the system text shown in the error, so the message comes from the errno
         // rather than a custom string.
         ops.fail_errno = EXDEV;
         l.drag_files({"a1.wav"});
       },
       "B", "File move failed: Invalid cross-device link", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    ScriptedFileOps ops;
    // A fresh Library and ScriptedFileOps per case keep injected failures and disk changes from
    // leaking between cases.
    c.setup(lib, ops);  // disk changes here happen behind the browser's back
    const std::vector<FolderNode> before = lib.tree();
    const FolderBrowserState before_state = lib.state;
    // Targets are relative to root, e.g. "B/Sub" becomes root/B/Sub.
    FolderDropResult result = drop_on_folder(lib.state, key_of(lib.root / c.target), ops);
    // This case's error embeds temporary paths, so it cannot sit in the table and is checked here.
    if (std::string(c.name) == "the undo fails too") {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), fmt::format("File move failed: Input/output error (could not move back: {} to {}: "
                                            "Input/output error)",
                                            key_of(lib.b / "a1.wav"), key_of(lib.a / "a1.wav")));
      EXPECT_TRUE(fs::exists(lib.b / "a1.wav"));
      // a2.wav was never moved, because its rename was the one that failed.
      EXPECT_TRUE(fs::exists(lib.a / "a2.wav"));
      EXPECT_EQ(lib.tree(), before);
      continue;
    }
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
      // An error leaves the drag payload set. A refusal without moves clears it and bumps
      // interaction_generation instead.
      EXPECT_FALSE(lib.state.drag.is_none()) << "the caller ends the drag after an error";
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_TRUE(result->moves.empty());
      EXPECT_EQ(result->status, c.status);
      EXPECT_TRUE(lib.state.drag.is_none());
      EXPECT_NE(lib.state.interaction_generation, before_state.interaction_generation);
    }
    // Nothing moved on disk nor in the tree; the view is where it was.
    EXPECT_EQ(lib.tree(), before);
    EXPECT_EQ(lib.state.selected_folder, before_state.selected_folder);
    EXPECT_EQ(lib.state.selected_files, before_state.selected_files);
    for (const char* name : {"a1.wav", "a2.wav"}) EXPECT_EQ(read_all(lib.a / name), name);
    EXPECT_TRUE(fs::exists(lib.extraction));
    // Only the taken-name case: B's own a2.wav keeps its content, and a1.wav never reached B.
    if (c.error.find("already exists") != std::string::npos && c.target == "B") {
      EXPECT_EQ(read_all(lib.b / "a2.wav"), "theirs");
      EXPECT_FALSE(fs::exists(lib.b / "a1.wav"));
    }
  }
}

// Both the selection and the focus are cleared first, so this shows where a drop puts them when
// nothing was selected.
TEST(FolderMoves, FilesIntoAnotherFolderShowThatFolderWithExactlyTheMovedFiles) {
  Library lib;
  // a3.wav appears twice, yet the status counts 2 files and moves lists each file once, in
  // first-drag order.
  lib.drag_files({"a3.wav", "a1.wav", "a3.wav"});
  lib.state.selected_files.clear();
  lib.state.focused_file.reset();
  const FolderDrop drop = ok(drop_on_folder(lib.state, key_of(lib.b)));
  EXPECT_EQ(drop.status, "Moved 2 files");
  EXPECT_EQ(drop.moves, (std::vector<FileMove>{{lib.a / "a3.wav", lib.b / "a3.wav"}, {lib.a / "a1.wav", lib.b / "a1.wav"}}));
  EXPECT_EQ(read_all(lib.b / "a1.wav"), "a1.wav");
  EXPECT_FALSE(fs::exists(lib.a / "a1.wav"));
  EXPECT_EQ(lib.state.selected_folder, key_of(lib.b));
  EXPECT_EQ(lib.state.selected_files, (std::set<PathKey>{key_of(lib.b / "a1.wav"), key_of(lib.b / "a3.wav")}));
  // With no prior focus, the focus goes to the first dragged file.
  EXPECT_EQ(lib.state.focused_file, key_of(lib.b / "a3.wav"));
  EXPECT_EQ(lib.state.file_list_offset, 0u);
  EXPECT_TRUE(lib.state.expanded.contains(key_of(lib.b)));
  EXPECT_TRUE(lib.state.drag.is_none());
  // The tree is what a fresh read of the disk gives, rows in order.
  const FolderBrowserState fresh = build_folder_browser({new_source_entry(key_of(lib.root), "lib", lib.root)},
                                                        key_of(lib.root));
  std::vector<std::string> names, fresh_names;
  for (const auto& row : find_folder_entry(*lib.state.tree.front(), key_of(lib.b))->files) names.push_back(row->name);
  for (const auto& row : find_folder_entry(*fresh.tree.front(), key_of(lib.b))->files) fresh_names.push_back(row->name);
  EXPECT_EQ(names, fresh_names);
  EXPECT_EQ(names, (std::vector<std::string>{"a1.wav", "a3.wav", "b.wav"}));
  // A had a1, a2 and a3; after moving two, only a2.wav is left.
  EXPECT_EQ(find_folder_entry(*lib.state.tree.front(), key_of(lib.a))->files.size(), 1u);
}

// Moved rows must merge into B's sorted list, and a row that only the tree knew must be replaced
// by the real file.
TEST(FolderMoves, ManyFilesMergeIntoTheTargetsOrderReplacingStaleRows) {
  Library lib;
  std::vector<std::string> names;
  // Names run from m11 down to m00, so the drag order is the reverse of the sorted order the
  // target must show.
  for (int i = 0; i < 12; ++i) names.push_back(fmt::format("m{:02}.wav", 11 - i));
  for (const auto& name : names) write_text(lib.a / name, name);
  lib.reload();
  // A row for B/m03.wav that only the tree knows (deleted behind its back).
  write_text(lib.b / "m03.wav", "stale");
  // The row is taken from disk while the file exists, then the file is removed, leaving a stale
  // row with size 5.
  upsert_file_entry(lib.state, lib.b / "m03.wav");
  fs::remove(lib.b / "m03.wav");
  DragPayload::Files files;
  for (const auto& name : names) files.files.push_back(DragKey{key_of(lib.a / name), lib.a / name});
  lib.state.drag = DragPayload{files};
  const FolderDrop drop = ok(drop_on_folder(lib.state, key_of(lib.b)));
  EXPECT_EQ(drop.status, "Moved 12 files");
  std::vector<std::string> shown;
  for (const auto& row : find_folder_entry(*lib.state.tree.front(), key_of(lib.b))->files) {
    shown.push_back(row->name);
    // Each moved file holds its own 7-character name as content, so size 7 proves the stale size-5
    // row for m03.wav was replaced. b.wav holds "b", size 1.
    EXPECT_EQ(row->size, row->name == "b.wav" ? 1u : 7u) << row->name;
  }
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  // "b.wav" sorts before every "m…" name, so it heads the list.
  expected.insert(expected.begin(), "b.wav");
  EXPECT_EQ(shown, expected);
}

// The moved keys in the selection and focus are replaced by their new paths; a3.wav, selected but
// not dragged, keeps its old key.
TEST(FolderMoves, SelectedFilesKeepTheirSelectionAndFocusThroughTheMove) {
  Library lib;
  lib.drag_files({"a1.wav", "a2.wav"});
  lib.state.selected_files.insert(key_of(lib.a / "a3.wav"));
  const FolderDrop drop = ok(drop_on_folder(lib.state, key_of(lib.c)));
  EXPECT_EQ(drop.status, "Moved 2 files");
  EXPECT_EQ(lib.state.focused_file, key_of(lib.c / "a2.wav"));
  EXPECT_EQ(lib.state.selected_files,
            (std::set<PathKey>{key_of(lib.c / "a1.wav"), key_of(lib.c / "a2.wav"), key_of(lib.a / "a3.wav")}));
  lib.drag_files({});
  lib.state.selected_folder = key_of(lib.c);
  lib.state.drag = DragPayload{DragPayload::Files{{DragKey{key_of(lib.c / "a1.wav"), lib.c / "a1.wav"}}}};
  // One file gives the singular form of the status.
  EXPECT_EQ(ok(drop_on_folder(lib.state, key_of(lib.a))).status, "Moved 1 file");
}

// Moving folder A rekeys everything under it: the selected subfolder, the focused and selected
// files, the expanded entries, and the rows' os_path.
TEST(FolderMoves, FolderMoveFollowsTheSelectionAndExpansion) {
  Library lib;
  write_text(lib.a / "Deep/d.wav", "d");
  lib.reload();
  lib.state.expanded.insert(key_of(lib.a / "Deep"));
  lib.state.selected_folder = key_of(lib.a / "Deep");
  lib.drag_folder(lib.a);
  const FolderDrop drop = ok(drop_on_folder(lib.state, key_of(lib.c)));
  EXPECT_EQ(drop.status, "Moved folder A");
  EXPECT_EQ(drop.moves, (std::vector<FileMove>{{lib.a, lib.c / "A"}}));
  EXPECT_TRUE(fs::exists(lib.c / "A/Deep/d.wav"));
  EXPECT_EQ(lib.state.selected_folder, key_of(lib.c / "A/Deep"));
  EXPECT_EQ(lib.state.focused_file, key_of(lib.c / "A/a2.wav"));
  EXPECT_TRUE(lib.state.selected_files.contains(key_of(lib.c / "A/a1.wav")));
  EXPECT_TRUE(lib.state.expanded.contains(key_of(lib.c / "A/Deep")));
  // The target C is expanded so the moved folder shows. A's old key is dropped from expanded.
  EXPECT_TRUE(lib.state.expanded.contains(key_of(lib.c)));
  EXPECT_FALSE(lib.state.expanded.contains(key_of(lib.a)));
  const FolderEntry* moved = find_folder_entry(*lib.state.tree.front(), key_of(lib.c / "A/Deep"));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->files.front()->os_path, lib.c / "A/Deep/d.wav");
  EXPECT_EQ(find_folder_entry(*lib.state.tree.front(), key_of(lib.a)), nullptr);
  // An unrelated folder's view stays.
  lib.state.selected_folder = key_of(lib.b);
  lib.drag_folder(lib.c / "A");
  EXPECT_EQ(ok(drop_on_folder(lib.state, key_of(lib.root))).status, "Moved folder A");
  EXPECT_EQ(lib.state.selected_folder, key_of(lib.b));
}

// The name kick.wav is taken in B, so the extraction takes the first free copy name. The view
// keeps its selection, focus and offset, and only B is expanded.
TEST(FolderMoves, ExtractionTakesTheNextCopyNameAndTheViewStays) {
  Library lib;
  write_text(lib.b / "kick.wav", "mine");
  lib.reload();
  const FolderBrowserState before = lib.state;
  lib.drag_extraction();
  FolderDrop drop = ok(drop_on_folder(lib.state, key_of(lib.b)));
  EXPECT_EQ(drop.status, "Extracted kick_copy001.wav");
  EXPECT_EQ(drop.moves, (std::vector<FileMove>{{lib.extraction, lib.b / "kick_copy001.wav"}}));
  EXPECT_EQ(read_all(lib.b / "kick.wav"), "mine");
  EXPECT_EQ(read_all(lib.b / "kick_copy001.wav"), "extracted");
  EXPECT_EQ(lib.state.selected_folder, before.selected_folder);
  EXPECT_EQ(lib.state.selected_files, before.selected_files);
  EXPECT_EQ(lib.state.focused_file, before.focused_file);
  EXPECT_EQ(lib.state.file_list_offset, before.file_list_offset);
  EXPECT_TRUE(lib.state.expanded.contains(key_of(lib.b)));
  EXPECT_NE(find_folder_entry(*lib.state.tree.front(), key_of(lib.b))->files.size(), 0u);

  // The next one; its first candidate is taken just before the rename.
  write_text(lib.extraction, "second");
  ScriptedFileOps ops;
  // The hook creates kick_copy002.wav just before the rename into it. The drop must not overwrite
  // it and must go on to kick_copy003.wav. The exists test keeps the hook from rewriting the file
  // on a later rename.
  ops.before_rename = [&](const fs::path&, const fs::path& to) {
    if (to == lib.b / "kick_copy002.wav" && !fs::exists(to)) write_text(to, "raced");
  };
  lib.drag_extraction();
  drop = ok(drop_on_folder(lib.state, key_of(lib.b), ops));
  EXPECT_EQ(drop.status, "Extracted kick_copy003.wav");
  EXPECT_EQ(read_all(lib.b / "kick_copy002.wav"), "raced");
  EXPECT_EQ(read_all(lib.b / "kick_copy003.wav"), "second");
}

// Unlike an extraction, a file move never picks another name: a file that appears at the target
// just before the rename fails the move. This must hold both with a no-replace rename and with the
// fallback path.
TEST(FolderMoves, NameTakenBetweenCheckAndRenameIsNeverOverwritten) {
  for (bool unsupported_flag : {false, true}) {
    SCOPED_TRACE(unsupported_flag ? "checked rename fallback" : "no-replace rename");
    Library lib;
    ScriptedFileOps ops;
    ops.no_replace_unsupported = unsupported_flag;
    ops.before_rename = [&](const fs::path&, const fs::path& to) {
      if (to == lib.b / "a1.wav" && !fs::exists(to)) write_text(to, "raced");
    };
    lib.drag_files({"a1.wav"});
    const FolderDropResult result = drop_on_folder(lib.state, key_of(lib.b), ops);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "File move failed: a1.wav already exists");
    EXPECT_EQ(read_all(lib.b / "a1.wav"), "raced");
    EXPECT_EQ(read_all(lib.a / "a1.wav"), "a1.wav");
  }
}

TEST(FolderMoves, AcrossFileSystemsIsACleanFailure) {
  Library lib;
  // A real cross-device test needs /dev/shm to exist, to be writable and to sit on a different
  // st_dev than the temporary folder. Otherwise EXDEV is injected on the first rename.
  struct stat here {}, shm {};
  const bool other_device = ::stat(lib.dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
                            here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0;
  ScriptedFileOps ops;
  fs::path elsewhere;
  if (other_device) {
    // A folder of the source that is a link to a folder on another device.
    char pattern[] = "/dev/shm/ombrel-move-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    elsewhere = pattern;
    // A link inside the source gives a target key under root whose real folder is on another
    // device, so the rename crosses devices.
    fs::create_directory_symlink(elsewhere, lib.root / "Shm");
  } else {
    fs::create_directories(lib.root / "Shm");
    ops.failing_renames = {1};
    ops.fail_errno = EXDEV;
  }
  lib.reload();
  lib.drag_files({"a1.wav"});
  const FolderDropResult result = drop_on_folder(lib.state, key_of(lib.root / "Shm"), ops);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "File move failed: Invalid cross-device link");
  EXPECT_EQ(read_all(lib.a / "a1.wav"), "a1.wav");
  EXPECT_FALSE(fs::exists(lib.root / "Shm/a1.wav"));
  // Only a real /dev/shm folder needs removing; the temporary folder cleans up the rest.
  if (!elsewhere.empty()) fs::remove_all(elsewhere);
}

// The disk moves succeed but the tree update fails, so the moves must be undone on disk.
TEST(FolderMoves, TreeUpdateFailureUndoesTheDiskMoves) {
  Library lib;
  lib.drag_files({"a1.wav", "a2.wav"});
  // The source is gone from under the browser while its tree is displayed.
  FolderBrowserState& state = lib.state;
  ScriptedFileOps ops;
  // The source's tree pointer is cleared while state.tree still displays the old tree.
  state.sources.front().tree.reset();
  const FolderDropResult result = drop_on_folder(state, key_of(lib.b), ops);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "File move failed: source tree is unavailable");
  EXPECT_EQ(read_all(lib.a / "a1.wav"), "a1.wav");
  // Both files are back in A: neither is left in B.
  EXPECT_FALSE(fs::exists(lib.b / "a2.wav"));

  // A folder: moved back; an undo that fails too is reported.
  lib.drag_folder(lib.a);
  const FolderDropResult folder = drop_on_folder(state, key_of(lib.c), ops);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "Folder move failed: source tree is unavailable");
  EXPECT_TRUE(fs::exists(lib.a / "a1.wav"));
  EXPECT_FALSE(fs::exists(lib.c / "A"));
  // The rename counter restarts, so rename 2 is the move back of the folder, and it fails with
  // EBUSY.
  ops.renames = 0;
  ops.failing_renames = {2};
  ops.fail_errno = EBUSY;
  const FolderDropResult stuck = drop_on_folder(state, key_of(lib.c), ops);
  ASSERT_FALSE(stuck.has_value());
  EXPECT_EQ(stuck.error(), fmt::format("Folder move failed: source tree is unavailable (could not move back: {} to {}: "
                                       "Device or resource busy)",
                                       key_of(lib.c / "A"), key_of(lib.a)));
  // With the move back failed, the folder stays at C/A on disk.
  EXPECT_TRUE(fs::exists(lib.c / "A/a1.wav"));
}

// A free path is returned unchanged. Otherwise "_copyNNN" goes before the extension, counting from
// 001, and it is applied to the name as given, so kick_copy001.wav becomes
// kick_copy001_copy001.wav.
TEST(FolderMoves, UniqueCopyPathNumbersFromOne) {
  ombrel_testing::TempDir dir;
  EXPECT_EQ(unique_copy_path(dir / "kick.wav"), dir / "kick.wav");
  write_text(dir / "kick.wav", "");
  EXPECT_EQ(unique_copy_path(dir / "kick.wav"), dir / "kick_copy001.wav");
  write_text(dir / "kick_copy001.wav", "");
  EXPECT_EQ(unique_copy_path(dir / "kick.wav"), dir / "kick_copy002.wav");
  write_text(dir / "noext", "");
  EXPECT_EQ(unique_copy_path(dir / "noext"), dir / "noext_copy001");
  EXPECT_EQ(unique_copy_path(dir / "kick_copy001.wav"), dir / "kick_copy001_copy001.wav");
  fs::create_directory_symlink(dir / "nowhere", dir / "dangling.wav");
  // A dangling link counts as taken even though its target does not exist.
  EXPECT_EQ(unique_copy_path(dir / "dangling.wav"), dir / "dangling_copy001.wav");
}

// A loaded path equal to or below source gets destination in place of the source prefix, after
// lexical normalisation ("//" and "." removed). Matching is by whole components, so /a/bc is not
// under /a/b; a parent, a sibling or an empty path gives nullopt.
TEST(FolderMoves, LoadedPathRule) {
  struct Case {
    const char* loaded;
    const char* source;
    const char* destination;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"/a/b", "/a/b", "/x/b", fs::path("/x/b")},
      {"/a/b/c/d.wav", "/a/b", "/x/y", fs::path("/x/y/c/d.wav")},
      {"/a//b/./d.wav", "/a/b", "/x", fs::path("/x/d.wav")},
      {"/a/c/d.wav", "/a/b", "/x", std::nullopt},
      {"/a/bc", "/a/b", "/x", std::nullopt},
      {"/a", "/a/b", "/x", std::nullopt},
      {"", "/a/b", "/x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rebase_loaded_path_after_move(c.loaded, c.source, c.destination), c.expected) << c.loaded;
  }
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
