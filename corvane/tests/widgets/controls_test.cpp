// The framework controls: event tables scripted in the order input routing
// delivers events (a tracking widget gets a move from the hover change and
// one as the pressed target; a press is preceded by the focus gain of the
// press focus rule; a capturing widget gets every move), their retain step
// and their paint.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/element/element.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "widget_script.h"
#include "widgets/primitives/controls.h"

namespace widgets_test {
namespace {

namespace wp = corvane::widgets::primitives;
namespace item = corvane::gui::paint::item;
namespace theme = corvane::gui::theme;
using corvane::gui::layout_core::Point;
using corvane::gui::paint::PaintPlan;
using wp::BoxAction;
using wp::BoxActionKind;
using wp::DragPhase;
using wp::DragStage;

// Rectangles are corner pairs, so this one spans x 10..110 and y 10..40. Slider positions below
// therefore map as (x - 10) / 100.
constexpr Rect kRect{10.0f, 10.0f, 110.0f, 40.0f};

// One scripted event and the answer the handler must give for it.
template <class Out>
struct Step {
  WidgetEvent event;
  Out expect;
};

template <class Out>
struct Case {
  std::string name;
  std::vector<Step<Out>> steps;
};

// Feeds a case's steps in order to one widget, so state from earlier steps carries over.
// SCOPED_TRACE tags each failure with the case name and step index.
template <class W, class Out, class F>
void run(W& widget, const Case<Out>& c, F on_event, Rect rect = kRect) {
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(c.name + ", step " + std::to_string(i));
    EXPECT_EQ(on_event(widget, rect, c.steps[i].event), c.steps[i].expect);
  }
}

// ---- Button ---------------------------------------------------------------------

TEST(ButtonEvents, ClickDragAndKeys) {
  // A pointer release answers true here only for the primary button while the button is still
  // armed. Leaving the rectangle disarms it and a hover move back in rearms it, which is why
  // releasing inside without that move answers false. Space and Enter answer true only while
  // focused. Secondary-button events, a press outside, losing focus mid-press and text edits
  // answer false in every case.
  const std::vector<Case<bool>> cases = {
      {"click", {{move(50, 20), false}, {focus(true), false}, {press(50, 20), false}, {release(50, 20), true}}},
      {"dragged out and released outside",
       {{focus(true), false}, {press(50, 20), false},
        {move(200, 20), false}, {move(200, 20), false},  // hover left (old hovered), then the pressed target
        {release(200, 20), false}}},
      {"dragged out and back in",
       {{focus(true), false}, {press(50, 20), false},
        {move(200, 20), false}, {move(200, 20), false},
        {move(60, 25), false}, {move(60, 25), false},  // hover back to the pressed widget, then the target
        {release(60, 25), true}}},
      {"released inside after leaving without a move back", {{press(50, 20), false}, {move(200, 20), false},
                                                              {release(50, 20), false}}},
      {"Space while not focused", {{key(NavigationKey::Space), false}, {key(NavigationKey::Enter), false}}},
      {"keys while focused",
       {{focus(true), false}, {key(NavigationKey::Space), true}, {key(NavigationKey::Enter), true},
        {key(NavigationKey::Tab), false}, {key(NavigationKey::Right), false}}},
      {"secondary button", {{press(50, 20, 1), false}, {release(50, 20, 1), false}, {release(50, 20), false}}},
      {"focus lost during the press", {{focus(true), false}, {press(50, 20), false}, {focus(false), false},
                                       {release(50, 20), false}}},
      {"press outside", {{press(5, 20), false}, {release(50, 20), false}}},
      {"text edits are ignored", {{focus(true), false},
                                  {edit(gw::TextEditCommand::Kind::Insert, false, std::string(64, 'x')), false}}},
  };
  // A fresh button per case, so no case sees another's press or focus.
  for (const auto& c : cases) {
    wp::Button b(corvane::gui::element::arc_str_from_string("OK"));
    run(b, c, wp::button_on_event);
  }
}

TEST(ButtonEvents, StateAfterDragOutAndDisabled) {
  wp::Button b(corvane::gui::element::arc_str_from_string("OK"));
  // The press sets pressed and armed; the move outside then clears hovered and armed.
  wp::button_on_event(b, kRect, press(50, 20));
  EXPECT_EQ(b.header().pressed, 1);
  EXPECT_TRUE(b.armed);
  wp::button_on_event(b, kRect, move(200, 20));
  EXPECT_EQ(b.header().hovered, 0);
  EXPECT_FALSE(b.armed);
  // A button disabled during its press clears it and answers nothing.
  b.header().disabled = 1;
  EXPECT_FALSE(wp::button_on_event(b, kRect, release(50, 20)));
  EXPECT_EQ(b.header().pressed, 0);
  b.header().disabled = 0;
  // Re-enabling does not restore the cleared press, so this release also answers false.
  EXPECT_FALSE(wp::button_on_event(b, kRect, release(50, 20)));

  // The widget's own operation answers the unit output.
  wp::Button w(nullptr);
  ASSERT_NE(w.label, nullptr);
  w.on_event(kRect, press(50, 20));
  const auto out = w.on_event(kRect, release(50, 20));
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->holds<gw::UnitOutput>());
  // Buttons are tab stops and do not ask for pointer moves.
  EXPECT_EQ(w.header().focus(), gw::FocusMode::TabStop);
  EXPECT_FALSE(w.wants_pointer_moves());
}

