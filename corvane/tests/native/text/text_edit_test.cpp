/*
 * Tests the single-line text input. text_input_paint turns a TextInputView into an ordered list of
 * filled rectangles and text runs, using a scroll window, a byte selection and caret positions
 * that the other tested functions compute on their own. Layouts come from a DejaVu renderer, so
 * expected x positions are read from lookup_text_layout's caret stops rather than written as
 * constants. split keeps the painting order as a list of characters, so each test can check which
 * shape is drawn over which.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_edit/layout.h"
#include "text_fixture.h"

namespace {

using namespace text_test;
namespace te = corvane::gui_runtime::native_plume::text_edit::layout;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kLong = "kick_drum_heavy_room_01_take_final.wav";

// Makes a focused view with a distinct colour for text, placeholder, selection and caret, so
// painted shapes can be told apart by colour.
te::TextInputView input(std::string text, std::uint64_t cursor, std::uint64_t anchor, te::Rect box, float size) {
  te::TextInputView v;
  v.text = std::move(text);
  v.cursor = cursor;
  v.anchor = anchor;
  v.box = box;
  v.font_size = size;
  v.text_colour = 0xff111111u;
  v.placeholder_colour = 0xff777777u;
  v.selection_colour = 0x80ff8800u;
  v.caret_colour = 0xffeeeeeeu;
  v.focused = true;
  return v;
}

struct Painted {
  std::vector<te::FilledRect> rects;
  std::vector<tr::TextRun> runs;
  std::vector<char> order;  // 'r' rect, 't' text
};

// Any step that is not a FilledRect is taken as a TextRun. The order list records both kinds in
// the sequence they were produced.
Painted split(const std::vector<te::TextInputPaint>& steps) {
  Painted p;
  for (const auto& s : steps) {
    if (const auto* r = std::get_if<te::FilledRect>(&s)) {
      p.rects.push_back(*r);
      p.order.push_back('r');
    } else {
      p.runs.push_back(std::get<tr::TextRun>(s));
      p.order.push_back('t');
    }
  }
  return p;
}

class TextEditTest : public ::testing::Test {
 protected:
  tr::TextRenderer renderer = dejavu_renderer();
  const te::AnimationClock clock{};

  // Dereferences the lookup result directly, so this helper requires that the font is present and
  // the layout exists.
  const tr::TextLayout& layout_of(const std::string& text, float size) {
    return *renderer.lookup_text_layout(text, size);
  }
};

TEST_F(TextEditTest, CaretSizeAndPlaceInAnEmptyInput) {
  struct Case {
    const char* name;
    te::Rect box;
    float size;
    te::Rect caret;
  };
  // Caret size grows with the font: 7 × 12 at size 10, 12 × 24 at size 30. It is centred
  // vertically (box 20–50, centre 35, caret 29–41) and cut to the box on either axis.
  const std::vector<Case> cases = {
      {"10 px font: 7 wide, 12 tall, centred", {10, 20, 210, 50}, 10.0f, {10, 29, 17, 41}},
      {"box 4 px wide", {10, 20, 14, 50}, 10.0f, {10, 29, 14, 41}},
      {"box lower than the caret", {0, 0, 100, 8}, 20.0f, {0, 0, 12, 8}},
      {"large font: 12 wide, 24 tall", {0, 0, 100, 40}, 30.0f, {0, 8, 12, 32}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = split(te::text_input_paint(renderer, input("", 0, 0, c.box, c.size), clock));
    ASSERT_EQ(p.order, (std::vector<char>{'r'}));
    EXPECT_EQ(p.rects[0].rect, c.caret);
    // Only the low 24 bits are compared, since the top byte pulses with time.
    EXPECT_EQ(p.rects[0].colour & 0xffffffu, 0xeeeeeeu);
  }
}

TEST_F(TextEditTest, CaretAlphaPulses) {
  struct Case {
    std::uint64_t secs;
    std::uint32_t nanos;
    std::uint32_t alpha;
  };
  // By these comments, 850 cycles take 1000 s. So one cycle lasts 1000/850 s, and 294117647 ns is
  // a quarter of it.
  const std::vector<Case> cases = {
      {0, 0, 143},                    // 255 × 0.56
      {0, 294117647, 179},            // a quarter cycle: 255 × 0.70 rounded up
      {0, 882352941, 107},            // three quarters: 255 × 0.42
      {1000, 294117647, 179},         // 850 whole cycles later: the same phase
  };
  const auto item = input("", 0, 0, {0, 0, 100, 30}, 12.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nanos);
    const auto rect = te::caret_rect(item, 0.0f, {c.secs, c.nanos});
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->colour >> 24, c.alpha);
  }
  // Sampling every 7 ms over two seconds checks that the alpha never leaves the 0.42–0.70 band,
  // which is 107 to 179 at full alpha.
  for (std::uint32_t ms = 0; ms < 2000; ms += 7) {
    const auto rect = te::caret_rect(item, 0.0f, {0, ms * 1000000u});
    ASSERT_TRUE(rect);
    EXPECT_GE(rect->colour >> 24, 107u);
    EXPECT_LE(rect->colour >> 24, 179u);
  }
  auto half = item;
  half.caret_colour = 0x80eeeeeeu;
  // The pulse scales the caret colour's own alpha, not a fixed 255.
  EXPECT_EQ(te::caret_rect(half, 0.0f, {0, 294117647})->colour >> 24, 90u);  // round(128 × 0.70)
  // A NaN caret x yields no rectangle at all.
  EXPECT_FALSE(te::caret_rect(item, kNaN, clock));
}

TEST_F(TextEditTest, CursorAtTheEndOfALongTextScrollsItIntoView) {
  const float s = 20.0f;  // margin 7
  const te::Rect box{50, 0, 150, 30};
  const auto& l = layout_of(kLong, s);
  ASSERT_GT(l.width, 300.0f);
  const std::uint64_t n = kLong.size();

  // Cursor and anchor both at the end means no selection, so only the block caret and then the
  // text are painted.
  const auto p = split(te::text_input_paint(renderer, input(kLong, n, n, box, s), clock));
  ASSERT_EQ(p.order, (std::vector<char>{'r', 't'}));  // caret, then the text over it

  // The slice starts at the last boundary whose x is at most w − (W − 7).
  std::uint64_t expected_start = 0;
  // Worked: box width 100 less margin 7 gives 93. The slice starts at the last stop at or left of
  // width − 93, which keeps the text's end within the margin of the right edge.
  for (const auto& st : l.caret_stops) {
    if (st.x <= l.width - 93.0f) expected_start = st.byte_offset;
  }
  EXPECT_EQ(*p.runs[0].text, kLong.substr(expected_start));
  // The run sits at the box's left and is bounded by the box width. Whatever lies past the window
  // is cut by the run's width, not by the slice.
  EXPECT_EQ(p.runs[0].x, 50.0f);
  EXPECT_EQ(p.runs[0].max_width, 100.0f);
  EXPECT_EQ(p.runs[0].bounded, 1u);
  EXPECT_EQ(p.runs[0].alignment, tr::TextAlign::Start);

  // Replays the scroll through text_edit_window from scroll_start 0. It must pick the same start
  // and put the caret within the last 7 px of the width.
  te::TextEditState state{n, n, 0};
  const auto window = te::text_edit_window(renderer, state, kLong, s, 100.0f);
  EXPECT_EQ(state.scroll_start, expected_start);
  EXPECT_GE(window.caret_x, 93.0f);
  EXPECT_LE(window.caret_x, 100.0f);
  EXPECT_EQ(p.rects[0].rect.x1, 150.0f) << "the block caret stays inside the box";

  // Moving back to the start: the next draw shows the text from its beginning.
  const auto back = split(te::text_input_paint(renderer, input(kLong, 0, 0, box, s), clock));
  ASSERT_EQ(back.runs.size(), 1u);
  EXPECT_EQ(back.runs[0].text->front(), 'k');
  EXPECT_EQ(back.rects[0].rect.x0, 50.0f);
  // Starting scrolled to expected_start with the cursor at 0 must scroll back to 0, because the
  // caret would otherwise lie before the window.
  te::TextEditState scrolled{0, 0, expected_start};
  te::text_edit_window(renderer, scrolled, kLong, s, 100.0f);
  EXPECT_EQ(scrolled.scroll_start, 0u);
}

TEST_F(TextEditTest, SelectionIncludesTheCharacterAtTheLargerIndex) {
  const float s = 20.0f;
  const te::Rect box{10, 5, 310, 35};
  const std::string text = "abcdefgh";
  const auto& l = layout_of(text, s);

  struct Case {
    std::uint64_t cursor, anchor;
    std::optional<std::pair<std::size_t, std::size_t>> highlight;  // stop indices
    std::size_t caret_stop;
  };
  // A highlight runs from the smaller index's stop to the stop one past the larger index. So (2,5)
  // and (5,2) both cover stops 2–6, while the caret stays at the cursor's own stop.
  const std::vector<Case> cases = {
      {2, 5, std::pair<std::size_t, std::size_t>{2, 6}, 2},
      {5, 2, std::pair<std::size_t, std::size_t>{2, 6}, 5},
      {3, 3, std::nullopt, 3},
      {0, 7, std::pair<std::size_t, std::size_t>{0, 8}, 0},
      {8, 8, std::nullopt, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor << "," << c.anchor);
    const auto p = split(te::text_input_paint(renderer, input(text, c.cursor, c.anchor, box, s), clock));
    const float caret_x = 10.0f + l.caret_stops[c.caret_stop].x;
    if (c.highlight) {
      ASSERT_EQ(p.order, (std::vector<char>{'r', 'r', 't'}));
      EXPECT_EQ(p.rects[0].colour, 0x80ff8800u);
      EXPECT_NEAR(p.rects[0].rect.x0, 10.0f + l.caret_stops[c.highlight->first].x, 1e-4);
      EXPECT_NEAR(p.rects[0].rect.x1, 10.0f + l.caret_stops[c.highlight->second].x, 1e-4);
      // The highlight fills the box's full height, not just the text's.
      EXPECT_EQ(p.rects[0].rect.y0, 5.0f);
      EXPECT_EQ(p.rects[0].rect.y1, 35.0f);
      // At size 20 the caret is 12 wide. Its left edge is held at least 12 px inside the box's
      // right side at 310.
      EXPECT_NEAR(p.rects[1].rect.x0, std::min(caret_x, 310.0f - 12.0f), 1e-4);
    } else {
      ASSERT_EQ(p.order, (std::vector<char>{'r', 't'}));
      EXPECT_NEAR(p.rects[0].rect.x0, std::min(caret_x, 310.0f - 12.0f), 1e-4);
    }
    EXPECT_EQ(*p.runs.back().text, text);
  }
}

TEST_F(TextEditTest, SelectionFromTheStartOfALongTextFollowsItsEnd) {
  const float s = 20.0f;
  const te::Rect box{50, 0, 150, 30};
  const std::uint64_t last = kLong.size() - 1;
  // Cursor at 0 and anchor at the last character: the window scrolls to show the selection's far
  // end rather than the cursor.
  const auto p = split(te::text_input_paint(renderer, input(kLong, 0, last, box, s), clock));
  ASSERT_EQ(p.order, (std::vector<char>{'r', 'r', 't'}));
  EXPECT_TRUE(kLong.ends_with(*p.runs[0].text)) << "the end of the text is visible";
  EXPECT_NE(*p.runs[0].text, kLong);
  EXPECT_EQ(p.rects[0].rect.x0, 50.0f) << "the highlight starts before the window";
  EXPECT_EQ(p.rects[1].rect.x0, 50.0f) << "the caret's character lies before the window";
}

TEST_F(TextEditTest, WindowCases) {
  struct Case {
    const char* name;
    std::string text;
    float size, width;
    std::uint64_t cursor;
    std::uint64_t start, end;  // expected window
  };
  // At size 20 with width 3, the window holds only 'W', bytes 0–1. A NaN width counts as 1 and
  // gives the same window.
  const std::vector<Case> cases = {
      {"box narrower than one character", "Wm", 20.0f, 3.0f, 0, 0, 1},
      // Narrower than the margin: the window starts at the caret, past the text.
      {"box narrower than one character, at the end", "Wm", 20.0f, 3.0f, 2, 2, 2},
      {"width not finite counts as 1", "Wm", 20.0f, kNaN, 0, 0, 1},
      {"short text fits", "ab", 12.0f, 200.0f, 1, 0, 2},
      {"empty text", "", 12.0f, 200.0f, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cursor equals anchor, so start and end are both the cursor's byte.
    const auto sel = te::selection_bytes(c.text, c.cursor, c.cursor);
    te::TextEditState state{sel.start, sel.end, 0};
    const auto w = te::text_edit_window(renderer, state, c.text, c.size, c.width);
    EXPECT_EQ(w.window_start, c.start);
    EXPECT_EQ(w.window_end, c.end);
    ASSERT_FALSE(w.visible_caret_stops.empty());
    EXPECT_EQ(w.visible_caret_stops.front(), (tr::CaretStop{0, 0.0f}));
    // Stops are relative to the window start, so the last one's offset is the window's length in
    // bytes.
    EXPECT_EQ(w.visible_caret_stops.back().byte_offset, c.end - c.start);
    for (const auto& st : w.visible_caret_stops) {
      EXPECT_GE(st.x, 0.0f);
      EXPECT_LE(st.x, std::isfinite(c.width) ? c.width : 1.0f);
    }
  }
}

TEST_F(TextEditTest, VisibleStopsAreRelativeAndClamped) {
  // Worked, shifting by byte 4 and x 5 and clamping x to [0, 100]. {3,10} becomes {0,5} as byte 3
  // clamps to 0. {4,−2} gives −7, clamped to 0. {5,40} becomes {1,35}. A NaN x becomes 0. {8,200}
  // gives 195, clamped to 100.
  const std::vector<tr::CaretStop> stops = {{3, 10.0f}, {4, -2.0f}, {5, 40.0f}, {6, kNaN}, {8, 200.0f}};
  const auto v = te::cursor_stops::visible_caret_stops(stops, 4, 5.0f, 100.0f);
  const std::vector<tr::CaretStop> expected = {{0, 5.0f}, {0, 0.0f}, {1, 35.0f}, {2, 0.0f}, {4, 100.0f}};
  EXPECT_EQ(v, expected);
}

TEST_F(TextEditTest, PlaceholderUnfocusedAndInvalidInputs) {
  const te::Rect box{0, 10, 60, 40};
  auto with_placeholder = input("", 0, 0, box, 12.0f);
  with_placeholder.placeholder = std::make_shared<const std::string>("Search samples");
  with_placeholder.baseline_offset = 20.0f;
  // An empty focused input paints the placeholder first, then the caret at the box's left.
  auto p = split(te::text_input_paint(renderer, with_placeholder, clock));
  ASSERT_EQ(p.order, (std::vector<char>{'t', 'r'})) << "placeholder, then the caret over it";
  // The placeholder's shared string is handed on as the same pointer, not a copy of the text.
  EXPECT_EQ(p.runs[0].text, with_placeholder.placeholder);
  EXPECT_EQ(p.runs[0].colour, 0xff777777u);
  EXPECT_EQ(p.runs[0].top_y, 10.0f + 20.0f - 12.0f) << "baseline at the box top plus the offset";
  EXPECT_EQ(p.rects[0].rect.x0, 0.0f);

  with_placeholder.focused = false;
  // Unfocused, only the placeholder remains; there is no caret.
  EXPECT_EQ(split(te::text_input_paint(renderer, with_placeholder, clock)).order, (std::vector<char>{'t'}));

  auto unfocused = input(kLong, 3, 9, box, 12.0f);
  unfocused.focused = false;
  // Unfocused with a selection: neither highlight nor caret, and the whole text is shown
  // unscrolled.
  p = split(te::text_input_paint(renderer, unfocused, clock));
  ASSERT_EQ(p.order, (std::vector<char>{'t'}));
  EXPECT_EQ(*p.runs[0].text, kLong) << "the run's width cuts what does not fit";
  EXPECT_EQ(p.runs[0].top_y, 10.0f) << "no baseline offset: the baseline lies one font size down";

  // The bad views are a NaN or zero size, a zero-width box, a NaN edge, and a box whose top is
  // below its bottom. Each one paints nothing.
  for (auto bad : {input("ab", 0, 0, box, kNaN), input("ab", 0, 0, box, 0.0f), input("ab", 0, 0, {5, 0, 5, 10}, 12.0f),
                   input("ab", 0, 0, {0, 0, kNaN, 10}, 12.0f), input("ab", 0, 0, {0, 9, 10, 3}, 12.0f)}) {
    EXPECT_TRUE(te::text_input_paint(renderer, bad, clock).empty());
  }
}

TEST(TextEditNoFont, WindowIsEmptyAndTheCaretAtTheLeftEdge) {
  // A renderer built with no font at all.
  auto renderer = tr::TextRenderer(std::nullopt);
  te::TextEditState state{2, 4, 1};
  const auto w = te::text_edit_window(renderer, state, "abcd", 12.0f, 80.0f);
  // Without a font there is no layout, so the window is empty and the caret sits at 0. Painting
  // still draws the caret, at the box's left edge.
  EXPECT_EQ(w.window_start, w.window_end);
  EXPECT_EQ(w.caret_x, 0.0f);
  const auto p = split(te::text_input_paint(renderer, input("abcd", 4, 4, {3, 0, 83, 20}, 12.0f), {}));
  ASSERT_EQ(p.order, (std::vector<char>{'r'}));
  EXPECT_EQ(p.rects[0].rect.x0, 3.0f);
}

TEST(TextEditPositions, SelectionBytesAndClampingFollowCharacters) {
  const std::string text = "a\xc3\xb1" "b";  // a, n with tilde (2 bytes), b
  struct Case {
    std::uint64_t cursor, anchor;
    te::SelectionBytes expected;
  };
  // Positions count characters; in bytes, a is 0, ñ is 1–2, b is 3 and the end is 4. So (2,0)
  // selects through b and ends at byte 4, (0,1) ends after ñ at 3, and 9 clamps to the end.
  const std::vector<Case> cases = {
      {1, 1, {1, 1, 1, false}},
      {0, 1, {0, 0, 3, true}},
      {2, 0, {3, 0, 4, true}},
      {9, 9, {4, 4, 4, false}},
      {9, 1, {4, 1, 4, true}},
  };
  for (const auto& c : cases) {
    const auto got = te::selection_bytes(text, c.cursor, c.anchor);
    EXPECT_EQ(got.cursor_byte, c.expected.cursor_byte) << c.cursor << "," << c.anchor;
    EXPECT_EQ(got.start, c.expected.start) << c.cursor << "," << c.anchor;
    EXPECT_EQ(got.end, c.expected.end) << c.cursor << "," << c.anchor;
    EXPECT_EQ(got.has_selection, c.expected.has_selection) << c.cursor << "," << c.anchor;
  }

  // clamp_edit_positions works on bytes. 2 lies inside ñ and moves back to 1, 99 clamps to 4, and
  // scroll_start 3 is already on a boundary, so it is kept.
  te::TextEditState state{2, 99, 3};
  te::clamp_edit_positions(state, text);
  EXPECT_EQ(state.selection_start, 1u) << "inside a character: back to its start";
  EXPECT_EQ(state.selection_end, 4u);
  EXPECT_EQ(state.scroll_start, 3u);
}

}  // namespace
