#include "gui_app/folder_browser/source_management.h"

#include <gtest/gtest.h>

#include "browser_tree_support.h"
#include "gui_app/folder_browser/file_selection.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace ombrel_test;

// A temporary folder with two source folders, "One" (a/one.wav) and "Two"
// (two.wav), and an asset folder (click.wav). The browser starts on "One".
struct Sources {
  ombrel_testing::TempDir dir;
  fs::path one = dir / "One";
  fs::path two = dir / "Two";
  fs::path assets = dir / "bin/assets";
  Sources() {
    make_file(one / "a/one.wav", 10);
    make_file(two / "two.wav", 10);
    make_file(assets / "click.wav", 10);
  }
  FolderBrowserState browser() const {
    return build_folder_browser({new_source_entry(key_of(one), "One", one), new_source_entry(key_of(two), "Two", two)},
                                key_of(one));
  }
};

TEST(SourceManagement, AddingTheSameFolderTwiceKeepsOneSource) {
  Sources s;
  FolderBrowserState state = s.browser();
  const fs::path three = s.dir / "Three";
  fs::create_directories(three);
  auto first = add_source_folder(state, three, 7);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->source_id, key_of(three));
  EXPECT_EQ((*first)->label, "Three");
  EXPECT_EQ((*first)->scan_request, 7u);
  ASSERT_EQ(state.sources.size(), 3u);
  EXPECT_EQ(state.selected_source_id, key_of(three));
  EXPECT_EQ(state.tree[0]->path, key_of(three));  // the empty root while it is scanned
  EXPECT_TRUE(state.tree[0]->files.empty());

  const std::string same_forms[] = {three.native() + "/", s.dir.path().native() + "//Three", s.dir.path().native() + "/./Three"};
  for (const auto& form : same_forms) {
    SCOPED_TRACE(form);
    select_source_by_id(state, key_of(s.one), 8);
    auto again = add_source_folder(state, form, 9);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->has_value());  // its scan is running: none asked
    EXPECT_EQ(state.sources.size(), 3u);
    EXPECT_EQ(state.selected_source_id, key_of(three));
  }
  EXPECT_EQ(state.sources[2].scan_request, 7u);
  // Letter case makes another folder.
  ASSERT_TRUE(add_source_folder(state, s.dir / "three", 10).has_value());
  EXPECT_EQ(state.sources.size(), 4u);
}

TEST(SourceManagement, SelectingSources) {
  Sources s;
  FolderBrowserState state = s.browser();
  // Selecting the never-read "Two" twice while its scan runs asks one scan.
  auto request = select_source_by_id(state, key_of(s.two), 3);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->source_id, key_of(s.two));
  EXPECT_EQ(request->label, "Two");
  EXPECT_EQ(request->root, s.two);
  EXPECT_EQ(request->scan_request, 3u);
  EXPECT_TRUE(state.sources[1].scan_active);
  EXPECT_FALSE(select_source_by_id(state, key_of(s.two), 4));
  EXPECT_EQ(state.tree[0]->path, key_of(s.two));
  EXPECT_EQ(state.sources[1].scan_request, 3u);

  // Back to the read "One": shown with only its root expanded, nothing focused.
  EXPECT_FALSE(select_source_by_id(state, key_of(s.one), 5));
  EXPECT_EQ(state.expanded, std::set<PathKey>{key_of(s.one)});
  EXPECT_TRUE(state.tree[0].same_node(*state.sources[0].tree));

  // Re-selecting the shown source changes nothing at all.
  select_folder(state, key_of(s.one / "a"));
  select_file(state, key_of(s.one / "a/one.wav"));
  state.expanded.insert(key_of(s.one / "a"));
  state.file_edit = FileEdit{key_of(s.one / "a/one.wav"), "one", 1};
  const auto before = std::make_tuple(state.selected_folder, state.focused_file, state.selected_files, state.expanded,
                                      state.file_edit);
  EXPECT_FALSE(select_source_by_id(state, key_of(s.one), 6));
  EXPECT_EQ(std::make_tuple(state.selected_folder, state.focused_file, state.selected_files, state.expanded,
                            state.file_edit),
            before);

  EXPECT_FALSE(select_source_by_id(state, "unknown", 7));
  EXPECT_EQ(state.selected_source_id, key_of(s.one));
}

