// A scroll container with padding has one viewport, its content box: the
// layout, the commit of clamped offsets, the wheel and the scrollbar's thumb
// drag all measure the range in it, so the store holds the offset the layout
// shows and the content's end can be reached.
#include <gtest/gtest.h>

#include <vector>

#include "input_test_support.h"
#include "runtime/controller/pointer_move.h"

namespace {

using namespace input_test;
using corvane::gui::layout_core::Edges;

constexpr NodeId kScroll = 100;
constexpr NodeId kContent = 101;
constexpr NodeId kFirstRow = 1;
constexpr int kRows = 10;
constexpr float kRow = 20.0f;    // 10 rows: 200 px of content
constexpr float kExtent = 120.0f;  // the container's length on the scrolled axis

struct Case {
  const char* name;
  bool horizontal;
  Edges padding;
};

std::function<el::Element(State&)> padded_scroll(Case c) {
  return [c](State& s) {
    std::vector<el::Element> rows;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(probe(s.log, {.name = "r", .id = kFirstRow + static_cast<NodeId>(i), .width = kRow, .height = kRow}));
    }
    el::Element content = with_id(c.horizontal ? el::row(std::move(rows), 0.0f) : el::column(std::move(rows), 0.0f),
                                  kContent);
    el::Element scroll = with_id(el::scroll(std::move(content)), kScroll);
    scroll.padding = c.padding;
    scroll.width = el::Length::fixed(c.horizontal ? kExtent : 200.0f);
    scroll.height = el::Length::fixed(c.horizontal ? 60.0f : kExtent);
    // The container's length on the scrolled axis is its parent's main axis.
    std::vector<el::Element> children;
    children.push_back(std::move(scroll));
    return c.horizontal ? el::row(std::move(children), 0.0f) : el::column(std::move(children), 0.0f);
  };
}

float axis(const Rect& r, bool horizontal, bool far) {
  return horizontal ? (far ? r.x1 : r.x0) : (far ? r.y1 : r.y0);
}

float stored(ctl::WindowState& w, bool horizontal) {
  const auto it = w.scroll_offsets.find(kScroll);
  if (it == w.scroll_offsets.end()) return 0.0f;
  return horizontal ? it->second.x : it->second.y;
}

// Where the layout put the content, read from the rectangles alone: the
// viewport starts at the container's edge plus its padding.
float shown(ctl::WindowState& w, const Case& c) {
  const Rect& scroll = w.layout_output.rects.at(kScroll);
  const Rect& content = w.layout_output.rects.at(kContent);
  const float start = axis(scroll, c.horizontal, false) + (c.horizontal ? c.padding.left : c.padding.top);
  return start - axis(content, c.horizontal, false);
}

float viewport_end(ctl::WindowState& w, const Case& c) {
  return axis(w.layout_output.rects.at(kScroll), c.horizontal, true) - (c.horizontal ? c.padding.right : c.padding.bottom);
}

float last_row_end(ctl::WindowState& w, const Case& c) {
  return axis(w.layout_output.rects.at(kFirstRow + kRows - 1), c.horizontal, true);
}

const Case kCases[] = {
    {"vertical, no padding", false, {}},
    {"vertical, padding 4", false, {4, 4, 4, 4}},
    {"vertical, padding 4/8/2/6", false, {4, 8, 2, 6}},
    {"horizontal, no padding", true, {}},
    {"horizontal, padding 4", true, {4, 4, 4, 4}},
    {"horizontal, padding 4/8/2/6", true, {4, 8, 2, 6}},
};

