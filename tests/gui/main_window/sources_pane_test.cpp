// The sources pane laid out by the real engine over browser states read from
// real folders: source rows, the folder tree's labels and indents, the
// summary line, the collections box with its rename row, and the filter box.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_app/folder_browser/state.h"
#include "gui_app/views/collections_filter.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/sources_pane.h"
#include "gui_app/widgets/list_rows.h"
#include "gui_runtime/native_plume/widgets/button_body.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "main_window/pane_layout.h"
#include "testing/temp_dir.h"
#include "widgets/primitives/label.h"
#include "widgets/primitives/text_input/widget.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
namespace views = ombrel::gui_app::views;
namespace np = corvane::gui_runtime::native_plume::widgets;
namespace prim = corvane::widgets::primitives;
using pane_test::LaidOutView;
using pane_test::Rect;
using views::Element;

// Creates any missing parent folders first, then writes a few bytes so the file exists on disk
// with non-zero size; nothing in these tests reads the content back.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "RIFF";
}

// Folder-row text ids are a prefix plus this lossy string of the path, so a path built here
// matches a row only if it is spelled exactly as the browser stored it.
std::string key(const fs::path& path) { return fb::path_to_lossy_string(path); }

// A library on disk: lib/Drums/Snare/Deep/Rim (the scan stops at depth 3,
// Deep), lib/Drums/Kick, lib/Loops and lib/One.
struct Library {
  // The browser is built once, at the end of this body, after every folder and file exists; a test
  // that adds folders later must call build_folder_browser again.
  Library() {
    fs::create_directories(lib() / "Drums" / "Snare" / "Deep" / "Rim");
    touch(lib() / "Drums" / "Kick" / "kick.wav");
    touch(lib() / "Loops" / "a.wav");
    touch(lib() / "Loops" / "notes.txt");
    touch(lib() / "One" / "solo.wav");
    // One source, "lib", which is also the selected source; every test below starts from this
    // state.
    browser = fb::build_folder_browser({fb::new_source_entry("lib", "Library", lib())}, "lib");
  }
  fs::path lib() const { return dir.path() / "lib"; }

  // Each call builds a fresh element from the browser as it is now and lays it out in a width by
  // 800 viewport, so a test changes state first and then calls this again to see the effect.
  LaidOutView pane(float width = 260.0f) {
    return LaidOutView(pane_element(), Rect{0.0f, 0.0f, width, 800.0f});
  }
  Element pane_element() {
    views::SourcesPaneInput input;
    input.browser = &browser;
    return views::sources_pane_view(input);
  }

  // Owns the temporary folder that holds lib and any other folders a test creates.
  ombrel_testing::TempDir dir;
  fb::FolderBrowserState browser;
};

// The fixture's members under the names the tests use.
#define LIBRARY_TEST(suite, name)           \
  struct name##Body : Library {             \
    void run();                             \
  };                                        \
  TEST(suite, name) { name##Body().run(); } \
  void name##Body::run()

std::string label_of(const LaidOutView& view, const std::string& id) {
  const auto* button = view.widget<np::PushButton>(id);
  return button && button->label ? *button->label : std::string("<none>");
}

// A LaidOutView cannot be copied and reflects the state only at construction, so each case builds
// a new one. The drums source points at a folder that is never created; only its row is read.
LIBRARY_TEST(MainWindowLayout, SourcesPaneSourceRowsReadTheLabelWhileScanningAndMarkTheSelectedSource) {
  browser.sources.push_back(fb::new_source_entry("drums", "Drums", dir.path() / "drums"));
  struct Case {
    bool scanning;
    std::string selected;
    std::string text;
    std::uint8_t role, tone;
  };
  // The first two cases differ only in scanning, which appends " (scanning)" to the label; the
  // third moves the selection to drums, which turns role 1, tone 0 into role 0, tone 1.
  for (const Case& c : {Case{false, "lib", "Drums", 1, 0}, Case{true, "lib", "Drums (scanning)", 1, 0},
                        Case{false, "drums", "Drums", 0, 1}}) {
    SCOPED_TRACE(c.text + " selected " + c.selected);
    browser.sources[1].scan_active = c.scanning;
    browser.selected_source_id = c.selected;
    LaidOutView view = pane();
    EXPECT_EQ(label_of(view, "source-row-drums"), c.text);
    const auto* row = view.widget<np::PushButton>("source-row-drums");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->header().role, c.role);
    EXPECT_EQ(row->header().tone, c.tone);
    EXPECT_TRUE(row->secondary_click_enabled);
    // The row stays 24 high whatever its label or selection.
    EXPECT_EQ(pane_test::height(view.rect("source-row-drums")), 24.0f);
  }
}

