/*
 * Tests the folder browser's selection, navigation, pointer-event and query functions against a
 * FolderBrowserState built in memory under /lib. It checks the resulting selected_files,
 * focused_file, selected_folder, drag and edit fields. Most tests are tables: each case starts
 * from a fresh state, replays its inputs, and compares the result with keys built by row_key and
 * keys. The sort test builds its expected order with sort_orders::file_row_less. The last test
 * uses a real temporary directory with a nested source to check loading from disk and the
 * rejection of a late scan result.
 */
#include "gui_app/folder_browser/file_selection.h"

#include <gtest/gtest.h>

#include "browser_tree_support.h"
#include "gui_app/folder_scan_actions/ui.h"
#include "gui_app/sort_orders.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace ombrel_test;
using M = FolderBrowserMessage;

// Every in-memory tree hangs from this root; row_key hard-codes the same "/lib" prefix, so the two
// must change together.
const fs::path kRoot = "/lib";

// /lib: r000.wav .. r009.wav, a.flac; subfolders /lib/a (with /lib/a/deep) and /lib/b.
FolderBrowserState ten_rows() {
  auto files = numbered_rows(kRoot, 10);
  // a.flac comes after the numbered rows, and select_all_files answers 10 for this state, so it is
  // not one of the listed rows.
  files.push_back(file_row(kRoot / "a.flac"));
  FolderNode root = folder_node(
      kRoot, {folder_node(kRoot / "a", {folder_node(kRoot / "a/deep")}, {file_row(kRoot / "a/x.wav")}),
              folder_node(kRoot / "b")},
      std::move(files));
  return state_showing(root, kRoot);
}

// Zero-pads the index to three digits, e.g. i = 7 gives "/lib/r007.wav", which matches the names
// the 1000-row window cases focus; any int still fits the 32-byte buffer.
std::string row_key(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "/lib/r%03d.wav", i);
  return name;
}

// Expected selections are sets, so a repeated index collapses to one key and the order of indices
// does not matter.
std::set<PathKey> keys(std::initializer_list<int> rows) {
  std::set<PathKey> out;
  for (int i : rows) out.insert(row_key(i));
  return out;
}

// Row -1 is replaced by "/lib/a/x.wav", a file of a folder other than the one shown, to check that
// such keys are ignored.
struct Click {
  int row;  // -1: a file of another folder
  bool shift = false;
  bool ctrl = false;
};

// focused is a row index turned into a key by row_key; edit_pending puts a collection edit in
// place before any click.
struct ClickCase {
  const char* name;
  std::vector<Click> clicks;
  std::set<PathKey> selected;
  std::optional<int> focused;
  bool edit_pending = false;
};

TEST(FileSelection, ClicksWithShiftAndCtrl) {
  // Trace of "a range always runs from the focused row": click 2 then shift-7 selects 2..7 with
  // focus 7, and shift-5 then spans from focus 7 to 5, giving {5,6,7}, so the anchor is the latest
  // focus and not the first click.
  const std::vector<ClickCase> cases = {
      {"range from the focus", {{2}, {7, true}}, keys({2, 3, 4, 5, 6, 7}), 7},
      {"a range always runs from the focused row", {{2}, {7, true}, {5, true}}, keys({5, 6, 7}), 5},
      {"shift without a focus", {{4, true}}, keys({4}), 4},
      {"ctrl+shift adds the range", {{1}, {8, false, true}, {6, true, true}}, keys({1, 6, 7, 8}), 6},
      {"ctrl on the only selected file keeps it", {{3}, {3, false, true}}, keys({3}), 3},
      {"ctrl on one of three removes it and focuses it",
       {{1}, {2, false, true}, {3, false, true}, {2, false, true}},
       keys({1, 3}),
       2},
      {"a plain click replaces the selection", {{1}, {5, true}, {9}}, keys({9}), 9},
      {"a key outside the folder is ignored", {{2}, {-1}, {-1, true}, {-1, false, true}}, keys({2}), 2},
      {"nothing while an edit is pending", {{2}, {4, true}}, {}, std::nullopt, true},
  };
  // Each case starts from a fresh ten_rows state, so a selection left by one case cannot affect
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderBrowserState state = ten_rows();
    // With this edit pending the expected result is an empty selection and no focus, so every
    // click, plain or modified, must be dropped.
    if (c.edit_pending) state.collection_edit = CollectionEdit{"x", 1, 0};
    for (const Click& click : c.clicks) {
      const std::string key = click.row < 0 ? "/lib/a/x.wav" : row_key(click.row);
      select_file_with_modifiers(state, key, {click.shift, click.ctrl});
    }
    EXPECT_EQ(state.selected_files, c.selected);
    // The expected focus is a row index, mapped through row_key, or none at all.
    EXPECT_EQ(state.focused_file, c.focused ? std::optional<PathKey>(row_key(*c.focused)) : std::nullopt);
  }
}

