// The folder tree and the tag library build only what their scroll boxes
// show: the rows (lines of pills) in view and a few either side, between
// spacers that keep the content's height. Each case is checked against the
// whole list laid out by the real engine at the same scroll offset: the
// built rows keep their ids, rectangles and styles, and the scroll range is
// the same. The main window's scroll events move what is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../main_window_fixture.h"
#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/scroll_window.h"
#include "gui_app/views/sources_pane.h"
#include "gui_app/views/tag_library.h"
#include "gui_app/widgets/list_rows.h"
#include "main_window/pane_layout.h"
#include "testing/temp_dir.h"

namespace {

namespace fb = ombrel::gui_app::folder_browser;
namespace mt = ombrel::gui_app::metadata_tags;
namespace views = ombrel::gui_app::views;
namespace ce = corvane::gui::element;
namespace fs = std::filesystem;
using pane_test::LaidOutView;
using pane_test::Rect;
using main_window_test::MainWindow;
using main_window_test::StartupRig;
using ScrollOffsets = corvane::gui::layout_core::engine::ScrollOffsets;

std::string key(const fs::path& path) { return fb::path_to_lossy_string(path); }

// Makes `groups` folders of `per_group` empty folders each under `root`.
void make_folders(const fs::path& root, int groups, int per_group) {
  for (int g = 0; g < groups; ++g)
    for (int i = 0; i < per_group; ++i) fs::create_directories(root / fmt::format("g{:02}", g) / fmt::format("f{:02}", i));
}

// Expands every folder of the shown tree.
void expand_all(fb::FolderBrowserState& browser, const fb::FolderEntry& entry) {
  browser.expanded.insert(entry.path);
  for (const auto& child : entry.children) expand_all(browser, *child);
}

// A source of folders read from disk, every folder expanded: the root, the
// groups and their folders.
struct Tree {
  Tree(int groups, int per_group) {
    make_folders(lib(), groups, per_group);
    browser = fb::build_folder_browser({fb::new_source_entry("lib", "Library", lib())}, "lib");
    for (const auto& root : browser.tree) expand_all(browser, *root);
    for (const auto& root : browser.tree) fb::flatten_folder_tree(browser, *root, 0, rows);
  }
  fs::path lib() const { return dir.path() / "lib"; }

  LaidOutView pane(std::optional<views::ScrollPosition> window, float offset) const {
    views::SourcesPaneInput input;
    input.browser = &browser;
    input.tree_window = window ? &*window : nullptr;
    ScrollOffsets offsets;
    offsets[views::kFolderTreeScrollId] = {0.0f, offset};
    return LaidOutView(views::sources_pane_view(input), Rect{0.0f, 0.0f, 260.0f, 800.0f}, std::move(offsets));
  }
  // The indexes of the rows the view built.
  std::vector<std::size_t> built(const LaidOutView& view) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (view.has("folder-row-hit-" + rows[i].path)) out.push_back(i);
    return out;
  }

  ombrel_testing::TempDir dir;
  fb::FolderBrowserState browser;
  std::vector<fb::FolderRow> rows;
};

const corvane::gui::layout_core::engine::ScrollView& scroll_view(const LaidOutView& view, std::uint64_t id) {
  const auto* v = view.output.scroll_view_of(id);
  EXPECT_NE(v, nullptr);
  static const corvane::gui::layout_core::engine::ScrollView none{};
  return v ? *v : none;
}

// The built range [first, end) as one contiguous run.
std::pair<std::size_t, std::size_t> run_of(const std::vector<std::size_t>& built) {
  if (built.empty()) return {0, 0};
  EXPECT_EQ(built.back() - built.front() + 1, built.size()) << "the built rows are not one run";
  return {built.front(), built.back() + 1};
}