// ---- DragHandle -------------------------------------------------------------------

TEST(DragHandleEvents, CapturedDragAndReleaseWithoutPress) {
  using Out = std::optional<DragPhase>;
  // Once pressed inside, the handle reports every move as Moved at the pointer position, even far
  // outside its rectangle, and the release as Ended; after that, moves answer nothing. A release
  // with no press still reports Ended. A secondary press or a press outside starts nothing.
  const std::vector<Case<Out>> cases = {
      {"drag, captured outside the handle",
       {{move(15, 15), std::nullopt},
        {focus(true), std::nullopt},
        {press(15, 15), DragPhase{DragStage::Started, 15, 15}},
        {move(30, 40), DragPhase{DragStage::Moved, 30, 40}},
        {move(300, 90), DragPhase{DragStage::Moved, 300, 90}},
        {release(300, 90), DragPhase{DragStage::Ended, 300, 90}},
        {move(310, 90), std::nullopt}}},
      {"released without a press", {{release(20, 20), DragPhase{DragStage::Ended, 20, 20}}}},
      {"secondary button", {{press(20, 20, 1), std::nullopt}, {move(30, 30), std::nullopt},
                            {release(20, 20, 1), std::nullopt}}},
      {"press outside", {{press(5, 5), std::nullopt}, {move(30, 30), std::nullopt}}},
  };
  for (const auto& c : cases) {
    wp::DragHandle h;
    run(h, c, wp::drag_handle_on_event);
  }

  wp::DragHandle h;
  // It neither tracks hover while pressed nor asks for pointer moves, yet the table shows it
  // reporting moves after a press.
  EXPECT_FALSE(h.tracks_hover_while_pressed());
  EXPECT_FALSE(h.wants_pointer_moves());
  EXPECT_EQ(h.header().size, (gw::SizeSpec{std::nullopt, {24, 24}, {24, 24}}));
  // Focusable, but not declared a tab stop the way the button is.
  EXPECT_EQ(h.header().focus(), gw::FocusMode::Focusable);
  wp::drag_handle_on_event(h, kRect, press(20, 20));
  // A press marks the handle both pressed and active. Once disabled, even a release answers
  // nothing, unlike the release-without-press case in the table.
  EXPECT_EQ(h.header().pressed, 1);
  EXPECT_EQ(h.header().active, 1);
  h.header().disabled = 1;
  EXPECT_EQ(wp::drag_handle_on_event(h, kRect, release(20, 20)), std::nullopt);

  // Through the widget interface the phase comes back wrapped in the output, here from a release
  // with no press.
  const auto out = wp::DragHandle().on_event(kRect, release(1, 2));
  ASSERT_TRUE(out && out->holds<DragPhase>());
  EXPECT_EQ(*out->get<DragPhase>(), (DragPhase{DragStage::Ended, 1, 2}));

  // A handle wrapped with no mapper carries no style, and its builder's widget casts back to a
  // DragHandle.
  const auto e = wp::wrap_drag_handle(nullptr);
  EXPECT_FALSE(e.style.has_value());
  const auto& builder = std::get<corvane::gui::element::kind::Widget>(e.kind).builder;
  EXPECT_NE(gw::widget_cast<wp::DragHandle>(*builder->widget), nullptr);
}