TEST(ScrollPaddingViewport, WheelStepsStoreTheShownOffsetAndReachTheEnd) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Window w(padded_scroll(c));
    ctl::WindowState& win = w.window();
    const float lead = c.horizontal ? c.padding.left + c.padding.right : c.padding.top + c.padding.bottom;
    const float range = kRows * kRow - (kExtent - lead);
    const float x = c.horizontal ? 60.0f : 100.0f;
    const float y = c.horizontal ? 30.0f : 60.0f;
    // Steps of 7 px down to the end and past it: the offset never goes back,
    // and what is stored is what is shown.
    float before = 0.0f;
    for (int step = 0; step < 20; ++step) {
      SCOPED_TRACE(step);
      w.controller.dispatch_wheel(x, y, c.horizontal ? 7.0f : 0.0f, c.horizontal ? 0.0f : 7.0f, {}, true);
      const float now = stored(win, c.horizontal);
      EXPECT_GE(now, before) << "a step toward the end moved the content back";
      EXPECT_FLOAT_EQ(now, shown(win, c));
      before = now;
    }
    EXPECT_FLOAT_EQ(stored(win, c.horizontal), range);
    EXPECT_FLOAT_EQ(last_row_end(win, c), viewport_end(win, c));

    // Past the end by a programmatic store (the wheel from an offset just
    // short of the end, as a larger step would): committed to the range.
    win.scroll_offsets[kScroll] = c.horizontal ? ctl::ScrollOffset{range - 3, 0} : ctl::ScrollOffset{0, range - 3};
    w.controller.dispatch_wheel(x, y, c.horizontal ? 10.0f : 0.0f, c.horizontal ? 0.0f : 10.0f, {}, true);
    EXPECT_FLOAT_EQ(stored(win, c.horizontal), range);
    EXPECT_FLOAT_EQ(shown(win, c), range);

    // And back to the start.
    for (int step = 0; step < 20; ++step) {
      w.controller.dispatch_wheel(x, y, c.horizontal ? -30.0f : 0.0f, c.horizontal ? 0.0f : -30.0f, {}, true);
    }
    EXPECT_EQ(stored(win, c.horizontal), 0.0f);
    EXPECT_EQ(shown(win, c), 0.0f);
  }
}

TEST(ScrollPaddingViewport, TheThumbDraggedToEachEndShowsThatEnd) {
  for (const Case& c : kCases) {
    if (c.horizontal) continue;  // the scrollbar is vertical only
    SCOPED_TRACE(c.name);
    Window w(padded_scroll(c));
    ctl::WindowState& win = w.window();
    const float range = kRows * kRow - (kExtent - c.padding.top - c.padding.bottom);
    const auto content = win.frame_index.scroll_content.at(kScroll);
    const auto geometry = corvane::gui::layout_core::engine::vertical_scrollbar_geometry(kScroll, content, win.layout_output);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_FLOAT_EQ(geometry->range, range);
    const Rect thumb = geometry->thumb;
    const float track_x = geometry->track.x1 - 1.0f;
    w.controller.dispatch_pointer_press(track_x, (thumb.y0 + thumb.y1) / 2, 0, {});
    ASSERT_TRUE(win.scrollbar_drag.has_value());

    w.controller.dispatch_pointer_moved(track_x, 5000);
    EXPECT_FLOAT_EQ(stored(win, false), range);
    EXPECT_FLOAT_EQ(shown(win, c), range);
    EXPECT_FLOAT_EQ(last_row_end(win, c), viewport_end(win, c));
    // The thumb sits at the end of its track.
    const auto at_end = corvane::gui::layout_core::engine::vertical_scrollbar_geometry(kScroll, content, win.layout_output);
    ASSERT_TRUE(at_end.has_value());
    EXPECT_FLOAT_EQ(at_end->thumb.y1, at_end->track.y1);

    w.controller.dispatch_pointer_moved(track_x, -5000);
    EXPECT_EQ(stored(win, false), 0.0f);
    EXPECT_EQ(shown(win, c), 0.0f);
    w.controller.dispatch_pointer_release(track_x, -5000, 0, {});
  }
}

// Keyboard and programmatic scrolling bring a row fully into the viewport,
// not under the padding.
TEST(ScrollPaddingViewport, ScrollIntoViewAndByItemsShowTheWholeRow) {
  using T = rt::Task<Msg>;
  for (const Case& c : kCases) {
    if (c.horizontal) continue;  // both tasks scroll vertically
    SCOPED_TRACE(c.name);
    Window w(padded_scroll(c));
    ctl::WindowState& win = w.window();
    ctl::ExecutionOutcome o;
    w.controller.execute_task(T::ScrollIntoView{kScroll, (kRows - 1) * kRow, kRow, 0, 0, false, 0}, o);
    EXPECT_FLOAT_EQ(last_row_end(win, c), viewport_end(win, c));
    EXPECT_FLOAT_EQ(stored(win, false), shown(win, c));

    w.controller.execute_task(T::ScrollTo{kScroll, 0, 0}, o);
    ASSERT_EQ(shown(win, c), 0.0f);
    w.controller.execute_task(T::ScrollByItems{kScroll, kRows - 1, 0, 0, kRow, 1}, o);
    // Whole rows that fit: the last row ends inside the viewport.
    EXPECT_LE(last_row_end(win, c), viewport_end(win, c));
    EXPECT_GT(last_row_end(win, c), viewport_end(win, c) - kRow);
  }
}

}  // namespace
