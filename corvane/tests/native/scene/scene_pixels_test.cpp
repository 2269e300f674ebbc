// A paint plan encoded and then drawn by the GL renderer on a headless EGL
// context: what the encoding decides (fill rule byte, crop transform and its
// clip, culled and real clip layers, the fallback frame) shows in the pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

namespace renderer = corvane::gui_runtime::native_plume::renderer;

// Channels 0..255; alpha is not compared.
struct Pixel {
  int r, g, b;
};

struct Probe {
  const char* what;
  int x, y;
  Pixel expected;
};

TEST(ScenePixels, EncodedPlanDrawsWhatItsItemsSay) {
  auto context = renderer::HeadlessGlContext::create();
  // The test stops here, showing the reason, when no headless GL context can be made.
  ASSERT_TRUE(context.has_value()) << "no headless OpenGL context: " << context.error();
  auto gl = renderer::GlRenderer::create();
  ASSERT_TRUE(gl.has_value()) << gl.error();

  // A 4 x 2 image, left half red, right half blue.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  // Row-major, 4 bytes per pixel: columns 0 and 1 are red, columns 2 and 3 are blue, in both rows.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      bytes->insert(bytes->end(), {std::uint8_t(x < 2 ? 255 : 0), 0, std::uint8_t(x < 2 ? 0 : 255), 255});
  const paint::ImagePixels halves{bytes, 4, 2};

  item::FillPath nested;
  // Two square subpaths, an outer one from 0 to 40 and an inner one from 10 to 30; under the
  // even-odd rule the inner square is a hole.
  nested.elements =
      std::make_shared<const std::vector<paint::PathElement>>(std::vector<paint::PathElement>{{0, {0, 0}},
                                                                                              {1, {40, 0}},
                                                                                              {1, {40, 40}},
                                                                                              {1, {0, 40}},
                                                                                              {4},
                                                                                              {0, {10, 10}},
                                                                                              {1, {30, 10}},
                                                                                              {1, {30, 30}},
                                                                                              {1, {10, 30}},
                                                                                              {4}});
  // After this shift the ring probe at (105, 5) and the hole probe at (120, 20) fall on the outer
  // and inner squares.
  nested.transform[4] = 100;  // translated to x 100..140
  nested.color = kRed;
  // The even-odd probes below depend on this rule; under nonzero the inner square would be filled
  // red.
  nested.fill_rule = 1;

  paint::PaintPlan plan;
  // The image's source rect {2, 0, 4, 2} is its blue right half, stretched over x 50..90 and y
  // 10..30, so probes at x 70 and 87 are blue and no red reaches x 30; the second clip confines
  // the green fill to x 0..10 and y 50..60; the custom surface has no content and the window has
  // no painters, so its fallback frame is drawn instead.
  plan.items = {
      nested,
      item::Image{halves, {50, 10, 90, 30}, PlanRect{2, 0, 4, 2}},  // the blue half fills the destination
      item::PushClip{{50, 50, 50, 90}, 1},                          // culled: the fill below never shows
      item::FillRect{{0, 0, 160, 100}, 2, kBlue},
      item::PopClip{1},
      item::PushClip{{0, 50, 10, 60}, 3},
      item::FillRect{{0, 40, 160, 100}, 4, Rgba{0, 255, 0, 255}},
      item::PopClip{3},
      item::CustomSurface{std::nullopt, 5, {20.5f, 60.5f, 40.5f, 80.5f}},
  };
  Window window;
  // Uses the same 160 x 100 size as the framebuffer, so plan coordinates match pixel coordinates.
  window.render(plan, 160, 100);

  auto target = renderer::OffscreenFramebuffer::create(160, 100);
  ASSERT_TRUE(target.has_value()) << target.error();
  // The clear colour is white, which is what the probes expecting white rely on.
  auto report = (*gl)->render(window.scene, target->target(), {scn::Color{1, 1, 1, 1}, scn::Affine::identity()});
  ASSERT_TRUE(report.has_value()) << report.error();
  const std::vector<std::uint8_t> pixels = target->read_pixels();

  const Pixel white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, grey{0x60, 0x60, 0x60};
  const Probe probes[] = {
      {"even-odd outer ring", 105, 5, red},
      {"even-odd inner square left open", 120, 20, white},
      {"cropped image inside its destination", 70, 20, blue},
      {"cropped image near the destination's right edge", 87, 20, blue},
      {"the image's red half is clipped away", 30, 20, white},
      {"nothing of the culled fill", 150, 95, white},
      {"fill inside its clip", 5, 55, green},
      {"fill outside its clip", 15, 55, white},
      {"fill above its clip", 5, 45, white},
      {"fallback frame's left edge", 20, 70, grey},
      {"fallback frame's top edge", 30, 60, grey},
      {"inside the fallback frame", 30, 70, white},
  };
  for (const Probe& p : probes) {
    // Takes the buffer as rows of 160 pixels with 4 bytes each, e.g. (105, 5) gives (5 * 160 +
    // 105) * 4 = 3620.
    const std::size_t i = (static_cast<std::size_t>(p.y) * 160 + p.x) * 4;
    const Pixel got{pixels[i], pixels[i + 1], pixels[i + 2]};
    // A tolerance of 4 per channel absorbs rounding in the renderer's output.
    EXPECT_TRUE(std::abs(got.r - p.expected.r) <= 4 && std::abs(got.g - p.expected.g) <= 4 &&
                std::abs(got.b - p.expected.b) <= 4)
        << p.what << " at (" << p.x << ", " << p.y << "): got (" << got.r << ", " << got.g << ", " << got.b << ")";
  }
}

}  // namespace
}  // namespace scene_test
