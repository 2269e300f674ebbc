// Pixel checks of the GL vector renderer on a headless EGL context (Mesa's
// llvmpipe): the scene is rendered into an offscreen framebuffer and read back.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/svg_document.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace scn = generic_runtime::scene;
using renderer::GlRenderer;
using renderer::HeadlessGlContext;
using renderer::OffscreenFramebuffer;

struct Rgba {
  int r, g, b, a;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
const scn::Color kWhiteBase{1, 1, 1, 1};

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 3) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  renderer::RenderReport report;
  Rgba at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
};

struct Probe {
  int x, y;
  Rgba expected;
};

scn::BezPath square(double x0, double y0, double x1, double y1) {
  scn::BezPath p;
  p.move_to({x0, y0});
  p.line_to({x1, y0});
  p.line_to({x1, y1});
  p.line_to({x0, y1});
  p.close_path();
  return p;
}

scn::Brush solid(const Rgba& c, float alpha = 1.0f) {
  return scn::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha};
}

class VectorRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto made = HeadlessGlContext::create();
    if (!made) {
      context_error_ = new std::string(made.error());
      return;
    }
    context_ = made->release();
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }

  void SetUp() override {
    // The renderer tests need a GL context; without one they fail, never skip.
    ASSERT_NE(context_, nullptr) << "no headless OpenGL context: " << (context_error_ ? *context_error_ : "");
    ASSERT_TRUE(context_->make_current());
    auto made = GlRenderer::create();
    ASSERT_TRUE(made.has_value()) << made.error();
    renderer_ = std::move(*made);
  }
  void TearDown() override { renderer_.reset(); }

  Frame render(const scn::Scene& scene, int width = 100, int height = 100, scn::Color base = kWhiteBase,
               scn::Affine root = scn::Affine::identity()) {
    Frame frame;
    auto target = OffscreenFramebuffer::create(width, height);
    EXPECT_TRUE(target.has_value()) << target.error();
    if (!target) return frame;
    auto report = renderer_->render(scene, target->target(), {base, root});
    EXPECT_TRUE(report.has_value()) << report.error();
    if (report) frame.report = *report;
    frame.width = width;
    frame.height = height;
    frame.pixels = target->read_pixels();
    return frame;
  }

  void expect_probes(const Frame& frame, const std::vector<Probe>& probes, int tolerance = 3) {
    for (const Probe& p : probes)
      EXPECT_TRUE(near(frame.at(p.x, p.y), p.expected, tolerance)) << "at (" << p.x << ", " << p.y << ")";
  }

  static inline HeadlessGlContext* context_ = nullptr;
  static inline std::string* context_error_ = nullptr;
  std::unique_ptr<GlRenderer> renderer_;
};

TEST_F(VectorRendererTest, FillRulesOnNestedSquares) {
  struct Case {
    scn::FillRule rule;
    bool inner_reversed;
    Rgba inner;
  };
  const Case cases[] = {
      {scn::FillRule::EvenOdd, false, kWhite},
      {scn::FillRule::NonZero, false, kBlue},
      {scn::FillRule::NonZero, true, kWhite},
      {scn::FillRule::EvenOdd, true, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(c.rule) << " reversed " << c.inner_reversed);
    scn::BezPath path = square(10, 10, 90, 90);
    const scn::BezPath inner = c.inner_reversed ? square(70, 30, 30, 70) : square(30, 30, 70, 70);
    path.elements.insert(path.elements.end(), inner.elements.begin(), inner.elements.end());
    scn::Scene scene;
    scene.fill(c.rule, scn::Affine::identity(), solid(kBlue), path);
    const Frame frame = render(scene);
    expect_probes(frame, {{20, 50, kBlue}, {50, 20, kBlue}, {50, 50, c.inner}, {5, 5, kWhite}, {95, 50, kWhite}});
    EXPECT_EQ(frame.report.draw_calls, 2u) << "coverage sum and cover";
  }
}

