// The main window's skeleton and its sample list, laid out by the real
// engine at 1280 x 800 over states that start-up builds from a temporary
// configuration with a real source folder and its SQLite database.
#include <gtest/gtest.h>

#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "gui_runtime/native_plume/widgets/icon_button.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "main_window_fixture.h"
#include "widgets/primitives/label.h"

namespace {

using namespace main_window_test;
namespace layout = gui_app::layout;
namespace fb = gui_app::folder_browser;

// Looks the widget up by key through the key record, then casts it to a Label; when the key is
// absent or the widget is not a label it returns a marker string instead of failing, so a failed
// EXPECT_EQ prints what was actually found.
std::string label_text(const MainWindow& w, std::string_view key) {
  const tree::WidgetNode* node = w.widget(key);
  if (node == nullptr) return "<missing " + std::string(key) + ">";
  const auto* label = corvane::gui::widget::widget_cast<corvane::widgets::primitives::Label>(*node->widget);
  return label ? std::string(*label->text) : "<not a label>";
}

// Cell keys join the listed path key and the column id, so "name" for the first file gives
// "sample-" + that file's path key + "-name".
std::string key_of(const std::string& file, std::string_view column) {
  return fmt::format("sample-{}-{}", file, column);
}

// The listed path key of the n-th file in name order.
std::string listed_key(GuiApp& app, std::size_t n) { return fb::sorted_folder_files(app.browser)[n]->path; }

// Four combinations of library open and file focused: only the open library over a focused file
// shows the panel and moves the splitter, and the top bar and transport keep the same place in
// every case.
TEST(MainWindowLayout, SkeletonRectanglesFollowTheTagLibrary) {
  StartupRig rig({.files = 3});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  // The path key of the first file in name order serves as the focused file in the focused cases.
  const std::string first = listed_key(w.app(), 0);

  struct Case {
    const char* name;
    bool library_open;
    bool focused;
    float splitter_x0, splitter_x1;
    bool panel_shown;
  };
  // The handle is 11 wide at 270..281 unless the panel shows; the panel then takes 270..490 (220
  // wide) and the handle sits 4 past it, at 494..505.
  const Case cases[] = {
      {"closed", false, false, 270.0f, 281.0f, false},
      {"open without a focused file", true, false, 270.0f, 281.0f, false},
      {"open over a focused file", true, true, 494.0f, 505.0f, true},
      {"closed over a focused file", false, true, 270.0f, 281.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is changed directly and then rebuilt, so the key record and the layout describe
    // the new tree before anything is measured.
    w.app().tag_library_open = c.library_open;
    w.app().browser.focused_file = c.focused ? std::optional<std::string>(first) : std::nullopt;
    w.rebuild();
    const auto splitter = w.rect("folder-browser-splitter-handle");
    ASSERT_TRUE(splitter);
    EXPECT_EQ(splitter->x0, c.splitter_x0);
    EXPECT_EQ(splitter->x1, c.splitter_x1);
    // A count of 1 or 0 checks both that the panel is built and that it is built only once.
    EXPECT_EQ(w.keys().count("metadata-tag-library-panel"), c.panel_shown ? 1u : 0u);
    if (c.panel_shown) {
      // The panel sits between the sources pane and the splitter.
      const auto panel = w.rect("metadata-tag-library-panel");
      ASSERT_TRUE(panel);
      EXPECT_EQ(panel->x0, 270.0f);
      EXPECT_EQ(panel->x1, 490.0f);
    }
    const auto pill = w.rect("top-audio-engine-pill");
    ASSERT_TRUE(pill);
    // The pill ends 12 short of the 1280 wide window, and the volume slider starts 12 in and is 92
    // wide.
    EXPECT_EQ(pill->x1, 1268.0f);
    const auto slider = w.rect("top-volume-slider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->x0, 12.0f);
    EXPECT_EQ(slider->x1, 104.0f);
    const auto stop = w.rect_of_id(layout::kTransportStopId);
    ASSERT_TRUE(stop);
    // The stop button is the rightmost transport button, ending 10 short of the window's right
    // edge.
    EXPECT_EQ(stop->x1, 1270.0f);
    EXPECT_EQ(stop->width(), 28.0f);
    // The four buttons sit at the right end, 4 apart.
    const auto list = w.rect_of_id(layout::kTransportListId);
    ASSERT_TRUE(list);
    // Four 28 wide buttons with three 4 px gaps end at 1270, so the list button starts at 1270 -
    // 112 - 12 = 1146.
    EXPECT_EQ(list->x0, 1270.0f - 4 * 28.0f - 3 * 4.0f);
  }
}

// With no job popover and no context menu, the root view is a plain column of three children
// rather than a stack of layers.
TEST(MainWindowLayout, RootIsThePlainColumnWithoutPopoverOrMenu) {
  StartupRig rig({.files = 1});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  GuiApp app = std::move(*loaded);
  const el::Element root = layout::root_view(app);
  ASSERT_TRUE(std::holds_alternative<el::kind::Column>(root.kind));
  EXPECT_EQ(std::get<el::kind::Column>(root.kind).children.size(), 3u);
}

TEST(MainWindowLayout, TransportButtonsFollowLoadLoopAndPlay) {
  StartupRig rig({.files = 1});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  namespace np = corvane::gui_runtime::native_plume::widgets;
  // The flags come from the widget's layout as (active, disabled); a missing node yields (-1, -1),
  // so each comparison below fails visibly instead of dereferencing null.
  auto flags = [&](std::uint64_t id) {
    const tree::WidgetNode* node = w.widget(id);
    EXPECT_NE(node, nullptr) << id;
    if (node == nullptr) return std::pair<int, int>{-1, -1};
    EXPECT_NE(corvane::gui::widget::widget_cast<np::IconButton>(*node->widget), nullptr) << id;
    const auto& h = node->widget->layout();
    return std::pair<int, int>{h.active, h.disabled};
  };
  using P = std::pair<int, int>;  // active, disabled
  EXPECT_EQ(flags(layout::kTransportListId), P(0, 0));
  EXPECT_EQ(flags(layout::kTransportLoopId), P(0, 0));
  EXPECT_EQ(flags(layout::kTransportPlayId), P(0, 0));
  // At start nothing is loaded, so only stop is disabled and no button is active.
  EXPECT_EQ(flags(layout::kTransportStopId), P(0, 1));

  // A rebuild carries pointer state over but never the old flags: loop on,
  // playing and a sample loaded show at once.
  w.app().loop_enabled = true;
  w.app().waveform.playing = true;
  // A loaded sample whose path is the first generated file; in this test its presence is what
  // turns stop from disabled to enabled.
  auto sample = std::make_shared<gui_app::waveform::audio_file::LoadedSample>();
  sample->path = rig.source_root() / sample_name(0);
  sample->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 0));
  w.app().waveform.loaded = sample;
  w.rebuild();
  EXPECT_EQ(flags(layout::kTransportLoopId), P(1, 0));
  EXPECT_EQ(flags(layout::kTransportPlayId), P(1, 0));
  EXPECT_EQ(flags(layout::kTransportStopId), P(0, 0));

  // Turning loop off and unloading the sample clears loop's active flag and disables stop again
  // after the rebuild.
  w.app().loop_enabled = false;
  w.app().waveform.loaded.reset();
  w.rebuild();
  EXPECT_EQ(flags(layout::kTransportLoopId), P(0, 0));
  EXPECT_EQ(flags(layout::kTransportStopId), P(0, 1));
}

TEST(MainWindowLayout, TransportIconColours) {
  struct Case {
    bool enabled, active;
    const char* colour;
  };
  // An enabled active icon takes the orange, an enabled idle one the light grey, and a disabled
  // icon the same grey whether or not it is active.
  const Case cases[] = {{true, true, "#ffa052"}, {true, false, "#eeeeee"}, {false, false, "#919191"},
                        {false, true, "#919191"}};
  for (const Case& c : cases) {
    EXPECT_EQ(layout::transport_icon_colour(c.enabled, c.active), c.colour);
    // Every shape of every icon takes the colour.
    for (auto kind : {layout::TransportButtonKind::List, layout::TransportButtonKind::Loop,
                      layout::TransportButtonKind::Play, layout::TransportButtonKind::Stop}) {
      const std::string svg = layout::transport_icon_svg(kind, c.colour);
      // Every icon is a 16 x 16 viewBox SVG with the SVG namespace.
      EXPECT_TRUE(svg.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"));
      std::size_t shapes = 0, fills = 0;
      // Counts the opening tags of rect, path and polygon shapes, and separately the fill
      // attributes carrying the colour; equal counts mean no shape is left with another fill.
      for (const char* tag : {"<rect ", "<path ", "<polygon "})
        for (auto at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) ++shapes;
      const std::string fill = fmt::format("fill=\"{}\"", c.colour);
      for (auto at = svg.find(fill); at != std::string::npos; at = svg.find(fill, at + 1)) ++fills;
      EXPECT_GT(shapes, 0u);
      EXPECT_EQ(fills, shapes);
    }
  }
}

// The list is virtualised: only a window of rows around the scroll offset is built, with spacers
// standing in for the rows above and below.
TEST(MainWindowLayout, SampleListBuildsOnlyTheWindowBetweenSpacers) {
  struct Case {
    std::size_t files;
    std::uint64_t offset;
    std::size_t first, end;  // hit rows built
    std::optional<float> top, bottom;  // spacer heights
  };
  // With 1000 files at offset 500, rows 496..631 are built (136 rows), the top spacer is 496 * 22
  // = 10912 and the bottom one (1000 - 632) * 22 = 8096; 20 files fit entirely, so no spacer is
  // built.
  const Case cases[] = {
      {1000, 500, 496, 632, 496 * 22.0f, 368 * 22.0f},
      {20, 0, 0, 20, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    StartupRig rig({.files = c.files});
    auto loaded = rig.load();
    ASSERT_TRUE(loaded) << loaded.error();
    // The offset is set on the loaded state before the window exists, so the first build already
    // uses it.
    loaded->browser.file_list_offset = c.offset;
    MainWindow w(std::move(*loaded));
    const auto hits = w.keys().with_prefix("sample-row-hit-");
    ASSERT_EQ(hits.size(), c.end - c.first);
    // Each hit key ends with the browser's interaction generation, so the expected keys are built
    // with its current value.
    const auto counter = w.app().browser.interaction_generation;
    EXPECT_EQ(hits.front().key, fmt::format("sample-row-hit-{}-{}", listed_key(w.app(), c.first), counter));
    EXPECT_EQ(hits.back().key, fmt::format("sample-row-hit-{}-{}", listed_key(w.app(), c.end - 1), counter));

    // The scroll container holds a single column whose children are the optional top spacer, the
    // built rows and the optional bottom spacer, in that order.
    const tree::ContainerNode* scroll =
        find_container(w.controller().window().tree, gui_app::sample_browser_view::kListScrollId);
    ASSERT_NE(scroll, nullptr);
    ASSERT_EQ(scroll->children.size(), 1u);
    const tree::ContainerNode* column = scroll->children[0].node.container();
    ASSERT_NE(column, nullptr);
    const std::size_t spacers = (c.top ? 1 : 0) + (c.bottom ? 1 : 0);
    ASSERT_EQ(column->children.size(), hits.size() + spacers);
    // Spacer heights are read from the layout by node id.
    auto height_of = [&](const tree::ChildSlot& slot) { return w.rect_of_id(slot.node.id())->height(); };
    if (c.top) {
      EXPECT_EQ(height_of(column->children.front()), *c.top);
    }
    if (c.bottom) {
      EXPECT_EQ(height_of(column->children.back()), *c.bottom);
    }
    // Each row is one pitch high, right below the top spacer.
    const auto first_row = w.rect(fmt::format("sample-row-{}", listed_key(w.app(), c.first)));
    ASSERT_TRUE(first_row);
    EXPECT_EQ(first_row->height(), 22.0f);
    // The first built row starts exactly one top spacer below the column's top, or at its top when
    // no spacer is built.
    EXPECT_EQ(first_row->y0 - w.rect_of_id(column->id)->y0, c.top.value_or(0.0f));
  }
}

// Scrolling the list moves its window, so rows keep appearing; the
// window's edges stay clamped to the list.
TEST(MainWindowLayout, ScrollingTheListMovesItsWindow) {
  // With 1000 files the built window runs from four rows before the first visible row to 132 rows
  // after it: 6605 px is row 300, giving 296..431, and 440 px gives 16..151. At the ends it is
  // clamped: 990 * 22 gives 868..999 and 0 gives 0..131.
  StartupRig rig({.files = 1000});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  struct Step {
    float y;
    std::size_t first, end;
  };
  for (const Step& s : {Step{300 * 22.0f + 5.0f, 296, 432}, Step{20 * 22.0f, 16, 152}, Step{990 * 22.0f, 868, 1000},
                        Step{0.0f, 0, 132}}) {
    SCOPED_TRACE(s.y);
    // The offset goes through the controller as a wheel scroll would, so the observer runs and the
    // view is rebuilt before the key record is read.
    w.scroll_to(gui_app::sample_browser_view::kListScrollId, s.y);
    const auto hits = w.keys().with_prefix("sample-row-hit-");
    ASSERT_EQ(hits.size(), s.end - s.first);
    const auto counter = w.app().browser.interaction_generation;
    EXPECT_EQ(hits.front().key, fmt::format("sample-row-hit-{}-{}", listed_key(w.app(), s.first), counter));
    EXPECT_EQ(hits.back().key, fmt::format("sample-row-hit-{}-{}", listed_key(w.app(), s.end - 1), counter));
  }
}

TEST(MainWindowLayout, SampleListTexts) {
  // Only the third file gets a tag through the source's database; the first two get theirs through
  // the tag cache below.
  StartupRig rig({.files = 3, .tags = {{sample_name(2), {"snare"}}}});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  // A column id that the view does not know, 60 wide, to check what an unknown column shows.
  loaded->browser.columns.columns.push_back({"mystery", "Mystery", 60.0f});
  MainWindow w(std::move(*loaded));
  const std::string k0 = listed_key(w.app(), 0), k1 = listed_key(w.app(), 1), k2 = listed_key(w.app(), 2);
  // The tags in the order the sample holds them; empty tags are left out.
  w.app().tag_cache.insert_or_assign((rig.source_root() / sample_name(0)).string(), {"kick", "808"});
  w.app().tag_cache.insert_or_assign((rig.source_root() / sample_name(1)).string(), {"", ""});

  // Header marks on the sorted column only.
  struct Sort {
    const char* key;
    bool descending;
    const char* name_header;
    const char* size_header;
  };
  // "^" marks an ascending sort and "v" a descending one, only on the sorted column's header;
  // Rating is never marked here.
  for (const Sort& s : {Sort{"name", false, "Name ^", "Size"}, Sort{"size", true, "Name", "Size v"},
                        Sort{"size", false, "Name", "Size ^"}}) {
    w.app().browser.sort_key = s.key;
    w.app().browser.sort_descending = s.descending;
    w.rebuild();
    EXPECT_EQ(label_text(w, "sample-header-label-name"), s.name_header);
    EXPECT_EQ(label_text(w, "sample-header-label-size"), s.size_header);
    EXPECT_EQ(label_text(w, "sample-header-label-rating"), "Rating");
  }
  // Sorting returns to name ascending, so row order matches k0..k2 again.
  w.app().browser.sort_key = "name";
  w.app().browser.sort_descending = false;

  // Disk mode shows stems; label mode the tags joined, the stem when the
  // sample has no (non-empty) tags; an unknown column shows the stem.
  struct Mode {
    bool label_mode;
    const char* toggle;
    const char* first, *second, *third;
  };
  // In label mode the first file's tags are joined with "_" into "kick_808", the second falls back
  // to its stem because both tags are empty, and the third shows "snare" from the database.
  for (const Mode& m : {Mode{false, "Disk", "s0000", "s0001", "s0002"}, Mode{true, "Label", "kick_808", "s0001", "snare"}}) {
    w.app().sample_name_mode = m.label_mode;
    w.rebuild();
    EXPECT_EQ(label_text(w, key_of(k0, "name")), m.first);
    EXPECT_EQ(label_text(w, key_of(k1, "name")), m.second);
    EXPECT_EQ(label_text(w, key_of(k2, "name")), m.third);
    // The unknown column shows the stem and the extension column the extension without its dot, in
    // both modes.
    EXPECT_EQ(label_text(w, key_of(k0, "mystery")), "s0000");
    EXPECT_EQ(label_text(w, key_of(k0, "extension")), "wav");
    const tree::WidgetNode* toggle = w.widget("sample-name-view-mode-toggle");
    ASSERT_NE(toggle, nullptr);
    const auto* button =
        corvane::gui::widget::widget_cast<corvane::gui_runtime::native_plume::widgets::PushButton>(*toggle->widget);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(*button->label, m.toggle);
    const auto toggle_rect = w.rect("sample-name-view-mode-toggle");
    ASSERT_TRUE(toggle_rect);
    // The toggle stays 58 wide whether it reads "Disk" or "Label".
    EXPECT_EQ(toggle_rect->width(), 58.0f);
  }

  // Header cells line up with the row cells.
  const auto header = w.rect("sample-header-label-rating");
  const auto cell = w.rect(fmt::format("sample-rating-{}", k0));
  ASSERT_TRUE(header && cell);
  EXPECT_EQ(header->x0, cell->x0);
}

// The tree is built without a window controller, through the recorded tree builder, and every
// Label text is collected, including texts inside layers' containers.
TEST(MainWindowLayout, SampleListFooterAndEmptyFolder) {
  struct Case {
    std::size_t files;
    const char* count;
    bool empty_label;
  };
  // The footer count is singular for one file and plural otherwise, and the empty folder label is
  // shown only when the folder has no files.
  for (const Case& c : {Case{0, "0 audio files in selected folder", true}, Case{1, "1 audio file in selected folder", false},
                        Case{2, "2 audio files in selected folder", false}}) {
    SCOPED_TRACE(c.files);
    StartupRig rig({.files = c.files});
    auto loaded = rig.load();
    ASSERT_TRUE(loaded) << loaded.error();
    GuiApp app = std::move(*loaded);
    tree::KeyRecord keys;
    std::vector<std::string> texts;
    const tree::ViewNode root = tree::build_element_tree_recorded(layout::root_view(app), keys);
    std::function<void(const tree::ViewNode&)> walk = [&](const tree::ViewNode& n) {
      if (const auto* wn = n.widget()) {
        if (const auto* l = corvane::gui::widget::widget_cast<corvane::widgets::primitives::Label>(*wn->widget))
          texts.emplace_back(*l->text);
      }
      const tree::ContainerNode* cn = n.container();
      if (cn == nullptr && n.layer()) cn = &n.layer()->container;
      if (cn)
        for (const auto& s : cn->children) walk(s.node);
    };
    walk(root);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Listed"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.count), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "No audio files in selected folder") != texts.end(),
              c.empty_label);
    // With no drag in progress the list is never a drop target.
    EXPECT_EQ(keys.count("sample-list-waveform-drop-target"), 0u);
  }
}

TEST(MainWindowLayout, ExtractionDragTurnsTheListIntoADropTarget) {
  StartupRig rig({.files = 2});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  EXPECT_EQ(w.keys().count("sample-list-waveform-drop-target"), 0u);

  // A drag of listed files does not turn the list into a drop target; only an extraction drag
  // does.
  w.app().browser.drag.value = fb::DragPayload::Files{{fb::DragKey{listed_key(w.app(), 0), {}}}};
  w.rebuild();
  EXPECT_EQ(w.keys().count("sample-list-waveform-drop-target"), 0u);

  w.app().browser.drag.value = fb::DragPayload::Extraction{rig.source_root() / "cut.wav"};
  w.rebuild();
  ASSERT_EQ(w.keys().count("sample-list-waveform-drop-target"), 1u);
  // It covers the whole list and is not drawn.
  const auto target = w.rect("sample-list-waveform-drop-target");
  const auto toggle = w.rect("sample-name-view-mode-toggle");
  ASSERT_TRUE(target && toggle);
  // The target reaches at least as high as the name mode toggle and ends at 1270 like the list,
  // and its widget is not visible, so it takes drops without being drawn.
  EXPECT_LE(target->y0, toggle->y0);
  EXPECT_EQ(target->x1, 1270.0f);
  EXPECT_FALSE(w.widget("sample-list-waveform-drop-target")->widget->layout().visible);
}

}  // namespace

namespace {

// The popover and the menu come over the root column, in that order, and
// the rest of the window keeps its place under them.
TEST(MainWindowLayout, PopoverAndMenuLayersOverTheRootColumn) {
  // Four files; the context menu below targets the second one and is opened near the bottom-right
  // corner at (1200, 760).
  StartupRig rig({.files = 4});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  namespace cm = gui_app::context_menu;
  cm::ContextMenuTarget menu;
  menu.kind = cm::ContextMenuKind::Sample;
  menu.label = "s0001.wav";
  menu.path = rig.source_root() / "s0001.wav";
  menu.x = 1200.0f;
  menu.y = 760.0f;

  struct Case {
    const char* name;
    bool scan, popover_open, menu_open;
    std::vector<std::string> layers;  // the keys that mark each layer, in paint order
  };
  // The popover is built only while a job runs, even when it is asked for; each layer is
  // identified by one key it contains.
  const Case cases[] = {
      {"scan without the popover", true, false, false, {}},
      {"popover", true, true, false, {"bottom-job-details-popover"}},
      {"popover asked for without a scan", false, true, false, {}},
      {"menu", false, false, true, {"browser-context-open-explorer"}},
      {"both", true, true, true, {"bottom-job-details-popover", "browser-context-open-explorer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiApp& app = w.app();
    app.job = c.scan ? std::optional<gui_app::JobStatus>(gui_app::JobStatus{"samples", "samples", "Scan", "s0001.wav", 1, 37, 50})
                     : std::nullopt;
    app.job_details_open = c.popover_open;
    app.context_menu = c.menu_open ? std::optional<cm::ContextMenuTarget>(menu) : std::nullopt;
    const el::Element root = layout::root_view(app);
    // Without layers the root stays a column; with layers it becomes a stack of the column plus
    // one child per layer.
    if (c.layers.empty()) {
      EXPECT_TRUE(std::holds_alternative<el::kind::Column>(root.kind));
    } else {
      ASSERT_TRUE(std::holds_alternative<el::kind::Stack>(root.kind));
      EXPECT_EQ(std::get<el::kind::Stack>(root.kind).children.size(), c.layers.size() + 1);
    }
    w.rebuild();
    // Paint order is checked by where each layer key first appears in the key record: a later
    // layer must be recorded after the one before it.
    std::optional<std::uint64_t> last_position;
    for (const std::string& key : c.layers) {
      ASSERT_EQ(w.keys().count(key), 1u) << key;
      const auto& entries = w.keys().entries;
      const auto at = static_cast<std::uint64_t>(
          std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.key == key; }) - entries.begin());
      if (last_position) {
        EXPECT_GT(at, *last_position) << key;
      }
      last_position = at;
    }
    const auto bar = w.rect("bottom-status-progress-bar");
    if (c.scan) {
      ASSERT_TRUE(bar);
      EXPECT_EQ(bar->x1, 1268.0f);
    }
    if (c.popover_open && c.scan) {
      // The popover is 300 x 132 and sits 14 px in from the right edge and 38 px above the bottom
      // of the 1280 x 800 window.
      EXPECT_EQ(w.rect("bottom-job-details-popover"), (Rect{966.0f, 630.0f, 1266.0f, 762.0f}));
    }
    if (c.menu_open) {
      const auto item = w.rect("browser-context-open-explorer");
      ASSERT_TRUE(item);
      // Although the menu is opened at x 1200, the item stays within 1066..1276, inside the 1280
      // wide window.
      EXPECT_GE(item->x0, 1066.0f);
      EXPECT_LE(item->x1, 1276.0f);
    }
    // The skeleton keeps its place under the layers.
    EXPECT_EQ(w.rect("top-audio-engine-pill")->x1, 1268.0f);
    EXPECT_EQ(w.rect_of_id(layout::kTransportStopId)->x1, 1270.0f);
  }
}

}  // namespace
