/*
 * Checks the browser's query helpers against the fixed in-memory tree that browser() builds, where
 * nothing is read from disk. The tests cover which rows count as audio, how selections are listed
 * in displayed order, how ratings step up and down, which dragged, assigned or moved paths are
 * gathered, the default collections, and which sources are persisted. Each test starts from a
 * fresh browser() state, so changes made in one test never reach another. Expected values are
 * ordered vectors, so order is part of every check.
 */
#include "gui_app/browser_queries.h"

#include <gtest/gtest.h>

#include "browser_tree_support.h"
#include "gui_app/folder_browser/file_selection.h"

namespace ombrel::gui_app::browser_queries {
namespace {

using namespace ombrel_test;
using folder_browser::BrowserSource;
using folder_browser::DragKey;
using folder_browser::DragPayload;
using folder_browser::new_source_entry;
using folder_browser::sorted_folder_files;

// Every fixture path hangs off kRoot, and the expected changes below also carry it as the source
// root that each name is made relative to.
const fs::path kRoot = "/lib";

// /lib: a.wav (rating 3), b.wav (locked), c.wav (rating -3), d.wav (rating 1),
// e.flac, f.WAV labelled "audio"; /lib/other: o.wav.
folder_browser::FolderBrowserState browser() {
  // state_showing makes /lib the selected folder, so sorted_folder_files lists only /lib's six
  // rows; o.wav lives in the child folder and is never a listed row here.
  return state_showing(folder_node(kRoot, {folder_node(kRoot / "other", {}, {file_row(kRoot / "other/o.wav")})},
                                   {file_row(kRoot / "a.wav", 3), file_row(kRoot / "b.wav", 0, true),
                                    file_row(kRoot / "c.wav", -3), file_row(kRoot / "d.wav", 1),
                                    file_row(kRoot / "e.flac"), file_row(kRoot / "f.WAV", 0, false, "audio")}),
                       kRoot);
}

// Builds expected paths in the order given, because the helpers under test return ordered vectors
// and a different order fails the comparison.
std::vector<fs::path> paths(std::initializer_list<const char*> names) {
  std::vector<fs::path> out;
  for (const char* n : names) out.push_back(kRoot / n);
  return out;
}

TEST(BrowserQueries, OnlyAudioRowsAreListedSelectedAndCounted) {
  auto state = browser();
  const auto& folder = *state.tree[0];
  std::vector<std::string> labels;
  for (const auto& f : folder.files) labels.push_back(f->kind_label);
  // The label order a..f also shows the rows come back sorted by name.
  EXPECT_EQ(labels, (std::vector<std::string>{"Audio", "Audio", "Audio", "Audio", "Unsupported audio", "audio"}));
  EXPECT_EQ(collect_audio_file_rows(folder).size(), 4u);
  // select_all_files reports how many rows it selected, which matches the four collected audio
  // rows.
  EXPECT_EQ(folder_browser::select_all_files(state), 4u);
  EXPECT_FALSE(state.selected_files.contains(key_of(kRoot / "e.flac")));
  EXPECT_FALSE(state.selected_files.contains(key_of(kRoot / "f.WAV")));
}

TEST(BrowserQueries, SelectionLists) {
  auto state = browser();
  const auto rows = sorted_folder_files(state);
  // A lambda rather than a value, so each call rebuilds the EffectiveSelection from the state as
  // later lines change focused_file and selected_files.
  const auto of = [&] { return EffectiveSelection::of(state); };

  EXPECT_TRUE(collect_selected_file_paths(rows.rows(), of()).empty());
  EXPECT_EQ(count_rows_in_set(rows.rows(), of()), 0u);
  EXPECT_TRUE(collect_selected_row_paths(rows.rows(), state).empty());

  state.focused_file = key_of(kRoot / "b.wav");  // the set empty: the focus alone
  EXPECT_EQ(collect_selected_file_paths(rows.rows(), of()), paths({"b.wav"}));
  // The entry carries the row's locked flag and rating, which here are true and 0 from
  // file_row(b.wav, 0, true).
  EXPECT_EQ(collect_selected_file_rows(rows.rows(), of()), (std::vector<SelectedEntry>{{kRoot / "b.wav", true, 0}}));
  EXPECT_EQ(collect_selected_row_paths(rows.rows(), state), paths({"b.wav"}));
  EXPECT_EQ(count_rows_in_set(rows.rows(), of()), 1u);

  // Displayed order; another folder's file and an unlisted row are left out.
  state.selected_files = {key_of(kRoot / "d.wav"), key_of(kRoot / "a.wav"), key_of(kRoot / "other/o.wav"),
                          key_of(kRoot / "e.flac")};
  // focused_file still names b.wav, yet b.wav is absent from the result, so a non-empty set takes
  // the place of the focus.
  EXPECT_EQ(collect_selected_file_paths(rows.rows(), of()), paths({"a.wav", "d.wav"}));
  EXPECT_EQ(collect_selected_row_paths(rows.rows(), state), paths({"a.wav", "d.wav"}));
  EXPECT_EQ(collect_selected_file_rows(rows.rows(), of()),
            (std::vector<SelectedEntry>{{kRoot / "a.wav", false, 3}, {kRoot / "d.wav", false, 1}}));
  EXPECT_EQ(count_rows_in_set(rows.rows(), of()), 2u);
  // subspan(1, 2) is the second and third displayed rows; keys are taken from the rows whether or
  // not they are selected.
  EXPECT_EQ(collect_row_path_keys(rows.rows().subspan(1, 2)),
            (std::vector<PathKey>{key_of(kRoot / "b.wav"), key_of(kRoot / "c.wav")}));
  // Unlike the row-based lists, the raw set keeps all four keys, including o.wav and e.flac.
  EXPECT_EQ(collect_selected_path_set(state.selected_files).size(), 4u);
}

// The table shows ratings running -3..3 with zero skipped. Up from -1 goes to 1, and down from 0
// or 1 goes to -1. Up from 3 stays at 3 with the locked flag set, down from -3 gives no step, and
// an out-of-range 5 comes back as 3 either way.
TEST(BrowserQueries, RatingSteps) {
  struct Step {
    std::int8_t current;
    int up_rating;
    bool up_locked;
    std::optional<int> down;
  };
  // Reads as {current, up rating, up locked, down}, e.g. {-1, 1, false, -2}: from -1 a step up
  // jumps over zero to 1 and a step down goes to -2.
  const Step steps[] = {{-3, -2, false, std::nullopt}, {-2, -1, false, -3}, {-1, 1, false, -2}, {0, 1, false, -1},
                        {1, 2, false, -1},             {2, 3, false, 1},    {3, 3, true, 2},     {5, 3, false, 3}};
  for (const auto& s : steps) {
    SCOPED_TRACE(int(s.current));
    EXPECT_EQ(rating_step(s.current, +1), (RatingStep{static_cast<std::int8_t>(s.up_rating), s.up_locked}));
    const auto down = rating_step(s.current, -1);
    if (s.down) {
      EXPECT_EQ(down, (RatingStep{static_cast<std::int8_t>(*s.down), false}));
    } else {
      EXPECT_EQ(down, std::nullopt);
    }
  }
  EXPECT_EQ(rating_step(2, 0), std::nullopt);
  EXPECT_EQ(rating_step(0, 7), (RatingStep{1, false}));  // only the sign counts

  auto state = browser();
  // b.wav is the locked entry, and /elsewhere/x.wav lies under no source, so neither may yield a
  // change.
  const std::vector<SelectedEntry> entries = {{kRoot / "a.wav", false, 3},
                                              {kRoot / "b.wav", true, 0},
                                              {kRoot / "c.wav", false, -3},
                                              {kRoot / "d.wav", false, 1},
                                              {"/elsewhere/x.wav", false, 0}};
  // Up: a.wav at the top gives the locked result (true, 3), c goes -3 to -2, and d goes 1 to 2.
  // Each change splits into source root, name relative to it, and full path.
  EXPECT_EQ(collect_rating_changes(entries, state, +1),
            (std::vector<RatingChange>{{kRoot, "a.wav", kRoot / "a.wav", true, 3},
                                       {kRoot, "c.wav", kRoot / "c.wav", false, -2},
                                       {kRoot, "d.wav", kRoot / "d.wav", false, 2}}));
  // Down: c.wav at -3 has no step and drops out, a goes 3 to 2, and d skips zero from 1 to -1.
  EXPECT_EQ(collect_rating_changes(entries, state, -1),
            (std::vector<RatingChange>{{kRoot, "a.wav", kRoot / "a.wav", false, 2},
                                       {kRoot, "d.wav", kRoot / "d.wav", false, -1}}));
}

TEST(BrowserQueries, DragsCollectionsAndMoves) {
  auto state = browser();
  const std::vector<DragKey> dragged = {{key_of(kRoot / "d.wav"), kRoot / "d.wav"},
                                        {key_of(kRoot / "gone.wav"), kRoot / "gone.wav"},
                                        {key_of(kRoot / "a.wav"), kRoot / "a.wav"}};
  // gone.wav is not a listed row and is dropped; the dragged order d then a is kept rather than
  // the displayed order.
  const auto listed = collect_listed_drag_paths(dragged, state);
  EXPECT_EQ(listed, paths({"d.wav", "a.wav"}));

  // A second source rooted at /lib/other lets o.wav resolve to that source, with its name relative
  // to /lib/other instead of /lib.
  state.sources.push_back(new_source_entry("inner", "inner", kRoot / "other"));
  const std::vector<fs::path> to_assign = {kRoot / "d.wav", "/elsewhere/x.wav", kRoot / "other/o.wav"};
  // x.wav matches no source and is dropped; each change carries the collection number passed in,
  // here 4.
  EXPECT_EQ(resolve_sample_sources(to_assign, state, 4),
            (std::vector<CollectionChange>{{kRoot, "d.wav", kRoot / "d.wav", 4},
                                           {kRoot / "other", "o.wav", kRoot / "other/o.wav", 4}}));

  // Only file and extraction payloads give paths; an empty or folder payload gives none.
  EXPECT_TRUE(collect_drag_out_paths(DragPayload{}).empty());
  EXPECT_TRUE(collect_drag_out_paths(DragPayload{DragPayload::Folder{{"/lib/other", "/lib/other"}}}).empty());
  // Drag-out keeps every dragged path, gone.wav included, unlike collect_listed_drag_paths above.
  EXPECT_EQ(collect_drag_out_paths(DragPayload{DragPayload::Files{dragged}}),
            paths({"d.wav", "gone.wav", "a.wav"}));
  EXPECT_EQ(collect_drag_out_paths(DragPayload{DragPayload::Extraction{"/tmp/cut.wav"}}),
            std::vector<fs::path>{"/tmp/cut.wav"});

  const std::vector<MoveRecord> moves = {{kRoot / "a.wav", kRoot / "other/a.wav"}, {kRoot / "b.wav", "/x/b.wav"}};
  // Only destinations are kept, as keys, in the order of the moves.
  EXPECT_EQ(collect_moved_destination_keys(moves), (std::vector<PathKey>{"/lib/other/a.wav", "/x/b.wav"}));

  // Widths come from the default sample columns, in column order.
  EXPECT_EQ(collect_column_widths(state.columns.columns),
            (std::vector<ColumnWidth>{{"name", 240.0f},
                                      {"rating", 68.0f},
                                      {"collection", 58.0f},
                                      {"extension", 54.0f},
                                      {"size", 78.0f},
                                      {"modified", 112.0f}}));
}

TEST(BrowserQueries, DefaultCollections) {
  // Packs red into the low byte and alpha into the high byte, e.g. rgba(255, 86, 98, 240) is
  // 0xF06256FF.
  const auto rgba = [](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
  };
  const std::vector<folder_browser::Collection> six = {
      {"Collection 1", rgba(255, 86, 98, 240), '1', 0},  {"Collection 2", rgba(255, 166, 62, 240), '2', 1},
      {"Collection 3", rgba(249, 220, 82, 240), '3', 2}, {"Collection 4", rgba(118, 226, 97, 240), '4', 3},
      {"Collection 5", rgba(58, 197, 255, 240), '5', 4}, {"Collection 6", rgba(174, 112, 255, 240), '6', 5}};
  EXPECT_EQ(folder_browser::build_default_collections(0, 6), six);
  // A range reaching past six stops at the sixth, so (4, 9) gives only the fifth and sixth
  // defaults.
  EXPECT_EQ(folder_browser::build_default_collections(4, 9),
            (std::vector<folder_browser::Collection>{six[4], six[5]}));
}

// The two entries dropped both have id "assets", with path "assets" or the asset dir written with
// a doubled and trailing slash. The same id at another path, or path "assets" under another id, is
// kept. Labels do not appear in the persisted entries.
TEST(BrowserQueries, PersistedSourceListLeavesOutTheBuiltInSource) {
  const fs::path asset_dir = "/opt/ombrel/assets";
  const std::vector<BrowserSource> sources = {
      new_source_entry("assets", "Assets", "assets"),         new_source_entry("/music", "music", "/music"),
      new_source_entry("assets", "Assets", "/opt/ombrel//assets/"), new_source_entry("assets", "Mine", "/home/assets"),
      new_source_entry("other", "other", "assets"),           new_source_entry("/b", "b", "/b")};
  EXPECT_EQ(persisted_source_list(sources, asset_dir),
            (std::vector<ombrel_library::sample_sources::SampleSource>{
                {"/music", "/music"}, {"assets", "/home/assets"}, {"other", "assets"}, {"/b", "/b"}}));
}

}  // namespace
}  // namespace ombrel::gui_app::browser_queries
