// The icon button, the scroll bar and the text box painting.

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/widgets/button_body.h"
#include "widget_events.h"
#include "gui_runtime/native_plume/widgets/icon_button.h"
#include "gui_runtime/native_plume/widgets/scroll_bar.h"
#include "gui_runtime/native_plume/widgets/text_box.h"

namespace {

using namespace corvane::gui_runtime::native_plume::widgets;
namespace w = corvane::gui::widget;
namespace item = corvane::gui::paint::item;
namespace theme = corvane::gui::theme;
using corvane::gui::paint::PaintPlan;

using namespace widget_test;

// ---- Icon button ------------------------------------------------------------

TEST(IconButtonTest, ClicksFromPointerAndKeys) {
  // A 28 by 24 button at the origin; in the first case the release at (28, 24), the far corner,
  // still counts as inside and clicks.
  const w::Rect rect{0, 0, 28, 24};
  // A default-built click is the output that each clicking step expects; steps that expect no
  // output hold an empty optional.
  const IconButtonClick click;
  // Each case lists events paired with the output expected from each, then the header's pressed
  // flag after the last step.
  struct Case {
    const char* name;
    bool focused;
    std::vector<std::pair<w::WidgetEvent, std::optional<IconButtonClick>>> steps;
    std::uint8_t pressed_after;
  };
  const std::vector<Case> cases = {
      {"press, release inside", false, {{press(5, 5), {}}, {release(28, 24), click}}, 0},
      {"press inside, move out, release outside", false,
       {{press(5, 5), {}}, {move(40, 5), {}}, {release(40, 5), {}}}, 0},
      {"press outside, release inside", false, {{press(-1, 5), {}}, {release(5, 5), {}}}, 0},
      {"a secondary press is ignored", false, {{press(5, 5, 1), {}}, {release(5, 5, 1), {}}}, 0},
      {"any release ends the press", false, {{press(5, 5), {}}, {release(5, 5, 2), {}}, {release(5, 5), {}}}, 0},
      {"Space and Enter while focused click once each", true,
       {{key(w::NavigationKey::Space), click}, {key(w::NavigationKey::Enter), click}, {key(w::NavigationKey::Tab), {}}},
       0},
      {"keys while not focused", false, {{key(w::NavigationKey::Space), {}}}, 0},
      {"losing the focus drops the press", false,
       {{press(5, 5), {}}, {w::FocusChangedEvent{false}, {}}, {release(5, 5), {}}}, 0},
      {"still pressed until released", false, {{press(5, 5), {}}, {move(6, 6), {}}}, 1},
  };
  // Every case starts from a fresh button, so a press left over by one case cannot reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IconButton button;
    // Focus is set straight on the header because Space and Enter only click while focused; the
    // unfocused Space case expects nothing.
    button.header().focused = c.focused ? 1 : 0;
    // Outputs are checked step by step. A release with button 2 ends a primary press without
    // clicking, and a focus loss clears the press so that the later release gives nothing.
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(icon_button_event(button, rect, c.steps[i].first), c.steps[i].second) << "step " << i;
    // Only the last case leaves pressed at 1: a move inside keeps the press until a release
    // arrives.
    EXPECT_EQ(button.header().pressed, c.pressed_after);
  }
}

TEST(IconButtonTest, DisabledButtonEmitsNothingAndPaintsNoOverlay) {
  const theme::Theme t = theme::default_theme();
  IconButton button;
  button.header().focused = 1;
  button.header().hovered = 1;
  button.header().pressed = 1;
  button.header().disabled = 1;
  // With every interaction flag raised, the disabled button must answer both keys and the release
  // with nothing and drop pressed each time.
  for (const auto& event : {key(w::NavigationKey::Space), key(w::NavigationKey::Enter), release(5, 5)}) {
    EXPECT_FALSE(button.on_event({0, 0, 28, 24}, event).has_value());
    EXPECT_EQ(button.header().pressed, 0);
  }
  // Pressed is raised again after the events cleared it, so the paint below shows that a disabled
  // button adds no pressed or hover overlay.
  button.header().pressed = 1;
  PaintPlan plan;
  button.paint(plan, {0, 0, 28, 24}, {}, t);
  // Body, stroke, focus ring and icon: no overlay.
  ASSERT_EQ(plan.items.size(), 4u);
  // Index 2 is the focus ring, drawn because focused is still 1, and the icon comes last.
  EXPECT_TRUE(std::holds_alternative<item::StrokePolygon>(plan.items[2]));
  EXPECT_TRUE(std::holds_alternative<item::SvgIcon>(plan.items[3]));
}

