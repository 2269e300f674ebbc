// The list builders the views and actions read: collection rows while files
// or a folder are dragged, the display names of files about to be deleted,
// and the configured sources' labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../browser_tree_support.h"
#include "gui_app/folder_browser/delete_requests.h"
#include "gui_app/folder_browser/internal_drag.h"
#include "gui_app/folder_browser/state.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app {
namespace {

namespace fb = folder_browser;
namespace fs = std::filesystem;

// Six collection rows are built whatever is being dragged; only a drag of files sets `file_drag`,
// and focus, drop hover, key and count come from the state and the rows.
TEST(ListBuilders, CollectionRowsFollowTheDragAndCountOnlyWhatIsThere) {
  const fs::path root = "/lib";
  auto files = ombrel_test::numbered_rows(root, 3);
  // Two of the three files belong to collection 2, so only that row gets a count, and that count
  // is 2.
  files[0].make_mut().collection = 2;
  files[1].make_mut().collection = 2;
  fb::FolderBrowserState state = ombrel_test::state_showing(ombrel_test::folder_node(root, {ombrel_test::folder_node(root / "sub")}, files), root);
  state.focused_collection = 4;
  state.collection_drop_hover = 2;

  struct Case {
    const char* what;
    fb::DragPayload drag;
    bool files_drag;
  };
  const std::vector<Case> cases = {
      {"no drag", {}, false},
      {"files", fb::DragPayload{fb::DragPayload::Files{{{ombrel_test::key_of(root / "r000.wav"), root / "r000.wav"}}}}, true},
      {"a folder", fb::DragPayload{fb::DragPayload::Folder{{ombrel_test::key_of(root / "sub"), root / "sub"}}}, false},
      {"an extraction", fb::DragPayload{fb::DragPayload::Extraction{"/tmp/x.wav"}}, false},
  };
  for (const Case& c : cases) {
    state.drag = c.drag;
    const auto rows = fb::collection_rows(state);
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& row : rows) {
      EXPECT_EQ(row.file_drag, c.files_drag) << c.what << " " << row.name;
      EXPECT_EQ(row.focused, row.index == 4) << c.what;
      EXPECT_EQ(row.drop_hovered, row.index == 2) << c.what;
      // Row keys are characters from '1' upward: index 0 gets '1', and index 5 gets '6'.
      EXPECT_EQ(row.key, static_cast<char>('1' + row.index));
      // A count only where files are: absent, never zero.
      EXPECT_EQ(row.file_count, row.index == 2 ? std::optional<std::uint64_t>(2) : std::nullopt) << c.what;
    }
  }
}

// Display names come from the last path component, in display order, so "A.wav" comes before
// "c.wav".
TEST(ListBuilders, FilesToDeleteAreNamedByTheirLastComponentInDisplayedOrder) {
  const fs::path root = "/lib";
  // The byte 0xFF is not valid UTF-8; the display name shows it as U+FFFD (bytes EF BF BD), while
  // the target path keeps the original byte.
  const std::string bad = std::string("b\xFF") + ".wav";  // not UTF-8
  std::vector<fb::FileNode> files = {ombrel_test::file_row(root / "c.wav"), ombrel_test::file_row(root / bad),
                                     ombrel_test::file_row(root / "A.wav")};
  fb::FolderBrowserState state = ombrel_test::state_showing(ombrel_test::folder_node(root, {}, files), root);
  state.focused_file = ombrel_test::key_of(root / "c.wav");
  // All three files are selected, so each one becomes a target.
  for (const fb::FileNode& row : state.tree[0]->files) state.selected_files.insert(row->path);
  const auto targets = fb::collect_files_to_delete(state);
  ASSERT_TRUE(targets);
  std::vector<std::string> names;
  for (const auto& t : *targets) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.wav", "b\xEF\xBF\xBD.wav", "c.wav"}));
  EXPECT_EQ((*targets)[1].path, root / bad) << "the file itself keeps its bytes";
}

TEST(ListBuilders, ConfiguredSourcesKeepTheirOrderAndAreLabelledByTheirRoot) {
  ombrel_testing::TempDir dir;
  fs::create_directories(dir / "Drums");
  fs::create_directories(dir / "Keys" / "Pads");
  const std::vector<ombrel_library::sample_sources::SampleSource> sources = {
      {"b", dir / "Keys" / "Pads"}, {"a", dir / "Drums"}};
  // The sources keep their configured order rather than being sorted by id; "b" stays first.
  const fb::FolderBrowserState state = fb::build_folder_browser_from_sources(sources, dir / "assets");
  ASSERT_EQ(state.sources.size(), 2u);
  EXPECT_EQ(state.sources[0].id, "b");
  // The label is the root's last component, "Pads" for "Keys/Pads", not the source id.
  EXPECT_EQ(state.sources[0].label, "Pads");
  EXPECT_EQ(state.sources[1].label, "Drums");
  EXPECT_FALSE(state.sources[0].scan_active);
  // Only the first source has a tree after the build; the second gets one only when it is scanned.
  EXPECT_TRUE(state.sources[0].tree) << "the first source is read at start-up";
  EXPECT_FALSE(state.sources[1].tree) << "the others wait for their first scan";
  // A root without a last component is labelled with the whole root.
  EXPECT_EQ(fb::file_display_name("/"), "/");
}

}  // namespace
}  // namespace ombrel::gui_app