LIBRARY_TEST(MainWindowLayout, SourcesPaneWithoutSourcesTheHeaderStillOffersTheAddButton) {
  browser.sources.clear();
  LaidOutView view = pane();
  EXPECT_EQ(label_of(view, "source-add-button"), "+");
  // 28 x 22, stretched to the header row's 24 by the row's cross alignment.
  const Rect add = view.rect("source-add-button");
  EXPECT_EQ(pane_test::width(add), 28.0f);
  EXPECT_EQ(pane_test::height(add), 24.0f);
  EXPECT_EQ(view.widget<np::PushButton>("source-add-button")->header().size.natural_size,
            (corvane::gui::widget::Size{28.0f, 22.0f}));
  // With no sources no row is built at all, so the prefix lookup finds nothing.
  EXPECT_TRUE(view.keys.with_prefix("source-row-").empty());
}

LIBRARY_TEST(MainWindowLayout, SourcesPaneFolderRowsShowTheirMarkersAndIndentFourPixelsPerLevel) {
  const std::string drums = key(lib() / "Drums");
  const std::string snare = key(lib() / "Drums" / "Snare");
  const std::string deep = key(lib() / "Drums" / "Snare" / "Deep");
  // Expanding Drums and Snare brings their children into the tree; Deep then reads with a blank
  // marker even though Rim exists below it on disk, in line with the scan depth noted at Library.
  browser.expanded.insert({drums, snare});
  LaidOutView view = pane();

  struct Case {
    std::string path;
    std::string text;
    float indent;
  };
  // Indent grows by 4 per level below the root: lib 0, Drums 4, Kick and Snare 8, Deep 12. Rows
  // with no child folders show four spaces where the marker would be.
  for (const Case& c : {Case{key(lib()), "[-] lib", 0.0f}, Case{drums, "[-] Drums", 4.0f},
                        Case{key(lib() / "Drums" / "Kick"), "    Kick", 8.0f}, Case{snare, "[-] Snare", 8.0f},
                        Case{deep, "    Deep", 12.0f},
                        Case{key(lib() / "Loops"), "    Loops", 4.0f}}) {
    SCOPED_TRACE(c.path);
    const auto* hit = view.widget<ombrel::gui_app::widgets::FolderTreeRow>("folder-row-hit-" + c.path);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(*hit->label, c.text);
    const Rect row = view.rect("folder-row-" + c.path);
    const Rect hit_rect = view.rect("folder-row-hit-" + c.path);
    // The row's surface padding (4), the indent, then the row's 1 px spacing.
    EXPECT_EQ(hit_rect.x0 - row.x0, 4.0f + c.indent + 1.0f);
    // Worked example for Deep: the hit area starts 4 + 12 + 1 = 17 px right of the row, and its 4
    // px inset at top and bottom leaves 23 - 8 = 15 px of height.
    EXPECT_EQ(pane_test::height(row), 23.0f);
    EXPECT_EQ(hit_rect.y0, row.y0 + 4.0f);
    EXPECT_EQ(hit_rect.y1, row.y1 - 4.0f);
  }

  // Collapsing Drums hides everything below it and reads "[+]".
  browser.expanded.erase(drums);
  // Snare is still in expanded, yet its row is gone because its parent is folded.
  LaidOutView collapsed = pane();
  EXPECT_EQ(*collapsed.widget<ombrel::gui_app::widgets::FolderTreeRow>("folder-row-hit-" + drums)->label, "[+] Drums");
  EXPECT_FALSE(collapsed.has("folder-row-" + snare));
}