TEST(IconButtonTest, PaintsBodyOverlayAndCentredIcon) {
  const theme::Theme t = theme::default_theme();
  struct Case {
    w::Rect rect;
    std::uint8_t hovered, pressed;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> overlay_alphas;  // fill, outline
    w::Rect icon;
  };
  // The 16-wide icon square is centred in 28 by 24, (28 - 16) / 2 = 6 and (24 - 16) / 2 = 4,
  // giving {6, 4, 22, 20}. Hover makes the overlay alphas 48 and 180, and press makes them 92 and
  // 240.
  const Case cases[] = {
      {{0, 0, 28, 24}, 0, 0, std::nullopt, {6, 4, 22, 20}},
      {{0, 0, 28, 24}, 1, 0, std::pair<std::uint8_t, std::uint8_t>{48, 180}, {6, 4, 22, 20}},
      {{0, 0, 28, 24}, 1, 1, std::pair<std::uint8_t, std::uint8_t>{92, 240}, {6, 4, 22, 20}},
      {{10, 10, 16, 16}, 0, 0, std::nullopt, {9, 9, 17, 17}},  // 6 x 6: an 8 x 8 square overhanging by 1
  };
  for (const Case& c : cases) {
    IconButton button;
    // Id 5 must come back as the icon's owner.
    button.header().id = 5;
    button.header().hovered = c.hovered;
    button.header().pressed = c.pressed;
    PaintPlan plan;
    paint_icon_button(plan, button, c.rect, t);
    // There are three items without an overlay (body fill, border stroke, icon) and five with the
    // overlay's fill and outline before the icon. No focus ring appears because focused stays 0.
    ASSERT_EQ(plan.items.size(), c.overlay_alphas ? 5u : 3u);
    // The expected colours come from the same style lookup, using role 0, tone 0 and the button's
    // own interaction state.
    const auto style = theme::resolve_widget_style(t, 0, 0, button.header().interaction());
    EXPECT_EQ(*std::get<item::FillPolygon>(plan.items[0]).points, chamfered_outline(c.rect));
    EXPECT_EQ(std::get<item::FillPolygon>(plan.items[0]).color, style.fill);
    EXPECT_EQ(std::get<item::StrokePolygon>(plan.items[1]).color, style.border);
    if (c.overlay_alphas) {
      const auto& fill = std::get<item::FillPolygon>(plan.items[2]);
      const auto& outline = std::get<item::StrokePolygon>(plan.items[3]);
      EXPECT_EQ(fill.points, outline.points);  // one shared list
      // The overlay follows the body's chamfered outline shrunk by 1 on every side.
      EXPECT_EQ(*fill.points, chamfered_outline(inset_rect(c.rect, 1, 1)));
      // Both overlay colours are theme colour 13 with only the alpha replaced, so hover and press
      // differ in opacity alone.
      theme::Rgba colour = t.color(13);
      colour.a = c.overlay_alphas->first;
      EXPECT_EQ(fill.color, colour);
      colour.a = c.overlay_alphas->second;
      EXPECT_EQ(outline.color, colour);
      EXPECT_EQ(outline.width, 1.0f);
    }
    const auto& icon = std::get<item::SvgIcon>(plan.items.back());
    EXPECT_EQ(icon.rect, c.icon);
    EXPECT_EQ(icon.owner, 5u);
  }
}

