/*
 * Checks the progress bar, the audio engine pill, context menu items and the waveform overlays and
 * drop targets by feeding them pointer, key, focus and wheel events and reading what they emit.
 * Widget outputs go through the elements mappers, and `sent` reduces the resulting message to its
 * variant index, so cases compare plain numbers. A shared click rule runs as a table: a press
 * inside followed by a primary release inside clicks, and the other sequences shown do not.
 * Rebuild cases move a pressed state into a freshly built widget through retain_state. Paint cases
 * check the FillRect and Text items put in a PaintPlan.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "gui/theme/theme.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/widgets/status_widgets.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace paint = corvane::gui::paint;
using sw::Rect;
// Bounds are inclusive, 10..64 by 10..28: the table treats a press at (10, 10) and a release at
// (64, 28) as inside, and x 65 or x 9 as outside.
const Rect kRect{10, 10, 64, 28};

sw::WidgetEvent press(float x, float y, std::uint8_t b = 0) {
  sw::PointerPressEvent e;
  e.button = b;
  e.x = x;
  e.y = y;
  return e;
}
sw::WidgetEvent release(float x, float y, std::uint8_t b = 0) {
  sw::PointerReleaseEvent e;
  e.button = b;
  e.x = x;
  e.y = y;
  return e;
}

// The message a widget output becomes through the element's mapper.
std::optional<std::size_t> sent(const std::optional<sw::WidgetOutput>& out) {
  if (!out) return std::nullopt;
  // message_mapper turns a widget output into an optional app message; when it gives none, the
  // result is nullopt, the same as no output.
  auto m = elements::map_output(elements::message_mapper(), *out);
  if (!m) return std::nullopt;
  // index() is the position of the alternative in the message variant, so the expected numbers
  // below are such positions.
  return m->index();
}

// Variant indices of the messages the progress bar and the pill send when clicked.
constexpr std::size_t kToggleJobDetails = 50;
constexpr std::size_t kToggleAudioSettings = 17;

TEST(StatusWidgets, ClickRule) {
  struct Step {
    sw::WidgetEvent event;
    bool clicks;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Each step pairs an event with whether it must produce a message; both widgets run through the
  // same sequences.
  const std::vector<Case> cases = {
      {"edges inside", {{press(10, 10), false}, {release(64, 28), true}}},
      {"release outside", {{press(20, 20), false}, {release(65, 20), false}}},
      {"another button clears pressed", {{press(20, 20), false}, {release(20, 20, 1), false}, {release(20, 20), false}}},
      {"press outside", {{press(9, 20), false}, {release(20, 20), false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh widgets for each case keep pressed state from leaking from one sequence into the next.
    StatusProgressBar bar;
    ContextMenuItem item("Copy path", messages::ContextCopyPath{});
    for (const Step& s : c.steps) {
      // The bar and the menu item get the same event in turn, and each tracks its own pressed
      // state.
      EXPECT_EQ(sent(bar.on_event(kRect, s.event)).has_value(), s.clicks);
      const auto got = sent(item.on_event(kRect, s.event));
      EXPECT_EQ(got.has_value(), s.clicks);
      if (got) {
        EXPECT_EQ(*got, 46u);  // ContextCopyPath
      }
    }
  }
  StatusProgressBar bar;
  bar.on_event(kRect, press(20, 20));
  EXPECT_EQ(sent(bar.on_event(kRect, release(20, 20))), kToggleJobDetails);
  EXPECT_TRUE(bar.is_stateful());
}

TEST(StatusWidgets, PillRule) {
  AudioEnginePill pill("JACK");
  // The pill can take focus, and focus gates its keyboard handling below.
  EXPECT_EQ(pill.header().focus(), sw::FocusMode::Focusable);
  // Not focused: keys do nothing.
  EXPECT_FALSE(pill.on_event(kRect, sw::NavigationKeyEvent{sw::NavigationKey::Enter}));
  // A primary press inside gives the pill focus as well as pressed state.
  pill.on_event(kRect, press(20, 20));
  EXPECT_TRUE(pill.header().focused);
  EXPECT_EQ(sent(pill.on_event(kRect, release(20, 20))), kToggleAudioSettings);
  // Only Enter and Space activate the focused pill; Tab and the arrow keys give no message.
  for (auto [key, toggles] : {std::pair{sw::NavigationKey::Enter, true}, {sw::NavigationKey::Space, true},
                              {sw::NavigationKey::Tab, false}, {sw::NavigationKey::Left, false}, {sw::NavigationKey::Down, false}}) {
    EXPECT_EQ(sent(pill.on_event(kRect, sw::NavigationKeyEvent{key})).has_value(), toggles) << int(key);
  }
  // Losing the focus clears pressed, so the release gives nothing.
  pill.on_event(kRect, press(20, 20));
  // A focus loss during a press clears both flags.
  pill.on_event(kRect, sw::FocusChangedEvent{false});
  EXPECT_FALSE(pill.header().pressed);
  EXPECT_FALSE(pill.header().focused);
  EXPECT_FALSE(pill.on_event(kRect, release(20, 20)));
}

// Press, rebuild (a fresh widget retains the old one's state), release: the
// click still lands, for each widget.
TEST(StatusWidgets, PressSurvivesARebuild) {
  {
    AudioEnginePill old("PortAudio");
    old.on_event(kRect, press(20, 20));
    AudioEnginePill fresh("PortAudio");
    // Focus moves over with the pressed state, so the fresh pill clicks on release without a new
    // press.
    fresh.retain_state(old);
    EXPECT_TRUE(fresh.header().focused);
    EXPECT_EQ(sent(fresh.on_event(kRect, release(20, 20))), kToggleAudioSettings);
  }
  {
    StatusProgressBar old(StatusProgressBar::Mode::Indeterminate, 0.3f);
    old.on_event(kRect, press(20, 20));
    // Value 0.35 differs from the old bar's 0.3, yet the pressed state still carries over.
    StatusProgressBar fresh(StatusProgressBar::Mode::Indeterminate, 0.35f);
    fresh.retain_state(old);
    EXPECT_EQ(sent(fresh.on_event(kRect, release(20, 20))), kToggleJobDetails);
  }
  {
    ContextMenuItem old("Delete", messages::DeleteSelected{});
    old.on_event(kRect, press(20, 20));
    ContextMenuItem fresh("Delete", messages::DeleteSelected{});
    fresh.retain_state(old);
    // 54 is the index message_mapper gives DeleteSelected.
    EXPECT_EQ(sent(fresh.on_event(kRect, release(20, 20))), 54u);
    // A widget of another type at the node hands over nothing.
    StatusProgressBar unrelated;
    // Calling retain_state from a ContextMenuItem on a StatusProgressBar transfers nothing.
    unrelated.retain_state(old);
    EXPECT_FALSE(unrelated.header().pressed);
  }
}

TEST(StatusWidgets, ProgressBarPaint) {
  // The segment colour below is a literal, so it does not depend on this palette.
  const corvane::gui::theme::Theme theme = corvane::gui::theme::theme_palette_with_accent(0);
  const corvane::gui::layout_core::engine::LayoutOutput layout{};
  struct Case {
    const char* name;
    StatusProgressBar::Mode mode;
    float value;
    float width;
    std::optional<std::pair<float, float>> segment;  // x0, x1 relative to left
  };
  using M = StatusProgressBar::Mode;
  // A determinate fill is value times width, clamped to the bar: 0.001 × 180 = 0.18 px is still
  // drawn as 1 px, 0.5 × 180 = 90, and 3 × 180 is held to 180. The indeterminate segment is 32 px
  // and moves over the other 68 px of a 100 px bar: -0.25 lands at 0.75 of that, so x runs 51..83.
  // A 0.5 px bar gets only its track.
  const std::vector<Case> cases = {
      {"0.001 fills 1 px", M::Determinate, 0.001f, 180, std::pair{0.0f, 1.0f}},
      {"0 only the track", M::Determinate, 0.0f, 180, std::nullopt},
      {"half", M::Determinate, 0.5f, 180, std::pair{0.0f, 90.0f}},
      {"over 1 clamps", M::Determinate, 3.0f, 180, std::pair{0.0f, 180.0f}},
      {"indeterminate -0.25 at 0.75", M::Indeterminate, -0.25f, 100, std::pair{0.75f * 68.0f, 0.75f * 68.0f + 32.0f}},
      {"narrower than 1 px", M::Determinate, 0.5f, 0.5f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusProgressBar bar(c.mode, c.value);
    paint::PaintPlan plan;
    // The bar starts at x 4, so segment ends are compared after subtracting 4.
    bar.paint(plan, Rect{4, 0, 4 + c.width, 10}, layout, theme);
    // The track always comes first, and the segment follows only when one is expected.
    ASSERT_EQ(plan.items.size(), c.segment ? 2u : 1u);
    const auto& track = std::get<paint::item::FillRect>(plan.items[0]);
    // The track is inset 1 px at top and bottom of the 0..10 rect.
    EXPECT_FLOAT_EQ(track.rect.y0, 1.0f);
    EXPECT_FLOAT_EQ(track.rect.y1, 9.0f);
    if (!c.segment) continue;
    const auto& seg = std::get<paint::item::FillRect>(plan.items[1]);
    EXPECT_NEAR(seg.rect.x0 - 4, c.segment->first, 1e-4);
    EXPECT_NEAR(seg.rect.x1 - 4, c.segment->second, 1e-4);
    EXPECT_EQ(seg.color, (corvane::gui::theme::Rgba{255, 112, 86, 210}));
  }
}

}  // namespace
}  // namespace ombrel::gui_app::widgets

namespace ombrel::gui_app::widgets {
namespace {

TEST(StatusWidgets, OverlaysAndTargets) {
  const corvane::gui::theme::Theme theme = corvane::gui::theme::theme_palette_with_accent(1);
  const corvane::gui::layout_core::engine::LayoutOutput layout{};
  {  // loading 0.002 on 200 px: 0.4 px, no fill
    paint::PaintPlan plan;
    // 0.002 × 200 = 0.4 px is under a pixel, so only one item is drawn.
    WaveformLoadingVisual(0.002f).paint(plan, Rect{0, 0, 200, 40}, layout, theme);
    EXPECT_EQ(plan.items.size(), 1u);
    paint::PaintPlan half;
    WaveformLoadingVisual(0.5f).paint(half, Rect{0, 0, 200, 40}, layout, theme);
    ASSERT_EQ(half.items.size(), 2u);
    // 0.5 of 200 px fills to x 100.
    EXPECT_FLOAT_EQ(std::get<paint::item::FillRect>(half.items[1]).rect.x1, 100.0f);
  }
  for (bool accepted : {true, false}) {  // drop hover: 3 px strips, green or red
    paint::PaintPlan plan;
    WaveformDropHoverVisual(accepted).paint(plan, Rect{0, 0, 100, 50}, layout, theme);
    // Item 0 is not inspected; items 1 and 2 are the top and bottom strips.
    ASSERT_EQ(plan.items.size(), 3u);
    const auto top = std::get<paint::item::FillRect>(plan.items[1]);
    const auto bottom = std::get<paint::item::FillRect>(plan.items[2]);
    EXPECT_FLOAT_EQ(top.rect.height(), 3.0f);
    // The bottom strip starts 3 px above the 50 px bottom edge, at 47.
    EXPECT_FLOAT_EQ(bottom.rect.y0, 47.0f);
    EXPECT_EQ(top.color, accepted ? (corvane::gui::theme::Rgba{74, 178, 116, 210}) : (corvane::gui::theme::Rgba{214, 62, 62, 210}));
  }
  {  // the input blocker: Noop inside, nothing outside or for the wheel
    WaveformInputBlocker b;
    // 52 is the index the mapper gives the blocker's output for a press inside kRect.
    EXPECT_EQ(sent(b.on_event(kRect, press(20, 20))), 52u);
    // (5, 5) is outside kRect, so the press yields nothing.
    EXPECT_FALSE(b.on_event(kRect, press(5, 5)));
    // Wheel events yield nothing, even inside.
    EXPECT_FALSE(b.on_event(kRect, sw::WheelEvent{false, false, false, 20, 20, 0, 1}));
  }
  {  // the folder drop clearing area only while armed
    FolderDropClearTarget idle;
    EXPECT_FALSE(idle.on_event(kRect, sw::PointerMoveEvent{20, 20}));
    EXPECT_FALSE(idle.tracks_hover_while_pressed());
    // Built armed, the target tracks hover while pressed and emits on a plain move.
    FolderDropClearTarget armed(true);
    EXPECT_TRUE(armed.tracks_hover_while_pressed());
    // The output is dereferenced directly, so the armed target must emit on this move;
    // folder_message_mapper wraps it in a FolderBrowser message whose inner alternative is 7.
    auto m = elements::map_output(elements::folder_message_mapper(), *armed.on_event(kRect, sw::PointerMoveEvent{20, 21}));
    ASSERT_TRUE(m);
    EXPECT_EQ(std::get<messages::FolderBrowser>(*m).message.value.index(), 7u);
  }
  {  // the sample list's drop target
    SampleListDropTarget t;
    sw::DropEvent d;
    d.x = 20;
    d.y = 20;
    // A DropEvent inside becomes FinishInternalDrag through finish_drag_mapper, while a pointer
    // release at the same point gives nothing.
    auto m = elements::map_output(elements::finish_drag_mapper(), *t.on_event(kRect, d));
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::holds_alternative<messages::FinishInternalDrag>(*m));
    EXPECT_FALSE(t.on_event(kRect, release(20, 20)));
  }
  {  // the ghost reads the theme
    paint::PaintPlan plan;
    TagCompletionGhost("kick").paint(plan, Rect{0, 0, 50, 20}, layout, theme);
    ASSERT_EQ(plan.items.size(), 2u);
    // The text is item 1, drawn over the item 0 fill, whose colour is mix of palette colours 11
    // and 1 with factor 0.12.
    EXPECT_EQ(std::get<paint::item::Text>(plan.items[1]).color, theme.color(1));
    EXPECT_EQ(std::get<paint::item::FillRect>(plan.items[0]).color,
              corvane::gui::theme::mix(theme.color(11), theme.color(1), 0.12f));
  }
}

}  // namespace
}  // namespace ombrel::gui_app::widgets
