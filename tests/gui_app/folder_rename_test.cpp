/*
 * Tests the rename flow: begin_rename or begin_new_folder opens an edit in the state (file_edit,
 * folder_edit or collection_edit) and returns an id. A Changed event updates the edit text. A
 * Submitted event trims and checks the name, renames or creates through FileOps, closes the edit,
 * and returns a RenameOutcome with a status and the move on success. fnv1 recomputes the expected
 * ids from the seeds and path keys the tests pass. Library selects folder A, so A's file rows are
 * shown before each test.
 */
#include "gui_app/folder_browser/rename.h"


#include <gtest/gtest.h>

#include "browser_tree_support.h"
#include "file_ops_support.h"
#include "gui_app/folder_browser/file_selection.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace ombrel_test;


// FNV-1, written out here independently of the code under test.
std::uint64_t fnv1(std::uint64_t id, std::string_view bytes) {
  // Each byte is multiplied in first and xored second, with plain 64-bit wraparound.
  for (unsigned char b : bytes) id = (id * 0x1000193ULL) ^ b;
  return id;
}

// lib/{A/{Kick.wav, snare.wav, Deep/}, B/, Z/}; shows A.
struct Library {
  ombrel_testing::TempDir dir;
  fs::path root = dir / "lib";
  fs::path a = root / "A";
  FolderBrowserState state;
  Library() {
    write_text(a / "Kick.wav", "kick");
    write_text(a / "snare.wav", "snare");
    fs::create_directories(a / "Deep");
    fs::create_directories(root / "B");
    fs::create_directories(root / "Z");
    state = build_folder_browser({new_source_entry(key_of(root), "lib", root)}, key_of(root));
    select_folder(state, key_of(a));
  }
  // Real file ops by default; the table passes ScriptedFileOps to inject failures.
  RenameOutcome submit(std::string text, FileOps& ops = real_file_ops()) {
    return apply_rename_edit(state, {RenameEditEvent::Kind::Submitted, std::move(text)}, ops);
  }
};

