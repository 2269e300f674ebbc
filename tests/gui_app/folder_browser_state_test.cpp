/*
 * Tests the folder browser's state functions on trees built from real temporary folders. They
 * cover construction from configured sources or the built-in assets folder, and queries over the
 * selected folder: listed files, collection counts, flattened rows and drop targets. They also
 * cover changes that must keep the displayed tree and each source's tree in step. Folder and file
 * nodes are shared handles, so several checks hold an earlier copy of the tree and confirm it
 * still reads as before, while only the changed path gets new nodes. SourceFixture supplies one
 * source with a known layout, and state() builds a fresh browser from it on each call.
 */
#include "gui_app/folder_browser/state.h"

#include <gtest/gtest.h>

#include "folder_test_support.h"
#include "logging/panic.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

namespace fs = std::filesystem;
using ombrel_test::make_file;
using ombrel_library::sample_sources::SampleSource;

// The same lossy text that the state uses for its PathKey values, so expected keys match the
// state's keys.
std::string key(const fs::path& p) { return path_to_lossy_string(p); }

// A source folder:
//   drums/        kick.wav (collection 1 set later), snare.wav, b.flac, notes.txt
//     deep/       d.wav
//   keys/         k.wav
//   top.wav
struct SourceFixture {
  ombrel_testing::TempDir dir;
  fs::path root = dir / "Samples";
  SourceFixture() {
    for (const char* f : {"drums/kick.wav", "drums/snare.wav", "drums/b.flac", "drums/notes.txt", "drums/deep/d.wav",
                          "keys/k.wav", "top.wav"}) {
      make_file(root / f, 10);
    }
  }
  FolderBrowserState state() const {
    const std::vector<SampleSource> sources = {{key(root), root}};
    // The assets path is never created in this fixture; the one configured source is the one
    // selected.
    return build_folder_browser_from_sources(sources, dir / "assets");
  }
};

TEST(FolderBrowserConstruction, BuiltInAssetsSourceOrTheFirstConfiguredOne) {
  ombrel_testing::TempDir dir;
  make_file(dir / "assets/click.wav", 4);
  // With no configured sources, the built-in assets source is the only one, and its tree is read
  // at once: it already holds click.wav.
  FolderBrowserState assets = build_folder_browser_from_sources({}, dir / "assets");
  ASSERT_EQ(assets.sources.size(), 1u);
  EXPECT_EQ(assets.sources[0].id, "assets");
  EXPECT_EQ(assets.sources[0].label, "Assets");
  EXPECT_EQ(assets.selected_source_id, "assets");
  ASSERT_TRUE(assets.sources[0].tree);
  EXPECT_EQ((*assets.sources[0].tree)->files.size(), 1u);
  EXPECT_EQ(assets.selected_folder, key(dir / "assets"));
  EXPECT_EQ(assets.expanded, std::set<PathKey>{key(dir / "assets")});
  ASSERT_EQ(assets.tree.size(), 1u);
  EXPECT_TRUE(assets.tree[0].same_node(*assets.sources[0].tree)) << "the displayed tree shares the source's root";

  make_file(dir / "one/a.wav");
  make_file(dir / "two/b.wav");
  const std::vector<SampleSource> sources = {{"first", dir / "one"}, {"second", dir / "two"}};
  FolderBrowserState two = build_folder_browser_from_sources(sources, dir / "assets");
  EXPECT_EQ(two.selected_source_id, "first");
  EXPECT_EQ(two.sources[0].label, "one");
  ASSERT_TRUE(two.sources[0].tree);
  // Only the selected source gets a tree at construction; the other is neither read nor scanning.
  EXPECT_FALSE(two.sources[1].tree);
  EXPECT_FALSE(two.sources[1].scan_active);
  EXPECT_EQ(two.sort_key, "name");
  EXPECT_EQ(two.collections.size(), 6u);
  EXPECT_EQ(two.collections[0].name, "Collection 1");
  EXPECT_EQ(two.collections[5].colour, 0xF0FF70AEu);
  EXPECT_EQ(two.columns.columns.size(), 6u);
  EXPECT_EQ(two.columns.columns[2].label, "Col");
  EXPECT_EQ(two.collections_height, 148.0f);

  // A wanted id that is not there falls back to the first source.
  FolderBrowserState fallback = build_folder_browser({new_source_entry("x", "one", dir / "one")}, "nope");
  EXPECT_EQ(fallback.selected_source_id, "x");

  // The panic is thrown as a logging::Panic, which is caught here to check its message.
  try {
    build_folder_browser({}, "assets");
    ADD_FAILURE() << "an empty source list is a program error";
  } catch (const logging::Panic& panic) {
    EXPECT_STREQ(panic.what(), "folder browser needs at least one source");
  }

  // Asking for (4, 9) gives two slots; the second has index 5 and key '6', one more than its
  // index.
  const auto slots = build_default_collections(4, 9);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[1].key, '6');
  EXPECT_EQ(slots[1].index, 5);
}

