// Frame time of the GL vector renderer on a headless context (llvmpipe here):
// 2,000 filled and outlined rectangles plus 200 polygons at 1280 x 720.
// Goal: under 6 ms a frame. The argument is the scene framebuffer's sample
// count: 1 is the renderer's default (edges antialiased by coverage), 4 adds
// multisampling on top, for comparison. The stroke case draws 300 stroked
// polylines (1 px and 3 px, slanted) and 100 outlined polygons, what charts
// and chamfered borders draw.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace scn = generic_runtime::scene;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Rectangles in a grid, each in its own clip as a widget's paint would be,
// then 100 convex and 100 concave polygons.
scn::Scene build_scene(bool clip_each) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  scn::Scene scene;
  const scn::Affine id = scn::Affine::identity();
  for (int i = 0; i < 2000; ++i) {
    const double x = (i % 50) * 25.6, y = (i / 50) * 18.0;
    const scn::Rect r{x + 1, y + 1, x + 24, y + 16};
    if (clip_each) scene.push_layer(scn::BlendMode::Clip, 1.0f, id, r);
    scene.fill(scn::FillRule::NonZero, id, scn::Color{0.2f, 0.2f, 0.2f + 0.5f * float(unit(rng)), 1.0f}, r);
    scene.stroke({1.0}, id, scn::Color{0.35f, 0.35f, 0.35f, 1.0f}, r);
    if (clip_each) scene.pop_layer();
  }
  for (int i = 0; i < 200; ++i) {
    const double cx = 40 + unit(rng) * (kWidth - 80), cy = 40 + unit(rng) * (kHeight - 80);
    const int points = i < 100 ? 8 : 10;
    scn::BezPath path;
    for (int k = 0; k < points; ++k) {
      const double angle = 2.0 * 3.14159265358979 * k / points;
      const double radius = i < 100 ? 30.0 : (k % 2 ? 14.0 : 34.0);
      const scn::Point p{cx + std::cos(angle) * radius, cy + std::sin(angle) * radius};
      if (k == 0)
        path.move_to(p);
      else
        path.line_to(p);
    }
    path.close_path();
    scene.fill(scn::FillRule::NonZero, id, scn::Color{0.9f, 0.5f, 0.1f, 0.8f}, path);
  }
  return scene;
}

scn::Scene build_stroke_scene() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  scn::Scene scene;
  const scn::Affine id = scn::Affine::identity();
  for (int i = 0; i < 300; ++i) {
    scn::BezPath line;
    double x = unit(rng) * (kWidth - 200), y = 20 + unit(rng) * (kHeight - 40);
    line.move_to({x, y});
    for (int k = 0; k < 8; ++k) {
      x += 10 + unit(rng) * 20;
      y = std::clamp(y + (unit(rng) - 0.5) * 40, 10.0, kHeight - 10.0);
      line.line_to({x, y});
    }
    scene.stroke({i % 3 ? 1.0 : 3.0}, id, scn::Color{0.8f, 0.8f, 0.3f, 1.0f}, line);
  }
  for (int i = 0; i < 100; ++i) {
    const double x = 20 + unit(rng) * (kWidth - 140), y = 20 + unit(rng) * (kHeight - 60);
    scn::BezPath box;
    box.move_to({x, y});
    box.line_to({x + 100, y});
    box.line_to({x + 100, y + 22});
    box.line_to({x + 94, y + 28});
    box.line_to({x, y + 28});
    box.close_path();
    scene.stroke({1.0}, id, scn::Color{0.35f, 0.35f, 0.35f, 1.0f}, box);
  }
  return scene;
}

void run(benchmark::State& state, bool clip_each, bool strokes = false) {
  const int samples = static_cast<int>(state.range(0));
  auto context = renderer::HeadlessGlContext::create();
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  auto gl = renderer::GlRenderer::create({.samples = samples});
  auto target = renderer::OffscreenFramebuffer::create(kWidth, kHeight);
  if (!gl || !target) {
    state.SkipWithError("renderer or framebuffer creation failed");
    return;
  }
  const scn::Scene scene = strokes ? build_stroke_scene() : build_scene(clip_each);
  const renderer::RenderParams params{scn::Color{24 / 255.0f, 24 / 255.0f, 24 / 255.0f, 1.0f}, {}};
  // The first frames compile llvmpipe's shader variants; time the steady state.
  for (int i = 0; i < 3; ++i) {
    if (!(*gl)->render(scene, target->target(), params)) break;
    glFinish();
  }
  for (auto _ : state) {
    auto report = (*gl)->render(scene, target->target(), params);
    if (!report) {
      state.SkipWithError(report.error().c_str());
      return;
    }
    glFinish();
    state.counters["draw_calls"] = report->draw_calls;
  }
  state.SetLabel((*context)->renderer_name());
}

void BM_VectorRenderer_RectsAndPolygons(benchmark::State& state) { run(state, false); }
void BM_VectorRenderer_RectsInClipsAndPolygons(benchmark::State& state) { run(state, true); }
void BM_VectorRenderer_Strokes(benchmark::State& state) { run(state, false, true); }

BENCHMARK(BM_VectorRenderer_RectsAndPolygons)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRenderer_RectsInClipsAndPolygons)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRenderer_Strokes)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