TEST(MainWindowLayout, FolderTreeBuildsTheRowsInViewWithTheWholeTreesIdsRectanglesAndStyles) {
  // The root, 10 groups of 29 folders: 301 lines of 24 (23 and the gap), 7223 px.
  Tree tree(10, 29);
  ASSERT_EQ(tree.rows.size(), 301u);
  tree.browser.selected_folder = tree.rows[120].path;
  tree.rows[120].selected = true;
  const float viewport = pane_test::height(scroll_view(tree.pane(std::nullopt, 0.0f), views::kFolderTreeScrollId).viewport);
  ASSERT_GT(viewport, 100.0f);
  const float range = 301 * 24.0f - 1.0f - viewport;

  // Rows are built for a viewport of at least 2200 px (92 lines), 4 more
  // either side; the end's offset is clamped as the layout clamps it.
  struct Case {
    const char* name;
    float offset;
    std::size_t first, end;
  };
  const std::size_t last_first = static_cast<std::size_t>(range / 24.0f) - 4;
  const Case cases[] = {
      {"top", 0.0f, 0, 96},
      {"middle", 2400.0f, 96, 196},
      {"past the end", 1.0e6f, last_first, 301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float shown = std::min(c.offset, range);
    LaidOutView full = tree.pane(std::nullopt, c.offset);
    LaidOutView windowed = tree.pane(views::ScrollPosition{shown, viewport}, c.offset);
    EXPECT_EQ(run_of(tree.built(windowed)), std::make_pair(c.first, c.end));
    for (std::size_t i = c.first; i < c.end; ++i) {
      const std::string hit = "folder-row-hit-" + tree.rows[i].path;
      ASSERT_TRUE(windowed.has(hit)) << i;
      EXPECT_EQ(windowed.id_of(hit), full.id_of(hit)) << i;
      EXPECT_EQ(windowed.rect(hit), full.rect(hit)) << i;
      EXPECT_EQ(windowed.rect("folder-row-" + tree.rows[i].path), full.rect("folder-row-" + tree.rows[i].path));
      const auto* row = windowed.widget<ombrel::gui_app::widgets::FolderTreeRow>(hit);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->selected, i == 120) << i;
    }
    // Same content: the range, the drop-clear target under every row, and
    // everything below the tree.
    const auto& a = scroll_view(full, views::kFolderTreeScrollId);
    const auto& b = scroll_view(windowed, views::kFolderTreeScrollId);
    EXPECT_EQ(b.range_y, a.range_y);
    EXPECT_EQ(b.offset_y, a.offset_y);
    EXPECT_EQ(windowed.rect("folder-drop-clear-target"), full.rect("folder-drop-clear-target"));
    EXPECT_EQ(windowed.rect("collections-resize-handle"), full.rect("collections-resize-handle"));
  }
}

TEST(MainWindowLayout, FolderTreeBuildsTheRowBeingRenamedWhereverItIs) {
  Tree tree(10, 29);
  struct Case {
    const char* name;
    std::size_t renamed;
    float offset;
  };
  for (const Case& c : {Case{"below the rows in view", 250, 0.0f}, Case{"above them", 10, 1.0e6f},
                        Case{"among them", 20, 0.0f}}) {
    SCOPED_TRACE(c.name);
    const std::string path = tree.rows[c.renamed].path;
    tree.browser.folder_edit = fb::FolderEdit{path, "renamed", std::nullopt, 70'000'123};
    const std::string input = "folder-rename-input-" + path;
    LaidOutView full = tree.pane(std::nullopt, c.offset);
    const float range = scroll_view(full, views::kFolderTreeScrollId).range_y;
    LaidOutView windowed = tree.pane(views::ScrollPosition{std::min(c.offset, range), 300.0f}, c.offset);
    ASSERT_TRUE(windowed.has(input));
    EXPECT_EQ(windowed.id_of(input), 70'000'123u);
    EXPECT_EQ(windowed.rect(input), full.rect(input));
    EXPECT_EQ(windowed.rect("folder-row-" + path), full.rect("folder-row-" + path));
    EXPECT_EQ(scroll_view(windowed, views::kFolderTreeScrollId).range_y, range);
    // The rows in view are still there, in their places.
    const std::vector<std::size_t> built = tree.built(windowed);
    ASSERT_FALSE(built.empty());
    for (const std::size_t i : built) {
      const std::string hit = "folder-row-hit-" + tree.rows[i].path;
      EXPECT_EQ(windowed.rect(hit), full.rect(hit)) << i;
    }
  }
}

