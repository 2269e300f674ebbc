/*
 * Checks the push button's event handling and painting. `push_button_event` takes the button, its
 * rectangle and one event, and returns an optional outcome; the button keeps its progress between
 * calls in header bytes (`hovered`, `pressed`, `focused`) and in fields such as
 * `inside_while_pressed` and `drag_started`. A table of event sequences checks each step's outcome
 * and the bytes left at the end. Further tests cover disabling, carrying state into a rebuilt
 * button with `retain_state`, and the paint plan: a chamfered body, an optional focus ring and the
 * label. A last test renders the button through a headless GL context and compares pixels on each
 * side.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/widgets/button_body.h"
#include "widget_events.h"
#include "gui_runtime/native_plume/widgets/icon_button.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"
#include "../scene/scene_fixture.h"

namespace {

using namespace corvane::gui_runtime::native_plume::widgets;
namespace w = corvane::gui::widget;
namespace item = corvane::gui::paint::item;
namespace theme = corvane::gui::theme;
using Kind = PushButtonOutcome::Kind;

// Corners (10, 10) and (110, 40): a press at (5, 5) falls outside, (200, 20) lies past the right
// edge, and the corners themselves count as inside.
const w::Rect kRect{10, 10, 110, 40};

using namespace widget_test;

// One event fed to the button and the outcome it must give; an empty optional means the event
// gives no outcome.
struct Step {
  w::WidgetEvent event;
  std::optional<PushButtonOutcome> expected;
};

// Each case gets a fresh button and runs its steps in order, so a case's outcomes depend on the
// state its earlier steps left behind.
TEST(PushButtonTest, EventSequencesGiveTheirOutcomes) {
  const PushButtonOutcome activate{Kind::Activate};
  // The first three flags configure the button before any step; `hovered_after` and
  // `pressed_after` are checked once after the last step.
  struct Case {
    const char* name;
    std::uint8_t drag_enabled = 0;
    bool secondary = false;
    bool focused = false;
    std::vector<Step> steps;
    std::uint8_t hovered_after = 0;
    std::uint8_t pressed_after = 0;
  };
  // Worked case: in "left while pressed, released inside", the release at (20, 20) lies inside yet
  // gives nothing, because the pointer never moved back in after leaving; the final hover byte is
  // still 1. In "the press gives the focus", the press alone sets focus, so the later Enter
  // activates even though the release outside gave nothing.
  const std::vector<Case> cases = {
      {"out and back in before the release activates", 0, false, false,
       {{press(20, 20), {}}, {move(200, 20), {}}, {move(30, 30), {}}, {release(30, 30), activate}}, 1, 0},
      {"released outside after leaving gives nothing", 0, false, false,
       {{press(20, 20), {}}, {move(200, 20), {}}, {release(200, 20), {}}}, 0, 0},
      {"left while pressed, released inside without a move back: nothing", 0, false, false,
       {{press(20, 20), {}}, {move(200, 20), {}}, {release(20, 20), {}}}, 1, 0},
      {"press outside, release inside: nothing", 0, false, false,
       {{press(5, 5), {}}, {release(20, 20), {}}}, 1, 0},
      {"edges count as inside", 0, false, false, {{press(10, 10), {}}, {release(110, 40), activate}}, 1, 0},
      {"with drags: start, move, end and no activation", 1, false, false,
       {{press(20, 20), {}},
        {move(25, 21), PushButtonOutcome{Kind::DragStart, 25, 21}},
        {move(300, 22), PushButtonOutcome{Kind::DragMove, 300, 22}},
        {release(40, 30), PushButtonOutcome{Kind::DragEnd, 40, 30}}},
       1, 0},
      {"moves without a press report no drag", 1, false, false, {{move(20, 20), {}}, {move(30, 20), {}}}, 1, 0},
      {"a second drag starts afresh", 1, false, false,
       {{press(20, 20), {}},
        {move(21, 20), PushButtonOutcome{Kind::DragStart, 21, 20}},
        {release(21, 20), PushButtonOutcome{Kind::DragEnd, 21, 20}},
        {press(20, 20), {}},
        {move(22, 20), PushButtonOutcome{Kind::DragStart, 22, 20}}},
       1, 1},
      {"secondary press with secondary clicks off", 0, false, false, {{press(20, 20, 1), {}}}, 0, 0},
      {"secondary press with secondary clicks on", 0, true, false,
       {{press(20, 20, 1), PushButtonOutcome{Kind::SecondaryClick, 20, 20}}, {press(200, 20, 1), {}}}, 1, 0},
      {"a middle press does nothing", 0, true, false, {{press(20, 20, 2), {}}}, 0, 0},
      {"keys while not focused", 0, false, false, {{key(w::NavigationKey::Enter), {}}, {key(w::NavigationKey::Space), {}}},
       0, 0},
      {"keys while focused", 0, false, true,
       {{key(w::NavigationKey::Space), activate},
        {key(w::NavigationKey::Enter), activate},
        {key(w::NavigationKey::Tab), {}},
        {key(w::NavigationKey::Down), {}}},
       0, 0},
      {"losing the focus cancels the press", 0, false, false,
       {{press(20, 20), {}}, {focus(false), {}}, {release(20, 20), {}}}, 1, 0},
      {"losing the focus ends a drag without an end", 1, false, false,
       {{press(20, 20), {}}, {move(21, 20), PushButtonOutcome{Kind::DragStart, 21, 20}}, {focus(false), {}},
        {release(21, 20), {}}},
       1, 0},
      {"the press gives the focus: a key then activates", 0, false, false,
       {{press(20, 20), {}}, {release(200, 20), {}}, {key(w::NavigationKey::Enter), activate}}, 0, 0},
      {"a secondary release neither ends the press nor clicks", 0, false, false,
       {{press(20, 20), {}}, {release(20, 20, 1), {}}, {release(20, 20), activate}}, 1, 0},
  };
  // The case name is attached to every failure message, so a failing row in the table can be
  // identified.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushButton button(std::make_shared<const std::string>("OK"));
    button.drag_enabled = c.drag_enabled;
    button.secondary_click_enabled = c.secondary;
    // `focused` is a byte in the header, not a bool, so the flag is written as 1 or 0.
    button.header().focused = c.focused ? 1 : 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // The step index is printed on failure, because a case's steps usually share the same
      // expected value.
      EXPECT_EQ(push_button_event(button, kRect, c.steps[i].event), c.steps[i].expected) << "step " << i;
    }
    EXPECT_EQ(button.header().hovered, c.hovered_after);
    EXPECT_EQ(button.header().pressed, c.pressed_after);
  }
}

// A press is left pending before the button is disabled, to show that disabling clears it rather
// than only blocking new input.
TEST(PushButtonTest, DisabledButtonGivesNothingAndDropsAPendingPress) {
  PushButton button;
  button.drag_enabled = 1;
  button.secondary_click_enabled = true;
  // A primary press inside gives no outcome by itself, but it sets `pressed`.
  ASSERT_EQ(push_button_event(button, kRect, press(20, 20)), std::nullopt);
  ASSERT_EQ(button.header().pressed, 1);
  button.header().disabled = 1;
  // The list covers every input kind, including a secondary press while secondary clicks are
  // enabled; none may produce an outcome, and the pending press stays cleared after each one.
  for (const auto& event : {press(20, 20), move(30, 30), press(20, 20, 1), release(20, 20), key(w::NavigationKey::Enter)}) {
    EXPECT_EQ(push_button_event(button, kRect, event), std::nullopt);
    EXPECT_EQ(button.header().pressed, 0);
    EXPECT_FALSE(button.inside_while_pressed);
  }
  // Enabled again, the dropped press cannot turn a release into a click.
  button.header().disabled = 0;
  // This release would complete the earlier press if `pressed` or `inside_while_pressed` had
  // survived.
  EXPECT_EQ(push_button_event(button, kRect, release(20, 20)), std::nullopt);
}

// `on_event` wraps the outcome in a type-erased value, and `get<PushButtonOutcome>()` returns a
// pointer to it, or null if the type differs.
TEST(PushButtonTest, WidgetOutputAndRetainedState) {
  PushButton before;
  before.drag_enabled = 1;
  before.on_event(kRect, press(20, 20));
  // A two-pixel move after a press is enough to start a drag when drags are enabled.
  auto started = before.on_event(kRect, move(22, 20));
  ASSERT_TRUE(started.has_value());
  const auto* outcome = started->get<PushButtonOutcome>();
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(*outcome, (PushButtonOutcome{Kind::DragStart, 22, 20}));
  // These bytes are set by hand, so the check after `retain_state` can show that they are copied
  // too.
  before.header().selected = 1;
  before.header().state_extra = 1;

  // A rebuilt button continues the drag.
  PushButton after;
  after.drag_enabled = 1;
  // `retain_state` copies the five header bytes and the drag flags from a button of the same type;
  // `focused` is 1 because the press gave focus.
  after.retain_state(before);
  // Pointers to members let one check run over all five header bytes.
  for (auto byte : {&w::WidgetLayout::hovered, &w::WidgetLayout::pressed, &w::WidgetLayout::focused,
                    &w::WidgetLayout::selected, &w::WidgetLayout::state_extra})
    EXPECT_EQ(after.header().*byte, 1);
  EXPECT_TRUE(after.drag_started);
  EXPECT_TRUE(after.inside_while_pressed);
  // Because `drag_started` was carried over, the next move continues the drag as a DragMove
  // instead of starting a new one.
  EXPECT_EQ(push_button_event(after, kRect, move(23, 20)), (PushButtonOutcome{Kind::DragMove, 23, 20}));

  // A widget of another type leaves the new button as built.
  IconButton other;
  other.header().pressed = 1;
  PushButton fresh;
  fresh.retain_state(other);
  EXPECT_EQ(fresh.header().pressed, 0);
  EXPECT_FALSE(fresh.drag_started);
  EXPECT_FALSE(fresh.on_event(kRect, move(20, 20)).has_value());
}

TEST(PushButtonTest, PaintsBodyAndLabelByHeight) {
  const theme::Theme t = theme::default_theme();
  struct Case {
    float height;
    float font_size;
    bool focused;
  };
  // The font size grows in steps with the height: 13 at 30, 14 at 36 and 40, and 16 at 48 and 50.
  // Focus is mixed in to check the extra ring item.
  for (const Case c : {Case{30, 13, false}, Case{36, 14, false}, Case{40, 14, true}, Case{48, 16, false},
                       Case{50, 16, true}}) {
    SCOPED_TRACE(testing::Message() << "height " << c.height);
    PushButton button(std::make_shared<const std::string>("Play"));
    button.header().id = 77;
    button.header().focused = c.focused ? 1 : 0;
    // The alignment value is passed through unchanged to the text item, as the check at the end
    // shows.
    button.label_alignment = 2;
    const w::Rect rect{20, 10, 120, 10 + c.height};
    corvane::gui::paint::PaintPlan plan;
    button.paint(plan, rect, {}, t);
    // Item order: fill, border stroke, the ring only when focused, and the text always last.
    ASSERT_EQ(plan.items.size(), c.focused ? 4u : 3u);
    const auto style = theme::resolve_widget_style(t, button.header().role, button.header().tone,
                                                   button.header().interaction());
    const auto* fill = std::get_if<item::FillPolygon>(&plan.items[0]);
    const auto* stroke = std::get_if<item::StrokePolygon>(&plan.items[1]);
    ASSERT_TRUE(fill && stroke);
    // Chamfer size: the height is capped at 100, scaled by 0.18, then clamped to the range 4 to 8.
    // For example 30 gives 5.4, 40 gives 7.2, and 48 gives 8.64, clamped to 8.
    const float k = std::min(std::max(std::min(100.0f, c.height) * 0.18f, 4.0f), 8.0f);
    // Five points: the bottom-right corner is cut by `k` on both axes, and the other corners are
    // square.
    const std::vector<corvane::gui::layout_core::Point> outline = {
        {20, 10}, {120, 10}, {120, 10 + c.height - k}, {120 - k, 10 + c.height}, {20, 10 + c.height}};
    EXPECT_EQ(*fill->points, outline);
    // This compares the pointers themselves, so the fill and the stroke share a single outline
    // object.
    EXPECT_EQ(fill->points, stroke->points);
    EXPECT_EQ(fill->color, style.fill);
    EXPECT_EQ(stroke->color, style.border);
    EXPECT_EQ(stroke->width, 1.0f);
    EXPECT_EQ(fill->owner, 77u);
    if (c.focused) {
      const auto* ring = std::get_if<item::StrokePolygon>(&plan.items[2]);
      ASSERT_NE(ring, nullptr);
      // The ring follows the same chamfered shape, inset by one pixel on every side.
      EXPECT_EQ(*ring->points, chamfered_outline({21, 11, 119, 9 + c.height}));
      EXPECT_EQ(ring->color, style.tone);
    }
    const auto* text = std::get_if<item::Text>(&plan.items.back());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text->text, "Play");
    EXPECT_EQ(text->owner, 77u);
    // The label rectangle is inset by 8 horizontally and 4 vertically; for height 30 this gives
    // (28, 14)..(112, 36).
    EXPECT_EQ(text->rect, (w::Rect{28, 14, 112, 6 + c.height}));
    EXPECT_EQ(text->font_size, c.font_size);
    EXPECT_TRUE(text->baseline_given);
    // Worked value for height 30 and font size 13: 13 × 0.35 + (30 − 8) × 0.5 = 4.55 + 11 = 15.55.
    EXPECT_FLOAT_EQ(text->baseline_offset, c.font_size * 0.35f + (c.height - 8) * 0.5f);
    EXPECT_EQ(text->color, style.text);
    EXPECT_EQ(text->option, 0);
    EXPECT_EQ(text->alignment, 2);
  }
  // An invisible button paints nothing.
  PushButton hidden;
  // The free function `paint_push_button` is used here; for a button that is not visible it adds
  // no items at all.
  hidden.header().visible = false;
  corvane::gui::paint::PaintPlan plan;
  paint_push_button(hidden, kRect, t, plan);
  EXPECT_TRUE(plan.items.empty());
}

// The button drawn at 1x the way a window draws it, clipped to its own
// rectangle: its border shows evenly on all four sides, and when focused
// the ring shows on all four sides too.
TEST(PushButtonPixels, BorderIsEvenAndTheFocusRingShowsOnEverySide) {
  namespace renderer = corvane::gui_runtime::native_plume::renderer;
  namespace scn = scene_test::scn;
  // The test fails at once, without drawing, when no headless OpenGL context can be made.
  auto context = renderer::HeadlessGlContext::create();
  ASSERT_TRUE(context.has_value()) << "no headless OpenGL context: " << context.error();
  auto gl = renderer::GlRenderer::create();
  ASSERT_TRUE(gl.has_value()) << gl.error();
  const theme::Theme t = theme::default_theme();
  const w::Rect rect{20, 10, 120, 40};
  // The frame leaves 20 px of margin around the rectangle on the left and right, and 10 px above
  // and below.
  constexpr int kWidth = 140, kHeight = 50;

  // `at` returns only the red byte of an RGBA pixel in row-major order, which is enough for
  // brightness comparisons here.
  struct Frame {
    std::vector<std::uint8_t> pixels;
    int at(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4]; }
  };
  // The empty label keeps text out of the sampled pixels. The clip push and pop carry the button's
  // id 5, as a window would set them.
  const auto draw = [&](bool focused) {
    PushButton button(std::make_shared<const std::string>(""));
    button.header().id = 5;
    button.header().focused = focused ? 1 : 0;
    corvane::gui::paint::PaintPlan plan;
    plan.items.emplace_back(item::PushClip{rect, 5});
    button.paint(plan, rect, {}, t);
    plan.items.emplace_back(item::PopClip{5});
    scene_test::Window window;
    window.render(plan, kWidth, kHeight);
    auto target = renderer::OffscreenFramebuffer::create(kWidth, kHeight);
    EXPECT_TRUE(target.has_value());
    // Clears to opaque white with an identity transform before drawing the scene.
    auto report = (*gl)->render(window.scene, target->target(), {scn::Color{1, 1, 1, 1}, scn::Affine::identity()});
    EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
    return Frame{target->read_pixels()};
  };

  // Mid-side samples of the outermost pixel row or column, and the one inside it.
  struct Side {
    const char* name;
    int x, y, inward_x, inward_y;
  };
  // The bottom row is y = 39 and the right column is x = 119, because the rectangle ends at 40 and
  // 120. The samples at x = 60 and y = 20 stay clear of the 5.4 px chamfer at the bottom-right.
  const Side sides[] = {{"top", 70, 10, 0, 1}, {"bottom", 60, 39, 0, -1}, {"left", 20, 25, 1, 0}, {"right", 119, 20, -1, 0}};
  const Frame plain = draw(false);
  const Frame focused = draw(true);
  // The centre of the body serves as the reference fill level.
  const int fill = plain.at(70, 25);
  int lightest = 0, darkest = 255;
  for (const Side& s : sides) {
    SCOPED_TRACE(s.name);
    const int border = plain.at(s.x, s.y);
    lightest = std::max(lightest, border);
    darkest = std::min(darkest, border);
    // A border less than 10 levels from the fill would count as not drawn.
    EXPECT_GT(std::abs(border - fill), 10) << "the border shows";
    // The ring lies one pixel inside the border and changes it there.
    const int ring = focused.at(s.x + s.inward_x, s.y + s.inward_y);
    const int without = plain.at(s.x + s.inward_x, s.y + s.inward_y);
    EXPECT_GT(std::abs(ring - without), 20) << "the focus ring shows";
  }
  // After the loop, the four border samples may differ by at most 10 levels.
  EXPECT_LE(lightest - darkest, 10) << "the four border sides differ";
}

}  // namespace