TEST_F(VectorRendererTest, StencilledFillsThatDoNotMeetShareTheirPasses) {
  // Square rings (even-odd) side by side: apart, they share one coverage
  // sum and one cover draw; overlapping, the later one must still be drawn
  // over the earlier one.
  auto ring = [](double x) {
    scn::BezPath p = square(x, 40, x + 20, 60);
    const scn::BezPath hole = square(x + 6, 46, x + 14, 54);
    p.elements.insert(p.elements.end(), hole.elements.begin(), hole.elements.end());
    return p;
  };
  struct Case {
    const char* name;
    std::vector<double> xs;
    std::uint32_t draw_calls;
    std::vector<Probe> probes;
  };
  const Rgba purple{128, 0, 127, 255};     // half blue over red
  const Rgba light_blue{127, 127, 255, 255};  // half blue over white
  const Case cases[] = {
      {"apart",
       {2, 26, 50, 74},
       2,
       {{4, 50, kRed}, {12, 50, kWhite}, {28, 50, light_blue}, {36, 50, kWhite}, {52, 50, kRed}, {76, 50, light_blue}}},
      // The third meets neither and joins the second's passes.
      {"second overlaps first", {10, 22, 60}, 4, {{12, 50, kRed}, {24, 50, purple}, {39, 50, light_blue}, {62, 50, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scn::Scene scene;
    for (std::size_t i = 0; i < c.xs.size(); ++i)
      scene.fill(scn::FillRule::EvenOdd, scn::Affine::identity(), i % 2 ? solid(kBlue, 0.5f) : solid(kRed), ring(c.xs[i]));
    const Frame frame = render(scene);
    EXPECT_EQ(frame.report.draw_calls, c.draw_calls);
    expect_probes(frame, c.probes);
  }
}

TEST_F(VectorRendererTest, ThickStrokedRectangleHasRoundOuterCorners) {
  // Outline of (30, 30)..(70, 70), 20 wide: the outer corner is a quarter
  // circle of radius 10 around (30, 30); the inner corner stays square.
  const std::vector<Probe> probes = {
      {21, 21, kWhite}, {23, 23, kRed},   {21, 50, kRed},  {18, 50, kWhite}, {39, 39, kRed},
      {41, 50, kWhite}, {50, 50, kWhite}, {78, 78, kWhite}, {76, 76, kRed},  {50, 78, kRed},
  };
  const scn::Shape shapes[] = {scn::Rect{30, 30, 70, 70}, square(30, 30, 70, 70)};
  for (const scn::Shape& shape : shapes) {
    SCOPED_TRACE(shape.index() == 0 ? "rectangle" : "path");
    scn::Scene scene;
    scene.stroke({20.0}, scn::Affine::identity(), solid(kRed), shape);
    expect_probes(render(scene), probes);
  }
}

TEST_F(VectorRendererTest, BorderedBoxLooksLikeItsFillThenItsStroke) {
  // A fill directly followed by a stroke of the same box is drawn in one
  // pass; with anything between them, in two. Both must look the same.
  const scn::Shape shapes[] = {scn::Rect{20, 20, 80, 80}, scn::RoundedRect{{20, 20, 80, 80}, 12}};
  for (const scn::Shape& shape : shapes) {
    for (bool separated : {false, true}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape.index() << " separated " << separated);
      scn::Scene scene;
      scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kBlue), shape);
      if (separated) scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kRed), scn::Rect{0, 0, 0, 0});
      scene.stroke({10.0}, scn::Affine::identity(), solid(kRed, 0.5f), shape);
      expect_probes(render(scene), {{50, 50, kBlue},
                                    {23, 50, {128, 0, 128, 255}},
                                    {17, 50, {255, 128, 128, 255}},
                                    {50, 83, {255, 128, 128, 255}},
                                    {10, 50, kWhite}},
                    2);
    }
  }
}

