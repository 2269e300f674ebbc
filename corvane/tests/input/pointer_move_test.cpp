// Pointer moves: hover order, capture versus tracking, highlight blockers,
// scrollbar thumb drags, and the outcome the native window gets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input_test_support.h"
#include "runtime/controller/pointer_move.h"

namespace {

using namespace input_test;
using Strings = std::vector<std::string>;

// a at y 0..40, b at y 40..80, nothing below.
ProbeSpec a_spec() { return {.name = "a", .id = 1}; }
// The ids 1 and 2 are what hovered and pressed are compared against below.
ProbeSpec b_spec() { return {.name = "b", .id = 2}; }

// Moving from a to b, a hears the move first, which is how it learns the pointer left, then b
// hears it.
TEST(PointerMove, FromAToBTheOldNodeHearsTheMoveFirst) {
  Window w(column_of({a_spec(), b_spec()}));
  w.controller.dispatch_pointer_moved(10, 20);
  EXPECT_EQ(w.take_log(), (Strings{"a:move@10,20"}));
  EXPECT_EQ(w.window().hovered, NodeId{1});
  w.controller.dispatch_pointer_moved(10, 60);
  EXPECT_EQ(w.take_log(), (Strings{"a:move@10,60", "b:move@10,60"}));
  EXPECT_EQ(w.window().hovered, NodeId{2});
  // Off every node: b hears it leave; nothing is hovered.
  w.controller.dispatch_pointer_moved(10, 200);
  EXPECT_EQ(w.take_log(), (Strings{"b:move@10,200"}));
  EXPECT_EQ(w.window().hovered, std::nullopt);
}

// a does not want moves. The first move still changes hover and asks for a redraw. The second move
// inside a is routed, yet no event is delivered and no frame is wanted.
TEST(PointerMove, AStaticAreaGetsNoEventAndNoRedraw) {
  ProbeSpec a = a_spec();
  a.wants_pointer_moves = false;
  Window w(column_of({a, b_spec()}));
  EXPECT_TRUE(w.controller.dispatch_pointer_moved(10, 20).redraw_requested);  // hover changed
  w.take_log();
  const ctl::RuntimeOutcome again = w.controller.dispatch_pointer_moved(12, 22);
  EXPECT_TRUE(w.take_log().empty());
  EXPECT_TRUE(again.routed);
  EXPECT_FALSE(again.wants_frame());
}

// The cases differ only in tracks_hover_while_pressed on the pressed probe a.
TEST(PointerMove, CaptureFreezesHoverWhileTrackingFollowsThePointer) {
  struct Case {
    const char* name;
    bool tracks;
    Strings moves;  // after the press on a, the move onto b
    std::optional<NodeId> hovered_after_move;
    Strings release;  // the release over b
  };
  const Case cases[] = {
      {"captured: every move goes to the pressed node",
       false,
       {"a:move@10,60"},
       NodeId{1},
       {"b:drop", "a:release"}},
      // a hears the pointer leave, b wants moves, then a as the target.
      {"tracking: hover leaves the pressed node, moves reach the node under the pointer too",
       true,
       {"a:move@10,60", "b:move@10,60", "a:move@10,60"},
       std::nullopt,
       {"b:drop", "a:release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeSpec a = a_spec();
    a.tracks_hover_while_pressed = c.tracks;
    Window w(column_of({a, b_spec()}));
    // Hovering a before the press makes the press land on an already hovered node; take_log then
    // leaves only the move onto b to compare.
    w.controller.dispatch_pointer_moved(10, 20);
    w.controller.dispatch_pointer_press(10, 20, 0, {});
    w.take_log();
    const ctl::RuntimeOutcome moved = w.controller.dispatch_pointer_moved(10, 60);
    EXPECT_EQ(w.take_log(), c.moves);
    EXPECT_EQ(w.window().hovered, c.hovered_after_move);
    EXPECT_TRUE(moved.routed);
    EXPECT_TRUE(moved.repaint_requested);  // the pressed node always redraws
    // In both modes the release over b gives b a drop first, then gives a its release, and clears
    // pressed.
    w.controller.dispatch_pointer_release(10, 60, 0, {});
    EXPECT_EQ(w.take_log(), c.release);
    EXPECT_EQ(w.window().pressed, std::nullopt);
  }
}

// disable_on_press sets a's disabled flag from inside its press handler. The move onto b still
// goes only to a, and nothing is hovered.
TEST(PointerMove, APressedWidgetThatIsDisabledCapturesThePointer) {
  ProbeSpec a = a_spec();
  a.disable_on_press = true;
  Window w(column_of({a, b_spec()}));
  w.controller.dispatch_pointer_press(10, 20, 0, {});
  ASSERT_EQ(w.window().pressed, NodeId{1});
  w.take_log();
  w.controller.dispatch_pointer_moved(10, 60);
  EXPECT_EQ(w.take_log(), (Strings{"a:move@10,60"}));
  EXPECT_EQ(w.window().hovered, std::nullopt);
}

constexpr NodeId kPanel = 50;

// A highlighting panel (padding 4) holding a focusable probe and a
// pointer-insensitive spacer below it.
el::Element highlight_view(State& s) {
  std::vector<el::Element> children;
  // f takes the top 40 px of the panel and is focusable.
  children.push_back(probe(s.log, {.name = "f", .id = 1, .focus = wg::FocusMode::Focusable}));
  // An empty column fixed at 100 x 40 holds no widget, so it sits below f as a non-widget area.
  el::Element spacer = el::column({}, 0.0f);
  spacer.height = el::Length::fixed(40.0f);
  spacer.width = el::Length::fixed(100.0f);
  children.push_back(std::move(spacer));
  el::Element panel = with_id(el::column(std::move(children), 0.0f), kPanel);
  panel.style = el::ElementStyle{corvane::gui::theme::StyleRole::Flat, corvane::gui::theme::Tone::Neutral, true};
  std::vector<el::Element> root;
  root.push_back(std::move(panel));
  // The panel is wrapped in a root column, so it is not itself the root.
  return el::column(std::move(root), 0.0f);
}

TEST(PointerMove, AHighlightBlockerUnderThePointerSuppressesTheHighlight) {
  Window w(highlight_view);
  struct Step {
    float y;
    std::optional<NodeId> highlight;
  };
  // At y 64 only the spacer and panel lie under the pointer, so the panel highlights. At y 20 f is
  // under it and the highlight is cleared. At y 250 the pointer is outside the panel.
  const Step steps[] = {{64, kPanel}, {20, std::nullopt}, {64, kPanel}, {250, std::nullopt}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.y);
    const ctl::RuntimeOutcome out = w.controller.dispatch_pointer_moved(20, s.y);
    EXPECT_EQ(w.window().hover_highlight, s.highlight);
    EXPECT_TRUE(out.redraw_requested);  // the highlight changed at every step
  }
}

constexpr NodeId kScroll = 100;

// A 200-high scroll container across the window over 1000 px of content.
el::Element scroll_view(State& s) {
  std::vector<el::Element> rows;
  // 1000 px of content in a 200 px viewport gives a scroll range of 1000 - 200 = 800, the clamp
  // value the drag test expects.
  rows.push_back(probe(s.log, {.name = "content", .id = 1, .width = 400, .height = 1000}));
  el::Element scroll = with_id(el::scroll(el::column(std::move(rows), 0.0f)), kScroll);
  scroll.height = el::Length::fixed(200.0f);
  scroll.width = el::Length::fixed(400.0f);
  std::vector<el::Element> children;
  children.push_back(std::move(scroll));
  return el::column(std::move(children), 0.0f);
}

// at() throws if kScroll is missing from the index, and the geometry is dereferenced without a
// check, so call it only while the container is laid out.
ctl::Rect thumb_of(ctl::WindowState& window) {
  const auto content = window.frame_index.scroll_content.at(kScroll);
  return corvane::gui::layout_core::engine::vertical_scrollbar_geometry(kScroll, content, window.layout_output)->thumb;
}

TEST(ThumbDrag, GrabbedInTheMiddleTheThumbFollowsThePointerAndClampsAtTheEnd) {
  std::vector<rt::ScrollEvent> observed;
  rt::RuntimeOptions<State, Msg> options;
  // Every scroll event is recorded, so the test can count them and compare their offsets.
  options.scroll_observer = [&observed](State&, const rt::ScrollEvent& e, std::vector<rt::Task<Msg>>&) {
    observed.push_back(e);
  };
  Window w(scroll_view, std::move(options));
  const ctl::Rect thumb = thumb_of(w.window());
  const float middle = (thumb.y0 + thumb.y1) / 2;
  // x 398 lies in the right edge of the 400-wide container; the test expects this press to start a
  // scrollbar drag grabbed at half the thumb height, with no widget pressed.
  w.controller.dispatch_pointer_press(398, middle, 0, {});
  ASSERT_TRUE(w.window().scrollbar_drag.has_value());
  EXPECT_FLOAT_EQ(w.window().scrollbar_drag->grab, 0.5f);
  EXPECT_EQ(w.window().pressed, std::nullopt);

  // Once the drag runs, a move at x 300, away from the scrollbar, still moves the thumb. It
  // reaches no widget but asks for a repaint.
  const ctl::RuntimeOutcome moved = w.controller.dispatch_pointer_moved(300, middle + 50);
  EXPECT_FALSE(moved.routed);
  EXPECT_TRUE(moved.repaint_requested);
  const ctl::Rect after = thumb_of(w.window());
  // Keeping the grab point at 0.5 makes the thumb centre land on the pointer's y.
  EXPECT_NEAR((after.y0 + after.y1) / 2, middle + 50, 0.05);
  const float offset = w.window().scroll_offsets.at(kScroll).y;
  EXPECT_GT(offset, 0.0f);
  ASSERT_EQ(observed.size(), 1u);
  EXPECT_EQ(observed[0].node, kScroll);
  EXPECT_FLOAT_EQ(observed[0].offset_y, offset);
  EXPECT_TRUE(w.take_log().empty());  // no hover or press processing during a drag

  // y 5000 clamps the offset at the full range, 800; the scrollbar stays hovered throughout the
  // drag.
  w.controller.dispatch_pointer_moved(300, 5000);
  EXPECT_FLOAT_EQ(w.window().scroll_offsets.at(kScroll).y, 800.0f);  // the whole range
  EXPECT_EQ(w.window().scrollbar_hovered, kScroll);
  w.controller.dispatch_pointer_moved(300, -5000);
  EXPECT_FLOAT_EQ(w.window().scroll_offsets.at(kScroll).y, 0.0f);

  // The release ends the drag; no widget hears it and moves hover again.
  w.controller.dispatch_pointer_release(300, -5000, 0, {});
  EXPECT_FALSE(w.window().scrollbar_drag.has_value());
  // After the release, moves are routed normally again: content hears this one and the offset
  // stays 0.
  w.controller.dispatch_pointer_moved(300, 100);
  EXPECT_EQ(w.window().scroll_offsets.at(kScroll).y, 0.0f);
  EXPECT_EQ(w.take_log(), (Strings{"content:move@300,100"}));
}

TEST(ThumbDrag, ADragWhoseContainerVanishedEndsOnTheNextMove) {
  Window w(scroll_view);
  const ctl::Rect thumb = thumb_of(w.window());
  w.controller.dispatch_pointer_press(398, thumb.y0 + 1, 0, {});
  ASSERT_TRUE(w.window().scrollbar_drag.has_value());
  // The content node loses its place in the index: the geometry is gone.
  w.window().frame_index.scroll_content.clear();
  // The next move ends the drag, drops the stored offset for kScroll, and is then handled as an
  // ordinary move.
  w.controller.dispatch_pointer_moved(300, 100);
  EXPECT_FALSE(w.window().scrollbar_drag.has_value());
  EXPECT_FALSE(w.window().scroll_offsets.contains(kScroll));
  EXPECT_EQ(w.take_log(), (Strings{"content:move@300,100"}));  // an ordinary move again
}

TEST(MoveOutcome, WhatTheNativeWindowIsAskedToDo) {
  enum class Setup { DragPreviewOnly, MessageNoPressNoHoverChange, MessageWithPress, MessageWithHoverChange };
  struct Case {
    const char* name;
    Setup setup;
    ctl::RuntimeOutcome expected;
    int view_calls;  // during the measured move
  };
  // Four expected outcomes, from a bare repaint up to a redraw at once; they differ in whether and
  // when the view is rebuilt.
  ctl::RuntimeOutcome preview_only;
  preview_only.repaint = true;
  ctl::RuntimeOutcome deferred;
  deferred.routed = true;
  deferred.rebuild_deferred = true;
  deferred.repaint_requested = true;  // the redraw of the deferring move itself
  ctl::RuntimeOutcome throttled;
  throttled.routed = true;
  throttled.redraw_requested = true;
  throttled.rebuild_view_on_redraw = true;
  throttled.throttle_redraw = true;
  throttled.repaint_requested = true;
  ctl::RuntimeOutcome at_once;
  at_once.routed = true;
  at_once.redraw_requested = true;
  at_once.repaint_requested = true;
  const Case cases[] = {
      {"only the drag preview moved", Setup::DragPreviewOnly, preview_only, 0},
      {"a message without press or hover change defers the rebuild", Setup::MessageNoPressNoHoverChange, deferred,
       0},
      {"a message during a press rebuilds on the throttled redraw", Setup::MessageWithPress, throttled, 0},
      {"a message with a hover change rebuilds at once", Setup::MessageWithHoverChange, at_once, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeSpec m = a_spec();
    m.message_on_move = true;
    // Any move inside a maps to Msg{1}, so each such move adds 1 to State::messages.
    Window w(column_of({m, b_spec()}));
    switch (c.setup) {
      case Setup::DragPreviewOnly:
        // The preview is set on the window state directly; the first move puts it over empty
        // space, so the measured move changes only the preview.
        w.window().drag_preview = ctl::DragPreview{el::arc_str_from_string("x"), 120, 20, 0, 0, false};
        w.controller.dispatch_pointer_moved(300, 250);  // places it over empty space
        break;
      case Setup::MessageNoPressNoHoverChange:
        // Hovering a first keeps the measured move at 12,22 inside a, so a message arrives with no
        // hover change.
        w.controller.dispatch_pointer_moved(10, 20);
        break;
      case Setup::MessageWithPress:
        w.controller.dispatch_pointer_moved(10, 20);
        w.controller.dispatch_pointer_press(10, 20, 0, {});
        break;
      case Setup::MessageWithHoverChange:
        // Hovering b first makes the measured move at 12,22 change hover from b to a.
        w.controller.dispatch_pointer_moved(10, 60);  // over b
        break;
    }
    const int views = w.state().views;
    const int messages = w.state().messages;
    const bool preview = c.setup == Setup::DragPreviewOnly;
    // The preview case moves to 310,260, still over empty space; the other cases move to 12,22,
    // inside a.
    const ctl::RuntimeOutcome out = w.controller.dispatch_pointer_moved(preview ? 310 : 12, preview ? 260 : 22);
    EXPECT_EQ(out, c.expected);
    // Only the hover-change case calls the view during the measured move; the others defer or
    // throttle the rebuild.
    EXPECT_EQ(w.state().views - views, c.view_calls);
    EXPECT_EQ(w.state().messages - messages, preview ? 0 : 1);
  }
}

// On the second move inside a, the light-hover widget sets repaint only; neither repaint_requested
// nor redraw_requested is set.
TEST(MoveOutcome, ALightHoverWidgetNeedsOnlyAPresent) {
  ProbeSpec a = a_spec();
  a.light_hover = true;
  Window w(column_of({a, b_spec()}));
  w.controller.dispatch_pointer_moved(10, 20);
  const ctl::RuntimeOutcome out = w.controller.dispatch_pointer_moved(12, 22);
  EXPECT_TRUE(out.routed);
  EXPECT_TRUE(out.repaint);
  EXPECT_FALSE(out.repaint_requested);
  EXPECT_FALSE(out.redraw_requested);
}

TEST(Modifiers, GoToThePressedNodeElseTheHoveredOne) {
  Window w(column_of({a_spec(), b_spec()}));
  // With nothing hovered or pressed, the modifier change is not routed and nobody logs it.
  EXPECT_FALSE(w.controller.dispatch_modifiers_changed({true, false, false}).routed);
  EXPECT_TRUE(w.take_log().empty());
  w.controller.dispatch_pointer_moved(10, 60);
  w.take_log();
  ctl::RuntimeOutcome out = w.controller.dispatch_modifiers_changed({false, true, false});
  EXPECT_TRUE(out.routed);
  EXPECT_TRUE(out.repaint_requested);
  EXPECT_EQ(w.take_log(), (Strings{"b:modifiers"}));
  // Modifiers go to the pressed node a even though b stays hovered.
  w.controller.dispatch_pointer_press(10, 20, 0, {});  // a pressed, b still hovered
  w.take_log();
  w.controller.dispatch_modifiers_changed({false, false, true});
  EXPECT_EQ(w.take_log(), (Strings{"a:modifiers"}));
}

}  // namespace