LIBRARY_TEST(MainWindowLayout, SourcesPaneTheSelectedFolderRowIsHighlightedAndTheRenameRowHoldsTheSelectedName) {
  const std::string loops = key(lib() / "Loops");
  browser.selected_folder = loops;
  // The rename row replaces the hit row for this path, and its input takes the numeric id given
  // here.
  browser.folder_edit = fb::FolderEdit{loops, "Loops 2", std::nullopt, 4242};
  LaidOutView view = pane();
  EXPECT_FALSE(view.has("folder-row-hit-" + loops));
  const auto* input = view.widget<prim::text_input::TextInput>("folder-rename-input-" + loops);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->model.text, "Loops 2");
  EXPECT_EQ(input->model.anchor, 0u);
  // 7 is the length of "Loops 2", so anchor 0 to cursor 7 selects the whole draft.
  EXPECT_EQ(input->model.cursor, 7u);
  EXPECT_EQ(view.id_of("folder-rename-input-" + loops), 4242u);  // focus and caret survive rebuilds

  // With the edit cleared, the selected Loops row is read as surface_style(0, 1) against an
  // unselected row's (1, 0), the same pair the pane background uses.
  browser.folder_edit.reset();
  LaidOutView plain = pane();
  const auto style = [&](const LaidOutView& v, const std::string& path) {
    return v.node("folder-row-" + path)->container()->style;
  };
  EXPECT_EQ(style(plain, loops), views::surface_style(0, 1));
  EXPECT_EQ(style(plain, key(lib() / "Drums")), views::surface_style(1, 0));
}

LIBRARY_TEST(MainWindowLayout, SourcesPaneTheSummaryDescribesTheSelectedFolderOrTheFirstRoot) {
  struct Case {
    fs::path folder;
    std::string text;
  };
  // Loops holds a.wav and notes.txt: one audio file in two items. Drums holds only folders, which
  // count as neither. A selection that names no folder in the tree falls back to the first root,
  // lib, whose direct content is also only folders.
  for (const Case& c : {Case{lib() / "Loops", "Loops | 1 audio | 2 items"}, Case{lib() / "One", "One | 1 audio | 1 item"},
                        Case{lib() / "Drums", "Drums | 0 audio | 0 items"},
                        Case{lib() / "Gone", "lib | 0 audio | 0 items"}}) {
    SCOPED_TRACE(c.text);
    browser.selected_folder = key(c.folder);
    EXPECT_EQ(views::folder_summary_text(browser), c.text);
  }
  // With no tree there is no root to fall back to, so a fixed text is shown.
  browser.tree.clear();
  EXPECT_EQ(views::folder_summary_text(browser), "No folder selected");
}

// The labels below a node, in pre-order.
void collect_labels(const corvane::gui::tree::ViewNode& node, std::vector<std::string>& out) {
  // A widget node ends the walk: a Label adds its text, any other widget adds nothing, and nothing
  // below it is visited. Containers and layers recurse into their slots in order.
  if (const auto* w = node.widget()) {
    if (const auto* l = corvane::gui::widget::widget_cast<prim::Label>(*w->widget)) out.push_back(*l->text);
    return;
  }
  const auto* c = node.container();
  if (c == nullptr && node.layer()) c = &node.layer()->container;
  if (c == nullptr) return;
  for (const auto& slot : c->children) collect_labels(slot.node, out);
}