TEST(ButtonBodyTest, ChamferCut) {
  struct Case {
    w::Rect rect;
    float cut;
  };
  // The cases fit 0.18 times the shorter side, held between 4 and 8. A side of 20 gives 3.6,
  // raised to 4; 60 gives 10.8, lowered to 8; 10 gives 1.8, raised to 4; and 30 gives 5.4.
  for (const Case c : {Case{{0, 0, 100, 20}, 4}, Case{{0, 0, 100, 60}, 8}, Case{{0, 0, 10, 10}, 4},
                       Case{{0, 0, 40, 30}, 30 * 0.18f}}) {
    EXPECT_FLOAT_EQ(chamfer_cut(c.rect), c.cut) << c.rect.width() << " x " << c.rect.height();
  }
  // A height that is not a number gives way to the width.
  EXPECT_FLOAT_EQ(chamfer_cut(w::Rect{0, 0, 30, NAN}), 30 * 0.18f);
}

// ---- Scroll bar -------------------------------------------------------------

TEST(ScrollBarTest, ThumbGeometry) {
  struct Case {
    float fraction, position;
    bool vertical;
    w::Rect rect, thumb;
  };
  // The thumb's length is the fraction of the track, at least 12 but never longer than the track,
  // and its start is position times the leftover travel. In the vertical case the track is 200,
  // the thumb 100 and the travel 100, so 0.5 starts the thumb at 100 + 50 = 150.
  const Case cases[] = {
      {0.01f, 0.0f, false, {0, 0, 300, 10}, {0, 0, 12, 10}},      // never shorter than 12
      {0.01f, 1.0f, false, {0, 0, 300, 10}, {288, 0, 300, 10}},   // ends at the track's end
      {0.5f, 0.5f, true, {0, 100, 10, 300}, {0, 150, 10, 250}},
      {1.0f, 0.7f, false, {0, 0, 300, 10}, {0, 0, 300, 10}},      // fills the track
      {3.0f, 0.0f, false, {0, 0, 300, 10}, {0, 0, 300, 10}},      // clamped to 1
      {0.2f, 0.5f, false, {5, 0, 5, 10}, {5, 0, 5, 10}},          // empty track
      {0.1f, 0.0f, false, {0, 0, 8, 10}, {0, 0, 8, 10}},          // shorter than 12
  };
  for (const Case& c : cases) {
    ScrollBar bar;
    bar.visible_fraction = c.fraction;
    bar.position = c.position;
    bar.vertical = c.vertical;
    EXPECT_EQ(scroll_bar_thumb_rect(bar, c.rect), c.thumb) << c.fraction << " at " << c.position;
  }
  // Pointer 150 on a 300 track with a 30-long thumb: centring puts the thumb's start at 135, and
  // 135 / 270 travel gives 0.5.
  EXPECT_FLOAT_EQ(scroll_bar_position_at(0.1f, false, {0, 0, 300, 10}, 150, 5), 0.5f);
  // A pointer at the vertical track's top, y 100, puts the centred thumb's start at -15, and this
  // helper returns that unclamped.
  EXPECT_FLOAT_EQ(scroll_bar_position_at(0.1f, true, {0, 100, 10, 400}, 0, 100), -15.0f / 270.0f);
  // A thumb that fills the track has no travel, and the result is exactly 0.
  EXPECT_EQ(scroll_bar_position_at(1.0f, false, {0, 0, 300, 10}, 200, 5), 0.0f);
}