TEST(FileSelection, AClickEndsTheDragAndDropsTheFileEdit) {
  FolderBrowserState state = ten_rows();
  // A file drag and a drop hover are set up by hand so the plain click below can be shown to clear
  // both.
  state.drag = DragPayload{DragPayload::Files{{{row_key(1), row_key(1)}}}};
  state.drop_hover = "/lib/b";
  select_single_file(state, row_key(3));
  EXPECT_TRUE(state.drag.is_none());
  EXPECT_FALSE(state.drop_hover);
  // The state from ten_rows starts at generation 0, so one click that ends the drag leaves it at
  // exactly 1.
  EXPECT_EQ(state.interaction_generation, 1u);
  EXPECT_EQ(state.selected_files, keys({3}));

  // Keeping a multiple selection: a selected row only takes the focus.
  select_file_with_modifiers(state, row_key(5), {true, false});
  // After the click on 3 and shift-5 the set is {3,4,5}; row 4 is already in it, so only the focus
  // moves.
  focus_file_keep_selection(state, row_key(4));
  EXPECT_EQ(state.selected_files, keys({3, 4, 5}));
  EXPECT_EQ(state.focused_file, row_key(4));
  // Row 8 is not selected, so focusing it replaces the whole selection with {8}.
  focus_file_keep_selection(state, row_key(8));
  EXPECT_EQ(state.selected_files, keys({8}));
}

// gives is the row index navigate_selection returns, or none when the focus does not move;
// selected_folder is the folder selected when the case ends.
struct NavigationCase {
  const char* name;
  std::size_t rows;
  std::optional<int> focused;  // none: the folder rows move
  std::int32_t delta;
  bool extend;
  std::optional<int> gives;
  std::set<PathKey> selected;
  PathKey selected_folder = "/lib";
  bool edit_pending = false;
};