TEST_F(VectorRendererTest, TranslucentStrokeBlendsOncePerPixel) {
  // Half-transparent red over white is (255, 128, 128) everywhere the stroke
  // covers, including the joints, the caps and where the polyline crosses itself.
  const Rgba half{255, 128, 128, 255};
  scn::BezPath path;
  path.move_to({10, 40});
  path.line_to({50, 40});
  path.line_to({50, 10});
  path.move_to({10, 80});
  path.line_to({90, 80});
  path.line_to({60, 95});
  path.line_to({60, 60});
  scn::Scene scene;
  scene.stroke({10.0}, scn::Affine::identity(), solid(kRed, 0.5f), path);
  scn::BezPath closed;
  closed.move_to({70, 10});
  closed.line_to({90, 30});
  closed.line_to({70, 50});
  closed.close_path();
  scene.stroke({6.0}, scn::Affine::identity(), solid(kRed, 0.5f), closed);
  const Frame frame = render(scene);
  expect_probes(frame, {{50, 40, half},
                        {52, 42, half},
                        {30, 40, half},
                        {50, 20, half},
                        {6, 40, half},
                        {60, 80, half},
                        {61, 79, half},
                        {70, 10, half},
                        {70, 50, half},
                        {30, 60, kWhite}},
                2);
}

TEST_F(VectorRendererTest, ClipsNestAndRestore) {
  scn::Scene scene;
  // A rectangle clip around a circle clip around a diamond clip.
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Rect{10, 10, 60, 90});
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Circle{{50, 50}, 30});
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kBlue), scn::Rect{0, 0, 100, 100});
  scn::BezPath diamond;
  diamond.move_to({45, 30});
  diamond.line_to({65, 50});
  diamond.line_to({45, 70});
  diamond.line_to({25, 50});
  diamond.close_path();
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), diamond);
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kRed), scn::Rect{0, 0, 100, 100});
  scene.pop_layer();
  // Back in the circle: green below the diamond's tip only where the circle is.
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kGreen), scn::Rect{0, 74, 100, 100});
  scene.pop_layer();
  scene.pop_layer();
  // An empty clip hides what it holds, including nested layers.
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Rect{5, 5, 5, 50});
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Rect{0, 0, 100, 100});
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kRed), scn::Rect{0, 0, 100, 100});
  scene.pop_layer();
  scene.pop_layer();
  // A pop without a layer changes nothing; after all pops nothing clips.
  scene.pop_layer();
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kGreen), scn::Rect{85, 0, 100, 100});
  const Frame frame = render(scene);
  expect_probes(frame, {
                           {45, 50, kRed},     // inside all three
                           {28, 35, kBlue},    // inside rectangle and circle, outside the diamond
                           {58, 50, kRed},     // diamond inside the rectangle
                           {62, 50, kWhite},   // diamond and circle, but right of the rectangle
                           {15, 50, kWhite},   // rectangle, outside the circle
                           {50, 15, kWhite},   // rectangle, above the circle
                           {45, 76, kGreen},   // below the diamond, inside the circle
                           {20, 95, kWhite},   // green fill, but outside the circle
                           {90, 50, kGreen},   // drawn after every clip closed
                           {5, 30, kWhite},    // the empty clip drew nothing
                       });
}

TEST_F(VectorRendererTest, StencilledFillsAndStrokesInsideAShapeClip) {
  scn::Scene scene;
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Circle{{50, 50}, 35});
  // An L shape (concave, so stencilled) reaching beyond the circle.
  scn::BezPath l_shape;
  l_shape.move_to({0, 0});
  l_shape.line_to({40, 0});
  l_shape.line_to({40, 60});
  l_shape.line_to({100, 60});
  l_shape.line_to({100, 100});
  l_shape.line_to({0, 100});
  l_shape.close_path();
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kBlue), l_shape);
  scn::BezPath line;
  line.move_to({60, 10});
  line.line_to({60, 45});
  line.line_to({95, 45});
  scene.stroke({6.0}, scn::Affine::identity(), solid(kRed), line);
  scene.pop_layer();
  // After the clip: the same stroke shape again, unclipped, further down.
  scn::BezPath after;
  after.move_to({90, 70});
  after.line_to({90, 98});
  scene.stroke({4.0}, scn::Affine::identity(), solid(kGreen), after);
  expect_probes(render(scene), {{30, 30, kBlue},
                                {50, 30, kWhite},   // the L's notch
                                {60, 70, kBlue},
                                {10, 90, kWhite},   // L, but outside the circle
                                {60, 30, kRed},
                                {75, 45, kRed},
                                {60, 12, kWhite},   // stroke outside the circle
                                {90, 45, kWhite},
                                {90, 90, kGreen}});
}

