/*
 * Tests scroll containers through layout_root: how a stored offset is clamped into the scrollable
 * range, what overflow is recorded, and the vertical scrollbar geometry taken from the laid-out
 * content. Each case builds a fresh scroll_tree of 30 px rows under scroll container 1 and content
 * column 2, lays it out in a 100 px wide viewport and reads rects, warnings and overflows from the
 * output. The offsets map is checked afterwards to be unchanged.
 */
#include "layout_fixture.h"

namespace layout_test {
namespace {

namespace t = warning_text;

// Scroll container 1 (not virtualized) around Column 2 of `rows` rows of 30 px
// (ids 10, 11, ...). `content_width` > 0 gives the column a fixed width.
LayoutTree scroll_tree(std::size_t rows, float content_width = 0.0f) {
  LayoutTreeBuilder b;
  ContainerLayout scroll = container(ContainerKind::Scroll);
  scroll.overflow = OverflowPolicy::Scroll;
  b.begin_container(1, scroll);
  ChildPlacement content;
  // A minimum width above the 100 px viewport makes the content wider than the scroll container,
  // giving horizontal overflow.
  if (content_width > 0.0f) content.constraints.min_width = content_width;
  b.begin_container(2, container(ContainerKind::Column), content);
  for (std::size_t i = 0; i < rows; ++i) b.leaf(10 + i, Size{}, place(MainLength::fixed(30)));
  b.end_container();
  b.end_container();
  return b.finish();
}

TEST(ScrollLayout, ClampsTheOffsetIntoTheRangeWithAWarning) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::optional<ScrollOffset> stored;
    Rect content;
    bool warned;
    bool overflows;
  };
  // Ten 30 px rows make 300 px of content in a 100 px viewport, range 0..200: 500 clamps to 200
  // (content at -200), -5 to 0, a NaN x to 0 and any x to 0 since the content is no wider. Two
  // rows (60 px) still get a 100 px content rect with nothing to scroll, so even 5 is clamped and
  // no overflow is recorded.
  const std::vector<Case> cases = {
      {"no entry means (0, 0)", 10, std::nullopt, {0, 0, 100, 300}, false, true},
      {"inside the range", 10, ScrollOffset{0, 50}, {0, -50, 100, 250}, false, true},
      {"beyond the end", 10, ScrollOffset{0, 500}, {0, -200, 100, 100}, true, true},
      {"negative", 10, ScrollOffset{0, -5}, {0, 0, 100, 300}, true, true},
      {"non-finite component counts as 0", 10, ScrollOffset{kNaN, 20}, {0, -20, 100, 280}, true, true},
      {"no horizontal range", 10, ScrollOffset{5, 0}, {0, 0, 100, 300}, true, true},
      {"content smaller than the viewport", 2, ScrollOffset{0, 5}, {0, 0, 100, 100}, true, false},
      {"content smaller, offset 0", 2, ScrollOffset{0, 0}, {0, 0, 100, 100}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutTree tree = scroll_tree(c.rows);
    ScrollOffsets offsets;
    if (c.stored) offsets[1] = *c.stored;
    LayoutEngine engine;
    LayoutOutput out;
    layout_root(engine, tree.root(), Rect{0, 0, 100, 100}, offsets, {}, out);
    EXPECT_EQ(rect_of(out, 2), c.content);
    EXPECT_EQ(count_code(out, LayoutWarningCode::ScrollClamped), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(count_message(out, t::kScrollClamped), 1u);
    }
    // The stored offset is left for the controller to commit.
    if (c.stored) {
      EXPECT_EQ(bits_of(offsets.at(1).y), bits_of(c.stored->y));
    }
    EXPECT_EQ(out.overflows.contains(1), c.overflows);
    if (c.overflows) {
      EXPECT_EQ(out.overflows.at(1), (NodeOverflow{false, true, OverflowPolicy::Scroll}));
    } else {
      // Without overflow there is no vertical scrollbar.
      EXPECT_FALSE(vertical_scrollbar_geometry(1, 2, out).has_value());
    }
  }
}

TEST(ScrollLayout, ScrollOffsetOfAbsentNodeIsZero) {
  ScrollOffsets offsets{{4, ScrollOffset{1, 2}}};
  EXPECT_EQ(scroll_offset_of(offsets, 4), (ScrollOffset{1, 2}));
  EXPECT_EQ(scroll_offset_of(offsets, 5), (ScrollOffset{0, 0}));
}

TEST(ScrollbarGeometry, TrackThumbAndMinimumThumb) {
  struct Case {
    const char* name;
    std::size_t rows;
    float viewport_height;
    float offset;
    std::optional<ScrollbarGeometry> expected;
  };
  // Track length is the viewport height less 6 px at the top and bottom, as the track 6..94 shows.
  const float tl = 88.0f;
  // Thumb length is viewport over content times the track, 100 / 300 * 88, about 29.3.
  const float thumb = 100.0f / 300.0f * tl;
  // The thumb's top moves over the track's free 88 - 29.3 in proportion to offset / range, here 50
  // / 200.
  const float top = 6.0f + 50.0f / 200.0f * (tl - thumb);
  // 1000 rows give 30000 px and range 29900; the 0.29 px proportional thumb is raised to 24, and
  // an offset of 1e9 clamps to the range, so the thumb ends at the track bottom 94 and starts at
  // 70. A 32 px viewport leaves a 20 px track, which caps the thumb at 20, and a 12 px viewport
  // leaves no track.
  const std::vector<Case> cases = {
      {"proportional thumb", 10, 100, 50, ScrollbarGeometry{{97, 6, 100, 94}, {97, top, 100, top + thumb}, 200}},
      {"minimum of 24 px", 1000, 100, 0, ScrollbarGeometry{{97, 6, 100, 94}, {97, 6, 100, 30}, 29900}},
      {"at the end", 1000, 100, 1e9f, ScrollbarGeometry{{97, 6, 100, 94}, {97, 70, 100, 94}, 29900}},
      // A 20 px track gives a 20 px thumb.
      {"short track", 10, 32, 0, ScrollbarGeometry{{97, 6, 100, 26}, {97, 6, 100, 26}, 268}},
      {"a track of 0 has no scrollbar", 10, 12, 0, std::nullopt},
      {"nothing to scroll", 3, 100, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutTree tree = scroll_tree(c.rows);
    ScrollOffsets offsets{{1, ScrollOffset{0, c.offset}}};
    LayoutEngine engine;
    LayoutOutput out;
    layout_root(engine, tree.root(), Rect{0, 0, 100, c.viewport_height}, offsets, {}, out);
    const auto g = vertical_scrollbar_geometry(1, 2, out);
    ASSERT_EQ(g.has_value(), c.expected.has_value());
    if (!g) continue;
    EXPECT_EQ(g->track, c.expected->track);
    EXPECT_FLOAT_EQ(g->thumb.y0, c.expected->thumb.y0);
    EXPECT_FLOAT_EQ(g->thumb.y1, c.expected->thumb.y1);
    EXPECT_EQ(g->thumb.x0, 97.0f);
    EXPECT_FLOAT_EQ(g->range, c.expected->range);
  }
}

TEST(ScrollbarGeometry, HorizontalOverflowOnlyHasNoScrollbar) {
  // Two rows fit the height, but the 500 px minimum width is wider than the 100 px viewport.
  const LayoutTree tree = scroll_tree(2, 500);
  LayoutEngine engine;
  LayoutOutput out;
  layout_root(engine, tree.root(), Rect{0, 0, 100, 100}, {}, {}, out);
  EXPECT_EQ(out.overflows.at(1), (NodeOverflow{true, false, OverflowPolicy::Scroll}));
  EXPECT_FALSE(vertical_scrollbar_geometry(1, 2, out).has_value());
  // An id with no laid-out content also gives no scrollbar.
  EXPECT_FALSE(vertical_scrollbar_geometry(1, 99, out).has_value());
}

}  // namespace
}  // namespace layout_test