TEST(MainWindowLayout, FolderTreeSpacersStandOnlyForRowsLeftOut) {
  struct Case {
    const char* name;
    int groups, per_group;
    float offset;
    bool top_spacer, bottom_spacer;
  };
  for (const Case& c : {Case{"shorter than the viewport", 1, 3, 0.0f, false, false},
                        Case{"scrolled though shorter", 1, 3, 50.0f, false, false},
                        Case{"long, at the top", 10, 29, 0.0f, false, true},
                        Case{"long, in the middle", 10, 29, 2400.0f, true, true},
                        Case{"long, at the end", 10, 29, 1.0e6f, true, false}}) {
    SCOPED_TRACE(c.name);
    Tree tree(c.groups, c.per_group);
    LaidOutView view = tree.pane(views::ScrollPosition{c.offset, 200.0f}, c.offset);
    const auto [first, end] = run_of(tree.built(view));
    // The rows' column: the stack's second layer inside the tree's scroll box.
    const auto* scroll = main_window_test::find_container(view.root, views::kFolderTreeScrollId);
    ASSERT_NE(scroll, nullptr);
    const auto* column = scroll->children[0].node.container()->children[1].node.container();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->children.size(), (end - first) + c.top_spacer + c.bottom_spacer);
    EXPECT_EQ(first > 0, c.top_spacer);
    EXPECT_EQ(end < tree.rows.size(), c.bottom_spacer);
  }
}

// The lines a real wrap lays the pills into at `width`: each pill's line,
// counted by its top edge.
std::vector<std::size_t> wrap_lines(const std::vector<std::string>& tags, float width) {
  std::vector<ce::Element> pills;
  for (const std::string& tag : tags) pills.push_back(views::build_tag_library_pills(tag, "character", false, {}, false));
  std::vector<ce::Element> one;
  one.push_back(views::with_key(views::sized(ce::wrap(std::move(pills), 3.0f, 3.0f), ce::Length::fill(1.0f),
                                             ce::Length::automatic()),
                                "wrap"));
  LaidOutView view(ce::column(std::move(one), 0.0f), Rect{0.0f, 0.0f, width, 2000.0f});
  std::vector<std::size_t> starts;
  float top = -1.0f;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const float y = view.rect("metadata-tag-library-row-" + tags[i]).y0;
    if (y != top) starts.push_back(i);
    top = y;
  }
  return starts;
}

TEST(MainWindowLayout, TagLibraryPillLinesBreakWhereAWrapBreaksThem) {
  // Widths: 7 per character + 22 within 38..180.
  const std::string w99(11, 'e'), w106(12, 't'), w180(30, 'z'), w78 = "abcdefgh";
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    float width;
  };
  const Case cases[] = {
      {"mixed", {"a", w78, w180, "b", "c", "d", "e"}, 208.0f},
      {"an exact fit stays on its line", {w99, w106, "x", w99 + "2", w106 + "2"}, 208.0f},
      {"one pixel short breaks", {w99, w106, "y"}, 207.0f},
      {"a pill wider than the line stays first", {w180, w180 + "2", "q"}, 100.0f},
      {"one pill", {"solo"}, 208.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(views::tag_pill_line_starts(c.tags, c.width), wrap_lines(c.tags, c.width));
  }
}

mt::TagCategoryGroup group(std::string key, std::size_t tags, bool collapsed = false) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < tags; ++i) names.push_back(fmt::format("{} {:03}{}", key, i, std::string(i % 9, 'w')));
  return {std::move(names), key, key, collapsed, key == "playback-type"};
}

std::vector<mt::TagCategoryGroup> library_groups() {
  return {group("playback-type", 2), group("sound-type", 9, true), group("character", 400), group("prefix", 0),
          group("other", 30)};
}

// The library's box as the panel holds it: 208 wide, 600 high.
LaidOutView library(std::optional<views::ScrollPosition> window, float offset, std::optional<std::string> drop = {}) {
  ce::Element box = ce::scroll(views::tag_library_categories(
      library_groups(), {}, drop.has_value(), drop ? std::optional<std::string_view>(*drop) : std::nullopt,
      window ? &*window : nullptr));
  box.numeric_id = views::kTagLibraryScrollId;
  box.explicit_id = true;
  std::vector<ce::Element> one;
  one.push_back(views::sized(std::move(box), ce::Length::fixed(208.0f), ce::Length::fixed(600.0f)));
  ScrollOffsets offsets;
  offsets[views::kTagLibraryScrollId] = {0.0f, offset};
  return LaidOutView(ce::column(std::move(one), 0.0f), Rect{0.0f, 0.0f, 208.0f, 600.0f}, std::move(offsets));
}