TEST_F(VectorRendererTest, ShapeClipsBeyondTheStencilDepthFallBackToTheirBounds) {
  // Sixteen nested circle clips, each a little smaller; the sixteenth no
  // longer fits in the stencil and clips by its bounding box.
  scn::Scene scene;
  for (int i = 0; i < 16; ++i)
    scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Circle{{50, 50}, 45.0 - i});
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kBlue), scn::Rect{0, 0, 100, 100});
  for (int i = 0; i < 16; ++i) scene.pop_layer();
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kRed), scn::Rect{0, 0, 10, 10});
  const Frame frame = render(scene);
  EXPECT_EQ(frame.report.clips_approximated, 1u);
  // Radius 31 is the innermost clip the stencil holds; radius 30 clips to
  // its box (20, 20)..(80, 80).
  expect_probes(frame, {{50, 50, kBlue},
                        {50, 79, kBlue},
                        {71, 71, kBlue},  // outside radius 30, inside 31 and the box
                        {50, 80, kWhite},
                        {22, 22, kWhite},
                        {5, 5, kRed}});
}

TEST_F(VectorRendererTest, ClipByRotatedRectangleUsesItsShape) {
  scn::Scene scene;
  // A square turned by 45 degrees about (50, 50): a diamond reaching 20 * sqrt(2).
  const double s = std::sqrt(0.5);
  const scn::Affine rotate{s, s, -s, s, 50, 50};
  scene.push_layer(scn::BlendMode::Clip, 1.0f, rotate, scn::Rect{-20, -20, 20, 20});
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kBlue), scn::Rect{0, 0, 100, 100});
  scene.pop_layer();
  expect_probes(render(scene), {{50, 50, kBlue}, {50, 25, kBlue}, {30, 30, kWhite}, {75, 50, kBlue}, {72, 72, kWhite}});
}

TEST_F(VectorRendererTest, ClippedImage) {
  // 2 x 2 pixels: red, green / blue, half-transparent white.
  auto pixels = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
  const scn::ImageData image{pixels, 2, 2};
  scn::Scene scene;
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Rect{20, 20, 40, 60});
  scene.draw_image(image, scn::Affine{20, 0, 0, 20, 20, 20});
  scene.pop_layer();
  scene.draw_image(image, scn::Affine{10, 0, 0, 10, 70, 70});
  const Frame frame = render(scene, 100, 100, scn::Color{0, 0, 0, 1});
  const Rgba black{0, 0, 0, 255};
  expect_probes(frame, {{22, 22, kRed},
                        {22, 57, kBlue},
                        {45, 25, black},
                        {45, 55, black},
                        {15, 30, black},
                        {72, 72, kRed},
                        {88, 72, kGreen},
                        {88, 88, {128, 128, 128, 255}}},
                4);
  EXPECT_EQ(frame.report.images_skipped, 0u);
}

TEST_F(VectorRendererTest, ImagesTheRendererCannotTakeAreSkippedAndReported) {
  const auto limit = static_cast<std::uint64_t>(renderer_->max_texture_size());
  struct Case {
    const char* name;
    std::uint64_t width, height;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"wider than the texture limit", limit + 1, 1, (limit + 1) * 4},
      {"taller than the texture limit", 1, limit + 1, (limit + 1) * 4},
      {"fewer bytes than its size", 4, 4, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pixels = std::make_shared<const std::vector<std::uint8_t>>(c.bytes, std::uint8_t{0});
    scn::Scene scene;
    scene.draw_image({pixels, c.width, c.height}, scn::Affine::identity());
    scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kRed), scn::Rect{0, 0, 10, 10});
    const Frame frame = render(scene, 20, 20);
    EXPECT_EQ(frame.report.images_skipped, 1u);
    EXPECT_TRUE(near(frame.at(5, 5), kRed));
  }
}

