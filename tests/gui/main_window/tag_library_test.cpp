// The tag library's category groups: header texts, folding, the empty
// placeholder, pill sizes and styles, which hit areas drag and take drops
// (never the locked Playback Type group), the drop indicator, and the groups
// built from an application state whose tags come from a source database.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../gui_app/app_state/app_state_fixture.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/tag_library.h"
#include "main_window/pane_layout.h"
#include "support/channel.h"
#include "testing/temp_dir.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
namespace mt = ombrel::gui_app::metadata_tags;
namespace views = ombrel::gui_app::views;
namespace prim = corvane::widgets::primitives;
namespace ce = corvane::gui::element;
using pane_test::height;
using pane_test::LaidOutView;
using pane_test::Rect;
using pane_test::width;
using views::Element;

// Locked depends only on the key. The braces fill tags, key, label, collapsed and locked by
// position.
mt::TagCategoryGroup group(std::string key, std::string label, std::vector<std::string> tags, bool collapsed = false) {
  const bool locked = key == "playback-type";
  return {std::move(tags), std::move(key), std::move(label), collapsed, locked};
}

// The group laid out in a 208 px column, as in the 220 px panel.
struct Panel {
  mt::TagCategoryGroup g;
  std::vector<std::string> sample_tags;
  // Whether a tag is being dragged at all; drop names the group key under the drop, if any.
  bool dragging = false;
  std::optional<std::string> drop;

  // The single panel sits in a column with spacing 3, in a 208 by 600 viewport. drop is passed as
  // a view into this Panel's own string, which lives for the whole call.
  LaidOutView laid_out() const {
    std::vector<Element> one;
    one.push_back(views::tag_category_panel(
        g, sample_tags, dragging, drop ? std::optional<std::string_view>(*drop) : std::nullopt));
    return LaidOutView(ce::column(std::move(one), 3.0f), Rect{0.0f, 0.0f, 208.0f, 600.0f});
  }
};

std::string header_label(const LaidOutView& view, const std::string& key) {
  const auto* label = view.widget<prim::Label>("metadata-tag-category-label-" + key);
  return label ? *label->text : std::string("<none>");
}

TEST(MainWindowLayout, TagLibraryHeadersShowArrowCountAndLock) {
  struct Case {
    mt::TagCategoryGroup g;
    std::string text;
  };
  // "v" marks an open group and ">" a folded one; the count in parentheses is left out when there
  // are no tags, as for Prefix; only playback-type gets "[locked]".
  for (const Case& c : {Case{group("sound-type", "Sound Type", {"kick", "snare", "hat"}), "v Sound Type (3)"},
                        Case{group("sound-type", "Sound Type", {"kick", "snare", "hat"}, true), "> Sound Type (3)"},
                        Case{group("playback-type", "Playback Type", {"loop", "one-shot"}),
                             "v Playback Type (2) [locked]"},
                        Case{group("prefix", "Prefix", {}), "v Prefix"}}) {
    // The text function and the laid-out label are checked against the same string, so the view
    // shows exactly what the function returns.
    EXPECT_EQ(views::tag_category_header_text(c.g), c.text);
    LaidOutView view = Panel{c.g}.laid_out();
    EXPECT_EQ(header_label(view, c.g.key), c.text);
    EXPECT_EQ(height(view.rect("metadata-tag-category-" + c.g.key)), 22.0f);
  }
}

TEST(MainWindowLayout, TagLibraryGroupsFoldAndShowAPlaceholderWhenEmpty) {
  LaidOutView open = Panel{group("sound-type", "Sound Type", {"kick"})}.laid_out();
  EXPECT_TRUE(open.has("metadata-tag-category-pills-sound-type"));
  EXPECT_TRUE(open.has("metadata-tag-library-row-kick"));

  // A folded group keeps only its header: no pills container, no tag rows, and a height of 22.
  LaidOutView folded = Panel{group("sound-type", "Sound Type", {"kick"}, true)}.laid_out();
  EXPECT_FALSE(folded.has("metadata-tag-category-pills-sound-type"));
  EXPECT_FALSE(folded.has("metadata-tag-library-row-kick"));
  EXPECT_EQ(height(folded.rect("metadata-tag-category-group-sound-type")), 22.0f);

  LaidOutView empty = Panel{group("prefix", "Prefix", {})}.laid_out();
  const auto* node = empty.node("metadata-tag-empty-category-prefix");
  ASSERT_NE(node, nullptr);
  // The placeholder is a container whose first child is the Label widget.
  const auto* text = corvane::gui::widget::widget_cast<prim::Label>(*node->container()->children[0].node.widget()->widget);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text->text, "No tags yet");
  EXPECT_EQ(height(empty.rect("metadata-tag-empty-category-prefix")), 20.0f);
  // The hit area covers the placeholder exactly, so drops aimed at an empty group land on it.
  EXPECT_EQ(empty.rect("metadata-tag-empty-category-hit-prefix"), empty.rect("metadata-tag-empty-category-prefix"));
  // Header, spacing 2, placeholder.
  EXPECT_EQ(height(empty.rect("metadata-tag-category-group-prefix")), 44.0f);
}