// ---- InteractiveBox ---------------------------------------------------------------

struct BoxFlags {
  bool draggable = false;
  bool drop_target = false;
  bool reports_drop_hover = false;
};

// For a draggable box the first move after a press, here as small as 5 pixels, starts a drag at
// the move's position, and the release then ends the drag instead of activating. A box that is not
// draggable keeps the click through moves and activates if released inside. Secondary presses
// report at once, and a secondary release cancels a primary press. Drops and drop hover count only
// on a drop target, for the primary button and inside; hover is reported only with
// reports_drop_hover.
TEST(InteractiveBoxEvents, ClickDragSecondaryAndDrops) {
  using Out = std::optional<BoxAction>;
  const BoxAction activated{BoxActionKind::Activated};
  struct BoxCase {
    BoxFlags flags;
    Case<Out> c;
  };
  const std::vector<BoxCase> cases = {
      {{.draggable = true}, {"click without a move", {{focus(true), std::nullopt}, {press(50, 20), std::nullopt},
                                                      {release(50, 20), activated}}}},
      {{.draggable = true},
       {"click with a move is a drag",
        {{press(50, 20), std::nullopt},
         {move(60, 22), BoxAction{BoxActionKind::DragStarted, 60, 22}},
         {move(300, 90), BoxAction{BoxActionKind::DragMoved, 300, 90}},
         {release(300, 90), BoxAction{BoxActionKind::DragEnded, 300, 90}},
         {release(50, 20), std::nullopt}}}},
      {{.draggable = true},
       {"drag released inside still ends the drag",
        {{press(50, 20), std::nullopt}, {move(55, 20), BoxAction{BoxActionKind::DragStarted, 55, 20}},
         {release(55, 20), BoxAction{BoxActionKind::DragEnded, 55, 20}}}}},
      {{}, {"not draggable: a move keeps the click", {{press(50, 20), std::nullopt}, {move(60, 22), std::nullopt},
                                                       {release(60, 22), activated}}}},
      {{}, {"not draggable: released outside", {{press(50, 20), std::nullopt}, {move(300, 22), std::nullopt},
                                                 {release(300, 22), std::nullopt}}}},
      {{}, {"secondary press", {{press(50, 20, 1), BoxAction{BoxActionKind::SecondaryPress, 50, 20}},
                                {release(50, 20, 1), std::nullopt}}}},
      {{}, {"secondary release drops a primary press", {{press(50, 20), std::nullopt}, {release(50, 20, 1), std::nullopt},
                                                        {release(50, 20), std::nullopt}}}},
      {{.drop_target = true}, {"dropped onto", {{drop(50, 20), BoxAction{BoxActionKind::Dropped}},
                                                {drop(50, 20, 1), std::nullopt}, {drop(300, 20), std::nullopt}}}},
      {{}, {"not a drop target", {{drop(50, 20), std::nullopt}}}},
      {{.drop_target = true, .reports_drop_hover = true},
       {"drop hover", {{move(50, 20), BoxAction{BoxActionKind::DropHover}}, {move(300, 20), std::nullopt}}}},
      {{.drop_target = true}, {"drop hover not reported", {{move(50, 20), std::nullopt}}}},
      {{}, {"keys", {{key(NavigationKey::Space), std::nullopt}, {focus(true), std::nullopt},
                     {key(NavigationKey::Enter), activated}, {key(NavigationKey::Space), activated},
                     {key(NavigationKey::Down), std::nullopt}}}},
      {{.draggable = true}, {"focus lost ends the press", {{press(50, 20), std::nullopt}, {focus(false), std::nullopt},
                                                           {move(60, 20), std::nullopt},
                                                           {release(60, 20), std::nullopt}}}},
  };
  // A fresh box per case with the switches copied in, driven through route_pointer_to_control.
  for (const auto& bc : cases) {
    wp::InteractiveBox box;
    box.draggable = bc.flags.draggable;
    box.drop_target = bc.flags.drop_target;
    box.reports_drop_hover = bc.flags.reports_drop_hover;
    run(box, bc.c, wp::route_pointer_to_control);
  }

  // A secondary press does not press the box.
  wp::InteractiveBox box;
  wp::route_pointer_to_control(box, kRect, press(50, 20, 1));
  EXPECT_EQ(box.header().pressed, 0);
  EXPECT_EQ(box.header().hovered, 1);
}