constexpr char kTwoColourIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
    R"(<rect width="8" height="16" fill="#ff0000"/><rect x="8" width="8" height="16" fill="#0000ff"/></svg>)";

scn::SvgDocumentRef parse(const std::string& text) {
  auto doc = scn::parse_svg({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  EXPECT_TRUE(doc.has_value()) << doc.error();
  return doc ? *doc : nullptr;
}

// What a caller does to put a document into a rectangle: clip to the
// document's box and append the document's scene, both under the same scale.
void draw_icon(scn::Scene& scene, const scn::SvgDocumentRef& doc, scn::Rect rect) {
  const scn::Affine t{rect.width() / doc->width(), 0, 0, rect.height() / doc->height(), rect.x0, rect.y0};
  scene.push_layer(scn::BlendMode::Clip, 1.0f, t, scn::Rect{0, 0, doc->width(), doc->height()});
  scene.append(scn::import_svg(doc), t);
  scene.pop_layer();
}

TEST_F(VectorRendererTest, SvgIconIsDrawnInItsColoursAndCachedPerSize) {
  const scn::SvgDocumentRef doc = parse(kTwoColourIcon);
  ASSERT_NE(doc, nullptr);
  scn::Scene scene;
  draw_icon(scene, doc, {10, 10, 42, 26});  // 16 x 16 into 32 x 16
  const std::vector<Probe> probes = {{12, 12, kRed},   {24, 24, kRed},  {28, 12, kBlue},
                                     {40, 24, kBlue},  {45, 15, kWhite}, {20, 30, kWhite}};
  expect_probes(render(scene), probes);
  EXPECT_EQ(renderer_->cached_textures(), 1u);
  expect_probes(render(scene), probes);
  EXPECT_EQ(renderer_->cached_textures(), 1u) << "the same size is rasterised once";
  // At twice the scale the icon covers twice the pixels, from a raster of its own.
  const Frame scaled = render(scene, 100, 100, kWhiteBase, scn::Affine::scale(2.0));
  expect_probes(scaled, {{24, 24, kRed}, {50, 40, kRed}, {56, 24, kBlue}, {82, 50, kBlue}, {90, 30, kWhite}});
  EXPECT_EQ(renderer_->cached_textures(), 2u);
}

TEST(SvgDocumentTest, SizeIsIntrinsicElseViewBox) {
  struct Case {
    std::string text;
    double width, height;
  };
  const Case cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="12" viewBox="0 0 4 4"/>)", 16, 12},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 10"/>)", 24, 10},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="0 0 5 7"/>)", 5, 7},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const scn::SvgDocumentRef doc = parse(c.text);
    ASSERT_NE(doc, nullptr);
    EXPECT_DOUBLE_EQ(doc->width(), c.width);
    EXPECT_DOUBLE_EQ(doc->height(), c.height);
  }
  for (const std::string bad : {"", "not svg at all", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(scn::parse_svg({reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()}).has_value());
  }
}

TEST(SvgDocumentTest, ServesAsTheFrameworkIconParser) {
  corvane::gui::element::install_svg_parser(&scn::parse_svg_text);
  const auto icon = corvane::gui::element::parse_svg_icon(kTwoColourIcon);
  const auto broken = corvane::gui::element::parse_svg_icon("<svg");
  corvane::gui::element::install_svg_parser(nullptr);
  ASSERT_TRUE(icon.has_value());
  EXPECT_FLOAT_EQ((*icon)->width(), 16.0f);
  EXPECT_NE(dynamic_cast<const scn::SvgDocument*>(icon->get()), nullptr);
  EXPECT_FALSE(broken.has_value());
}