TEST(ScrollBarTest, EventsChangeThePosition) {
  const w::Rect track{0, 0, 300, 10};  // thumb 30 long at fraction 0.1, travel 270
  struct Case {
    const char* name;
    float fraction, position;
    bool vertical, focused;
    std::vector<std::pair<w::WidgetEvent, std::optional<float>>> steps;
  };
  // An empty optional means no output, as when a key would push past 1 or 0 or runs across the
  // bar's axis. In the drag case the press at 10 grabs the thumb (0 to 30) 10 units in and emits
  // nothing. The move to 37 starts the thumb at 27, and 27 / 270 = 0.1. The same x lower down
  // gives nothing, 400 clamps to 1, and moves after the release are ignored.
  const std::vector<Case> cases = {
      {"track click left of the thumb centres it, clamped at 0", 0.1f, 0.5f, false, false,
       {{press(5, 5), 0.0f}}},
      {"track click right of the thumb centres it", 0.1f, 0.0f, false, false, {{press(150, 5), 135.0f / 270.0f}}},
      {"a drag keeps the grab point under the pointer", 0.1f, 0.0f, false, false,
       {{press(10, 5), {}}, {move(37, 5), 0.1f}, {move(37, 50), {}}, {move(400, 5), 1.0f}, {release(400, 5), {}},
        {move(10, 5), {}}}},
      {"a thumb filling the track never moves", 1.0f, 0.0f, false, false,
       {{press(100, 5), {}}, {move(250, 5), {}}, {move(0, 5), {}}}},
      {"presses outside or with another button do nothing", 0.1f, 0.5f, false, false,
       {{press(150, 20), {}}, {press(10, 5, 1), {}}, {move(300, 5), {}}}},
      {"keys move by the step along the axis", 0.1f, 0.5f, false, true,
       {{key(w::NavigationKey::Right), 0.75f}, {key(w::NavigationKey::Right), 1.0f}, {key(w::NavigationKey::Right), {}},
        {key(w::NavigationKey::Down), {}}, {key(w::NavigationKey::Left), 0.75f}}},
      {"vertical bars step by Up and Down", 0.1f, 0.5f, true, true,
       {{key(w::NavigationKey::Up), 0.25f}, {key(w::NavigationKey::Down), 0.5f}, {key(w::NavigationKey::Left), {}}}},
      {"End at 1 gives nothing, Home gives 0", 0.1f, 1.0f, false, true,
       {{key(w::NavigationKey::End), {}}, {key(w::NavigationKey::Home), 0.0f}, {key(w::NavigationKey::Home), {}}}},
      {"Home from the middle", 0.1f, 0.5f, false, true, {{key(w::NavigationKey::Home), 0.0f}}},
      {"keys need the focus", 0.1f, 0.5f, false, false, {{key(w::NavigationKey::Home), {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollBar bar;
    bar.visible_fraction = c.fraction;
    bar.position = c.position;
    bar.vertical = c.vertical;
    // With a step of 0.25, Right from 0.5 gives 0.75, then 1.0, and a third Right gives nothing.
    // On a vertical bar Up lowers the position and Down raises it.
    bar.step = 0.25f;
    bar.header().focused = c.focused ? 1 : 0;
    // Vertical cases get a 10 by 300 rect, so the same 270 travel applies along y.
    const w::Rect rect = c.vertical ? w::Rect{0, 0, 10, 300} : track;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto got = scroll_bar_event(bar, rect, c.steps[i].first);
      // Presence is checked first, so the value comparison below only runs when both sides hold a
      // value.
      ASSERT_EQ(got.has_value(), c.steps[i].second.has_value()) << "step " << i;
      if (got) {
        EXPECT_NEAR(*got, *c.steps[i].second, 1e-6) << "step " << i;
        // The reported value is also written back into the bar's position.
        EXPECT_EQ(bar.position, *got);
      }
    }
  }
}

TEST(ScrollBarTest, DragSurvivesRebuildsAndEndsWhenDisabled) {
  const w::Rect track{0, 0, 300, 10};
  ScrollBar before;
  before.visible_fraction = 0.1f;
  // A press 15 units into the 30-long thumb at position 0 starts a drag without output and records
  // the grab point as half the thumb's length.
  ASSERT_FALSE(scroll_bar_event(before, track, press(15, 5)).has_value());
  EXPECT_TRUE(before.drag_active);
  EXPECT_FLOAT_EQ(before.grab_offset, 0.5f);

  ScrollBar after;
  after.visible_fraction = 0.1f;
  // retain_state carries the drag into a newly built bar, so the next move continues it: 150 - 15
  // = 135, and 135 / 270.
  after.retain_state(before);
  EXPECT_TRUE(after.drag_active);
  auto moved = after.on_event(track, move(150, 5));
  ASSERT_TRUE(moved.has_value());
  ASSERT_NE(moved->get<float>(), nullptr);
  EXPECT_FLOAT_EQ(*moved->get<float>(), 135.0f / 270.0f);

  // Disabling the bar mid-drag makes the next move give nothing and clears both the drag flag and
  // the header's active flag.
  after.header().disabled = 1;
  EXPECT_FALSE(after.on_event(track, move(200, 5)).has_value());
  EXPECT_FALSE(after.drag_active);
  EXPECT_EQ(after.header().active, 0);
}

TEST(ScrollBarTest, PaintsTrackAndThumbByState) {
  const theme::Theme t = theme::default_theme();
  struct Case {
    std::uint8_t hovered;
    bool dragging;
    theme::Rgba thumb;
  };
  // Dragging wins over hovering: the case with both set expects the drag colour, not the hover
  // mix.
  const Case cases[] = {
      {0, false, t.color(9)},
      {1, false, theme::mix(t.color(9), t.color(8), 0.45f)},
      {1, true, theme::mix(t.color(8), t.color(22), 0.30f)},
  };
  for (const Case& c : cases) {
    ScrollBar bar;
    bar.header().id = 9;
    bar.header().hovered = c.hovered;
    bar.drag_active = c.dragging;
    // A half-length thumb at position 1 on a 200 track is 100 long with 100 travel, so it spans
    // 100 to 200.
    bar.visible_fraction = 0.5f;
    bar.position = 1.0f;
    PaintPlan plan;
    bar.paint(plan, {0, 0, 200, 8}, {}, t);
    // Only the track and the thumb are painted, with the track in theme colour 1 across the whole
    // rect.
    ASSERT_EQ(plan.items.size(), 2u);
    const auto& track = std::get<item::FillRect>(plan.items[0]);
    EXPECT_EQ(track.rect, (w::Rect{0, 0, 200, 8}));
    EXPECT_EQ(track.color, t.color(1));
    const auto& thumb = std::get<item::FillRect>(plan.items[1]);
    EXPECT_EQ(thumb.rect, (w::Rect{100, 0, 200, 8}));
    EXPECT_EQ(thumb.color, c.thumb);
    EXPECT_EQ(thumb.owner, 9u);
  }
}

// ---- Text box -----------------------------------------------------------------

TEST(TextBoxTest, TextRectAndFontSizeByHeight) {
  struct Case {
    float height;
    float dx, dy, font_size;
  };
  // Heights 24 and 28 inset 8 by 2 with font size 13, 30 insets 16 by 4 with 13, and 42 and 48
  // inset 16 by 4 with 15.
  for (const Case c : {Case{24, 8, 2, 13}, Case{28, 8, 2, 13}, Case{30, 16, 4, 13}, Case{42, 16, 4, 15},
                       Case{48, 16, 4, 15}}) {
    SCOPED_TRACE(testing::Message() << "height " << c.height);
    w::WidgetLayout header;
    PaintPlan plan;
    // The rect is 200 wide, and its height comes from the case.
    const w::Rect rect{10, 20, 210, 20 + c.height};
    paint_text_box(plan, {.header = header, .text = "abc", .cursor = 1, .anchor = 3}, rect, theme::default_theme());
    const auto& input = std::get<item::TextInput>(plan.items.back());
    EXPECT_EQ(input.rect, inset_rect(rect, c.dx, c.dy));
    EXPECT_EQ(input.font_size, c.font_size);
    EXPECT_TRUE(input.baseline_given);
    // The baseline is 0.35 of the font size plus half the inset height; for height 24 that is 0.35
    // * 13 + 20 * 0.5 = 14.55.
    EXPECT_FLOAT_EQ(input.baseline_offset, 0.35f * c.font_size + (c.height - 2 * c.dy) * 0.5f);
  }
}

TEST(TextBoxTest, FrameAndTextInputItem) {
  const theme::Theme t = theme::default_theme();
  const auto placeholder = std::make_shared<const std::string>("Search");
  struct Case {
    const char* name;
    bool underline_only;
    std::uint8_t hovered, focused, disabled;
    bool focus_ring;
  };
  // The cases cover the boxed frame in each state and the underline variant. The disabled case
  // keeps hovered set, to show that the disabled fill wins.
  const Case cases[] = {
      {"plain", false, 0, 0, 0, true},      {"hovered", false, 1, 0, 0, true},
      {"focused", false, 0, 1, 0, true},    {"focused without ring", false, 0, 1, 0, false},
      {"disabled", false, 1, 0, 1, true},   {"underline", true, 0, 0, 0, true},
      {"underline focused", true, 1, 1, 0, true},
  };
  const w::Rect rect{0, 0, 120, 24};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w::WidgetLayout header;
    header.id = 3;
    header.hovered = c.hovered;
    header.focused = c.focused;
    header.disabled = c.disabled;
    header.focus_ring = c.focus_ring;
    // Colours are checked against the style resolved from the same header flags.
    const auto style = theme::resolve_widget_style(t, 0, 0, header.interaction());
    PaintPlan plan;
    paint_text_box(plan,
                   {.header = header, .text = "héllo", .cursor = 4, .anchor = 1, .placeholder = placeholder,
                    .underline_only = c.underline_only},
                   rect, t);
    // next walks the items in paint order, because the frame adds one, two or three items before
    // the text input.
    std::size_t next = 0;
    if (c.underline_only) {
      const auto& line = std::get<item::StrokeRect>(plan.items.at(next++));
      // The underline is the rect's bottom row, 23 to 24, drawn in the style tone when focused and
      // in theme colour 22 otherwise.
      EXPECT_EQ(line.rect, (w::Rect{0, 23, 120, 24}));
      EXPECT_EQ(line.width, 1.0f);
      EXPECT_EQ(line.color, c.focused ? style.tone : t.color(22));
    } else {
      const auto& fill = std::get<item::FillRect>(plan.items.at(next++));
      EXPECT_EQ(fill.rect, rect);
      // Fill precedence: a disabled box uses the style's fill; otherwise hover mixes colours 1 and
      // 5 by the theme's highlight tint; otherwise the fill is plain colour 1.
      const theme::Rgba expected_fill = c.disabled ? style.fill
                                        : c.hovered ? theme::mix(t.color(1), t.color(5), t.highlight_tint)
                                                    : t.color(1);
      EXPECT_EQ(fill.color, expected_fill);
      const auto& border = std::get<item::StrokeRect>(plan.items.at(next++));
      EXPECT_EQ(border.rect, rect);
      EXPECT_EQ(border.color, style.border);
      // The ring appears only when the box is focused and the ring is allowed, one unit outside
      // the rect on every side.
      if (c.focused && c.focus_ring) {
        const auto& ring = std::get<item::StrokeRect>(plan.items.at(next++));
        EXPECT_EQ(ring.rect, (w::Rect{-1, -1, 121, 25}));
        EXPECT_EQ(ring.color, style.tone);
      }
    }
    // Whatever the frame, exactly one text input item closes the plan.
    ASSERT_EQ(plan.items.size(), next + 1);
    const auto& input = std::get<item::TextInput>(plan.items[next]);
    EXPECT_EQ(input.text, "héllo");
    // Cursor and anchor come through exactly as given, even though the text holds a multibyte
    // character.
    EXPECT_EQ(input.cursor, 4u);
    EXPECT_EQ(input.anchor, 1u);
    EXPECT_EQ(input.placeholder, placeholder);
    EXPECT_EQ(input.owner, 3u);
    EXPECT_EQ(input.text_color, style.text);
    EXPECT_EQ(input.placeholder_color, t.color(22));
    // The selection colour mixes colours 1 and 13 by 0.34, while the caret uses colour 13 itself.
    EXPECT_EQ(input.selection_color, theme::mix(t.color(1), t.color(13), 0.34f));
    EXPECT_EQ(input.caret_color, t.color(13));
    // The low byte of state mirrors the focused flag, 0 or 1.
    EXPECT_EQ(input.state & 0xffu, c.focused);
  }
}

}  // namespace