// ---- Slider ---------------------------------------------------------------------

TEST(SliderEvents, PointerKeysEndsAndZeroWidth) {
  using Out = std::optional<float>;
  struct SliderCase {
    float value;
    Rect rect;
    Case<Out> c;
  };
  // Zero width, with x0 and x1 both 10: every position maps to 0, so only the first press, which
  // moves the value from 0.5, answers.
  const Rect zero{10, 10, 10, 40};
  // A NaN move after a press leaves the value as it was and answers nothing.
  const std::vector<SliderCase> cases = {
      {0.5f, kRect,
       {"press, drag and release",
        {{focus(true), std::nullopt},
         {press(60, 20), std::nullopt},  // already 0.5
         {move(85, 20), 0.75f},
         {move(500, 20), 1.0f},
         {move(600, 20), std::nullopt},
         {release(35, 20), 0.25f},
         {move(90, 20), std::nullopt}}}},
      {1.0f, kRect, {"Right at 1.0", {{focus(true), std::nullopt}, {key(NavigationKey::Right), std::nullopt},
                                      {key(NavigationKey::Up), std::nullopt}, {key(NavigationKey::End), std::nullopt},
                                      {key(NavigationKey::Left), 0.9f}}}},
      {0.3f, kRect, {"Home from 0.3", {{focus(true), std::nullopt}, {key(NavigationKey::Home), 0.0f},
                                       {key(NavigationKey::Down), std::nullopt}, {key(NavigationKey::End), 1.0f}}}},
      {0.05f, kRect, {"Left clamps at 0", {{focus(true), std::nullopt}, {key(NavigationKey::Left), 0.0f}}}},
      {0.5f, kRect, {"keys while not focused", {{key(NavigationKey::Home), std::nullopt}}}},
      {0.5f, zero, {"zero width", {{press(10, 20), 0.0f}, {move(500, 20), std::nullopt}, {release(-40, 20), std::nullopt}}}},
      {0.5f, kRect, {"release without a press", {{release(20, 20), std::nullopt}}}},
      {0.5f, kRect, {"NaN position", {{press(60, 20), std::nullopt},
                                      {move(std::numeric_limits<float>::quiet_NaN(), 20), std::nullopt}}}},
  };
  // Each slider starts at the case's value with a step of 0.1, the step the key cases rely on:
  // Left from 1.0 gives 0.9.
  for (const auto& sc : cases) {
    wp::Slider s(sc.value, 0.1f);
    run(s, sc.c, wp::slider_on_event, sc.rect);
  }
  // With zero or negative width, slider_value_at answers 0 for any position.
  EXPECT_EQ(wp::slider_value_at(zero, 99.0f), 0.0f);
  EXPECT_EQ(wp::slider_value_at(Rect{10, 0, 5, 10}, 7.0f), 0.0f);  // negative width

  wp::Slider s(0.5f, 0.1f);
  // Through the widget interface the new value comes wrapped as SliderValue and is also stored in
  // value: (35 - 10) / 100 = 0.25.
  s.on_event(kRect, press(60, 20));
  const auto out = s.on_event(kRect, move(35, 20));
  ASSERT_TRUE(out && out->holds<wp::SliderValue>());
  EXPECT_FLOAT_EQ(out->get<wp::SliderValue>()->value, 0.25f);
  EXPECT_FLOAT_EQ(s.value, 0.25f);
}