TEST_F(VectorRendererTest, DocumentsFromAnotherParserAreReportedNotDrawn) {
  struct Foreign : corvane::gui::element::SvgDocument {
    float width() const override { return 10.0f; }
    float height() const override { return 10.0f; }
  };
  scn::Scene scene;
  scene.draw_svg(std::make_shared<const Foreign>(), scn::Affine::identity());
  const Frame frame = render(scene, 20, 20);
  EXPECT_EQ(frame.report.svg_failures, 1u);
  EXPECT_TRUE(near(frame.at(5, 5), kWhite));
}

TEST_F(VectorRendererTest, EdgesAreAntialiasedAndTheSceneIsUpright) {
  scn::Scene scene;
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid({0, 0, 0, 255}), scn::Rect{10.5, 0, 30, 10});
  scn::BezPath triangle;
  triangle.move_to({40, 10});
  triangle.line_to({90, 10});
  triangle.line_to({40, 60});
  triangle.close_path();
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid({0, 0, 0, 255}), triangle);
  auto target = OffscreenFramebuffer::create(100, 100);
  ASSERT_TRUE(target.has_value()) << target.error();
  ASSERT_TRUE(renderer_->render(scene, target->target(), {kWhiteBase, scn::Affine::identity()}).has_value());
  Frame frame{100, 100, target->read_pixels(), {}};
  EXPECT_TRUE(near(frame.at(10, 5), {128, 128, 128, 255}, 8)) << "half-covered column";
  int partial = 0;
  for (int y = 12; y < 58; ++y) {
    const int x = 99 - y;  // the pixel whose centre lies on the edge x + y = 100
    const int v = frame.at(x, y).r;
    if (v > 20 && v < 235) ++partial;
  }
  EXPECT_GT(partial, 40) << "the diagonal edge has intermediate shades";
  // The scene's top rows are the framebuffer's last rows in GL's bottom-up order.
  std::uint8_t raw[4] = {};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target->target().framebuffer);
  glReadPixels(20, 100 - 1 - 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
  EXPECT_EQ(raw[0], 0);
  glReadPixels(20, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw);
  EXPECT_EQ(raw[0], 255);
}

// Coverage of a pixel by black drawn over white.
double coverage(const Frame& frame, int x, int y) { return (255 - frame.at(x, y).r) / 255.0; }