TEST(FileSelection, Navigation) {
  // A step past the list is clamped to the first or last row, e.g. delta 3 from row 0 of two rows
  // lands on row 1. The result is none only when the focus would not change, as at an edge or with
  // a zero delta.
  const std::vector<NavigationCase> cases = {
      {"down from the last row", 10, 9, 1, false, std::nullopt, keys({9})},
      {"up from the first row", 10, 0, -1, false, std::nullopt, keys({0})},
      {"delta 3 from the first of two rows", 2, 0, 3, false, 1, keys({1})},
      {"a large step up stops at the first row", 10, 5, -100, false, 0, keys({0})},
      {"extend keeps the old focus selected", 10, 4, 1, true, 5, keys({4, 5})},
      {"without extend only the new row", 10, 4, -1, false, 3, keys({3})},
      {"a zero delta", 10, 4, 0, false, std::nullopt, keys({4})},
      {"a pending edit", 10, 4, 1, false, std::nullopt, keys({4}), "/lib", true},
      // Folder rows: /lib, /lib/a (collapsed: /lib/a/deep hidden), /lib/b.
      {"folder rows skip a collapsed subtree", 10, std::nullopt, 1, false, std::nullopt, {}, "/lib/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tree is rebuilt per case because the row count varies; /lib/a is not expanded, so
    // /lib/a/deep is hidden from the folder rows.
    FolderNode root = folder_node(kRoot, {folder_node(kRoot / "a", {folder_node(kRoot / "a/deep")}), folder_node(kRoot / "b")},
                                  numbered_rows(kRoot, c.rows));
    FolderBrowserState state = state_showing(root, kRoot);
    if (c.focused) {
      select_file(state, row_key(*c.focused));
    } else {
      // Without a focused file the folder /lib/a is selected, so the delta moves along the folder
      // rows instead.
      select_folder(state, "/lib/a");
    }
    // A pending file edit blocks navigation: the expected result is none and the selection stays
    // on the focused row.
    if (c.edit_pending) state.file_edit = FileEdit{row_key(0), "x", 1};
    const auto given = navigate_selection(state, c.delta, c.extend);
    EXPECT_EQ(given, c.gives ? std::optional<PathKey>(row_key(*c.gives)) : std::nullopt);
    EXPECT_EQ(state.selected_files, c.selected);
    // From /lib/a, +1 skips the hidden /lib/a/deep and lands on /lib/b.
    if (!c.focused) EXPECT_EQ(state.selected_folder, "/lib/b");
  }
  // Up from the first folder row changes nothing.
  FolderBrowserState state = ten_rows();
  // The ten_rows state has /lib selected, the first folder row, so a step up returns none and
  // leaves it selected.
  EXPECT_EQ(navigate_selection(state, -1, false), std::nullopt);
  EXPECT_EQ(state.selected_folder, "/lib");
}

TEST(FileSelection, SelectAllExpandAndCollapse) {
  FolderBrowserState state = ten_rows();
  EXPECT_EQ(select_all_files(state), 10u);  // the flac row is not listed
  // Select-all also focuses the first listed row.
  EXPECT_EQ(state.focused_file, row_key(0));
  state.folder_edit = FolderEdit{"/lib/a", "a", std::nullopt, 1};
  select_folder(state, "/lib");  // drops the edit
  EXPECT_FALSE(state.folder_edit);

  // Selecting /lib/b, a folder without files, makes select-all answer 0, leave the set empty and
  // clear the focus.
  select_folder(state, "/lib/b");  // no files
  EXPECT_EQ(select_all_files(state), 0u);
  EXPECT_TRUE(state.selected_files.empty());
  EXPECT_FALSE(state.focused_file);
  EXPECT_FALSE(expand_selected_folder(state));  // no children

  select_folder(state, "/lib/a");
  // Expand and collapse report true only when they change the expanded set, so a repeated call
  // reports false.
  EXPECT_TRUE(expand_selected_folder(state));
  EXPECT_FALSE(expand_selected_folder(state));
  EXPECT_TRUE(collapse_selected_folder(state));
  EXPECT_FALSE(collapse_selected_folder(state));
  // A pending collection edit blocks both expanding and select-all.
  state.collection_edit = CollectionEdit{"x", 1, 0};
  EXPECT_FALSE(expand_selected_folder(state));
  EXPECT_EQ(select_all_files(state), 0u);
  state.selected_folder = "/elsewhere";  // not in the tree: no fallback to the root
  state.collection_edit.reset();
  EXPECT_FALSE(expand_selected_folder(state));
}

TEST(FileSelection, ActivateFolderRows) {
  FolderBrowserState state = ten_rows();
  const auto activate = [&](const char* path) { handle_browser_pointer_event(state, {M::ActivateFolder{path}}); };

  activate("/lib/a");  // has a subfolder, not expanded: expands and selects
  EXPECT_EQ(state.selected_folder, "/lib/a");
  EXPECT_TRUE(state.expanded.contains("/lib/a"));

  // Focusing a file in /lib/a sets up the case where collapsing the selected folder leaves the
  // file selection alone.
  select_file(state, "/lib/a/x.wav");
  activate("/lib/a");  // selected and expanded: collapses, the selection stays
  EXPECT_FALSE(state.expanded.contains("/lib/a"));
  EXPECT_EQ(state.focused_file, "/lib/a/x.wav");
  // Unlike the collapse above, expanding the selected folder clears the file focus.
  activate("/lib/a");  // expands again and clears the file selection
  EXPECT_TRUE(state.expanded.contains("/lib/a"));
  EXPECT_FALSE(state.focused_file);

  select_folder(state, "/lib");
  activate("/lib/a");  // expanded but not selected: selects, stays expanded
  EXPECT_EQ(state.selected_folder, "/lib/a");
  EXPECT_TRUE(state.expanded.contains("/lib/a"));

  activate("/lib/b");  // no subfolders: selects
  EXPECT_EQ(state.selected_folder, "/lib/b");
  EXPECT_FALSE(state.expanded.contains("/lib/b"));
  activate("/gone");  // not in the tree: selected all the same
  EXPECT_EQ(state.selected_folder, "/gone");
}

TEST(FileSelection, FolderRowDragsAndHovers) {
  FolderBrowserState state = ten_rows();
  const auto send = [&](M message) { handle_browser_pointer_event(state, message); };

  send({M::FolderRowDrag{DragPhase::Started, {1, 2}, "/lib"}});  // the source root
  // Starting a drag on the source root or on a path not in the tree is refused: no payload and no
  // pointer are kept.
  send({M::FolderRowDrag{DragPhase::Started, {1, 2}, "/gone"}});
  EXPECT_TRUE(state.drag.is_none());
  EXPECT_FALSE(state.drag_pointer);

  // A hidden folder can still be dragged; its DragKey holds the same path in both fields.
  send({M::FolderRowDrag{DragPhase::Started, {1, 2}, "/lib/a/deep"}});
  ASSERT_TRUE(std::holds_alternative<DragPayload::Folder>(state.drag.value));
  EXPECT_EQ(std::get<DragPayload::Folder>(state.drag.value).folder, (DragKey{"/lib/a/deep", "/lib/a/deep"}));
  send({M::FolderRowDrag{DragPhase::Moved, {5, 6}, "/lib/a/deep"}});
  EXPECT_EQ(state.drag_pointer, std::make_pair(5.0f, 6.0f));
  send({M::FolderRowHover{{7, 8}, "/lib/b"}});
  EXPECT_EQ(state.drop_hover, "/lib/b");
  EXPECT_EQ(state.drag_pointer, std::make_pair(7.0f, 8.0f));
  send({M::FolderRowHover{{7, 9}, "/lib/a/deep"}});  // onto itself: not a target
  EXPECT_FALSE(state.drop_hover);
  send({M::FolderRowHover{{7, 8}, "/lib/b"}});
  // Leaving the folder rows clears the drop hover but still records the pointer position.
  send({M::FolderRowLeave{{0, 0}}});
  EXPECT_FALSE(state.drop_hover);
  EXPECT_EQ(state.drag_pointer, std::make_pair(0.0f, 0.0f));
  send({M::CollectionHover{2, {3, 3}}});  // a folder drag does not hover collections
  EXPECT_FALSE(state.collection_drop_hover);

  // The generation is saved so that ending the drag can be shown to raise it by exactly one.
  const auto generation = state.interaction_generation;
  state.file_edit = FileEdit{row_key(0), "x", 1};
  send({M::FolderRowDrag{DragPhase::Ended, {0, 0}, "/lib/a/deep"}});  // ignored while editing
  EXPECT_FALSE(state.drag.is_none());
  state.file_edit.reset();
  send({M::FolderRowDrag{DragPhase::Ended, {0, 0}, "/lib/a/deep"}});
  EXPECT_TRUE(state.drag.is_none());
  EXPECT_FALSE(state.drag_pointer);
  EXPECT_EQ(state.interaction_generation, generation + 1);

  // Without a drag a hover moves nothing.
  send({M::FolderRowHover{{1, 1}, "/lib/b"}});
  // With no drag in progress, a hover records neither a pointer nor a drop target.
  EXPECT_FALSE(state.drag_pointer);
  EXPECT_FALSE(state.drop_hover);

  // A file drag, unlike the folder drag above, is accepted as hovering a collection.
  state.drag = DragPayload{DragPayload::Files{{{row_key(1), row_key(1)}}}};
  send({M::CollectionHover{2, {3, 4}}});
  EXPECT_EQ(state.collection_drop_hover, 2);
  EXPECT_EQ(state.drag_pointer, std::make_pair(3.0f, 4.0f));
}

TEST(FileSelection, CollectionClicksFocusThenRename) {
  FolderBrowserState state = ten_rows();
  select_file(state, row_key(2));
  // The first click on a collection only focuses it; a second click on the focused one opens the
  // rename.
  handle_browser_pointer_event(state, {M::CollectionClick{3}});
  EXPECT_EQ(state.focused_collection, 3);
  EXPECT_FALSE(state.collection_edit);
  handle_browser_pointer_event(state, {M::CollectionClick{3}});
  // The label is the index plus one, as with "Collection 2" for index 1 below.
  EXPECT_EQ(state.collection_edit, (CollectionEdit{"Collection 4", 0x1D29000000002903ULL, 3}));
  // Opening the rename leaves the file focus and selection untouched.
  EXPECT_EQ(state.focused_file, row_key(2));
  EXPECT_EQ(state.selected_files, keys({2}));

  handle_browser_pointer_event(state, {M::CollectionClick{7}});
  handle_browser_pointer_event(state, {M::CollectionClick{7}});  // an edit is pending: focuses only
  EXPECT_EQ(state.focused_collection, 7);
  state.collection_edit.reset();
  handle_browser_pointer_event(state, {M::CollectionClick{7}});  // no collection 7
  EXPECT_FALSE(state.collection_edit);
}

TEST(FileSelection, QueriesFollowTheListAndTheEffectiveSelection) {
  FolderBrowserState state = ten_rows();
  state.sort_descending = true;  // r009 first
  EXPECT_EQ(count_selected_files(state), 0u);
  EXPECT_TRUE(selected_file_paths(state).empty());
  // With nothing focused, the label describes the selected folder by its last path element.
  EXPECT_EQ(focused_item_label(state), (FocusedItemLabel{"lib", "folder", true}));

  state.focused_file = row_key(4);  // focused, the set empty
  // With an empty set, the effective selection falls back to the focused file alone.
  EXPECT_EQ(effective_selection(state), keys({4}));
  EXPECT_TRUE(is_file_selected(state, row_key(4)));
  EXPECT_EQ(count_selected_files(state), 1u);
  EXPECT_EQ(focused_item_label(state), (FocusedItemLabel{"r004.wav", "file", false}));

  state.selected_files = keys({2, 7});
  state.selected_files.insert("/lib/a/x.wav");  // another folder's file: never given
  // Once the set is non-empty the focused row 4, which is not in it, no longer counts as selected.
  EXPECT_FALSE(is_file_selected(state, row_key(4)));
  EXPECT_TRUE(is_file_selected(state, "/lib/a/x.wav"));
  EXPECT_EQ(count_selected_files(state), 2u);
  // Paths follow the list order; the descending sort puts r007 before r002.
  EXPECT_EQ(selected_file_paths(state), (std::vector<fs::path>{row_key(7), row_key(2)}));
  const auto entries = selected_file_entries(state);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->name, "r007.wav");

  // The context target: the focused file when both it and the row are selected.
  EXPECT_EQ(context_target_file(state, row_key(2)), fs::path(row_key(2)));  // the focus is not in the set
  // With focus 7 in the set, a selected row such as 2 targets the focus; unselected row 5 targets
  // itself; a.flac is not a listed row and gives none.
  state.focused_file = row_key(7);
  EXPECT_EQ(context_target_file(state, row_key(2)), fs::path(row_key(7)));
  EXPECT_EQ(context_target_file(state, row_key(5)), fs::path(row_key(5)));
  EXPECT_EQ(context_target_file(state, "/lib/a.flac"), std::nullopt);

  state.focused_file.reset();
  state.focused_collection = 1;
  EXPECT_EQ(focused_item_label(state), (FocusedItemLabel{"Collection 2", "collection", false}));
  // A default state with nothing focused gives an empty name and the kind "none".
  EXPECT_EQ(focused_item_label(FolderBrowserState{}), (FocusedItemLabel{"", "none", false}));
}