// ---- Retain ---------------------------------------------------------------------

TEST(ControlRetain, ButtonAndBoxTakeTheirStateOnlyFromTheSameType) {
  wp::Button old_button(corvane::gui::element::arc_str_from_string("a"));
  old_button.header().pressed = old_button.header().hovered = old_button.header().state_extra = 1;
  old_button.armed = true;
  wp::Button fresh(corvane::gui::element::arc_str_from_string("a"));
  fresh.retain_state(old_button);
  EXPECT_EQ(fresh.header().pressed, 1);
  EXPECT_EQ(fresh.header().state_extra, 1);
  EXPECT_TRUE(fresh.armed);

  wp::InteractiveBox old_box;
  old_box.header().focused = 1;
  old_box.drag_started = true;
  wp::InteractiveBox box;
  box.retain_state(old_box);
  EXPECT_EQ(box.header().focused, 1);
  EXPECT_TRUE(box.drag_started);

  wp::Button other(corvane::gui::element::arc_str_from_string("a"));
  other.retain_state(old_box);
  EXPECT_EQ(other.header().focused, 0);

  wp::Slider slider(0.2f, 0.1f);
  wp::Slider old_slider(0.2f, 0.1f);
  old_slider.header().hovered = 1;
  slider.retain_state(old_slider);
  EXPECT_EQ(slider.header().hovered, 0);
}

// ---- Paint ----------------------------------------------------------------------

const theme::Theme kTheme = theme::default_theme();

// Polygon and polyline items hold their points through a pointer. This copies them out and gives
// an empty list for any other item.
std::vector<Point> points_of(const corvane::gui::paint::PaintPrimitive& p) {
  if (const auto* f = std::get_if<item::FillPolygon>(&p)) return *f->points;
  if (const auto* s = std::get_if<item::StrokePolygon>(&p)) return *s->points;
  if (const auto* l = std::get_if<item::StrokePolyline>(&p)) return *l->points;
  return {};
}