TEST(MainWindowLayout, TagLibraryPillsAreSizedByCharactersAndWrap) {
  const std::string eight = "abcdefgh";
  const std::string thirty(30, 'z');
  LaidOutView view = Panel{group("character", "Character", {"a", eight, thirty, "b"})}.laid_out();
  struct Case {
    std::string tag;
    float w;
  };
  // One character gives 38 and eight give 78; thirty reach 180, the same width forty characters
  // give in the tag panel tests, so 180 is where the width stops growing.
  for (const Case& c : {Case{"a", 38.0f}, Case{eight, 78.0f}, Case{thirty, 180.0f}, Case{"b", 38.0f}}) {
    SCOPED_TRACE(c.tag);
    const Rect pill = view.rect("metadata-tag-library-row-" + c.tag);
    EXPECT_EQ(width(pill), c.w);
    EXPECT_EQ(height(pill), 18.0f);
    // The visual and the hit area over it share the pill's rectangle.
    EXPECT_EQ(view.rect("metadata-tag-library-pill-visual-" + c.tag), pill);
    EXPECT_EQ(view.rect("metadata-tag-library-row-hit-" + c.tag), pill);
  }
  // 38 + 3 + 78 fit in 208; the 180 pill wraps to the next line, 3 below.
  const Rect a = view.rect("metadata-tag-library-row-a");
  EXPECT_EQ(view.rect("metadata-tag-library-row-" + eight).x0, a.x1 + 3.0f);
  EXPECT_EQ(view.rect("metadata-tag-library-row-" + thirty).y0, a.y1 + 3.0f);
  EXPECT_EQ(view.rect("metadata-tag-library-row-" + thirty).x0, a.x0);
}

// From the cases, a pill takes drops only while a tag is being dragged and its group is not
// locked, and only playback-type pills refuse to drag. Playback-type keeps role 2, tone 3 whether
// or not the sample has the tag.
TEST(MainWindowLayout, TagLibraryLockedGroupHighlightsEveryPillAndTakesNoDrops) {
  struct Case {
    std::string key;
    bool dragging;
    bool selected;
    std::uint8_t role, tone;
    bool draggable, drops;
  };
  for (const Case& c : {Case{"playback-type", true, false, 2, 3, false, false},
                        Case{"playback-type", false, true, 2, 3, false, false},
                        Case{"sound-type", true, false, 0, 1, true, true},
                        Case{"sound-type", false, true, 2, 1, true, false},
                        Case{"prefix", true, true, 2, 4, true, true}}) {
    SCOPED_TRACE(c.key + (c.dragging ? " dragging" : "") + (c.selected ? " selected" : ""));
    // One tag, "loop"; the case's selection is made by giving the sample that tag.
    Panel p{group(c.key, "Label", {"loop"})};
    p.dragging = c.dragging;
    if (c.selected) p.sample_tags = {"loop"};
    LaidOutView view = p.laid_out();
    const auto* visual = view.widget<prim::Button>("metadata-tag-library-pill-visual-loop");
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->header().role, c.role);
    EXPECT_EQ(visual->header().tone, c.tone);
    const auto* hit = view.widget<prim::InteractiveBox>("metadata-tag-library-row-hit-loop");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->draggable, c.draggable);
    EXPECT_EQ(hit->drop_target, c.drops);
    EXPECT_FALSE(hit->header().visible);  // an invisible hit area over the visual
    // The header's hit area never drags but takes drops exactly when the pills do.
    const auto* header_hit = view.widget<prim::InteractiveBox>("metadata-tag-category-hit-" + c.key);
    ASSERT_NE(header_hit, nullptr);
    EXPECT_FALSE(header_hit->draggable);
    EXPECT_EQ(header_hit->drop_target, c.drops);
  }
}