TEST(FolderBrowserQueries, SelectedFolderRowsCollectionsAndFlattening) {
  SourceFixture fx;
  FolderBrowserState state = fx.state();
  const std::string drums = key(fx.root / "drums");

  state.selected_folder = key(fx.root / "nowhere");
  ASSERT_NE(selected_folder_entry(state), nullptr);
  EXPECT_EQ(selected_folder_entry(state)->path, key(fx.root)) << "an unknown folder falls back to the root";

  state.selected_folder = drums;
  auto rows = sorted_folder_files(state);
  // These are kick.wav and snare.wav; ascending by name puts kick first, and descending puts snare
  // first.
  ASSERT_EQ(rows.size(), 2u) << "only Audio rows are listed";
  EXPECT_EQ(rows[0]->name, "kick.wav");
  state.sort_descending = true;
  EXPECT_EQ(sorted_folder_files(state)[0]->name, "snare.wav");
  // notes.txt counts as listed in drums although sorted_folder_files leaves it out; top.wav lives
  // in the root.
  EXPECT_TRUE(is_listed_in_selected_folder(state, key(fx.root / "drums/notes.txt")));
  EXPECT_FALSE(is_listed_in_selected_folder(state, key(fx.root / "top.wav")));
  EXPECT_TRUE(is_source_root(state, key(fx.root)));
  EXPECT_FALSE(is_source_root(state, drums));

  // Collections: counted over the listed rows only.
  EXPECT_TRUE(update_file_entry_metadata(state, fx.root / "drums/kick.wav", 1, false));
  {
    FolderNode& root = *selected_source(state)->tree;
    // The edit goes to the source's own tree through make_mut. It gives collection 1 to kick.wav,
    // b.flac and notes.txt.
    FolderEntry* folder = find_folder_entry_mut(root, drums);
    for (auto& f : folder->files) {
      if (f->name != "snare.wav") f.make_mut().collection = 1;
    }
    // The source tree was edited directly, so the displayed tree is refreshed from it before
    // counting.
    refresh_displayed_tree(state);
  }
  state.focused_collection = 1;
  const auto collections = collection_rows(state);
  ASSERT_EQ(collections.size(), 6u);
  EXPECT_EQ(collections[1].file_count, std::optional<std::uint64_t>(1)) << "kick.wav only, not b.flac or notes.txt";
  // Collection 0 holds no rows, so its count is empty rather than zero.
  EXPECT_FALSE(collections[0].file_count);
  EXPECT_TRUE(collections[1].focused);

  // Flattening: a collapsed root shows only itself.
  std::vector<FolderRow> flat;
  // An empty expanded set collapses everything, the root included.
  state.expanded.clear();
  flatten_folder_tree(state, *state.tree[0], 0, flat);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_TRUE(flat[0].has_children);
  flat.clear();
  // keys is not expanded, but it has no subfolders either; the rows come out depth-first with
  // drums' subtree before keys.
  state.expanded = {key(fx.root), drums, key(fx.root / "drums/deep")};
  flatten_folder_tree(state, *state.tree[0], 0, flat);
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  for (const auto& r : flat) seen.emplace_back(r.name, r.depth);
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"Samples", 0}, {"drums", 1}, {"deep", 2}, {"keys", 1}};
  EXPECT_EQ(seen, expected);
  // Row 1 is drums, the selected folder.
  EXPECT_TRUE(flat[1].selected);
}