// The cut is 4 for a 10 by 10 box and 8 for 100 by 60. A 30-wide box with a NaN height gets the
// same 5.4 as the 40 by 30 box.
TEST(LabelBox, CutAndShape) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CutCase {
    Rect rect;
    float cut;
  };
  for (const auto& c : std::vector<CutCase>{{{0, 0, 10, 10}, 4.0f},
                                            {{0, 0, 100, 60}, 8.0f},
                                            {{0, 0, 40, 30}, 5.4f},
                                            {{0, 0, 30, nan}, 5.4f}}) {
    EXPECT_FLOAT_EQ(wp::label_box_cut(c.rect), c.cut) << c.rect.x1 << " x " << c.rect.y1;
  }

  // A bare layout header that is focused, with its default role and tone, and id 7 so the owner of
  // each item can be checked.
  gw::WidgetLayout h;
  h.id = 7;
  h.focused = 1;
  PaintPlan plan;
  wp::paint_label_box(plan, h, Rect{0, 0, 100, 60}, kTheme);
  // Focused gives three items: the fill polygon, the border and the focus ring. With focus_ring
  // false, only the first two are painted.
  ASSERT_EQ(plan.items.size(), 3u);
  const auto style = theme::resolve_widget_style(kTheme, h.role, h.tone, h.interaction());
  const auto& fill = std::get<item::FillPolygon>(plan.items[0]);
  EXPECT_EQ(fill.owner, 7u);
  EXPECT_EQ(fill.color, style.fill);
  // The bottom-right corner is cut by 8: the right edge stops at 60 - 8 = 52 and the bottom edge
  // starts at 100 - 8 = 92.
  EXPECT_EQ(points_of(plan.items[0]), (std::vector<Point>{{0, 0}, {100, 0}, {100, 52}, {92, 60}, {0, 60}}));
  EXPECT_EQ(std::get<item::StrokePolygon>(plan.items[1]).color, style.border);
  const auto& ring = std::get<item::StrokePolygon>(plan.items[2]);
  EXPECT_EQ(ring.color, style.tone);
  // Inside the border by the ring's width, where the widget's clip lets it show.
  EXPECT_EQ(points_of(plan.items[2]), (std::vector<Point>{{1, 1}, {99, 1}, {99, 51}, {91, 59}, {1, 59}}));

  h.focus_ring = false;
  plan.items.clear();
  wp::paint_label_box(plan, h, Rect{0, 0, 100, 60}, kTheme);
  EXPECT_EQ(plan.items.size(), 2u);
}

TEST(ControlPaint, ButtonTextSizesAndFocusRing) {
  struct FontCase {
    float height;
    float font;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Font size steps with height: 16 at 48 and above, 14 at 36 and 40, and 13 at 30. A NaN height
  // also gets 13.
  for (const auto& c : std::vector<FontCase>{{50, 16}, {48, 16}, {40, 14}, {36, 14}, {30, 13}, {nan, 13}}) {
    wp::Button b(corvane::gui::element::arc_str_from_string("Play"));
    b.header().id = 3;
    PaintPlan plan;
    wp::paint_button(plan, b, Rect{0, 0, 100, c.height}, kTheme);
    ASSERT_EQ(plan.items.size(), 3u);
    const auto& text = std::get<item::Text>(plan.items[2]);
    EXPECT_EQ(text.font_size, c.font) << c.height;
    EXPECT_EQ(text.text, b.label);
    EXPECT_TRUE(text.baseline_given);
    if (!std::isnan(c.height)) {
      // Text is inset 8 horizontally and 3 vertically, and the baseline sits at 0.35 * font plus
      // half the inner height. For height 40 that is 0.35 * 14 + 34 / 2 = 21.9.
      EXPECT_EQ(text.rect, (Rect{8, 3, 92, c.height - 3}));
      EXPECT_FLOAT_EQ(text.baseline_offset, 0.35f * c.font + (c.height - 6) / 2);
    }
    EXPECT_EQ(text.option, 0);
    EXPECT_EQ(text.alignment, 1);
  }

  wp::Button b(corvane::gui::element::arc_str_from_string("Play"));
  b.header().focused = 1;
  PaintPlan plan;
  // At height 4 the inner height is 4 - 6 = -2, so the baseline is 0.35 * 13 - 1 with no clamping.
  // The focus ring is drawn 1 outside the rectangle.
  wp::paint_button(plan, b, Rect{0, 0, 100, 4}, kTheme);
  ASSERT_EQ(plan.items.size(), 4u);  // fill, border, focus ring, text
  EXPECT_EQ(std::get<item::StrokeRect>(plan.items[2]).rect, (Rect{-1, -1, 101, 5}));
  EXPECT_FLOAT_EQ(std::get<item::Text>(plan.items[3]).baseline_offset, 0.35f * 13 - 1);  // inner height -2

  // An invisible button paints nothing, focus ring included.
  b.header().visible = false;
  plan.items.clear();
  wp::paint_button(plan, b, Rect{0, 0, 100, 40}, kTheme);
  EXPECT_TRUE(plan.items.empty());
}

// Three lines are drawn at y 7, 12 and 17 from x 6 to 18 in a 24 box. Idle, they are muted and
// 1.25 wide. Hovered, they take the hover tone and get a 1-wide frame inset by 2. Pressed as well,
// they turn the danger colour and 2 wide.
TEST(ControlPaint, DragHandleLinesByState) {
  struct LineCase {
    bool hovered;
    bool pressed;
    theme::Rgba color;
    float width;
    std::size_t items;
  };
  wp::DragHandle probe;
  // The hover tone of the handle's own role and tone, resolved with only hovered set.
  const auto tone = theme::resolve_widget_style(kTheme, probe.header().role, probe.header().tone, {.hovered = true}).tone;
  for (const auto& c : std::vector<LineCase>{{false, false, kTheme.text_muted, 1.25f, 3},
                                             {true, false, tone, 1.25f, 4},
                                             {true, true, kTheme.danger, 2.0f, 4}}) {
    wp::DragHandle h;
    h.header().hovered = c.hovered;
    h.header().pressed = c.pressed;
    PaintPlan plan;
    wp::paint_drag_handle(plan, h, Rect{0, 0, 24, 24}, kTheme);
    ASSERT_EQ(plan.items.size(), c.items);
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& line = std::get<item::StrokePolyline>(plan.items[i]);
      EXPECT_EQ(line.color, c.color);
      EXPECT_EQ(line.width, c.width);
      const float y = 12.0f + 5.0f * (static_cast<float>(i) - 1.0f);
      EXPECT_EQ(points_of(plan.items[i]), (std::vector<Point>{{6, y}, {18, y}}));
    }
    if (c.items == 4) {
      const auto& frame = std::get<item::StrokeRect>(plan.items[3]);
      EXPECT_EQ(frame.rect, (Rect{2, 2, 22, 22}));
      EXPECT_EQ(frame.color, c.color);
      EXPECT_EQ(frame.width, 1.0f);
    }
  }
}