// Sections are read by position from the pane root. In the 260 by 800 viewport, padding 4 gives
// width 252 and bottom 796; the six 3 px gaps and the five fixed heights leave 792 - 18 - 278 =
// 496 px for sections 0 and 2 together.
LIBRARY_TEST(MainWindowLayout, SourcesPaneSectionsStackInOrderWithTheSpacerInPlaceOfTheTagPanel) {
  LaidOutView view = pane();
  const auto* pane_node = view.root.container();
  ASSERT_NE(pane_node, nullptr);
  ASSERT_EQ(pane_node->children.size(), 7u);
  std::vector<Rect> parts;
  for (const auto& slot : pane_node->children) parts.push_back(*view.output.rect_of(slot.node.id()));
  // Padding 4 and spacing 3 around the seven sections.
  EXPECT_EQ(parts[0].y0, 4.0f);
  for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].y0, parts[i - 1].y1 + 3.0f) << i;
  EXPECT_EQ(parts[6].y1, 796.0f);
  for (const Rect& r : parts) EXPECT_EQ(pane_test::width(r), 252.0f);
  EXPECT_EQ(pane_test::height(parts[1]), 22.0f);   // "Folders"
  EXPECT_EQ(pane_test::height(parts[3]), 20.0f);   // the summary
  EXPECT_EQ(pane_test::height(parts[4]), 148.0f);  // collections
  EXPECT_EQ(pane_test::height(parts[5]), 76.0f);   // filter
  EXPECT_EQ(pane_test::height(parts[6]), 12.0f);   // no focused file: the spacer box
  EXPECT_EQ(pane_node->style, views::surface_style(1, 0));
  // Few rows: the clearing target still fills the tree's viewport.
  EXPECT_EQ(view.rect("folder-drop-clear-target"), parts[2]);

  std::vector<std::string> filter;
  collect_labels(pane_node->children[5].node, filter);
  EXPECT_EQ(filter, (std::vector<std::string>{"Filter", "Name", "Any", "Type", "Audio"}));
  std::vector<std::string> summary;
  collect_labels(pane_node->children[3].node, summary);
  // Nothing is selected here, so the summary falls back to lib.
  EXPECT_EQ(summary, std::vector<std::string>{"lib | 0 audio | 0 items"});
}

LIBRARY_TEST(MainWindowLayout, SourcesPaneTheFolderTreeScrollsWhenItsRowsOutgrowTheViewport) {
  // Sixty extra folders, f100 to f159, directly under lib.
  for (int i = 0; i < 60; ++i) fs::create_directories(lib() / ("f" + std::to_string(100 + i)));
  // The fixture scanned the tree before these folders existed, so it is rebuilt to list them.
  browser = fb::build_folder_browser({fb::new_source_entry("lib", "Library", lib())}, "lib");
  LaidOutView view = pane();
  const auto& tree_slot = view.root.container()->children[2];
  ASSERT_EQ(tree_slot.node.container()->kind(), corvane::gui::layout_core::ContainerKind::Scroll);
  const Rect viewport = *view.output.rect_of(tree_slot.node.id());
  const Rect clear = view.rect("folder-drop-clear-target");
  // The root, Drums (collapsed), the 60 new folders, Loops and One: rows of
  // 23 with 1 px between them, taller than the viewport. The clearing target
  // spans them all, and the last row is the last of the content.
  const float rows_height = 64 * 24.0f - 1.0f;
  EXPECT_LT(pane_test::height(viewport), rows_height);
  EXPECT_EQ(pane_test::height(clear), rows_height);
  EXPECT_EQ(clear.y0, viewport.y0);
  EXPECT_EQ(view.rect("folder-row-" + key(lib() / "One")).y1, clear.y1);
}

LIBRARY_TEST(MainWindowLayout, SourcesPaneOnlyTheCollectionBeingRenamedBecomesARenameRow) {
  // Slot 2 is being renamed, with draft "Keepers" and numeric id 9001.
  browser.collection_edit = fb::CollectionEdit{"Keepers", 9001, 2};
  LaidOutView view = pane();
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(slot);
    const std::string n = std::to_string(slot);
    // Six slots, 0 to 5; slot 2 swaps its normal row for the rename row and no other slot changes.
    EXPECT_EQ(view.has("collection-row-" + n), slot != 2);
    EXPECT_EQ(view.has("collection-rename-row-" + n), slot == 2);
  }
  const auto* input = view.widget<prim::text_input::TextInput>("collection-rename-input-2");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->model.text, "Keepers");
  // 7 is the length of "Keepers", so the caret sits at the end of the draft.
  EXPECT_EQ(input->model.cursor, 7u);
  EXPECT_EQ(view.id_of("collection-rename-input-2"), 9001u);
  EXPECT_EQ(pane_test::width(view.rect("collection-rename-swatch-2")), 34.0f);
  EXPECT_EQ(view.rect("collection-rename-input-2").x0, view.rect("collection-rename-swatch-2").x1 + 2.0f);
  // The swatches paint the stored colours: slot 0's default is 0xF06256FF.
  const auto* first = view.widget<ombrel::gui_app::widgets::CollectionSwatch>("collection-row-0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->color, (corvane::gui::theme::Rgba{0x62, 0x56, 0xFF, 0xF0}));
  EXPECT_EQ(first->name, "Collection 1");
}

