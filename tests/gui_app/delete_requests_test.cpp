/*
 * Drives delete_selected_folder and delete_selected_files through a table of states built from a
 * real temporary folder. It checks each answer text, then checks that the surviving files are
 * still on disk, so no case deletes anything. Each case gets its own temp dir. The tree is loaded
 * before "gone" and kit/b.wav are removed, so the state still lists paths that are missing on
 * disk. A second test checks the path and name that check_folder_deletable and
 * collect_files_to_delete return.
 */
#include "gui_app/folder_browser/delete_requests.h"

#include <functional>

#include <gtest/gtest.h>

#include "browser_tree_support.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_scan_actions/walk.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace ombrel_test;

// One scenario: setup adjusts the state after the disk changes, and the two answers are the texts
// expected from the folder and the file request.
struct DeleteCase {
  const char* name;
  std::function<void(FolderBrowserState&, const fs::path& root)> setup;
  std::string folder_answer;
  std::string files_answer;
  bool root_gone = false;  // the source's folder is moved away before asking
};

// The cases show a pending collection or file rename is checked before anything else, so it
// refuses both requests even when nothing is selected.
TEST(DeleteRequests, EveryAnswerAndNothingIsDeleted) {
  const std::vector<DeleteCase> cases = {
      {"a pending rename refuses both, even with nothing selected",
       [](FolderBrowserState& s, const fs::path&) { s.collection_edit = CollectionEdit{"x", 1, 0}; },
       "Finish rename before deleting a folder", "Finish rename before deleting a file"},
      {"a pending file rename",
       [](FolderBrowserState& s, const fs::path& root) {
         // FileEdit names a row of the kit folder, yet both requests are refused in the same way
         // as for a collection edit.
         s.file_edit = FileEdit{key_of(root / "kit/a.wav"), "a", 1};
       },
       "Finish rename before deleting a folder", "Finish rename before deleting a file"},
      {"an empty tree", [](FolderBrowserState& s, const fs::path&) { s.tree.clear(); }, "Select a folder to delete",
       "Select a file to delete"},
      {"the root", [](FolderBrowserState&, const fs::path&) {}, "Root folder cannot be deleted",
       "Select a file to delete"},
      {"a folder that exists", [](FolderBrowserState& s, const fs::path& root) { select_folder(s, key_of(root / "kit")); },
       "Trash workflow is not available in the default GUI yet; no folder was deleted", "Select a file to delete"},
      {"a folder gone from disk",
       [](FolderBrowserState& s, const fs::path& root) { select_folder(s, key_of(root / "gone")); },
       "Folder delete failed: gone is missing", "Select a file to delete"},
      {"a focused file asks for files",
       [](FolderBrowserState& s, const fs::path& root) {
         select_folder(s, key_of(root / "kit"));
         select_file(s, key_of(root / "kit/a.wav"));
       },
       "Select a folder to delete", "Trash workflow is not available in the default GUI yet; no files were deleted"},
      {"the second of three files gone",
       [](FolderBrowserState& s, const fs::path& root) {
         select_folder(s, key_of(root / "kit"));
         // All three kit files are selected, and b.wav was removed from disk before setup runs.
         s.selected_files = {key_of(root / "kit/a.wav"), key_of(root / "kit/b.wav"), key_of(root / "kit/c.wav")};
         s.focused_file = key_of(root / "kit/c.wav");
         s.sort_descending = true;  // c, b, a: b is the second
       },
       "Select a folder to delete", "File delete failed: b.wav is missing"},
      {"another folder's files",
       [](FolderBrowserState& s, const fs::path& root) {
         select_folder(s, key_of(root / "kit"));
         // top.wav sits in the root, not in the selected kit folder, so there is no file to
         // delete.
         s.selected_files = {key_of(root / "top.wav")};
         s.focused_file = key_of(root / "top.wav");
       },
       "Select a folder to delete", "Select a file to delete"},
      {"a selected folder no longer in the tree names the root",
       [](FolderBrowserState& s, const fs::path&) { s.selected_folder = "/not/in/the/tree"; },
       "Folder delete failed: Lib is missing", "Select a file to delete", true},
  };
  // A fresh temp dir per case keeps earlier removals and renames out of later cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ombrel_testing::TempDir dir;
    const fs::path root = dir / "Lib";
    // Files are made before the tree is loaded so their rows exist in the state.
    for (const char* f : {"kit/a.wav", "kit/b.wav", "kit/c.wav", "top.wav"}) make_file(root / f, 10);
    fs::create_directories(root / "gone");
    // Loading first and removing after leaves rows for "gone" and b.wav that no longer match the
    // disk, which is what the "is missing" answers rely on.
    FolderBrowserState state = state_showing(folder_scan_actions::load_source_folder_tree(root), root);
    fs::remove(root / "gone");
    fs::remove(root / "kit/b.wav");
    c.setup(state, root);
    // The rename happens after setup, so every path held in the state still points at the old
    // root; the answer then names Lib.
    if (c.root_gone) fs::rename(root, dir / "Moved");
    // The folder request runs first, and both answers are checked on the same state.
    EXPECT_EQ(delete_selected_folder(state), c.folder_answer);
    EXPECT_EQ(delete_selected_files(state), c.files_answer);
    const fs::path now = c.root_gone ? dir / "Moved" : root;
    // b.wav is left out because it was removed on purpose; the rest must survive under the root as
    // it now stands.
    for (const char* f : {"kit/a.wav", "kit/c.wav", "top.wav"}) EXPECT_TRUE(fs::is_regular_file(now / f)) << f;
  }
}

// Checks the targets themselves: each carries the full path and the final name component used in
// the answers.
TEST(DeleteRequests, TargetsCarryTheRowsPathsAndNames) {
  ombrel_testing::TempDir dir;
  const fs::path root = dir / "Lib";
  for (const char* f : {"kit/a.wav", "kit/b.wav"}) make_file(root / f, 10);
  FolderBrowserState state = state_showing(folder_scan_actions::load_source_folder_tree(root), root);
  select_folder(state, key_of(root / "kit"));
  EXPECT_EQ(check_folder_deletable(state), (DeleteTarget{root / "kit", "kit"}));
  // Selects both audio rows, which come back in name order.
  select_all_files(state);
  EXPECT_EQ(collect_files_to_delete(state),
            (std::vector<DeleteTarget>{{root / "kit/a.wav", "a.wav"}, {root / "kit/b.wav", "b.wav"}}));
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
