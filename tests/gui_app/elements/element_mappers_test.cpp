/*
 * Checks that each MessageMapper turns a widget output into the GuiMessage it should, and that the
 * element constructors set values, sizes, styles and mappers. The table test feeds each case's
 * output through map_output. An output of the wrong type gives no message, and a result must match
 * both the alternative and, where the type has ==, the value. Later tests check that strings
 * captured by a mapper last across calls, that the volume slider clamps its value, and how the
 * scroll bar is sized. They also check the keys row elements carry and the messages of pane
 * targets and the engine pill. The rest covers labels, the shrinkable flag, and paint-only cells
 * that have no mapper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "gui/tree/conversion.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/widgets/row_events.h"
#include "gui_runtime/native_plume/widgets/icon_button.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "gui_runtime/native_plume/widgets/scroll_bar.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"
#include "widgets/primitives/text_input/widget.h"

namespace ombrel::gui_app::elements {
namespace {

namespace cw = corvane::gui::widget;
namespace prim = corvane::widgets::primitives;
namespace np = corvane::gui_runtime::native_plume::widgets;
using BM = folder_browser::FolderBrowserMessage;
using BP = folder_browser::DragPhase;
using PK = np::PushButtonOutcome::Kind;
using TK = prim::text_input::TextInputEvent::Kind;
using ms = std::optional<GuiMessage>;

// Wraps a folder-browser sub-message in the FolderBrowser GuiMessage, so expected values take the
// same shape as the mapper output.
GuiMessage fb(auto sub) { return messages::FolderBrowser{BM{std::move(sub)}}; }

// Builds the message that the scroll mapper and the scroll bar both emit: kind ScrollWaveform
// carrying the value.
waveform::WaveformMessage scroll_to(float v) {
  waveform::WaveformMessage m;
  m.kind = static_cast<std::uint8_t>(waveform::WaveformMessageKind::ScrollWaveform);
  m.value = v;
  return m;
}

// One table row: a mapper, the output handed to it, and the message expected, or nullopt when the
// output must be ignored.
struct Case {
  const char* name;
  MessageMapper mapper;
  cw::WidgetOutput output;
  ms expected;
};

TEST(ElementMappers, EachOutputBecomesItsMessage) {
  // The press, box, drag and text helpers wrap one widget event each in a WidgetOutput, with
  // coordinates defaulting to zero.
  const auto press = [](PK k, float x = 0, float y = 0) { return cw::WidgetOutput::make(np::PushButtonOutcome{k, x, y}); };
  const auto box = [](prim::BoxActionKind k, float x = 0, float y = 0) {
    return cw::WidgetOutput::make(prim::BoxAction{k, x, y});
  };
  const auto drag = [](prim::DragStage s, float x, float y) { return cw::WidgetOutput::make(prim::DragPhase{s, x, y}); };
  const auto text = [](TK k, std::string t) {
    return cw::WidgetOutput::make(prim::text_input::TextInputEvent{k, std::move(t)});
  };
  using FR = widgets::FolderRowEvent;
  using SR = widgets::SampleRowEvent;
  using CS = widgets::CollectionSwatchEvent;
  using RP = widgets::RowDragPhase;
  // Only the first flag is set; the sample click case checks the modifiers pass through unchanged
  // into SelectSample.
  const messages::ClickModifiers shift{true, false, false};
  // The canvas mapper must forward this message as is, so its coordinates are set to distinct
  // values.
  waveform::WaveformMessage wheel;
  wheel.kind = 0;
  wheel.x = 1.5f;
  wheel.y = -2.0f;

  const GuiMessage play = messages::PlaySelectedSample{};
  const GuiMessage select_a = messages::SelectSample{"/a.wav", {}};
  // Each group starts with its own comment. Coordinates given to a press, drag or row event
  // reappear in the expected message, e.g. 260 in the splitter case becomes the new width.
  std::vector<Case> cases = {
      // A mismatch gives nothing, whatever the mapper.
      {"message mismatch", message_mapper(), cw::WidgetOutput::make(3.0f), std::nullopt},
      {"button mismatch", button_mapper(play), cw::WidgetOutput::unit(), std::nullopt},
      {"volume mismatch", volume_mapper(), cw::WidgetOutput::make(0.5f), std::nullopt},
      {"scroll mismatch", scroll_mapper(), cw::WidgetOutput::make(prim::SliderValue{0.5f}), std::nullopt},
      {"row mismatch", sample_row_mapper("/a.wav"), cw::WidgetOutput::make(FR{}), std::nullopt},
      // M-message passes the widget's own message.
      {"message", message_mapper(), cw::WidgetOutput::make(select_a), select_a},
      // M-button: every press output sends the captured message.
      {"button click", button_mapper(play), press(PK::Activate), play},
      {"button secondary", button_mapper(play), press(PK::SecondaryClick, 3, 4), play},
      {"button drag", button_mapper(play), press(PK::DragMove, 3, 4), play},
      {"icon button", button_mapper(play), cw::WidgetOutput::make(np::IconButtonClick{}), play},
      {"cell button", cell_button_mapper(play), cw::WidgetOutput::unit(), play},
      {"cell button takes no press", cell_button_mapper(play), press(PK::Activate), std::nullopt},
      // Handles.
      {"splitter", splitter_mapper(), drag(prim::DragStage::Moved, 260, 9), messages::ResizeFolderBrowser{1, 260}},
      {"collections resize", collections_resize_mapper(), drag(prim::DragStage::Ended, 5, 72),
       fb(BM::ResizeCollections{BP::Ended, {5, 72}})},
      {"column resize", column_resize_mapper("name"), drag(prim::DragStage::Started, 40, 2),
       fb(BM::ResizeColumn{BP::Started, 40, "name"})},
      // Text inputs.
      {"inline edit changed", inline_edit_mapper(), text(TK::Changed, "kick"),
       fb(BM::RenameInput{{folder_browser::RenameEditEvent::Kind::Changed, "kick"}})},
      {"inline edit submitted", inline_edit_mapper(), text(TK::Submitted, "kick 2"),
       fb(BM::RenameInput{{folder_browser::RenameEditEvent::Kind::Submitted, "kick 2"}})},
      {"inline edit tab", inline_edit_mapper(), text(TK::TabPressed, "k"),
       fb(BM::RenameInput{{folder_browser::RenameEditEvent::Kind::Other, "k"}})},
      {"tag entry", tag_entry_mapper(), text(TK::Submitted, "drums"), messages::SubmitTagEntry{1, "drums"}},
      // M-source-row: a secondary press opens the menu, anything else selects.
      {"source secondary", source_row_mapper("menu-id", "src-id"), press(PK::SecondaryClick, 7, 8),
       fb(BM::OpenSourceContextMenu{{7, 8}, "menu-id"})},
      {"source click", source_row_mapper("menu-id", "src-id"), press(PK::Activate), fb(BM::SelectSource{"src-id"})},
      {"source drag", source_row_mapper("menu-id", "src-id"), press(PK::DragStart, 1, 1), fb(BM::SelectSource{"src-id"})},
      // M-column-header.
      {"header click", column_header_mapper("size", "col-size"), press(PK::Activate), fb(BM::SortBy{"size"})},
      {"header drag", column_header_mapper("size", "col-size"), press(PK::DragMove, 200, 3),
       fb(BM::MoveColumn{BP::Moved, 200, "col-size"})},
      {"header secondary", column_header_mapper("size", "col-size"), press(PK::SecondaryClick, 1, 1), messages::Noop{}},
      // Rows.
      {"folder click", folder_row_mapper("/s/a"), cw::WidgetOutput::make(FR{FR::Kind::Click}),
       fb(BM::ActivateFolder{"/s/a"})},
      {"folder secondary", folder_row_mapper("/s/a"), cw::WidgetOutput::make(FR{FR::Kind::SecondaryPress, RP::Started, 4, 5}),
       fb(BM::OpenFolderContextMenu{{4, 5}, "/s/a"})},
      {"folder drag", folder_row_mapper("/s/a"), cw::WidgetOutput::make(FR{FR::Kind::Drag, RP::Ended, 4, 5}),
       fb(BM::FolderRowDrag{BP::Ended, {4, 5}, "/s/a"})},
      {"folder drop", folder_row_mapper("/s/a"), cw::WidgetOutput::make(FR{FR::Kind::Drop}), fb(BM::DropOnFolder{"/s/a"})},
      {"folder hover", folder_row_mapper("/s/a"), cw::WidgetOutput::make(FR{FR::Kind::Hover, RP::Started, 6, 7}),
       fb(BM::FolderRowHover{{6, 7}, "/s/a"})},
      {"sample click", sample_row_mapper("/a.wav"), cw::WidgetOutput::make(SR{SR::Kind::Click, RP::Started, 0, 0, shift}),
       messages::SelectSample{"/a.wav", shift}},
      {"sample secondary", sample_row_mapper("/a.wav"), cw::WidgetOutput::make(SR{SR::Kind::SecondaryPress, RP::Started, 9, 10}),
       messages::OpenSampleContextMenu{"/a.wav", 9, 10}},
      {"sample drag", sample_row_mapper("/a.wav"), cw::WidgetOutput::make(SR{SR::Kind::Drag, RP::Moved, 9, 10}),
       messages::BeginSampleDrag{"/a.wav", 1, 9, 10}},
      {"swatch click", swatch_mapper(3), cw::WidgetOutput::make(CS{CS::Kind::Click}), fb(BM::CollectionClick{3})},
      {"swatch drop", swatch_mapper(3), cw::WidgetOutput::make(CS{CS::Kind::Drop}), fb(BM::DropOnCollection{3})},
      {"swatch hover", swatch_mapper(3), cw::WidgetOutput::make(CS{CS::Kind::Hover, 2, 3}),
       fb(BM::CollectionHover{3, {2, 3}})},
      // Tag pills and category hits.
      {"pill click", tag_pill_mapper("kick", "drums"), box(prim::BoxActionKind::Activated), messages::ToggleSampleTag{"kick"}},
      {"pill secondary", tag_pill_mapper("kick", "drums"), box(prim::BoxActionKind::SecondaryPress, 1, 2),
       messages::OpenTagContextMenu{"kick", 1, 2}},
      {"pill drag", tag_pill_mapper("kick", "drums"), box(prim::BoxActionKind::DragEnded, 1, 2),
       messages::DragTag{"kick", 2, 1, 2}},
      {"pill drop", tag_pill_mapper("kick", "drums"), box(prim::BoxActionKind::Dropped), messages::DropTagOnCategory{"drums"}},
      {"pill hover", tag_pill_mapper("kick", "drums"), box(prim::BoxActionKind::DropHover),
       messages::HoverTagDropCategory{"drums"}},
      {"category click", category_hit_mapper("drums"), box(prim::BoxActionKind::Activated), messages::ToggleTagCategory{"drums"}},
      {"category drop", category_hit_mapper("drums"), box(prim::BoxActionKind::Dropped), messages::DropTagOnCategory{"drums"}},
      {"category secondary", category_hit_mapper("drums"), box(prim::BoxActionKind::SecondaryPress), messages::Noop{}},
      {"category drag", category_hit_mapper("drums"), box(prim::BoxActionKind::DragStarted), messages::Noop{}},
      {"empty category hover", empty_category_hit_mapper("fx"), box(prim::BoxActionKind::DropHover),
       messages::HoverTagDropCategory{"fx"}},
      {"empty category drop", empty_category_hit_mapper("fx"), box(prim::BoxActionKind::Dropped), messages::DropTagOnCategory{"fx"}},
      {"empty category click", empty_category_hit_mapper("fx"), box(prim::BoxActionKind::Activated), messages::Noop{}},
      // The rest.
      {"scroll", scroll_mapper(), cw::WidgetOutput::make(0.25f), messages::Waveform{scroll_to(0.25f)}},
      {"canvas", canvas_mapper(), cw::WidgetOutput::make(wheel), messages::Waveform{wheel}},
      {"folder message", folder_message_mapper(), cw::WidgetOutput::make(BM{BM::FolderRowLeave{{1, 2}}}),
       fb(BM::FolderRowLeave{{1, 2}})},
      {"finish drag", finish_drag_mapper(), cw::WidgetOutput::make(widgets::SampleListDrop{}), messages::FinishInternalDrag{}},
      {"volume", volume_mapper(), cw::WidgetOutput::make(prim::SliderValue{0.4f}), messages::SetVolume{0.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ms got = map_output(c.mapper, c.output);
    // Presence is compared first, so a missing message fails here before anything is dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    // Comparing the index first keeps std::get in the visit below from throwing on the wrong
    // alternative.
    ASSERT_EQ(got->index(), c.expected->index());
    std::visit(
        [&](const auto& want) {
          using T = std::remove_cvref_t<decltype(want)>;
          // Alternatives without == are checked only by index.
          if constexpr (std::equality_comparable<T>) {
            EXPECT_TRUE(std::get<T>(*got) == want);
          }
        },
        *c.expected);
  }
}

// The mapper captures its path once, and three calls in a row must each return it, so the capture
// is not used up by the first output.
TEST(ElementMappers, CapturedTextsSurviveManyOutputs) {
  const MessageMapper m = sample_row_mapper("/s/k.wav");
  for (int i = 0; i < 3; ++i) {
    // A default SampleRowEvent maps to SelectSample for the captured path.
    auto got = map_output(m, cw::WidgetOutput::make(widgets::SampleRowEvent{}));
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<messages::SelectSample>(*got).path, "/s/k.wav");
  }
  // A null mapper yields no message instead of failing.
  EXPECT_FALSE(map_output(nullptr, cw::WidgetOutput::unit()));
}

// Reaches the widget built for an element; std::get throws if the element is not of the Widget
// kind.
const cw::Widget& widget_of(const Element& e) {
  return *std::get<corvane::gui::element::kind::Widget>(e.kind).builder->widget;
}

TEST(ElementMappers, ConstructorDefaults) {
  struct VolumeCase {
    float in;
    float want;
  };
  // The value is clamped to 0..1 and NaN becomes 0, e.g. 1.7 gives 1.0 and -0.2 gives 0.0.
  for (const VolumeCase c : {VolumeCase{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.35f, 0.35f}, {std::nanf(""), 0.0f}}) {
    const Element e = build_volume_slider({.value = c.in});
    const auto& s = dynamic_cast<const prim::Slider&>(widget_of(e));
    EXPECT_FLOAT_EQ(s.value, c.want) << c.in;
    EXPECT_FLOAT_EQ(s.step, 0.05f);
    EXPECT_EQ(s.header().size.min_size, (cw::Size{160, 28}));
    EXPECT_EQ(s.header().size.natural_size, (cw::Size{240, 28}));
    EXPECT_FALSE(s.header().size.baseline);
    // The constructor gives no key, numeric id or explicit id.
    EXPECT_FALSE(e.key);
    EXPECT_FALSE(e.numeric_id);
    EXPECT_FALSE(e.explicit_id);
  }
  // custom_size makes width and height the natural size, 90 x 20 here, in place of the default 240
  // x 28.
  const Element custom = build_volume_slider({.custom_size = true, .width = 90, .height = 20, .value = 0.5f});
  EXPECT_EQ(dynamic_cast<const prim::Slider&>(widget_of(custom)).header().size.natural_size, (cw::Size{90, 20}));

  for (bool vertical : {true, false}) {
    const ElementStyle style{corvane::gui::theme::StyleRole::Panel, corvane::gui::theme::Tone::Accent};
    // The arguments are {visible fraction, position, style, vertical}; the orientation only swaps
    // the 6 x 120 size.
    const Element e = new_scroll_bar_element({0.3f, 0.6f, style, vertical});
    const auto& bar = dynamic_cast<const np::ScrollBar&>(widget_of(e));
    const cw::Size want = vertical ? cw::Size{6, 120} : cw::Size{120, 6};
    EXPECT_EQ(bar.header().size.min_size, want);
    EXPECT_EQ(bar.header().size.natural_size, want);
    EXPECT_FLOAT_EQ(bar.visible_fraction, 0.3f);
    EXPECT_FLOAT_EQ(bar.position, 0.6f);
    EXPECT_FLOAT_EQ(bar.step, 0.1f);
    EXPECT_EQ(bar.vertical, vertical);
    EXPECT_EQ(e.style, style);
    // Its outputs scroll the waveform.
    const auto& mapper = std::get<corvane::gui::element::kind::Widget>(e.kind).builder->mapper;
    // A float output from the bar becomes the same waveform scroll message that scroll_to builds.
    auto got = map_output(mapper, cw::WidgetOutput::make(0.75f));
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<messages::Waveform>(*got).message, scroll_to(0.75f));
  }
}

}  // namespace
}  // namespace ombrel::gui_app::elements

namespace ombrel::gui_app::elements {
namespace {

// Row constructors capture their key into the mapper, so default events already name the right
// folder, sample or collection.
TEST(ElementMappers, RowElementsCarryTheirKeys) {
  namespace cw = corvane::gui::widget;
  namespace sw = corvane::gui::widget;
  using corvane::gui::layout_core::Rect;
  const auto mapper_of = [](const Element& e) { return std::get<corvane::gui::element::kind::Widget>(e.kind).builder->mapper; };
  const Element folder = new_folder_row_element(widgets::FolderTreeRow{}, "/s/a");
  auto got = map_output(mapper_of(folder), cw::WidgetOutput::make(widgets::FolderRowEvent{}));
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<messages::FolderBrowser>(*got).message,
            (folder_browser::FolderBrowserMessage{folder_browser::FolderBrowserMessage::ActivateFolder{"/s/a"}}));
  const Element sample = new_sample_row_element(widgets::SampleRow{}, "/s/a/k.wav");
  got = map_output(mapper_of(sample), cw::WidgetOutput::make(widgets::SampleRowEvent{}));
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<messages::SelectSample>(*got).path, "/s/a/k.wav");
  const Element swatch = new_collection_swatch_element(widgets::CollectionSwatch{}, 4);
  got = map_output(mapper_of(swatch), cw::WidgetOutput::make(widgets::CollectionSwatchEvent{}));
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<messages::FolderBrowser>(*got).message,
            (folder_browser::FolderBrowserMessage{folder_browser::FolderBrowserMessage::CollectionClick{4}}));
  // The pane targets and the status widgets.
  sw::PointerPressEvent inside_press;
  // The point 0.5, 0.5 lies inside the unit rect handed to on_event.
  inside_press.x = 0.5f;
  inside_press.y = 0.5f;
  const Rect unit{0, 0, 1, 1};
  Element blocker = new_waveform_pane_target_element(widgets::WaveformInputBlocker{});
  auto& blocker_widget = *std::get<corvane::gui::element::kind::Widget>(blocker.kind).builder->widget;
  // The blocker's output on a press maps to Noop; the dereference expects on_event to return an
  // output here.
  got = map_output(mapper_of(blocker), *blocker_widget.on_event(unit, inside_press));
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::holds_alternative<messages::Noop>(*got));
  Element pill = new_message_widget_element(std::make_unique<widgets::AudioEnginePill>("JACK"));
  auto& pill_widget = *std::get<corvane::gui::element::kind::Widget>(pill.kind).builder->widget;
  // The pill is pressed first, and only the release inside the rect is mapped, giving
  // ToggleAudioSettings.
  pill_widget.on_event(unit, inside_press);
  sw::PointerReleaseEvent inside_release;
  inside_release.x = 0.5f;
  inside_release.y = 0.5f;
  got = map_output(mapper_of(pill), *pill_widget.on_event(unit, inside_release));
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::holds_alternative<messages::ToggleAudioSettings>(*got));
  // Both drop targets are built with a mapper.
  EXPECT_TRUE(mapper_of(new_sample_list_drop_target_element({})));
  EXPECT_TRUE(mapper_of(new_sources_pane_target_element(widgets::FolderDropClearTarget{true})));
  // Labels: leading 17, 160 x 24, no mapper, not stateful.
  const Element label = new_text_label("Volume");
  EXPECT_FALSE(mapper_of(label));
  const auto& lw = dynamic_cast<const corvane::widgets::primitives::Label&>(
      *std::get<corvane::gui::element::kind::Widget>(label.kind).builder->widget);
  EXPECT_EQ(*lw.text, "Volume");
  EXPECT_EQ(lw.header().size, (cw::SizeSpec{17.0f, {160, 24}, {160, 24}}));
  EXPECT_FALSE(lw.is_stateful());
  // A shrinkable element carries the flag into its row placement.
  std::vector<Element> children;
  children.push_back(new_text_label("a"));
  children.push_back(new_text_label("b"));
  // Only the second child is marked, so the check below shows the flag is carried per child.
  children[1].shrinkable = true;
  // Builds the row with 0 as its second argument, and the two children keep their order.
  const auto tree = corvane::gui::tree::build_element_tree(corvane::gui::element::row(std::move(children), 0));
  ASSERT_NE(tree.container(), nullptr);
  ASSERT_EQ(tree.container()->children.size(), 2u);
  EXPECT_FALSE(tree.container()->children[0].placement.shrinkable);
  EXPECT_TRUE(tree.container()->children[1].placement.shrinkable);
  // Paint-only cells have no mapper, so clicks pass through to the row.
  const Element badge = new_paint_only_element(std::make_unique<widgets::SampleRatingBadge>());
  EXPECT_FALSE(mapper_of(badge));
  // A default badge is not stateful either.
  EXPECT_FALSE(widgets::SampleRatingBadge{}.is_stateful());
}

}  // namespace
}  // namespace ombrel::gui_app::elements
