// The tag panel of the sources pane: how chips and the input wrap into lines,
// the sizes of chips, input, entry field, panel and completion popup as the
// real engine lays them out, the ghost's placement, the chip styles, and the
// panel read from an application state whose tags come from a real source
// database.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../gui_app/app_state/app_state_fixture.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/folder_browser/state.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/sources_pane.h"
#include "gui_app/views/tag_panel.h"
#include "gui/paint/plan.h"
#include "main_window/pane_layout.h"
#include "support/channel.h"
#include "testing/temp_dir.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"
#include "widgets/primitives/text_input/widget.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
namespace mt = ombrel::gui_app::metadata_tags;
namespace views = ombrel::gui_app::views;
namespace prim = corvane::widgets::primitives;
using pane_test::height;
using pane_test::LaidOutView;
using pane_test::Rect;
using pane_test::width;
using views::Element;
using views::TagEntryItem;
using Lines = views::TagEntryLines;

// Both lengths reach the 180 px chip width, so they show where the width stops growing.
const std::string kForty(40, 'x');
const std::string kThirty(30, 'y');

// Wraps a tag or an input width as a line item, for comparing whole layouts.
TagEntryItem chip(std::string tag) { return {TagEntryItem::Chip{std::move(tag)}}; }
TagEntryItem input(float w) { return {TagEntryItem::Input{w}}; }

