// CPU geometry of the vector renderer: convex polygon recognition, the
// antialiased triangulation of simple polygons (which decides whether a fill
// may skip the stencil) and path flattening.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "gui_runtime/native_plume/renderer/tessellate.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace scn = generic_runtime::scene;
using renderer::flatten;
using renderer::is_convex_polygon;

// The cases cover both winding directions and degenerate inputs. Winding is expected not to
// matter, and a collinear vertex lying on an edge still counts as convex. Two points, points all
// on one line, a crossing outline and an outline that doubles back along an edge are all expected
// to be rejected.
TEST(TessellateTest, ConvexPolygonsAreRecognised) {
  struct Case {
    const char* name;
    std::vector<scn::Point> points;
    bool convex;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"square the other way round", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
      {"collinear point on an edge", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"L shape", {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}, false},
      {"pentagram (turns twice)", {{5, 0}, {8, 10}, {0, 4}, {10, 4}, {2, 10}}, false},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      {"folds back on itself", {{0, 0}, {10, 0}, {5, 0}, {5, 5}}, false},
      {"two points", {{0, 0}, {10, 0}}, false},
      {"all on one line", {{0, 0}, {5, 0}, {10, 0}}, false},
  };
  // Streaming the case name into the failure message shows which table row failed, since the loop
  // shares one test.
  for (const Case& c : cases) EXPECT_EQ(is_convex_polygon(c.points), c.convex) << c.name;
}

TEST(TessellateTest, FlattenFollowsCurvesWithinTolerance) {
  scn::BezPath path;
  path.move_to({0, 0});
  path.quad_to({50, 100}, {100, 0});
  path.curve_to({100, 50}, {0, 50}, {0, 0});
  path.close_path();
  const double tolerance = 0.25;
  // The scale of 2 is applied before flattening, so the tolerance is checked in transformed
  // coordinates. The quadratic (0,0) → (50,100) → (100,0) becomes x = 200t, y = 400t(1−t), which
  // is the formula used below.
  const auto subpaths = flatten(path, scn::Affine::scale(2.0), tolerance);
  ASSERT_EQ(subpaths.size(), 1u);
  EXPECT_TRUE(subpaths[0].closed);
  // A coarse flattening that kept only the endpoints would fail here, well before the tolerance
  // check runs.
  EXPECT_GT(subpaths[0].points.size(), 20u);
  // The chord midpoints of the quadratic stay within tolerance of the curve.
  const auto& pts = subpaths[0].points;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const scn::Point a = pts[i], b = pts[i + 1];
    // The quadratic ends at x = 200. The first chord whose x stops increasing belongs to the
    // cubic, so the check ends there.
    if (!(a.x < b.x)) break;  // the quadratic runs left to right; the cubic comes back
    const scn::Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // Worked example: a chord midpoint at x = 100 gives t = 0.5 and curve_y = 400 · 0.5 · 0.5 =
    // 100.
    const double t = mid.x / 200.0;
    const double curve_y = 400.0 * t * (1.0 - t);  // the quadratic scaled by 2: x = 200 t
    // The 1% slack absorbs floating-point rounding in the midpoint and in the curve formula.
    EXPECT_LE(std::abs(curve_y - mid.y), tolerance * 1.01) << "near x " << mid.x;
  }
}

// Each case puts a NaN into one point of an element in the first subpath. The second subpath is
// entirely finite, yet the whole result is expected to be empty, not just the bad subpath.
TEST(TessellateTest, FlattenDropsPathsWithNonFiniteValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    scn::PathVerb verb;
    int point;
  };
  const Case cases[] = {{"line end", scn::PathVerb::LineTo, 0},
                        {"quad control", scn::PathVerb::QuadTo, 0},
                        {"cubic end", scn::PathVerb::CurveTo, 2}};
  for (const Case& c : cases) {
    scn::BezPath path;
    path.move_to({0, 0});
    path.line_to({10, 0});
    // PathEl always carries three points. The case names tell which index each verb reads: the end
    // for LineTo at 0, the control for QuadTo at 0, and the end for CurveTo at 2.
    scn::PathEl el{c.verb, {{5, 5}, {6, 6}, {7, 7}}};
    el.p[c.point].y = nan;
    path.elements.push_back(el);
    path.close_path();
    path.move_to({20, 20});
    path.line_to({30, 20});
    path.line_to({30, 30});
    EXPECT_TRUE(flatten(path, scn::Affine::identity(), 0.25).empty()) << c.name;
  }
  scn::BezPath fine;
  fine.move_to({0, 0});
  fine.line_to({10, 0});
  fine.line_to({10, 10});
  // A NaN in the first transform coefficient makes every transformed point non-finite, and this
  // too is expected to yield nothing.
  EXPECT_TRUE(flatten(fine, scn::Affine{nan, 0, 0, 1, 0, 0}, 0.25).empty()) << "non-finite transform";
}

}  // namespace