TEST(MainWindowLayout, TagLibraryDropTargetGroupShowsTheIndicatorUnderItsHeader) {
  struct Case {
    std::optional<std::string> drop;
    bool collapsed;
    bool indicator;
  };
  // The indicator appears only when the drop names this group, folded or not; another group's key
  // or no drop at all gives none.
  for (const Case& c : {Case{"character", false, true}, Case{"character", true, true}, Case{"prefix", false, false},
                        Case{std::nullopt, false, false}}) {
    SCOPED_TRACE(c.drop.value_or("none") + (c.collapsed ? " collapsed" : ""));
    Panel p{group("character", "Character", {"warm"}, c.collapsed)};
    p.dragging = true;
    p.drop = c.drop;
    LaidOutView view = p.laid_out();
    const std::string indicator = "metadata-tag-category-drop-indicator-character";
    ASSERT_EQ(view.has(indicator), c.indicator);
    // The header's first child switches to the indicator's surface style while it is the drop
    // target.
    const auto* header = view.node("metadata-tag-category-character")->container();
    EXPECT_EQ(header->children[0].node.container()->style,
              c.indicator ? views::surface_style(2, 3) : views::surface_style(0, 0));
    if (!c.indicator) continue;
    const Rect bar = view.rect(indicator);
    EXPECT_EQ(height(bar), 4.0f);
    // The bar is 4 high and starts 2 below the header's bottom edge.
    EXPECT_EQ(bar.y0, view.rect("metadata-tag-category-character").y1 + 2.0f);
    EXPECT_EQ(view.node(indicator)->container()->style, views::surface_style(2, 3));
  }
}

TEST(MainWindowLayout, TagLibraryPanelsFollowTheStateAndItsSourceDatabase) {
  ombrel_testing::TempDir dir;
  const fs::path root = dir.path() / "lib";
  fs::create_directories(root);
  std::ofstream(root / "kick.wav", std::ios::binary) << "RIFF";
  // Writes source database rows tagging kick.wav with "warm", so the tags come from disk and not
  // from test state.
  ombrel::gui_app::testing::write_tagged_rows(root, {{"kick.wav", {"warm"}}});
  // The app needs a sender; the receiver is kept only so the channel stays whole.
  auto [sender, receiver] = ::support::unbounded_channel<ombrel::gui_app::GuiMessage>();
  ombrel::gui_app::GuiApp app(std::move(sender));
  app.browser = fb::build_folder_browser({fb::new_source_entry("lib", "Library", root)}, "lib");
  // The database rows must be loaded before focusing the file; otherwise the sample would carry no
  // tags.
  ASSERT_TRUE(app.reload_source_tags(root));
  app.browser.focused_file = fb::path_to_lossy_string(root / "kick.wav");
  app.collapsed_tag_categories = {"tuning-scale"};
  app.dragged_tag = "warm";
  // The panel loop below dereferences this without checking, so it must hold a value.
  app.tag_drop_category = "prefix";

  // The groups as the library panel builds them from the state.
  std::vector<Element> panels;
  // The groups, selected tags and drag flags are taken from the app state.
  for (auto& g : mt::tag_library_groups(app))
    panels.push_back(views::tag_category_panel(std::move(g), mt::selected_sample_tags(app), app.dragged_tag.has_value(),
                                               *app.tag_drop_category));
  LaidOutView view(ce::column(std::move(panels), 3.0f), Rect{0.0f, 0.0f, 208.0f, 600.0f});
  const auto groups = view.keys.with_prefix("metadata-tag-category-group-");
  std::vector<std::string> order;
  for (const auto& entry : groups) order.push_back(entry.key);
  // Expected order of the groups in the layout. Playback-type still reads 2 tags although the
  // written row holds only "warm".
  EXPECT_EQ(order, (std::vector<std::string>{
                       "metadata-tag-category-group-playback-type", "metadata-tag-category-group-sound-type",
                       "metadata-tag-category-group-character", "metadata-tag-category-group-prefix",
                       "metadata-tag-category-group-tuning-scale"}));
  EXPECT_EQ(header_label(view, "playback-type"), "v Playback Type (2) [locked]");
  EXPECT_EQ(header_label(view, "character"), "v Character (1)");
  // Folded and without tags: ">" and no count.
  EXPECT_EQ(header_label(view, "tuning-scale"), "> Tuning/Scale");
  // Sound-type has no tags here, so it shows the empty placeholder.
  EXPECT_TRUE(view.has("metadata-tag-empty-category-sound-type"));
  EXPECT_TRUE(view.has("metadata-tag-category-drop-indicator-prefix"));
  // The focused sample carries "warm": its pill is highlighted.
  EXPECT_EQ(view.widget<prim::Button>("metadata-tag-library-pill-visual-warm")->header().role, 2);
  EXPECT_TRUE(view.widget<prim::InteractiveBox>("metadata-tag-library-row-hit-warm")->drop_target);
}

}  // namespace
