// The window's scene builder over the display scene: which scene the vector
// renderer is handed at each scale, and when the scaled copy goes stale.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <variant>

#include "gui_runtime/native_plume/generic_runtime/display_scene.h"
#include "shell_fakes.h"

namespace {

using namespace shell_test;
namespace scn = gr::scene;
namespace paint = corvane::gui::paint;

TEST(DisplaySceneBuilder, HandsTheRendererTheSceneForTheWindowsScale) {
  // The last case uses a NaN window scale and expects the base scene to be drawn at scale 1.
  const float nan = std::nanf("");
  // Each case sets the window scale, whether the scaled copy is built and whether the scene is
  // re-encoded afterwards. It then names which scene is drawn and at what scale.
  const struct {
    const char* name;
    float window_scale;
    bool build_scaled;
    bool encode_after;
    bool scaled_drawn;
    float drawn_scale;
  } cases[] = {
      {"scale 1 draws the base scene", 1.0f, false, false, false, 1.0f},
      {"before the scaled scene exists the base is drawn scaled", 1.5f, false, false, false, 1.5f},
      {"the scaled scene is drawn as it is", 1.5f, true, false, true, 1.0f},
      {"a new encoding makes the scaled scene stale", 1.5f, true, true, false, 1.5f},
      {"a bad scale draws at 1", nan, true, false, false, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The display scene reads its scale through the window record that it is pointed at below.
    rig.record->scale_factor = c.window_scale;
    paint::PaintPlan plan;
    plan.items.emplace_back(paint::item::FillRect{{10, 10, 20, 20}, 0, {255, 0, 0, 255}});
    auto display = std::make_shared<gr::DisplayScene>(corvane::gui_runtime::native_plume::text_renderer::TextRenderer(
                                                          std::nullopt),
                                                      4);
    display->window = rig.record.get();
    // The builder pulls the plan through the callback on each encode, so the single red FillRect
    // becomes one base command.
    gr::DisplaySceneBuilder builder(display, [&plan] { return &plan; });
    builder.encode_scene();
    ASSERT_EQ(display->base.commands().size(), 1u);
    // The scaled copy carries the window scale inside each command's transform, as the a and d
    // checks below show.
    if (c.build_scaled) builder.build_scaled_scene(c.window_scale);
    // Re-encoding after the scaled copy exists makes that copy stale, so the base scene is drawn
    // at the window scale again.
    if (c.encode_after) builder.encode_scene();
    // Trace at scale 1.5: with no scaled copy, the base is drawn with scale 1.5. Once the copy is
    // built, it is drawn with scale 1 and its fill carries a = d = 1.5.
    const gr::SceneToDraw drawn = display->scene_to_draw();
    EXPECT_EQ(drawn.scene, c.scaled_drawn ? &display->scaled : &display->base);
    EXPECT_EQ(drawn.scale, c.drawn_scale);
    if (c.scaled_drawn) {
      const auto& fill = std::get<scn::Fill>(display->scaled.commands().at(0));
      EXPECT_EQ(fill.transform.a, 1.5);
      EXPECT_EQ(fill.transform.d, 1.5);
    }
    // A plan made only of a plain fill creates no GPU surfaces.
    EXPECT_FALSE(builder.has_gpu_surfaces());
  }
}

TEST(DisplaySceneBuilder, AControllerWithoutAPlanGivesAnEmptyScene) {
  Rig rig;
  auto display = std::make_shared<gr::DisplayScene>(
      corvane::gui_runtime::native_plume::text_renderer::TextRenderer(std::nullopt), 4);
  display->window = rig.record.get();
  // Pre-fills the base with one command, so the encode can be seen to clear it.
  display->base.fill(scn::FillRule::NonZero, scn::Affine::identity(), scn::Color{}, scn::Rect{0, 0, 1, 1});
  // A null plan pointer means the controller has nothing to paint.
  gr::DisplaySceneBuilder builder(display, [] { return static_cast<const paint::PaintPlan*>(nullptr); });
  builder.encode_scene();
  // Encoding with no plan empties the base scene instead of keeping the old fill, and the base is
  // still the scene handed to the renderer.
  EXPECT_TRUE(display->base.empty());
  EXPECT_EQ(display->scene_to_draw().scene, &display->base);
}

}  // namespace