// Each case renames Kick.wav. The edit text is its stem "Kick", selected up to 4, and the
// extension is put back on submit. Every outcome closes the edit; only a success changes the disk
// and the row.
TEST(FolderRename, FileRenameTable) {
  struct Case {
    const char* name;
    std::string text;
    std::string status;
    std::function<void(Library&, ScriptedFileOps&)> setup = {};
    const char* renamed_to = nullptr;  // the file on disk after a success
  };
  const std::vector<Case> cases = {
      {"trimmed, extension kept", " kick ", "Renamed file to kick.wav", {}, "kick.wav"},
      {"separator", "a/b", "File rename failed: use a plain file name"},
      {"colon", "a:b", "File rename failed: use a plain file name"},
      {"NUL", std::string("a\0b", 3), "File rename failed: use a plain file name"},
      {"U+001F", "a\x1F" "b", "File rename failed: use a plain file name"},
      {"blank", "   ", "File rename failed: use a plain file name"},
      {"unchanged", "Kick", "File rename unchanged"},
      {"taken", "snare", "File rename failed: snare.wav already exists"},
      {"system error", "hat", "File rename failed: Permission denied",
       [](Library&, ScriptedFileOps& ops) {
         ops.failing_renames = {1};
         ops.fail_errno = EACCES;
       }},
      {"taken between the check and the rename", "hat", "File rename failed: hat.wav already exists",
       [](Library& l, ScriptedFileOps& ops) {
         // Every rename target is created just before the rename, so the check passed but the
         // rename must refuse to replace it.
         ops.before_rename = [&l](const fs::path&, const fs::path& to) { write_text(to, "theirs"); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    ScriptedFileOps ops;
    if (c.setup) c.setup(lib, ops);
    select_single_file(lib.state, key_of(lib.a / "Kick.wav"));
    // The row's rating is dropped by a rename.
    update_file_entry_metadata(lib.state, lib.a / "Kick.wav", 3, true);
    auto begun = begin_rename(lib.state);
    ASSERT_TRUE(begun.has_value());
    // The id is fnv1 over the file's key, seeded with 80000000.
    EXPECT_EQ(*begun, fnv1(80000000, key_of(lib.a / "Kick.wav")));
    ASSERT_TRUE(lib.state.file_edit);
    EXPECT_EQ(lib.state.file_edit->text, "Kick");
    EXPECT_EQ(lib.state.file_edit->selection_end, 4u);
    const RenameOutcome outcome = lib.submit(c.text, ops);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_FALSE(lib.state.file_edit);
    const FolderEntry* a = find_folder_entry(*lib.state.tree.front(), key_of(lib.a));
    if (c.renamed_to) {
      EXPECT_EQ(read_all(lib.a / c.renamed_to), "kick");
      EXPECT_EQ(outcome.renamed, (FileMove{lib.a / "Kick.wav", lib.a / c.renamed_to}));
      EXPECT_EQ(lib.state.focused_file, key_of(lib.a / c.renamed_to));
      EXPECT_EQ(lib.state.selected_files, std::set<PathKey>{key_of(lib.a / c.renamed_to)});
      ASSERT_EQ(a->files.size(), 2u);
      EXPECT_EQ(a->files.front()->name, c.renamed_to);
      EXPECT_EQ(a->files.front()->rating, 0);
      EXPECT_FALSE(a->files.front()->locked);
    } else {
      EXPECT_FALSE(outcome.renamed);
      EXPECT_EQ(read_all(lib.a / "Kick.wav"), "kick");
      EXPECT_EQ(a->files.front()->name, "Kick.wav");
      // Only the race case leaves a hat.wav, and it must still hold the other writer's content.
      if (fs::exists(lib.a / "hat.wav")) EXPECT_EQ(read_all(lib.a / "hat.wav"), "theirs");
    }
  }
}

// With the focused file not listed in selected folder A, begin_rename renames A itself, using the
// 70000000 seed.
TEST(FolderRename, FolderRenameFollowsEverythingBelowAndKeepsItsPlace) {
  Library lib;
  write_text(lib.a / "Deep/d.wav", "d");
  lib.state = build_folder_browser({new_source_entry(key_of(lib.root), "lib", lib.root)}, key_of(lib.root));
  select_folder(lib.state, key_of(lib.a / "Deep"));
  select_single_file(lib.state, key_of(lib.a / "Deep/d.wav"));
  lib.state.expanded.insert(key_of(lib.a));
  lib.state.expanded.insert(key_of(lib.a / "Deep"));
  lib.state.focused_file.reset();
  select_folder(lib.state, key_of(lib.a));
  lib.state.selected_files = {key_of(lib.a / "Deep/d.wav")};
  lib.state.focused_file = key_of(lib.a / "Deep/d.wav");

  auto begun = begin_rename(lib.state);
  // A focused file not listed in the selected folder: the folder is renamed.
  ASSERT_TRUE(begun.has_value());
  EXPECT_EQ(*begun, fnv1(70000000, key_of(lib.a)));
  const RenameOutcome outcome = lib.submit("Q");  // sorts after B, but keeps A's place
  EXPECT_EQ(outcome.status, "Renamed folder to Q");
  EXPECT_EQ(outcome.renamed, (FileMove{lib.a, lib.root / "Q"}));
  EXPECT_TRUE(fs::exists(lib.root / "Q/Deep/d.wav"));
  EXPECT_EQ(lib.state.selected_folder, key_of(lib.root / "Q"));
  EXPECT_EQ(lib.state.focused_file, key_of(lib.root / "Q/Deep/d.wav"));
  EXPECT_EQ(lib.state.selected_files, std::set<PathKey>{key_of(lib.root / "Q/Deep/d.wav")});
  EXPECT_TRUE(lib.state.expanded.contains(key_of(lib.root / "Q/Deep")));
  EXPECT_FALSE(lib.state.expanded.contains(key_of(lib.a)));
  std::vector<std::string> names;
  for (const auto& child : lib.state.tree.front()->children) names.push_back(child->name);
  // Q would sort after B and Z, but the renamed folder keeps A's position among the children.
  EXPECT_EQ(names, (std::vector<std::string>{"Q", "B", "Z"}));
  const FolderEntry* deep = find_folder_entry(*lib.state.tree.front(), key_of(lib.root / "Q/Deep"));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->files.front()->os_path, lib.root / "Q/Deep/d.wav");

  select_folder(lib.state, key_of(lib.root));
  // The source root itself cannot be renamed.
  EXPECT_EQ(begin_rename(lib.state), std::unexpected(std::string("Select a subfolder to rename")));
  // Each bad name fails, and the edit closes, so every round begins a new rename on B.
  for (std::string bad : {"", "  ", ".", "..", "x|y"}) {
    select_folder(lib.state, key_of(lib.root / "B"));
    ASSERT_TRUE(begin_rename(lib.state).has_value());
    EXPECT_EQ(lib.submit(bad).status, "Folder rename failed: use a plain folder name") << bad;
  }
  select_folder(lib.state, key_of(lib.root / "B"));
  ASSERT_TRUE(begin_rename(lib.state).has_value());
  EXPECT_EQ(lib.submit("Z").status, "Folder rename failed: Z already exists");
  ASSERT_TRUE(begin_rename(lib.state).has_value());
  EXPECT_EQ(lib.submit("B").status, "Folder rename unchanged");
  // The previous submit closed the edit, so another submit has nothing to apply.
  EXPECT_EQ(lib.submit("B").status, "No folder rename in progress");
}

// With "New folder" and "New folder 2" on disk, the placeholder is named "New folder 3". A second
// begin replaces the first placeholder rather than adding one.
TEST(FolderRename, NewFolder) {
  Library lib;
  fs::create_directories(lib.a / "New folder");
  fs::create_directories(lib.a / "New folder 2");
  ASSERT_TRUE(begin_new_folder(lib.state).has_value());
  // Its placeholder is only in the tree, so it does not count for the name.
  lib.state.selected_folder = key_of(lib.a);
  auto begun = begin_new_folder(lib.state);
  ASSERT_TRUE(begun.has_value());
  const PathKey placeholder = key_of(lib.a / "New folder 3");
  EXPECT_EQ(*begun, fnv1(70000000, placeholder));
  // The FolderEdit holds the placeholder key, its text, its parent A and the returned id.
  EXPECT_EQ(lib.state.folder_edit, (FolderEdit{placeholder, "New folder 3", key_of(lib.a), **begun}));
  EXPECT_EQ(lib.state.selected_folder, placeholder);
  EXPECT_EQ(find_folder_entry(*lib.state.tree.front(), key_of(lib.a))->children.size(), 2u);  // Deep and one placeholder
  // Another new folder under the unsubmitted placeholder.
  EXPECT_EQ(begin_new_folder(lib.state), std::unexpected(std::string("New folder failed: selected folder is missing")));
  EXPECT_EQ(lib.state.folder_edit->path, placeholder);

  struct Case {
    std::string text;
    std::string status;
  };
  // Names are trimmed before checking, so " Deep " clashes with the existing Deep folder.
  for (const Case& c : std::vector<Case>{{"a:b", "New folder failed: use a plain folder name"},
                                         {" Deep ", "New folder failed: Deep already exists"},
                                         {" Pads ", "Created folder Pads"}}) {
    SCOPED_TRACE(c.text);
    select_folder(lib.state, key_of(lib.a));
    ASSERT_TRUE(begin_new_folder(lib.state).has_value());
    const PathKey shown = lib.state.selected_folder;
    EXPECT_EQ(lib.submit(c.text).status, c.status);
    EXPECT_FALSE(lib.state.folder_edit);
    // The placeholder is gone on every outcome.
    if (shown != key_of(lib.a / "New folder 3")) {
      EXPECT_EQ(find_folder_entry(*lib.state.tree.front(), shown), nullptr);
    }
  }
  EXPECT_TRUE(fs::is_directory(lib.a / "Pads"));
  // The clash created nothing inside Deep.
  EXPECT_TRUE(fs::is_empty(lib.a / "Deep"));
  EXPECT_EQ(lib.state.selected_folder, key_of(lib.a / "Pads"));
  EXPECT_NE(find_folder_entry(*lib.state.tree.front(), key_of(lib.a / "Pads")), nullptr);

  // Directory creation refused by the system.
  struct NoMkdir : ScriptedFileOps {
    // The override returns the errno directly, so the status carries the Read-only file system
    // text.
    int make_directory_raw(const fs::path&) override { return EROFS; }
  } ops;
  select_folder(lib.state, key_of(lib.a));
  ASSERT_TRUE(begin_new_folder(lib.state, ops).has_value());
  EXPECT_EQ(apply_rename_edit(lib.state, {RenameEditEvent::Kind::Submitted, "Hats"}, ops).status,
            "New folder failed: Read-only file system");
  // A failed creation returns the selection to the parent A.
  EXPECT_EQ(lib.state.selected_folder, key_of(lib.a));

  select_single_file(lib.state, key_of(lib.a / "snare.wav"));
  // With a file selected, begin_new_folder refuses, because a subfolder needs a folder as its
  // parent.
  EXPECT_EQ(begin_new_folder(lib.state), std::unexpected(std::string("Select a folder to add a subfolder")));
}

TEST(FolderRename, CollectionNamesAreTrimmedAndBlankCancels) {
  Library lib;
  lib.state.focused_collection = 2;
  auto begun = begin_rename(lib.state);
  ASSERT_TRUE(begun.has_value());
  // The id for collection 2 is compared with a fixed value.
  EXPECT_EQ(*begun, 0x1D29000000002902ULL);
  apply_rename_edit(lib.state, {RenameEditEvent::Kind::Changed, "x"});
  EXPECT_EQ(lib.state.collection_edit->text, "x");
  // Trimming removes a tab as well as spaces.
  EXPECT_EQ(lib.submit("  Loops \t").status, "Collection renamed");
  EXPECT_EQ(lib.state.collections[2].name, "Loops");
  ASSERT_TRUE(begin_rename(lib.state).has_value());
  // A name made only of whitespace, including U+3000, cancels the rename and keeps the old name.
  EXPECT_EQ(lib.submit(" \u3000 ").status, "Collection rename cancelled");
  EXPECT_EQ(lib.state.collections[2].name, "Loops");
  EXPECT_FALSE(lib.state.collection_edit);
}

TEST(FolderRename, NameRules) {
  EXPECT_EQ(file_stem_or_name("Kick.wav"), "Kick");
  EXPECT_EQ(file_stem_or_name(".hidden"), ".hidden");
  EXPECT_EQ(file_stem_or_name(""), "");
  EXPECT_EQ(compose_renamed_file_name("/x/a.b.wav", "c"), "c.wav");
  EXPECT_EQ(compose_renamed_file_name("/x/noext", "c"), std::nullopt);
  EXPECT_EQ(compose_renamed_file_name("/x/a.wav", "c/d"), std::nullopt);
  for (std::string_view ok : {"a", " a b ", "..a", "a."}) EXPECT_TRUE(is_plain_name(ok)) << ok;
  for (std::string_view bad : {"", ".", "..", "a\"", "a*", "a<", "a>", "a?", "a\\", "a|", "\x01"}) {
    EXPECT_FALSE(is_plain_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