// The track is a 6-high strip centred in the 20-high box (y 7..13) across the full width. The tone
// fill runs to 10 + 0.25 * 100 = 35, and the third item strokes the whole rectangle.
TEST(ControlPaint, SliderTrackFillAndSurfaceBox) {
  wp::Slider s(0.25f, 0.1f);
  s.header().focused = 1;
  s.header().id = 9;
  PaintPlan plan;
  wp::paint_slider(plan, s, Rect{10, 0, 110, 20}, kTheme);
  ASSERT_EQ(plan.items.size(), 3u);
  // Role and tone 0 with the slider's own flags give the tone the fill must use.
  const auto style = theme::resolve_widget_style(kTheme, 0, 0, s.header().interaction());
  EXPECT_EQ(std::get<item::FillRect>(plan.items[0]).rect, (Rect{10, 7, 110, 13}));
  EXPECT_EQ(std::get<item::FillRect>(plan.items[0]).color, kTheme.track);
  EXPECT_EQ(std::get<item::FillRect>(plan.items[1]).rect, (Rect{10, 7, 35, 13}));
  EXPECT_EQ(std::get<item::FillRect>(plan.items[1]).color, style.tone);
  EXPECT_EQ(std::get<item::StrokeRect>(plan.items[2]).rect, (Rect{10, 0, 110, 20}));

  // A box paints a fill owned by its id, then a 1-wide border.
  wp::InteractiveBox box;
  box.header().id = 4;
  plan.items.clear();
  box.paint(plan, Rect{0, 0, 30, 20}, {}, kTheme);
  ASSERT_EQ(plan.items.size(), 2u);
  EXPECT_EQ(std::get<item::FillRect>(plan.items[0]).owner, 4u);
  EXPECT_EQ(std::get<item::StrokeRect>(plan.items[1]).width, 1.0f);
}

}  // namespace
}  // namespace widgets_test