TEST(MainWindowLayout, TagLibraryBuildsThePillLinesInViewInTheWholeLibrarysPlaces) {
  // The whole library: groups one under another, 3 px apart, each as tall
  // as its lines (no group is laid over another's pills).
  const std::vector<mt::TagCategoryGroup> groups = library_groups();
  {
    LaidOutView full = library(std::nullopt, 0.0f);
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
      EXPECT_EQ(full.rect("metadata-tag-category-group-" + groups[i + 1].key).y0,
                full.rect("metadata-tag-category-group-" + groups[i].key).y1 + 3.0f);
    }
    const std::string last = groups[2].tags.back();
    EXPECT_EQ(full.rect("metadata-tag-library-row-" + last).y1,
              full.rect("metadata-tag-category-pills-character").y1);
  }
  struct Case {
    const char* name;
    float offset;
    std::optional<std::string> drop;
  };
  for (const Case& c : {Case{"top", 0.0f, {}}, Case{"middle", 3000.0f, {}}, Case{"end", 1.0e6f, {}},
                        Case{"middle, dragging over a group above", 3000.0f, "playback-type"}}) {
    SCOPED_TRACE(c.name);
    LaidOutView full = library(std::nullopt, c.offset, c.drop);
    const auto& a = scroll_view(full, views::kTagLibraryScrollId);
    LaidOutView windowed = library(views::ScrollPosition{a.offset_y, 600.0f}, c.offset, c.drop);
    const auto& b = scroll_view(windowed, views::kTagLibraryScrollId);
    EXPECT_EQ(b.range_y, a.range_y);
    EXPECT_EQ(b.offset_y, a.offset_y);
    std::size_t built = 0, total = 0;
    for (const auto& g : groups) {
      EXPECT_EQ(windowed.rect("metadata-tag-category-group-" + g.key), full.rect("metadata-tag-category-group-" + g.key));
      for (const std::string& tag : g.tags) {
        if (!full.has("metadata-tag-library-row-" + tag)) continue;  // a folded group
        ++total;
        const std::string id = "metadata-tag-library-row-" + tag;
        const std::string hit = "metadata-tag-library-row-hit-" + tag;
        const Rect r = full.rect(id);
        const bool in_view = r.y1 > b.viewport.y0 && r.y0 < b.viewport.y1;
        if (!windowed.has(id)) {
          EXPECT_FALSE(in_view) << tag << " is in view but was not built";
          continue;
        }
        ++built;
        EXPECT_EQ(windowed.rect(id), r) << tag;
        EXPECT_EQ(windowed.id_of(hit), full.id_of(hit)) << tag;
      }
    }
    // A 2200 px window of 21 px lines, two pills a line, and the short groups.
    EXPECT_LT(built, total / 2);
  }
}