TEST(FolderBrowserQueries, ValidDropTargets) {
  SourceFixture fx;
  FolderBrowserState state = fx.state();
  const std::string root = key(fx.root), drums = key(fx.root / "drums"), deep = key(fx.root / "drums/deep"),
                    keys = key(fx.root / "keys");
  state.selected_folder = drums;
  // The extraction cases need a real file that lies outside the source.
  make_file(fx.dir / "extracted.wav");
  const auto files = [&](std::vector<fs::path> paths) {
    DragPayload::Files f;
    for (auto& p : paths) f.files.push_back({key(p), p});
    return DragPayload{f};
  };
  struct Case {
    std::string title;
    DragPayload drag;
    std::string target;
    bool valid;
  };
  // With drums selected, the table shows these rules. A folder may drop onto a sibling or an
  // ancestor, but not onto itself, onto a folder below it, or when it is the root. File drags need
  // at least one file listed in the selected folder and a different target. An extraction must
  // exist and must come from another folder.
  const std::vector<Case> cases = {
      {"no drag", DragPayload{}, keys, false},
      {"not a folder row", DragPayload{DragPayload::Folder{{drums, fx.root / "drums"}}}, key(fx.root / "x"), false},
      {"folder onto a sibling", DragPayload{DragPayload::Folder{{drums, fx.root / "drums"}}}, keys, true},
      {"folder onto its parent", DragPayload{DragPayload::Folder{{drums, fx.root / "drums"}}}, root, true},
      {"folder onto itself", DragPayload{DragPayload::Folder{{drums, fx.root / "drums"}}}, drums, false},
      {"folder below itself", DragPayload{DragPayload::Folder{{drums, fx.root / "drums"}}}, deep, false},
      {"the source root", DragPayload{DragPayload::Folder{{root, fx.root}}}, keys, false},
      {"a folder not in the tree", DragPayload{DragPayload::Folder{{key(fx.root / "x"), fx.root / "x"}}}, keys, false},
      {"files into another folder", files({fx.root / "drums/kick.wav"}), keys, true},
      {"files already there", files({fx.root / "drums/kick.wav"}), drums, false},
      {"files not listed", files({fx.root / "top.wav"}), keys, false},
      {"one movable file is enough", files({fx.root / "top.wav", fx.root / "drums/kick.wav"}), root, true},
      {"no files", files({}), keys, false},
      {"an extraction elsewhere", DragPayload{DragPayload::Extraction{fx.dir / "extracted.wav"}}, keys, true},
      {"a missing extraction", DragPayload{DragPayload::Extraction{fx.dir / "gone.wav"}}, keys, false},
      {"an extraction in its folder", DragPayload{DragPayload::Extraction{fx.root / "top.wav"}}, root, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The same state is reused for every case; only the drag changes.
    state.drag = c.drag;
    EXPECT_EQ(is_valid_drop_target(state, c.target), c.valid);
  }
}

TEST(FolderBrowserChanges, TheDisplayedTreeIsCopyOnWrite) {
  SourceFixture fx;
  FolderBrowserState state = fx.state();
  // held shares the displayed nodes, while before is a value copy of the root entry for the
  // comparison below.
  const std::vector<FolderNode> held = state.tree;
  const FolderEntry before = *held[0];

  make_file(fx.root / "drums/new.wav", 3);
  // An existing folder takes the file. A folder outside the tree and a bare relative name are
  // refused.
  EXPECT_TRUE(upsert_file_entry(state, fx.root / "drums/new.wav"));
  EXPECT_FALSE(upsert_file_entry(state, fx.root / "elsewhere/new.wav"));
  EXPECT_FALSE(upsert_file_entry(state, "new.wav"));
  EXPECT_EQ(*held[0], before) << "a holder of the old tree still sees it";
  EXPECT_TRUE(state.tree[0].same_node(*selected_source(state)->tree));
  EXPECT_TRUE(state.tree[0]->children[1].same_node(held[0]->children[1])) << "untouched siblings stay shared";
  EXPECT_FALSE(state.tree[0]->children[0].same_node(held[0]->children[0]));
  // drums had four files; new.wav makes five.
  EXPECT_EQ(state.tree[0]->children[0]->files.size(), 5u);

  FolderNode placeholder = empty_folder_tree_node(fx.root / "keys/New folder");
  // A second insert of the same placeholder changes nothing, and a parent that is not in the tree
  // is refused.
  EXPECT_TRUE(insert_folder_entry_under(state, key(fx.root / "keys"), placeholder));
  EXPECT_FALSE(insert_folder_entry_under(state, key(fx.root / "keys"), placeholder));
  EXPECT_FALSE(insert_folder_entry_under(state, key(fx.root / "x"), placeholder));
  // A new-folder edit under keys with the placeholder selected and expanded, as a new-folder begin
  // would leave it.
  state.folder_edit = FolderEdit{placeholder->path, "New folder", key(fx.root / "keys"), 7};
  state.selected_folder = placeholder->path;
  state.expanded.insert(placeholder->path);
  // Discarding removes the placeholder, selects the parent again and drops the placeholder's
  // expansion.
  discard_folder_edit(state);
  EXPECT_FALSE(state.folder_edit);
  EXPECT_EQ(state.selected_folder, key(fx.root / "keys"));
  EXPECT_FALSE(state.expanded.contains(placeholder->path));
  EXPECT_TRUE(state.tree[0]->children[1]->children.empty());

  // top.wav is the root's only file; once renamed it also becomes the focused file and the only
  // selection.
  apply_file_rename_to_tree(state, fx.root / "top.wav", fx.root / "a-top.wav");
  EXPECT_EQ(state.tree[0]->files[0]->name, "a-top.wav");
  EXPECT_EQ(state.focused_file, key(fx.root / "a-top.wav"));
  EXPECT_EQ(state.selected_files, std::set<PathKey>{key(fx.root / "a-top.wav")});
}

TEST(FolderBrowserChanges, MetadataReachesEveryTreeHoldingTheFile) {
  SourceFixture fx;
  // The second source lies inside the first.
  std::vector<BrowserSource> sources = {new_source_entry("outer", "Samples", fx.root),
                                        new_source_entry("inner", "drums", fx.root / "drums")};
  FolderBrowserState state = build_folder_browser(sources, "outer");
  // The inner source's tree is taken from a browser built just for it, so two separate trees both
  // hold kick.wav.
  state.sources[1].tree = build_folder_browser({new_source_entry("inner", "drums", fx.root / "drums")}, "inner").tree[0];
  // Rating 3 and locked; the checks below read one field from each tree.
  EXPECT_TRUE(update_file_entry_metadata(state, fx.root / "drums/kick.wav", 3, true));
  // drums holds b.flac, kick.wav, notes.txt, snare.wav.
  const FileEntry& outer = *(*state.sources[0].tree)->children[0]->files[1];
  const FileEntry& inner = *(*state.sources[1].tree)->files[1];
  EXPECT_EQ(outer.name, "kick.wav");
  EXPECT_EQ(inner.name, "kick.wav");
  EXPECT_EQ(outer.rating, 3);
  EXPECT_TRUE(inner.locked);
  EXPECT_EQ(state.tree[0]->children[0]->files[1]->rating, 3) << "the displayed tree was refreshed";
  // No tree holds this file, so nothing changes and the result is false.
  EXPECT_FALSE(update_file_entry_metadata(state, fx.root / "nothing.wav", 1, false));
}

TEST(FolderBrowserChanges, ShowingASourceEndsTheDragAndResetsTheView) {
  SourceFixture fx;
  FolderBrowserState state = fx.state();
  state.drag = DragPayload{DragPayload::Files{{{key(fx.root / "top.wav"), fx.root / "top.wav"}}}};
  state.drop_hover = key(fx.root);
  state.selected_files = {key(fx.root / "top.wav")};
  state.focused_file = key(fx.root / "top.wav");
  state.file_list_offset = 9;
  state.focused_collection = 2;
  state.file_edit = FileEdit{key(fx.root / "top.wav"), "top", 1, 0, 3};
  // Starting at the largest value, a single increment wraps to zero.
  state.interaction_generation = ~std::uint64_t{0};
  FolderNode other = empty_folder_tree_node(fx.dir / "Other");
  // Showing another source resets the view around its root, as the checks below list; the focused
  // collection is kept.
  show_source_tree(state, "other", other);
  EXPECT_EQ(state.interaction_generation, 0u) << "grows by one, wrapping";
  EXPECT_TRUE(state.drag.is_none());
  EXPECT_FALSE(state.drop_hover);
  EXPECT_FALSE(state.file_edit);
  EXPECT_TRUE(state.selected_files.empty());
  EXPECT_FALSE(state.focused_file);
  EXPECT_EQ(state.file_list_offset, 0u);
  EXPECT_EQ(state.focused_collection, 2);
  EXPECT_EQ(state.selected_source_id, "other");
  EXPECT_EQ(state.selected_folder, other->path);
  EXPECT_EQ(state.expanded, std::set<PathKey>{other->path});
  end_internal_drag(state);
  EXPECT_EQ(state.interaction_generation, 0u) << "nothing of the drag was set";
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
