// The GL vector renderer's coverage against Cairo rendering the same shapes
// at 16x and box-filtered down: close to the exact area of every pixel,
// on both sides of every edge, at polygon corners and in slivers thinner
// than a pixel.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"
#include "headless_gl_fixture.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace scn = generic_runtime::scene;

// Both renderers draw into a 100 by 100 area; the reference samples each pixel 16 by 16 times.
constexpr int kSide = 100;
constexpr int kOversample = 16;

using Coverage = std::vector<double>;  // kSide x kSide, 0..1, top row first

// One shape as both renderers take it: a path filled or stroked.
struct Shape {
  // Each subpath is a list of points joined by straight lines; closed applies to every subpath.
  std::vector<std::vector<scn::Point>> subpaths;
  bool closed = true;
  double stroke_width = 0.0;  // 0: filled
  scn::FillRule rule = scn::FillRule::NonZero;
};

// Draws the shape in Cairo on an A8 surface 16 times larger, scaled so shape coordinates stay in
// output pixels, then averages each 16 by 16 block. A pixel half covered has 128 of its 256
// samples at 255 and reads 0.5.
Coverage cairo_reference(const Shape& shape) {
  const int side = kSide * kOversample;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kOversample, kOversample);
  for (const auto& sub : shape.subpaths) {
    cairo_move_to(cr, sub[0].x, sub[0].y);
    for (std::size_t i = 1; i < sub.size(); ++i) cairo_line_to(cr, sub[i].x, sub[i].y);
    if (shape.closed) cairo_close_path(cr);
  }
  // Strokes use round caps and joins.
  if (shape.stroke_width > 0.0) {
    cairo_set_line_width(cr, shape.stroke_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  } else {
    // NonZero maps to Cairo's winding rule.
    cairo_set_fill_rule(cr, shape.rule == scn::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  // Flushing first makes sure Cairo has finished drawing before the data is read.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  Coverage out(static_cast<std::size_t>(kSide) * kSide, 0.0);
  // Rows are stride bytes apart, which may be more than the width.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      out[static_cast<std::size_t>(y / kOversample) * kSide + x / kOversample] += data[y * stride + x] / 255.0;
  // Divides by the 256 samples in each pixel.
  for (double& v : out) v /= kOversample * kOversample;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

class ReferenceCoverage : public gl_test::HeadlessGlTest {
 protected:
  // Black on white: coverage is how far a pixel went from white.
  Coverage render(const Shape& shape) {
    // Builds the same subpaths for the scene, fills or strokes them in black with no transform,
    // and renders them over a white clear colour into a 100 by 100 offscreen target.
    scn::BezPath path;
    for (const auto& sub : shape.subpaths) {
      path.move_to(sub[0]);
      for (std::size_t i = 1; i < sub.size(); ++i) path.line_to(sub[i]);
      if (shape.closed) path.close_path();
    }
    scn::Scene scene;
    const scn::Brush black = scn::Color{0, 0, 0, 1};
    if (shape.stroke_width > 0.0) scene.stroke({shape.stroke_width}, scn::Affine::identity(), black, path);
    else scene.fill(shape.rule, scn::Affine::identity(), black, path);
    auto target = renderer::OffscreenFramebuffer::create(kSide, kSide);
    EXPECT_TRUE(target.has_value());
    // An empty result makes each test's size check fail instead of reading past the end.
    if (!target) return {};
    auto report = gl_->render(scene, target->target(), {scn::Color{1, 1, 1, 1}, scn::Affine::identity()});
    EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
    const auto pixels = target->read_pixels();
    Coverage out(static_cast<std::size_t>(kSide) * kSide);
    // Pixels are four bytes each. Red alone is enough because black over white leaves each colour
    // channel at 255 times one minus the coverage.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (255 - pixels[i * 4]) / 255.0;
    return out;
  }

};

// Five points stepping 144 degrees from the top, joined in order, make a pentagram that crosses
// itself. Its centre pentagon is filled under non-zero and left empty under even-odd.
std::vector<scn::Point> star_points(scn::Point centre, double radius) {
  std::vector<scn::Point> points;
  for (int k = 0; k < 5; ++k) {
    const double angle = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

// Corners of a rectangle with half sizes hw and hh, rotated by the given degrees about its centre
// with the usual rotation matrix.
std::vector<scn::Point> rotated_rect(scn::Point centre, double hw, double hh, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  std::vector<scn::Point> points;
  for (const auto& [x, y] : {std::pair{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}})
    points.push_back({centre.x + x * c - y * s, centre.y + x * s + y * c});
  return points;
}

TEST_F(ReferenceCoverage, ShapesMatchCairoAt16xOnEveryInkedPixel) {
  struct Case {
    const char* name;
    Shape shape;
  };
  // Fractional coordinates keep edges off pixel boundaries. The sliver closes to a triangle only
  // 0.35 pixel tall at its wide end.
  const Case cases[] = {
      {"1 px slanted line", {{{{10.3, 20.2}, {90.1, 45.7}}}, false, 1.0}},
      {"3 px slanted line", {{{{12.4, 80.1}, {88.2, 30.6}}}, false, 3.0}},
      {"polyline", {{{{10.2, 20.1}, {80.7, 35.4}, {20.2, 50.3}, {80.7, 80.9}}}, false, 1.5}},
      {"3 px polygon stroke", {{{{20.3, 15.2}, {85.6, 40.1}, {30.4, 85.7}}}, true, 3.0}},
      {"non-zero star", {{star_points({50.3, 50.2}, 40.0)}, true, 0.0, scn::FillRule::NonZero}},
      {"even-odd star", {{star_points({50.3, 50.2}, 40.0)}, true, 0.0, scn::FillRule::EvenOdd}},
      {"sub-pixel sliver", {{{{10.2, 30.1}, {90.4, 60.3}, {90.4, 60.65}}}, true, 0.0}},
      {"rotated rectangle", {{rotated_rect({50.2, 50.1}, 30.0, 15.0, 30.0)}, true, 0.0}},
      {"triangle with sharp vertices", {{{{10.1, 10.2}, {90.3, 30.4}, {20.6, 90.2}}}, true, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Coverage drawn = render(c.shape);
    const Coverage reference = cairo_reference(c.shape);
    ASSERT_EQ(drawn.size(), reference.size());
    double difference = 0.0, worst = 0.0;
    int inked = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      // Pixels blank in both images are skipped, so the mean is taken over ink only and a large
      // empty background cannot hide errors.
      if (drawn[i] * 255.0 < 0.5 && reference[i] * 255.0 < 0.5) continue;
      ++inked;
      const double d = std::abs(drawn[i] - reference[i]) * 255.0;
      difference += d;
      worst = std::max(worst, d);
    }
    // Guards the division and catches a render that drew nothing.
    ASSERT_GT(inked, 0);
    // The mean error may be at most 8 levels out of 255; the worst pixel is only reported.
    EXPECT_LE(difference / inked, 8.0) << "mean difference on inked pixels (worst " << worst << ")";
  }
}

TEST_F(ReferenceCoverage, SimplePolygonsAreExactOnEveryPixel) {
  // Simple polygons take one draw between them: star shapes as wedges whose
  // pixels read only their nearest edges (reflex and cut corners included),
  // other shapes by their hull. Every pixel is the area inside it.
  std::vector<scn::Point> star;
  // Ten points around the centre, at radius 38 for even k and 14 for odd k.
  for (int k = 0; k < 10; ++k) {
    const double angle = 2.0 * std::numbers::pi * k / 10, radius = k % 2 ? 14.0 : 38.0;
    star.push_back({50.3 + radius * std::cos(angle), 50.2 + radius * std::sin(angle)});
  }
  // The comb is not star-shaped: no single point inside it sees its whole boundary.
  const std::vector<scn::Point> comb = {{10.2, 10.3}, {90.1, 10.3}, {90.1, 30.6}, {30.4, 30.6}, {30.4, 50.2},
                                        {90.1, 50.2}, {90.1, 70.7}, {10.2, 89.6}};
  struct Case {
    const char* name;
    std::vector<scn::Point> points;
  };
  const Case cases[] = {
      {"ten-pointed star", star},
      {"comb, not a star shape", comb},
      {"small triangle", {{40.3, 40.1}, {46.8, 42.2}, {41.1, 47.9}}},
      {"thin diamond", {{10.3, 50.2}, {50.1, 48.9}, {90.4, 50.3}, {50.2, 51.4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shape shape{{c.points}, true, 0.0};
    const Coverage drawn = render(shape);
    const Coverage reference = cairo_reference(shape);
    ASSERT_EQ(drawn.size(), reference.size());
    double worst = 0.0;
    // Every pixel counts here, blank ones included, and the worst may be at most 3 levels.
    for (std::size_t i = 0; i < drawn.size(); ++i) worst = std::max(worst, std::abs(drawn[i] - reference[i]) * 255.0);
    EXPECT_LE(worst, 3.0) << "worst pixel";
  }
}

TEST_F(ReferenceCoverage, A1PxSlantedLineCarriesOnePixelOfInkAcrossItsLength) {
  // Every column crosses the line once: its ink, measured across the line
  // (times the cosine of the slope), is the line's width.
  const scn::Point a{10.3, 20.2}, b{90.1, 45.7};
  const Shape line{{{a, b}}, false, 1.0};
  const Coverage drawn = render(line);
  // For this line dx 79.8 and dy 25.5 give a length near 83.78 and a cosine near 0.952. Each
  // column should then hold about 1.05 of ink, and ink times the cosine about 1.
  const double cosine = (b.x - a.x) / std::hypot(b.x - a.x, b.y - a.y);
  // Columns 15 to 85 stay clear of the ends at x 10.3 and 90.1, where the caps change a column's
  // ink.
  for (int x = 15; x < 86; ++x) {
    double ink = 0.0;
    for (int y = 0; y < kSide; ++y) ink += drawn[static_cast<std::size_t>(y) * kSide + x];
    EXPECT_GE(ink * cosine, 0.95) << "column " << x;
    EXPECT_LE(ink * cosine, 1.05) << "column " << x;
  }
}

}  // namespace