TEST_F(VectorRendererTest, EdgesOnThePixelGridStayCrisp) {
  // A rectangle on whole pixels and a one-pixel outline centred on pixel
  // centres cover every pixel fully or not at all.
  scn::Scene scene;
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid({0, 0, 0, 255}), scn::Rect{10, 10, 30, 20});
  scene.stroke({1.0}, scn::Affine::identity(), solid({0, 0, 0, 255}), scn::Rect{40.5, 10.5, 60.5, 20.5});
  // The same rectangle as a path goes through the polygon route.
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid({0, 0, 0, 255}), square(10, 40, 30, 50));
  const Frame frame = render(scene);
  for (int y = 5; y < 55; ++y)
    for (int x = 5; x < 65; ++x) {
      const bool in_fill = x >= 10 && x < 30 && ((y >= 10 && y < 20) || (y >= 40 && y < 50));
      const bool on_outline = ((x == 40 || x == 60) && y >= 10 && y <= 20) || ((y == 10 || y == 20) && x >= 40 && x <= 60);
      EXPECT_EQ(frame.at(x, y).r, in_fill || on_outline ? 0 : 255) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(VectorRendererTest, SlantedEdgesOfEveryRouteAreAntialiased) {
  // Each shape is crossed by rows whose covered length is known; summed
  // pixel coverage along the row must match it, with pixels partially
  // covered at the ends. Polygons that need no stencil are shaded on both
  // sides of each edge; stencilled shapes only outside it (pixels whose
  // centres are inside are full), which widens them by up to half a pixel.
  struct Row {
    int y;
    double covered;  // length of the row's centre line inside the shape
  };
  struct Case {
    const char* name;
    std::function<void(scn::Scene&)> draw;
    std::vector<Row> rows;
    double tolerance;
    int partial;  // pixels of all rows strictly between empty and full
  };
  // A triangle with a slanted hypotenuse from (70.6, 10.2) to (10.3, 40.7).
  auto triangle_x = [](double y) { return 70.6 + (10.3 - 70.6) * (y - 10.2) / (40.7 - 10.2); };
  scn::BezPath triangle;
  triangle.move_to({10.3, 10.2});
  triangle.line_to({70.6, 10.2});
  triangle.line_to({10.3, 40.7});
  triangle.close_path();
  // A concave notch: the right side runs in to (40.1, 30) and out again.
  auto notch_x = [](double y) {
    return y < 30.0 ? 80.6 + (40.1 - 80.6) * (y - 10.2) / (30.0 - 10.2) : 40.1 + (80.6 - 40.1) * (y - 30.0) / (50.7 - 30.0);
  };
  scn::BezPath notch;
  notch.move_to({10.3, 10.2});
  notch.line_to({80.6, 10.2});
  notch.line_to({40.1, 30.0});
  notch.line_to({80.6, 50.7});
  notch.line_to({10.3, 50.7});
  notch.close_path();
  // The triangle with a second, distant subpath.
  scn::BezPath two = triangle;
  const scn::BezPath far = square(85, 85, 95, 95);
  two.elements.insert(two.elements.end(), far.elements.begin(), far.elements.end());
  // A 4-pixel stroke along (10, 20)..(90, 60): each row crosses 4 * sqrt(5).
  scn::BezPath line;
  line.move_to({10, 20});
  line.line_to({90, 60});
  const Case cases[] = {
      {"convex polygon",
       [&](scn::Scene& s) { s.fill(scn::FillRule::NonZero, {}, solid({0, 0, 0, 255}), triangle); },
       {{15, triangle_x(15.5) - 10.3}, {22, triangle_x(22.5) - 10.3}, {33, triangle_x(33.5) - 10.3}},
       0.25, 6},
      {"concave polygon",
       [&](scn::Scene& s) { s.fill(scn::FillRule::NonZero, {}, solid({0, 0, 0, 255}), notch); },
       {{14, notch_x(14.5) - 10.3}, {25, notch_x(25.5) - 10.3}, {41, notch_x(41.5) - 10.3}},
       0.25, 6},
      {"stencilled fill",
       [&](scn::Scene& s) { s.fill(scn::FillRule::EvenOdd, {}, solid({0, 0, 0, 255}), two); },
       {{15, triangle_x(15.5) - 10.3}, {22, triangle_x(22.5) - 10.3}, {33, triangle_x(33.5) - 10.3}},
       0.25, 6},
      {"stroked path",
       [&](scn::Scene& s) { s.stroke({4.0}, {}, solid({0, 0, 0, 255}), line); },
       {{35, 4 * std::sqrt(5.0)}, {40, 4 * std::sqrt(5.0)}, {47, 4 * std::sqrt(5.0)}},
       0.5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scn::Scene scene;
    c.draw(scene);
    const Frame frame = render(scene);
    int partial = 0;
    for (const Row& row : c.rows) {
      double sum = 0.0;
      for (int x = 0; x < 84; ++x) {
        const double v = coverage(frame, x, row.y);
        sum += v;
        if (v > 0.1 && v < 0.9) ++partial;
      }
      EXPECT_NEAR(sum, row.covered, c.tolerance) << "row " << row.y;
    }
    EXPECT_GE(partial, c.partial);
    EXPECT_TRUE(near(frame.at(2, 2), kWhite)) << "outside";
  }
}

TEST_F(VectorRendererTest, TranslucentShapesBlendOncePerPixelAlongTheirEdges) {
  // Interior triangles and edge feathers must not overlap, nor the feathers
  // of a stroke's pieces: half-transparent red over white never gets more
  // red than (255, 128, 128), which it is inside.
  scn::BezPath star;
  for (int k = 0; k < 10; ++k) {
    const double angle = 2.0 * std::numbers::pi * k / 10;
    const double radius = k % 2 ? 14.0 : 34.0;
    const scn::Point p{50.3 + std::cos(angle) * radius, 50.2 + std::sin(angle) * radius};
    if (k == 0)
      star.move_to(p);
    else
      star.line_to(p);
  }
  star.close_path();
  scn::BezPath two = star;  // a second subpath sends the star through the stencil
  const scn::BezPath corner = square(2, 2, 8, 8);
  two.elements.insert(two.elements.end(), corner.elements.begin(), corner.elements.end());
  scn::BezPath zigzag;
  zigzag.move_to({20.2, 20.1});
  zigzag.line_to({80.7, 35.4});
  zigzag.line_to({20.2, 50.3});
  zigzag.line_to({80.7, 80.9});
  struct Case {
    const char* name;
    std::function<void(scn::Scene&)> draw;
    scn::Point inside;
    std::uint32_t draw_calls;
  };
  const Case cases[] = {
      {"simple polygon, non-zero", [&](scn::Scene& s) { s.fill(scn::FillRule::NonZero, {}, solid(kRed, 0.5f), star); },
       {50.3, 50.2}, 1},
      {"simple polygon, even-odd", [&](scn::Scene& s) { s.fill(scn::FillRule::EvenOdd, {}, solid(kRed, 0.5f), star); },
       {50.3, 50.2}, 1},
      {"two subpaths", [&](scn::Scene& s) { s.fill(scn::FillRule::NonZero, {}, solid(kRed, 0.5f), two); },
       {50.3, 50.2}, 2},
      {"stroke with sharp joints", [&](scn::Scene& s) { s.stroke({3.0}, {}, solid(kRed, 0.5f), zigzag); },
       {50.45, 27.75}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scn::Scene scene;
    c.draw(scene);
    const Frame frame = render(scene);
    int least_green = 255;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) least_green = std::min(least_green, frame.at(x, y).g);
    EXPECT_GE(least_green, 126) << "some pixel was blended twice";
    EXPECT_TRUE(near(frame.at(static_cast<int>(c.inside.x), static_cast<int>(c.inside.y)), {255, 128, 128, 255}, 1));
    EXPECT_EQ(frame.report.draw_calls, c.draw_calls);
  }
}

TEST_F(VectorRendererTest, CirclesGradientsRootTransformAndLayerAlpha) {
  scn::Scene scene;
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(),
             scn::LinearGradient{{5, 0}, {45, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}}, scn::Rect{0, 0, 50, 10});
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kBlue), scn::Circle{{25, 30}, 10});
  scene.push_layer(scn::BlendMode::Normal, 0.5f, scn::Affine::identity(), scn::Rect{0, 0, 50, 50});
  scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), solid(kRed), scn::Rect{40, 40, 50, 50});
  scene.pop_layer();
  // Drawn at scale 2, so every logical coordinate lands at twice its value.
  const Frame frame = render(scene, 100, 100, kWhiteBase, scn::Affine::scale(2.0));
  expect_probes(frame, {{4, 10, {0, 0, 0, 255}},          // before the start: padded
                        {50, 10, {128, 128, 128, 255}},   // half-way
                        {96, 10, kWhite},                 // beyond the end
                        {50, 60, kBlue},                  // circle centre
                        {50, 78, kBlue},                  // just inside its rim
                        {66, 76, kWhite},                 // outside the circle, inside its box
                        {90, 90, {255, 128, 128, 255}}},  // layer at alpha 0.5
                4);
}

TEST_F(VectorRendererTest, RenderRefusesUnusableTargets) {
  scn::Scene scene;
  EXPECT_FALSE(renderer_->render(scene, {0, 0, 0}, {}).has_value());
  auto fb = OffscreenFramebuffer::create(8, 8);
  ASSERT_TRUE(fb.has_value());
  EXPECT_FALSE(renderer_->render(scene, {fb->target().framebuffer, 0, 8}, {}).has_value());
  // Framebuffer 0 of a context without a surface is not complete.
  const auto none = renderer_->render(scene, {0, 8, 8}, {});
  ASSERT_FALSE(none.has_value());
  EXPECT_NE(none.error().find("incomplete"), std::string::npos) << none.error();
}

}  // namespace