TEST(SourceManagement, RemovingSources) {
  Sources s;
  FolderBrowserState state = s.browser();

  // A hidden source: the shown tree, selection and expansion stay; the drag
  // ends and the edits go.
  select_folder(state, key_of(s.one / "a"));
  select_file(state, key_of(s.one / "a/one.wav"));
  state.drag = DragPayload{DragPayload::Folder{{key_of(s.one / "a"), s.one / "a"}}};
  state.file_edit = FileEdit{key_of(s.one / "a/one.wav"), "one", 1};
  const FolderNode shown = state.tree[0];
  auto removed = remove_source(state, key_of(s.two), s.assets);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, (RemovedSource{"Two", s.two}));
  EXPECT_TRUE(state.tree[0].same_node(shown));
  EXPECT_EQ(state.focused_file, key_of(s.one / "a/one.wav"));
  EXPECT_EQ(state.selected_folder, key_of(s.one / "a"));
  EXPECT_TRUE(state.drag.is_none());
  EXPECT_FALSE(state.file_edit);

  EXPECT_EQ(remove_source(state, key_of(s.two), s.assets).error(), "Source is unavailable");

  // The last source: the built-in one is read from the given folder and shown.
  removed = remove_source(state, key_of(s.one), s.assets);
  ASSERT_TRUE(removed);
  ASSERT_EQ(state.sources.size(), 1u);
  EXPECT_EQ(state.sources[0].id, "assets");
  EXPECT_EQ(state.sources[0].label, "Assets");
  EXPECT_EQ(state.selected_source_id, "assets");
  ASSERT_EQ(state.tree.size(), 1u);
  ASSERT_EQ(state.tree[0]->files.size(), 1u);
  EXPECT_EQ(state.tree[0]->files[0]->name, "click.wav");
  EXPECT_FALSE(state.focused_file);
  EXPECT_EQ(remove_source(state, "assets", s.assets).error(), "Default source cannot be removed");

  // A user source that happens to have the id "assets" elsewhere goes.
  state.sources.push_back(new_source_entry("assets", "Mine", s.two));
  state.sources.erase(state.sources.begin());
  select_source_by_id(state, "assets", 1);
  EXPECT_TRUE(remove_source(state, "assets", s.assets).has_value());
  EXPECT_EQ(state.sources[0].root, s.assets);
}

TEST(SourceManagement, RemovingTheShownSourceShowsTheFirst) {
  Sources s;
  FolderBrowserState state = s.browser();
  select_source_by_id(state, key_of(s.two), 1);  // scanning
  ASSERT_TRUE(remove_source(state, key_of(s.one), s.assets));
  // "Two" was shown already and stays; now remove it while "One" is gone.
  state.sources.insert(state.sources.begin(), new_source_entry(key_of(s.one), "One", s.one));
  ASSERT_TRUE(remove_source(state, key_of(s.two), s.assets));
  EXPECT_EQ(state.selected_source_id, key_of(s.one));
  EXPECT_EQ(state.tree[0]->path, key_of(s.one));  // never read: its empty root, no scan
  EXPECT_TRUE(state.tree[0]->children.empty());
  EXPECT_FALSE(state.sources[0].scan_active);
}

TEST(SourceManagement, LocateGivesTheInnermostRoot) {
  FolderBrowserState state;
  const auto add = [&](const char* id, const char* root) { state.sources.push_back(new_source_entry(id, id, root)); };
  add("outer", "/lib");
  add("inner", "/lib/drums/");
  add("other", "/elsewhere");
  EXPECT_EQ(locate_source_for_path(state, "/lib/drums/kit/kick.wav"),
            (SourceLocation{"/lib/drums/", "kit/kick.wav"}));
  EXPECT_EQ(locate_source_for_path(state, "/lib/keys.wav"), (SourceLocation{"/lib", "keys.wav"}));
  EXPECT_EQ(locate_source_for_path(state, "/lib/drumsets/a.wav"), (SourceLocation{"/lib", "drumsets/a.wav"}));
  EXPECT_EQ(locate_source_for_path(state, "/nowhere/a.wav"), std::nullopt);

  // The inner source first in the list: still the inner root.
  std::swap(state.sources[0], state.sources[1]);
  EXPECT_EQ(locate_source_for_path(state, "/lib/drums/kick.wav"), (SourceLocation{"/lib/drums/", "kick.wav"}));
  // Of two equal roots the later source.
  add("again", "/lib//drums");
  EXPECT_EQ(locate_source_for_path(state, "/lib/drums/kick.wav"), (SourceLocation{"/lib//drums", "kick.wav"}));
  EXPECT_EQ(find_innermost_source_for_path(state, "/lib/drums/kick.wav")->id, "again");
}

TEST(SourceManagement, AFolderPathThatIsNotUtf8IsRefused) {
  Sources s;
  FolderBrowserState state = s.browser();
  const auto before = state.sources;
  const fs::path bad = s.dir / std::string("B\xFF");
  auto result = add_source_folder(state, bad, 4);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Add source failed: the folder path is not valid UTF-8 (" + key_of(bad) + ")");
  EXPECT_EQ(state.sources, before);
  EXPECT_EQ(state.selected_source_id, key_of(s.one));
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