TEST(FileSelection, SortedRowsAreKeptUntilTheFolderNodeOrTheOrderChanges) {
  FolderBrowserState state = ten_rows();
  const FileRowList first = sorted_folder_files(state);
  // An unchanged folder node and order give back the same list storage, so the sorted rows are
  // kept between calls.
  EXPECT_EQ(sorted_folder_files(state).data(), first.data());  // unchanged: the same list
  state.sort_key = "size";
  const FileRowList by_size = sorted_folder_files(state);
  EXPECT_NE(by_size.data(), first.data());
  // Changing a rating makes a new node, which forces a new sorted list.
  ASSERT_TRUE(update_file_entry_metadata(state, row_key(3), 2, false));  // a new node
  const FileRowList updated = sorted_folder_files(state);
  EXPECT_NE(updated.data(), by_size.data());
  EXPECT_EQ(updated[3]->rating, 2);
  EXPECT_EQ(by_size[3]->rating, 0);  // a held list still sees its own rows
}

TEST(FileSelection, EveryColumnSortsAsItsComparisonSays) {
  std::vector<FileNode> files;
  // Mixed-case names and extensions, with the capitalised key "Size" in the key list, make the
  // case handling of each comparison matter.
  const char* names[] = {"b.WAV", "a.wav", "C.wav", "a.Wav", "d.wav", "e.wav"};
  for (int i = 0; i < 6; ++i) {
    // Ratings cycle -1,0,1, sizes alternate 0,1, ages run 5,5,4,4,3,3 and a collection is set only
    // when i % 3 is non-zero, so every column has ties.
    FileEntry row = *file_row(kRoot / names[i], static_cast<std::int8_t>(i % 3 - 1));
    row.size = static_cast<std::uint64_t>(i % 2);
    row.age_secs = static_cast<std::uint64_t>(5 - i / 2);
    if (i % 3) row.collection = static_cast<std::uint8_t>(i % 2);
    row.kind_label = "Audio";
    files.push_back(row);
  }
  FolderBrowserState state = state_showing(folder_node(kRoot, {}, files), kRoot);
  for (const char* key : {"name", "size", "kind", "path", "rating", "modified", "extension", "collection", "Size"}) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::string(key) + (descending ? " descending" : ""));
      state.sort_key = key;
      state.sort_descending = descending;
      std::vector<const FileEntry*> expected = collect_audio_file_rows(*state.tree[0]);
      // A stable sort of the collected rows is the reference, so on ties sorted_folder_files must
      // keep the same order as the collected rows.
      std::ranges::stable_sort(expected, [&](const FileEntry* a, const FileEntry* b) {
        return sort_orders::file_row_less(key, descending, *a, *b);
      });
      const FileRowList rows = sorted_folder_files(state);
      EXPECT_TRUE(std::ranges::equal(rows, expected));
    }
  }
}

