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
using renderer::CoverageVertex;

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
  for (const Case& c : cases) EXPECT_EQ(is_convex_polygon(c.points), c.convex) << c.name;
}

std::vector<scn::Point> star_points(int points, double outer, double inner) {
  std::vector<scn::Point> p;
  for (int k = 0; k < points; ++k) {
    const double angle = 2.0 * std::numbers::pi * k / points;
    const double r = k % 2 ? inner : outer;
    p.push_back({50 + std::cos(angle) * r, 50 + std::sin(angle) * r});
  }
  return p;
}

double signed_area(scn::Point a, scn::Point b, scn::Point c) {
  return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
}

TEST(TessellateTest, SimplePolygonsAreTriangulatedWithEdgeFeathers) {
  struct Case {
    const char* name;
    std::vector<scn::Point> points;
    bool accepted;
  };
  std::vector<scn::Point> circle;
  for (int k = 0; k < 200; ++k)
    circle.push_back({50 + 40 * std::cos(k * std::numbers::pi / 100), 50 + 40 * std::sin(k * std::numbers::pi / 100)});
  const Case cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"square the other way round", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
      {"L shape", {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}, true},
      {"ten-pointed star", star_points(10, 34, 14), true},
      {"triangle with 27 degree corners (bevelled)", {{10.3, 10.2}, {70.6, 10.2}, {10.3, 40.7}}, true},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
      {"pentagram (crosses itself)", {{5, 0}, {8, 10}, {0, 4}, {10, 4}, {2, 10}}, false},
      {"sliver thinner than a pixel", {{0, 0}, {10, 0}, {10, 0.6}, {0, 0.6}}, false},
      {"arms closer than a pixel",
       {{0, 0}, {10, 0}, {10, 10}, {5.25, 10}, {5.25, 2}, {4.75, 2}, {4.75, 10}, {0, 10}},
       false},
      {"too many points", circle, false},
      {"two points", {{0, 0}, {10, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CoverageVertex> triangles;
    ASSERT_EQ(renderer::append_polygon_antialiased(c.points, triangles), c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(triangles.empty());
      continue;
    }
    ASSERT_EQ(triangles.size() % 3, 0u);
    // Sampled on a fine grid: no point lies strictly inside two triangles
    // (so nothing blends twice), and the coverage integrated over the
    // triangles is the polygon's area, give or take what corners add or take.
    double area = 0.0;
    for (std::size_t i = 0; i < c.points.size(); ++i)
      area += signed_area({0, 0}, c.points[i], c.points[(i + 1) % c.points.size()]);
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const CoverageVertex& v : triangles) {
      x0 = std::min(x0, v.p.x), y0 = std::min(y0, v.p.y), x1 = std::max(x1, v.p.x), y1 = std::max(y1, v.p.y);
    }
    const double dx = 0.0191, dy = 0.0173;
    double mass = 0.0;
    for (double y = y0 + dy / 2; y < y1; y += dy * 10)
      for (double x = x0 + dx / 2; x < x1; x += dx * 10) {
        int inside = 0;
        for (std::size_t i = 0; i < triangles.size(); i += 3) {
          const CoverageVertex &a = triangles[i], &b = triangles[i + 1], &t = triangles[i + 2];
          const double whole = signed_area(a.p, b.p, t.p);
          const double wa = signed_area(b.p, t.p, {x, y}) / whole, wb = signed_area(t.p, a.p, {x, y}) / whole;
          const double wc = 1.0 - wa - wb;
          if (!(wa > 0 && wb > 0 && wc > 0)) continue;
          ++inside;
          const double cov = wa * a.coverage + wb * b.coverage + wc * t.coverage + a.edge[0] * x + a.edge[1] * y + a.edge[2];
          mass += std::clamp(cov, 0.0, 1.0) * dx * dy * 100;
        }
        ASSERT_LE(inside, 1) << "at (" << x << ", " << y << ")";
      }
    EXPECT_NEAR(mass, std::abs(area), 0.1 * static_cast<double>(c.points.size()) + 0.01 * std::abs(area));
  }
}

TEST(TessellateTest, FlattenFollowsCurvesWithinTolerance) {
  scn::BezPath path;
  path.move_to({0, 0});
  path.quad_to({50, 100}, {100, 0});
  path.curve_to({100, 50}, {0, 50}, {0, 0});
  path.close_path();
  const double tolerance = 0.25;
  const auto subpaths = flatten(path, scn::Affine::scale(2.0), tolerance);
  ASSERT_EQ(subpaths.size(), 1u);
  EXPECT_TRUE(subpaths[0].closed);
  EXPECT_GT(subpaths[0].points.size(), 20u);
  // The chord midpoints of the quadratic stay within tolerance of the curve.
  const auto& pts = subpaths[0].points;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const scn::Point a = pts[i], b = pts[i + 1];
    if (!(a.x < b.x)) break;  // the quadratic runs left to right; the cubic comes back
    const scn::Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double t = mid.x / 200.0;
    const double curve_y = 400.0 * t * (1.0 - t);  // the quadratic scaled by 2: x = 200 t
    EXPECT_LE(std::abs(curve_y - mid.y), tolerance * 1.01) << "near x " << mid.x;
  }
}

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
  EXPECT_TRUE(flatten(fine, scn::Affine{nan, 0, 0, 1, 0, 0}, 0.25).empty()) << "non-finite transform";
}

}  // namespace