TEST(MainWindowLayout, TagPanelLinesKeepRoomForTheInputOrGiveItAWholeLine) {
  // Tags found in this list are ordered by their category; one-shot is playback-type and goes
  // first.
  const std::vector<std::pair<std::string, std::string_view>> categories = {{"kick", "sound-type"},
                                                                            {"one-shot", "playback-type"}};
  struct Case {
    std::string name;
    std::vector<std::string> tags;
    std::optional<std::string_view> awaiting;
    float input_width;
    Lines lines;
  };
  // All cases use a 234 line and a 61 natural input. "a" is 38 + 3 = 41 wide, leaving 193, at
  // least the 180 reserve, so the input keeps 61 on that line. A waiting chip always opens a new
  // line and its input keeps 61.
  const std::vector<Case> cases = {
      {"nothing: the input alone takes the line", {}, std::nullopt, 61.0f, {{input(234.0f)}}},
      {"a short chip leaves 193, the input stays", {"a"}, std::nullopt, 61.0f, {{chip("a"), input(61.0f)}}},
      // 99 + 3 leaves 132, less than the 180 the input may need.
      {"the 180 reserve", {"abcdefghijk"}, std::nullopt, 61.0f, {{chip("abcdefghijk")}, {input(234.0f)}}},
      {"the waiting chip starts the new line", {"abcdefghijk"}, "kick", 61.0f,
       {{chip("abcdefghijk")}, {{TagEntryItem::AwaitingChip{"kick ->"}}, input(61.0f)}}},
      {"playback type first", {"kick", "one-shot"}, std::nullopt, 61.0f, {{chip("one-shot"), chip("kick")}, {input(234.0f)}}},
      {"chips wrap at the line width", {kForty, kForty}, std::nullopt, 61.0f, {{chip(kForty)}, {chip(kForty)}, {input(234.0f)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(views::layout_tag_entry_items(c.tags, categories, c.awaiting, c.input_width, 234.0f), c.lines);
  }
}

TEST(MainWindowLayout, TagPanelWidthsCountCharactersNotBytes) {
  struct Width {
    std::string tag;
    float width;
  };
  // A two-byte sequence counts as one character: the eight-sequence string is 16 bytes yet as wide
  // as eight ASCII letters.
  for (const Width& c : {Width{"a", 38.0f}, Width{"\xc3\xa9", 38.0f}, Width{"abcdefgh", 78.0f},
                         Width{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 78.0f},
                         Width{kThirty, 180.0f}, Width{kForty, 180.0f}}) {
    EXPECT_EQ(views::tag_entry_item_width(chip(c.tag)), c.width) << c.tag;
  }
  struct Input {
    std::string entry;
    std::optional<std::string> ghost;
    std::optional<std::string_view> awaiting;
    std::string_view placeholder;
    float width;
  };
  // An empty entry is sized by its placeholder, 173 for the long one, but while a tag awaits its
  // category it is 61. Typed text plus ghost give 82, and 30 characters reach the 180 limit.
  for (const Input& c : {Input{"abc", std::nullopt, std::nullopt, "add tag", 61.0f},
                         Input{kThirty, std::nullopt, std::nullopt, "add tag", 180.0f},
                         Input{"snar", std::string("e-roll"), std::nullopt, "add tag", 82.0f},
                         Input{"", std::nullopt, std::nullopt, "select group/parent tag", 173.0f},
                         Input{"", std::nullopt, "kick", "select group/parent tag", 61.0f}}) {
    views::TagPanelInput in;
    in.entry_text = c.entry;
    in.ghost_suffix = c.ghost;
    in.awaiting_tag = c.awaiting;
    in.placeholder = c.placeholder;
    EXPECT_EQ(views::tag_input_width(in), c.width) << c.entry << " / " << c.placeholder;
  }
  // 260 - 26 = 234; the 100 px case gives 120 rather than 100 - 26.
  EXPECT_EQ(views::tag_line_width(260.0f), 234.0f);
  EXPECT_EQ(views::tag_line_width(100.0f), 120.0f);
  for (std::size_t n = 0; n <= 8; ++n) {
    // 24 for zero or one line, then 21 more per line (18 row plus 3 gap) up to 24 + 5 × 21 = 129,
    // which seven and eight lines keep.
    const float expected[] = {24, 24, 45, 66, 87, 108, 129, 129, 129};
    EXPECT_EQ(views::tag_entry_field_height(n), expected[n]) << n;
  }
}

// A pane with a focused file and the tag input given; the panel is its
// last section.
struct PanePanel {
  fb::FolderBrowserState browser;
  std::vector<std::string> sample_tags;
  std::vector<std::string> staged;
  std::vector<mt::TagCompletionRow> completions;
  std::vector<std::pair<std::string, std::string_view>> categories;
  views::TagPanelInput tags;
  float pane_width = 260.0f;

  // has_focused_file makes the pane build the panel. tags is copied first and then pane_width,
  // sample_tags, staged_tags, completion_rows and tag_categories are overwritten, so those must be
  // set through this struct's members.
  Element pane() {
    views::SourcesPaneInput in;
    in.browser = &browser;
    in.has_focused_file = true;
    in.tags = tags;
    in.tags.pane_width = pane_width;
    in.tags.sample_tags = sample_tags;
    in.tags.staged_tags = staged;
    in.tags.completion_rows = completions;
    in.tags.tag_categories = categories;
    return views::sources_pane_view(in);
  }
  LaidOutView laid_out() {
    return LaidOutView(pane(), Rect{0.0f, 0.0f, pane_width, 800.0f});
  }
};

// The panel is the last child of the pane root.
Rect panel_rect(const LaidOutView& view) {
  return *view.output.rect_of(view.root.container()->children.back().node.id());
}

TEST(MainWindowLayout, TagPanelOfAnUntaggedSampleIsOneLineWithTheInputAcrossIt) {
  PanePanel p;
  LaidOutView view = p.laid_out();
  EXPECT_EQ(width(view.rect("metadata-tag-input")), 234.0f);
  EXPECT_EQ(height(view.rect("metadata-tag-input")), 18.0f);
  EXPECT_EQ(height(view.rect("metadata-tag-entry-field")), 24.0f);
  // With a 24 field the panel is 62 high, the same height the popup test later expects.
  EXPECT_EQ(height(panel_rect(view)), 62.0f);
  EXPECT_EQ(view.count("metadata-tag-row-0"), 1u);
  EXPECT_FALSE(view.has("metadata-tag-row-1"));
  EXPECT_FALSE(view.has("metadata-tag-completion-popup"));
  const auto* entry = view.widget<prim::text_input::TextInput>("metadata-tag-input");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(*entry->placeholder, "add tag");
  // The input always takes the fixed numeric id, whatever the layout around it.
  EXPECT_EQ(view.id_of("metadata-tag-input"), views::kTagInputNumericId);
}

TEST(MainWindowLayout, TagPanelChipAndInputRectanglesFollowTheirTexts) {
  struct Case {
    std::string tag;
    std::string entry;
    float chip_width;
    float input_width;
  };
  // "a" plus "abc": 38 + 3 + 61 fits in 234. "abcdefgh" leaves 234 - 81 = 153, under the 180
  // reserve, so the input moves to its own full line. A 40-character chip leaves 51 and moves it
  // as well.
  for (const Case& c : {Case{"a", "abc", 38.0f, 61.0f}, Case{"a", kThirty, 38.0f, 180.0f},
                        Case{"abcdefgh", "", 78.0f, 234.0f}, Case{kForty, "", 180.0f, 234.0f}}) {
    SCOPED_TRACE(c.tag + " / " + c.entry);
    PanePanel p;
    p.sample_tags = {c.tag};
    p.tags.entry_text = c.entry;
    LaidOutView view = p.laid_out();
    const Rect chip_rect = view.rect("metadata-tag-accepted-" + c.tag);
    EXPECT_EQ(width(chip_rect), c.chip_width);
    EXPECT_EQ(height(chip_rect), 18.0f);
    const Rect input_rect = view.rect("metadata-tag-input");
    EXPECT_EQ(width(input_rect), c.input_width);
    // An input narrower than the line shares the chip's line; a full-width one has a line to
    // itself.
    if (c.input_width < 234.0f) {
      EXPECT_EQ(input_rect.x0, chip_rect.x1 + 3.0f);  // same line, 3 apart
      EXPECT_EQ(input_rect.y0, chip_rect.y0);
    } else {
      EXPECT_EQ(input_rect.y0, chip_rect.y1 + 3.0f);  // the next line
      EXPECT_EQ(input_rect.x0, chip_rect.x0);
    }
  }
}

TEST(MainWindowLayout, TagPanelPastSixLinesScrollsInsideAFixedField) {
  PanePanel p;
  // Each 180-wide chip fills its line, since another would need 363 px, and the input then takes
  // an eighth line, rows 0 to 7.
  for (char c = 'a'; c < 'h'; ++c) p.sample_tags.push_back(std::string(40, c));  // seven lines of one chip
  LaidOutView view = p.laid_out();
  EXPECT_TRUE(view.has("metadata-tag-row-7"));
  EXPECT_FALSE(view.has("metadata-tag-row-8"));
  const Rect field = view.rect("metadata-tag-entry-field");
  // 129 is the field's cap; the panel is 62 + 105 = 167, growing exactly as much as the field.
  EXPECT_EQ(height(field), 129.0f);
  EXPECT_EQ(height(panel_rect(view)), 167.0f);
  const auto* node = view.node("metadata-tag-entry-field");
  ASSERT_NE(node->container(), nullptr);
  EXPECT_EQ(node->container()->kind(), corvane::gui::layout_core::ContainerKind::Scroll);
  // The eighth line lies below the field: reachable by scrolling.
  EXPECT_EQ(view.rect("metadata-tag-row-7").y1 - view.rect("metadata-tag-row-0").y0, 8 * 18.0f + 7 * 3.0f);
  EXPECT_GT(view.rect("metadata-tag-row-7").y1, field.y1);
  std::vector<std::string> labels;
  const auto* title = view.node("metadata-tag-library-toggle-row")->container();
  const auto* count = corvane::gui::widget::widget_cast<prim::Label>(*title->children[0].node.widget()->widget);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count->text, "Tags (7)");
}

TEST(MainWindowLayout, TagPanelShowsSixOfNineCandidatesAboveTheEntry) {
  PanePanel p;
  p.tags.entry_text = "k";
  // The third value marks one row, k1, as the highlighted candidate.
  for (int i = 0; i < 9; ++i) p.completions.push_back({"k" + std::to_string(i), "Sound Type", i == 1});
  LaidOutView view = p.laid_out();
  const Rect popup = view.rect("metadata-tag-completion-popup");
  // The popup is as wide as the line and its top is 92 px above the toggle row's top, so it opens
  // upward.
  EXPECT_EQ(height(popup), 114.0f);
  EXPECT_EQ(width(popup), 234.0f);
  EXPECT_EQ(popup.y0 - view.rect("metadata-tag-library-toggle-row").y0, -92.0f);
  // Only the first six candidates get rows; k6 to k8 are not built.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(view.has("metadata-tag-completion-row-k" + std::to_string(i)), i < 6) << i;
  EXPECT_EQ(view.node("metadata-tag-completion-row-k1")->container()->style, views::surface_style(2, 1));
  EXPECT_EQ(view.node("metadata-tag-completion-row-k0")->container()->style, views::surface_style(1, 0));
  // The panel keeps its height: the popup floats over what lies above.
  EXPECT_EQ(height(panel_rect(view)), 62.0f);
}

TEST(MainWindowLayout, TagPanelGhostSitsAfterTheTypedText) {
  PanePanel p;
  p.sample_tags = {"a"};
  p.tags.entry_text = "sn";
  p.tags.ghost_suffix = "are";
  LaidOutView view = p.laid_out();
  // b = 61; the ghost is 27 wide at x = min(7 x 2 + 10, 61 - 27) = 24, y = 1.
  const Rect input_rect = view.rect("metadata-tag-input");
  const Rect ghost = view.rect("metadata-tag-completion-ghost");
  EXPECT_EQ(width(input_rect), 61.0f);
  EXPECT_EQ(ghost.x0 - input_rect.x0, 24.0f);
  EXPECT_EQ(ghost.y0 - input_rect.y0, 1.0f);
  EXPECT_EQ(width(ghost), 27.0f);
  EXPECT_EQ(height(ghost), 15.0f);
  // The input holds the typed text only.
  EXPECT_EQ(view.widget<prim::text_input::TextInput>("metadata-tag-input")->model.text, "sn");
}

TEST(MainWindowLayout, TagPanelChipStylesFollowCategoryFocusAndWaiting) {
  PanePanel p;
  p.sample_tags = {"kick", "one-shot", "warm"};
  // kick being both accepted and staged must still give a single chip.
  p.staged = {"kick", "bright"};  // kick is the sample's already: one chip
  p.categories = {{"kick", "sound-type"}, {"one-shot", "playback-type"}, {"warm", "character"}};
  p.tags.focused_tag = "warm";
  // bright is staged and awaits its category: it is shown as a chip and as a pending chip whose id
  // ends in " ->".
  p.tags.awaiting_tag = "bright";
  p.tags.placeholder = views::kCategoryPlaceholder;
  LaidOutView view = p.laid_out();
  struct Case {
    std::string id;
    std::uint8_t role, tone;
  };
  for (const Case& c : {Case{"metadata-tag-accepted-one-shot", 2, 3}, Case{"metadata-tag-accepted-kick", 0, 1},
                        Case{"metadata-tag-accepted-warm", 2, 2}, Case{"metadata-tag-pending-category-bright ->", 0, 1}}) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(view.count(c.id), 1u);
    const auto* button = view.widget<prim::Button>(c.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->header().role, c.role);
    EXPECT_EQ(button->header().tone, c.tone);
  }
  EXPECT_EQ(view.count("metadata-tag-accepted-kick"), 1u);
  // A staged tag the sample lacks shows as a chip too.
  EXPECT_TRUE(view.has("metadata-tag-accepted-bright"));
  EXPECT_EQ(*view.widget<prim::text_input::TextInput>("metadata-tag-input")->placeholder, "select group/parent tag");
  // Playback type first, then sound type, then character.
  EXPECT_LT(view.rect("metadata-tag-accepted-one-shot").x0, view.rect("metadata-tag-accepted-kick").x0);
}

TEST(MainWindowLayout, TagPanelReadsTheFocusedSampleTagsFromItsSourceDatabase) {
  ombrel_testing::TempDir dir;
  const fs::path root = dir.path() / "lib";
  fs::create_directories(root);
  std::ofstream(root / "kick.wav", std::ios::binary) << "RIFF";
  // Database rows give kick.wav the tags kick and one-shot.
  ombrel::gui_app::testing::write_tagged_rows(root, {{"kick.wav", {"kick", "one-shot"}}});

  auto [sender, receiver] = ::support::unbounded_channel<ombrel::gui_app::GuiMessage>();
  ombrel::gui_app::GuiApp app(std::move(sender));
  app.browser = fb::build_folder_browser({fb::new_source_entry("lib", "Library", root)}, "lib");
  ASSERT_TRUE(app.reload_source_tags(root));
  app.browser.focused_file = fb::path_to_lossy_string(root / "kick.wav");
  app.tag_entry = "ki";

  // Builds the pane input straight from the app, the same step the window uses, so the focus, tags
  // and placeholder come from the loaded state.
  const views::SourcesPaneData data = views::sources_pane_data(app);
  ASSERT_TRUE(data.input.has_focused_file);
  EXPECT_EQ(data.input.tags.sample_tags.size(), 2u);
  // The plain placeholder shows because nothing awaits a category.
  EXPECT_EQ(data.input.tags.placeholder, "add tag");
  LaidOutView view(views::sources_pane_view(data.input), Rect{0.0f, 0.0f, 260.0f, 800.0f});
  EXPECT_LT(view.rect("metadata-tag-accepted-one-shot").x0, view.rect("metadata-tag-accepted-kick").x0);
  EXPECT_EQ(view.widget<prim::Button>("metadata-tag-accepted-one-shot")->header().role, 2);
  // "kick" is known: it completes the typed "ki".
  EXPECT_TRUE(view.has("metadata-tag-completion-row-kick"));
  const auto* title = view.node("metadata-tag-library-toggle-row")->container();
  EXPECT_EQ(*corvane::gui::widget::widget_cast<prim::Label>(*title->children[0].node.widget()->widget)->text,
            "Tags (2)");

  // Without a focused file the pane builds no tag input at all.
  app.browser.focused_file.reset();
  const views::SourcesPaneData none = views::sources_pane_data(app);
  LaidOutView plain(views::sources_pane_view(none.input), Rect{0.0f, 0.0f, 260.0f, 800.0f});
  EXPECT_FALSE(plain.has("metadata-tag-input"));
}

TEST(MainWindowPaint, TagPanelCompletionPopupPaintsAfterWhatItCovers) {
  PanePanel p;
  // Six default collections, so collection-row-0 exists and paints.
  p.browser.collections = fb::build_default_collections(0, 6);
  p.tags.entry_text = "k";
  for (int i = 0; i < 3; ++i) p.completions.push_back({"k" + std::to_string(i), "Sound Type", i == 0});
  LaidOutView view = p.laid_out();
  const auto plan = view.paint_plan();
  const auto popup = pane_test::first_item_of(plan, view.id_of("metadata-tag-completion-popup"));
  const auto row = pane_test::first_item_of(plan, view.id_of("metadata-tag-completion-row-k0"));
  const auto input_item = pane_test::first_item_of(plan, view.id_of("metadata-tag-input"));
  const auto collections = pane_test::first_item_of(plan, view.id_of("collection-row-0"));
  ASSERT_TRUE(popup && row && input_item && collections);
  // The popup opens upward over the filter box, the collections and the
  // entry: all of them are painted before it.
  EXPECT_GT(*popup, *input_item);
  // The popup's first item comes after the input and the collection rows, so it paints over them;
  // its rows come after its own background.
  EXPECT_GT(*popup, *collections);
  EXPECT_GT(*row, *popup);
}

}  // namespace