// A window is compared as five numbers: the row count, the first and end rows shown, and the same
// span widened by four rows and clamped to the list.
struct WindowCase {
  const char* name;
  std::size_t rows;
  std::uint64_t capacity;
  std::uint64_t offset;
  std::optional<int> focused;
  FileListWindow window;
};

TEST(FileSelection, VisibleFileWindow) {
  const std::vector<WindowCase> cases = {
      {"focus 500 from offset 0", 1000, 128, 0, 500, {1000, 376, 504, 372, 508}},
      {"then focus 0", 1000, 128, 376, 0, {1000, 0, 128, 0, 132}},
      {"focus 999", 1000, 128, 0, 999, {1000, 872, 1000, 868, 1000}},
      {"a focus inside the window keeps it", 1000, 128, 376, 450, {1000, 376, 504, 372, 508}},
      {"an offset past the end", 1000, 128, 5000, std::nullopt, {1000, 872, 1000, 868, 1000}},
      {"10 rows, focus 9", 10, 128, 0, 9, {10, 0, 10, 0, 10}},
      {"10 rows, focus 0", 10, 128, 3, 0, {10, 0, 10, 0, 10}},
      {"no rows", 0, 128, 7, std::nullopt, {0, 0, 0, 0, 0}},
      {"capacity 0", 1000, 0, 7, 500, {1000, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderBrowserState state = state_showing(folder_node(kRoot, {}, numbered_rows(kRoot, c.rows)), kRoot);
    state.file_list_offset = c.offset;
    if (c.focused) state.focused_file = row_key(*c.focused);
    EXPECT_EQ(visible_file_window(state, c.capacity, 4, 2), c.window);
    // The chosen first row is written back into file_list_offset, so an offset past the end is
    // corrected in the state as well.
    EXPECT_EQ(state.file_list_offset, c.window.first);
  }
}

TEST(FileSelection, FocusLoadedFileReadsTheInnermostSource) {
  ombrel_testing::TempDir dir;
  const fs::path outer = dir / "Outer";
  const fs::path inner = outer / "Inner";
  make_file(inner / "kit/sub/kick.wav", 10);
  make_file(inner / "kit/sub/b.flac", 10);
  make_file(outer / "top.wav", 10);

  FolderBrowserState state = state_showing(folder_scan_actions::load_source_folder_tree(outer), outer);
  // The loaded tree's source gets the outer key as its id so a selected source id can name it.
  state.sources[0].id = key_of(outer);
  state.selected_source_id = key_of(outer);
  BrowserSource nested = new_source_entry(key_of(inner), "Inner", inner);
  // The nested source is marked as scanning with request 5, which lets the late result below be
  // checked as stale.
  nested.scan_active = true;  // its first scan is still running
  nested.scan_request = 5;
  state.sources.push_back(nested);
  state.expanded.insert(key_of(outer / "Inner"));
  // A pending file edit on an outer file shows which calls drop it.
  state.file_edit = FileEdit{key_of(outer / "top.wav"), "top", 1};

  // The flac is not an audio row, so the call fails. The nested tree is still read from disk and
  // its scan flag cleared, but the selection and the edit are unchanged.
  EXPECT_FALSE(focus_loaded_file(state, inner / "kit/sub/b.flac"));  // not an audio row
  ASSERT_TRUE(state.sources[1].tree);  // read from disk all the same
  EXPECT_FALSE(state.sources[1].scan_active);
  EXPECT_EQ(state.selected_source_id, key_of(outer));
  EXPECT_TRUE(state.file_edit);

  // The file lies under both sources, and the inner one is chosen. Each folder from the inner root
  // down to kit/sub is expanded, and the old expanded outer path is dropped.
  ASSERT_TRUE(focus_loaded_file(state, inner / "kit/sub/kick.wav"));
  EXPECT_EQ(state.selected_source_id, key_of(inner));
  EXPECT_EQ(state.selected_folder, key_of(inner / "kit/sub"));
  EXPECT_EQ(state.focused_file, key_of(inner / "kit/sub/kick.wav"));
  EXPECT_EQ(state.selected_files, std::set<PathKey>{key_of(inner / "kit/sub/kick.wav")});
  EXPECT_FALSE(state.file_edit);
  EXPECT_EQ(state.expanded, (std::set<PathKey>{key_of(inner), key_of(inner / "kit"), key_of(inner / "kit/sub")}));
  ASSERT_EQ(state.tree.size(), 1u);
  // The shown tree is the nested source's own node, not a copy read a second time.
  EXPECT_TRUE(state.tree[0].same_node(*state.sources[1].tree));

  // The running scan's result is stale now.
  folder_scan_actions::ScanResult late{key_of(inner), "Inner", empty_folder_tree_node(inner), 5, 0, 0};
  // The late result carries request 5, the running scan's request; it is refused and does not
  // replace the tree with its empty node.
  EXPECT_FALSE(folder_scan_actions::apply_finished_scan(state, late));
  EXPECT_FALSE(state.sources[1].tree.value()->files.empty() && state.sources[1].tree.value()->children.empty());

  // A path under no source is refused.
  EXPECT_FALSE(focus_loaded_file(state, dir / "elsewhere/x.wav"));
  EXPECT_FALSE(focus_loaded_file(state, "kick.wav"));  // no parent folder
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