// The box height follows collections_height, but the rows column stays 132 at both heights, so at
// 100 the rows overflow the scroll container around them.
LIBRARY_TEST(MainWindowLayout, SourcesPaneTheCollectionsBoxKeepsItsHeightAndItsRowsColumn) {
  for (const float box_height : {148.0f, 100.0f}) {
    SCOPED_TRACE(box_height);
    browser.collections_height = box_height;
    LaidOutView view = pane();
    const auto& box = view.root.container()->children[4].node;
    EXPECT_EQ(pane_test::height(*view.output.rect_of(box.id())), box_height);
    const auto& rows_box = box.container()->children[1].node;
    ASSERT_EQ(rows_box.container()->kind(), corvane::gui::layout_core::ContainerKind::Scroll);
    // The rows column sits two levels down inside the scroll container: its first child, then that
    // child's first child.
    const auto& rows = rows_box.container()->children[0].node.container()->children[0].node;
    EXPECT_EQ(pane_test::height(*view.output.rect_of(rows.id())), 132.0f);
    EXPECT_EQ(pane_test::height(view.rect("collection-row-0")), 22.0f);
    EXPECT_EQ(view.rect("collection-row-1").y0, view.rect("collection-row-0").y1 + 1.0f);
    EXPECT_EQ(pane_test::width(view.rect("collections-resize-handle")), 26.0f);
  }
}

TEST(MainWindowLayout, CollectionSwatchColoursReadAlphaFirst) {
  struct Case {
    std::uint32_t stored;
    corvane::gui::theme::Rgba rgba;
  };
  // The top byte of the stored word becomes alpha and the lower three bytes become red, green and
  // blue in order; zero maps to all-zero.
  for (const Case& c : {Case{0xF06256FFu, {0x62, 0x56, 0xFF, 0xF0}}, Case{0xF0FFC53Au, {0xFF, 0xC5, 0x3A, 0xF0}},
                        Case{0x00000000u, {0, 0, 0, 0}}}) {
    EXPECT_EQ(views::collection_colour_rgba(c.stored), c.rgba) << std::hex << c.stored;
  }
}

}  // namespace

namespace {

// The colour of the first filled shape a node paints.
std::optional<corvane::gui::theme::Rgba> first_fill(const corvane::gui::paint::PaintPlan& plan, corvane::gui::NodeId owner) {
  namespace item = corvane::gui::paint::item;
  // Items are checked in plan order and only FillPolygon and FillRect count, so the first fill
  // owned by the node wins and later fills are ignored.
  for (const auto& primitive : plan.items) {
    if (const auto* p = std::get_if<item::FillPolygon>(&primitive); p && p->owner == owner) return p->color;
    if (const auto* r = std::get_if<item::FillRect>(&primitive); r && r->owner == owner) return r->color;
  }
  return std::nullopt;
}

LIBRARY_TEST(MainWindowPaint, SourcesPaneSelectedSourceRowPaintsInTheAccentStyle) {
  // lib stays the selected source from the fixture; drums is added unselected.
  browser.sources.push_back(fb::new_source_entry("drums", "Drums", dir.path() / "drums"));
  LaidOutView view = pane();
  const auto plan = view.paint_plan();
  const auto theme = corvane::gui::theme::default_theme();
  // The expected colour is rebuilt from role and tone through the same header_style the button
  // paints with, so the test holds no fixed colour values.
  const auto style_fill = [&](std::uint8_t role, std::uint8_t tone) {
    corvane::gui::widget::WidgetLayout header;
    header.role = role;
    header.tone = tone;
    return np::header_style(theme, header).fill;
  };
  const auto selected = first_fill(plan, view.id_of("source-row-lib"));
  const auto other = first_fill(plan, view.id_of("source-row-drums"));
  ASSERT_TRUE(selected && other);
  EXPECT_EQ(*selected, style_fill(0, 1));  // surface 0, accent 1
  EXPECT_EQ(*other, style_fill(1, 0));     // surface 1, accent 0
  EXPECT_NE(*selected, *other);
}

}  // namespace