namespace {

namespace cw = corvane::gui::widget;
namespace msg = ombrel::gui_app::messages;
using BM = fb::FolderBrowserMessage;
using ombrel::gui_app::GuiMessage;
using np_outcome = corvane::gui_runtime::native_plume::widgets::PushButtonOutcome;

// Messages of one kind compare by value; the kinds without == never match.
bool same_message(const GuiMessage& a, const GuiMessage& b) {
  // The index check comes first, so std::get<T>(b) below always names b's held type and never
  // throws.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Kinds without == always compare unequal, so the expected messages below must be of
        // comparable kinds.
        if constexpr (std::equality_comparable<T>) {
          return x == std::get<T>(b);
        } else {
          return false;
        }
      },
      a);
}

TEST(MainWindowLayout, SourcesPaneElementsSendTheirMessages) {
  PanePanel p;
  // The source's path need not exist; only the row's mapper is used.
  p.browser.sources.push_back(fb::new_source_entry("lib", "Library", "/nowhere/lib"));
  p.browser.selected_source_id = "lib";
  p.sample_tags = {"kick"};
  p.tags.awaiting_tag = "bright";
  LaidOutView view = p.laid_out();
  struct Case {
    std::string id;
    cw::WidgetOutput output;
    GuiMessage message;
  };
  // A plain click on the source row selects it, while a secondary click at (5, 6) opens its
  // context menu at those coordinates; the pending chip maps to Noop; submitting "hat" sends it
  // with the submitted flag.
  const std::vector<Case> cases = {
      {"source-add-button", cw::WidgetOutput::make(np_outcome{}), msg::FolderBrowser{BM{BM::AddSource{}}}},
      {"source-row-lib", cw::WidgetOutput::make(np_outcome{}), msg::FolderBrowser{BM{BM::SelectSource{"lib"}}}},
      {"source-row-lib", cw::WidgetOutput::make(np_outcome{np_outcome::Kind::SecondaryClick, 5.0f, 6.0f}),
       msg::FolderBrowser{BM{BM::OpenSourceContextMenu{{5.0f, 6.0f}, "lib"}}}},
      {"metadata-tag-library-toggle", cw::WidgetOutput::make(np_outcome{}), msg::ToggleTagLibrary{}},
      {"metadata-tag-accepted-kick", cw::WidgetOutput::unit(), msg::FocusSampleTag{"kick"}},
      {"metadata-tag-pending-category-bright ->", cw::WidgetOutput::unit(), msg::Noop{}},
      {"metadata-tag-input",
       cw::WidgetOutput::make(prim::text_input::TextInputEvent{prim::text_input::TextInputEvent::Kind::Submitted, "hat"}),
       msg::SubmitTagEntry{msg::kTagEntrySubmitted, "hat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto* node = view.node(c.id);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->widget(), nullptr);
    // The node's own mapper is applied to a made-up widget output; no event passes through the
    // window.
    const auto sent = ombrel::gui_app::elements::map_output(node->widget()->mapper, c.output);
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(same_message(*sent, c.message)) << "message index " << sent->index();
  }
}

}  // namespace