// The main window follows its scroll boxes: a scroll of the folder tree or
// the tag library (a wheel step, a scroll request) moves what is built.
TEST(MainWindowLayout, MainWindowScrollEventsMoveTheBuiltTreeRowsAndPills) {
  std::vector<std::string> tags;
  for (int i = 0; i < 1000; ++i) tags.push_back(fmt::format("t{:03}", i));
  StartupRig rig({.files = 3, .tags = {{"s0001.wav", tags}}});
  make_folders(rig.source_root(), 10, 29);
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  fb::FolderBrowserState& browser = w.app().browser;
  for (const auto& root : browser.tree) expand_all(browser, *root);
  std::vector<fb::FolderRow> rows;
  for (const auto& root : browser.tree) fb::flatten_folder_tree(browser, *root, 0, rows);
  ASSERT_EQ(rows.size(), 301u);
  w.rebuild();
  EXPECT_TRUE(w.rect("folder-row-hit-" + rows[0].path));
  EXPECT_FALSE(w.rect("folder-row-hit-" + rows[290].path));

  w.scroll_to(views::kFolderTreeScrollId, 1.0e6f);
  EXPECT_GT(w.app().folder_tree_scroll.viewport_height, 0.0f);
  const auto viewport = w.rect_of_id(views::kFolderTreeScrollId);
  ASSERT_TRUE(viewport);
  const auto last = w.rect("folder-row-" + rows.back().path);
  ASSERT_TRUE(last);
  // The last row ends at the viewport's bottom: the content is 301 lines tall.
  EXPECT_EQ(last->y1, viewport->y1);
  EXPECT_EQ(w.app().folder_tree_scroll.offset_y, 301 * 24.0f - 1.0f - (viewport->y1 - viewport->y0));
  EXPECT_FALSE(w.rect("folder-row-hit-" + rows[0].path));

  // Collapsing the tree leaves the container at offset 0 (the layout clamps
  // it without a scroll event); expanded again, the top rows are the ones in
  // view and built.
  const auto expanded = browser.expanded;
  browser.expanded = {key(rig.source_root())};
  w.rebuild();
  browser.expanded = expanded;
  w.rebuild();
  const auto top = w.rect("folder-row-hit-" + rows[0].path);
  ASSERT_TRUE(top);
  EXPECT_GE(top->y0, viewport->y0);
  EXPECT_EQ(w.app().folder_tree_scroll.offset_y, 0.0f);

  // The tag library over the focused file: 1000 pills of 50 px, three a
  // line, far past the 2200 px built at least.
  w.app().tag_library_open = true;
  w.app().browser.focused_file = fb::sorted_folder_files(browser)[0]->path;
  w.rebuild();
  const std::string first_pill = "metadata-tag-library-row-" + tags.front();
  const std::string last_pill = "metadata-tag-library-row-" + tags.back();
  EXPECT_TRUE(w.rect(first_pill));
  EXPECT_FALSE(w.rect(last_pill));
  w.scroll_to(views::kTagLibraryScrollId, 1.0e6f);
  EXPECT_GT(w.app().tag_library_scroll.viewport_height, 0.0f);
  const auto box = w.rect_of_id(views::kTagLibraryScrollId);
  const auto pill = w.rect(last_pill);
  ASSERT_TRUE(box);
  ASSERT_TRUE(pill);
  // The lines break at the box's laid-out width.
  EXPECT_EQ(box->x1 - box->x0, views::kTagLibraryContentWidth);
  EXPECT_GT(pill->y0, box->y0);
  EXPECT_LE(pill->y1, box->y1);
  EXPECT_FALSE(w.rect(first_pill));
}

// Node ids are unique across the whole window: an element given a fixed id
// (the waveform canvas is 12) must not share it with an element numbered in
// turn, or the later one's rectangle replaces the earlier one's and what is
// under it is neither painted nor hit.
void collect_ids(const corvane::gui::tree::ViewNode& node, std::vector<std::uint64_t>& ids) {
  ids.push_back(node.id());
  const auto* c = node.container();
  if (c == nullptr && node.layer() != nullptr) c = &node.layer()->container;
  if (c == nullptr) return;
  for (const auto& slot : c->children) collect_ids(slot.node, ids);
}

TEST(MainWindowLayout, EveryNodeOfTheMainWindowHasItsOwnId) {
  StartupRig rig({.files = 3, .tags = {{"s0001.wav", {"kick", "808"}}}});
  make_folders(rig.source_root(), 2, 5);
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library ? "tag library open" : "closed");
    w.app().tag_library_open = library;
    w.app().browser.focused_file = fb::sorted_folder_files(w.app().browser)[1]->path;
    w.rebuild();
    std::vector<std::uint64_t> ids;
    collect_ids(w.controller().window().tree, ids);
    std::ranges::sort(ids);
    const auto twice = std::ranges::adjacent_find(ids);
    EXPECT_EQ(twice, ids.end()) << "id " << *twice << " is used twice";
    // The tree's first row is painted: it is not hidden behind a shared id.
    const auto row = w.rect("folder-row-" + w.app().browser.tree[0]->path);
    ASSERT_TRUE(row);
    const auto plan = w.paint();
    const bool painted = std::ranges::any_of(plan.items, [&](const auto& item) {
      return std::visit([&](const auto& i) {
        if constexpr (requires { i.rect; i.owner; }) return i.rect == *row;
        return false;
      }, item);
    });
    EXPECT_TRUE(painted);
  }
}

}  // namespace
