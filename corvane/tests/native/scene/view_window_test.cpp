// The frame window of waveform views: lengths, ratios, clamping, zoom,
// scroll and pan, with the saturating edges.

#include "gui_runtime/native_plume/view_window/view_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane::gui_runtime::native_plume::view_window {
// Prints a window as the half-open range [start, end) in failure messages.
inline void PrintTo(const ViewWindow& w, std::ostream* os) { *os << "[" << w.start << ", " << w.end << ")"; }
}  // namespace corvane::gui_runtime::native_plume::view_window

namespace {

using namespace corvane::gui_runtime::native_plume::view_window;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(ViewWindow, LengthsAndRatios) {
  // The length is end minus start but never below 1, so an empty or inverted window counts as
  // length 1.
  EXPECT_EQ(view_window_len(10, 10), 1u);
  EXPECT_EQ(view_window_len(10, 5), 1u);
  EXPECT_EQ(view_window_len(5, 15), 10u);
  // The window length over the signal length, with 0 / 0 giving 1.0; 2000 / 1000 gives 2.0.
  EXPECT_EQ(view_window_fraction(0, 0, 0), 1.0f);
  EXPECT_EQ(view_window_fraction(0, 250, 1000), 0.25f);
  EXPECT_EQ(view_window_fraction(0, 2000, 1000), 2.0f);  // not clamped
  EXPECT_EQ(view_window_scroll_ratio(0, 1000, 1000), 0.0f);
  // The start over the room left to scroll: 500 / (1100 - 100) = 0.5; with no room, e.g. a
  // zero-length signal, it is 0.
  EXPECT_EQ(view_window_scroll_ratio(500, 600, 1100), 0.5f);
  EXPECT_EQ(view_window_scroll_ratio(5, 5, 0), 0.0f);
  // An empty signal still gets a length-1 window, {0, 1}.
  EXPECT_EQ(full_view_window(0), (ViewWindow{0, 1}));
  EXPECT_EQ(full_view_window(480), (ViewWindow{0, 480}));
}

struct WindowCase {
  const char* name;
  // A captureless lambda converts to this function pointer, so one table can hold different
  // operations, each taking its varying argument.
  ViewWindow (*op)(float);
  float argument;
  ViewWindow expected;
};

TEST(ViewWindow, ClampZoomScrollAndPan) {
  // Worked cases: clamping 900..950 to minimum length 200 gives 200 ending at 1000, so {800,
  // 1000}; zooming 1000..2000 by 0.5 gives length 500 placed by the anchor, centre 1500 giving
  // {1250, 1750}; a 0.01 factor would give 10, below the minimum 300, so the length stays 300 from
  // the left-edge anchor; scrolling to 0.5 starts at 0.5 * (1100 - 100) = 500; panning moves by
  // delta window lengths, 1.0 * 100 moving 200 to 300.
  const WindowCase cases[] = {
      {"clamp raises the length to the minimum and moves the start",
       [](float) { return clamp_view_window(900, 950, 1000, 200); },
       0,
       {800, 1000}},
      {"clamp keeps the length within a short signal",
       [](float) { return clamp_view_window(0, 10, 50, 200); },
       0,
       {0, 50}},
      {"clamp of an inverted window", [](float) { return clamp_view_window(30, 10, 100, 0); }, 0, {30, 31}},
      {"clamp of an empty signal", [](float) { return clamp_view_window(5, 9, 0, 0); }, 0, {0, 1}},
      {"zoom in around the centre",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 10, f, 0.5f); },
       0.5f,
       {1250, 1750}},
      {"zoom in keeping the left edge",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 10, f, 0.0f); },
       0.5f,
       {1000, 1500}},
      {"zoom keeping the right edge",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 10, f, 1.0f); },
       0.5f,
       {1500, 2000}},
      {"zoom with a NaN factor keeps the length",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 10, f, 0.5f); },
       kNaN,
       {1000, 2000}},
      {"zoom with a tiny factor keeps the length",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 10, f, 0.5f); },
       1e-8f,
       {1000, 2000}},
      {"zoom with a NaN anchor uses the centre",
       [](float a) { return zoom_view_window(1000, 2000, 10000, 10, 0.5f, a); },
       kNaN,
       {1250, 1750}},
      {"zoom out past the signal",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 10, f, 0.5f); },
       1000.0f,
       {0, 10000}},
      {"zoom in stops at the minimum",
       [](float f) { return zoom_view_window(1000, 2000, 10000, 300, f, 0.0f); },
       0.01f,
       {1000, 1300}},
      {"scroll to the middle",
       [](float r) { return scroll_view_window_to_ratio(0, 100, 1100, 10, r); },
       0.5f,
       {500, 600}},
      {"scroll ratio 2 acts as 1",
       [](float r) { return scroll_view_window_to_ratio(0, 100, 1100, 10, r); },
       2.0f,
       {1000, 1100}},
      {"scroll ratio NaN acts as 0",
       [](float r) { return scroll_view_window_to_ratio(300, 400, 1100, 10, r); },
       kNaN,
       {0, 100}},
      {"pan left stops at 0", [](float d) { return pan_view_window(0, 100, 1000, 10, d); }, -1.0f, {0, 100}},
      {"pan right stops at the end", [](float d) { return pan_view_window(0, 100, 1000, 10, d); }, 20.0f, {900, 1000}},
      {"pan by one length", [](float d) { return pan_view_window(200, 300, 1000, 10, d); }, 1.0f, {300, 400}},
      {"pan left by half a length", [](float d) { return pan_view_window(200, 300, 1000, 10, d); }, -0.5f, {150, 250}},
      {"pan by infinity does not move",
       [](float d) { return pan_view_window(200, 300, 1000, 10, d); },
       kInf,
       {200, 300}},
      {"pan saturates at the largest frame",
       [](float d) { return pan_view_window(kMax - 10, kMax, kMax, 1, d); },
       1e30f,
       {kMax - 10, kMax}},
      {"pan saturates at 0 for a huge negative delta",
       [](float d) { return pan_view_window(100, 110, kMax, 1, d); },
       -1e30f,
       {0, 10}},
  };
  for (const WindowCase& c : cases) {
    // Tags each failure with the case's name, since every case runs through the same EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.op(c.argument), c.expected);
  }
}

TEST(ViewWindow, RatioInsideTheWindow) {
  // The position is start + ratio * length over the signal: (100 + 0.5 * 100) / 1000 = 0.15; a NaN
  // ratio gives the window start, 0.1, and 5 is held to the window end, 0.2.
  EXPECT_FLOAT_EQ(ratio_in_view_window(100, 200, 1000, 1, 0.5f), 0.15f);
  EXPECT_EQ(ratio_in_view_window(100, 200, 1000, 1, kNaN), 0.1f);
  EXPECT_EQ(ratio_in_view_window(100, 200, 1000, 1, 5.0f), 0.2f);
  // Clamping first turns 900..950 into 800..1000, so ratio 1 lands on 1000 / 1000 = 1.0.
  EXPECT_EQ(ratio_in_view_window(900, 950, 1000, 200, 1.0f), 1.0f);  // the window is clamped first
  // An empty signal gives 1.0 rather than dividing by zero.
  EXPECT_EQ(ratio_in_view_window(0, 0, 0, 0, 1.0f), 1.0f);
}

}  // namespace
