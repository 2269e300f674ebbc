// Frame time of the GL vector renderer on a headless context (llvmpipe here):
// 2,000 filled and outlined rectangles plus 200 polygons at 1280 x 720.
// Goal: under 6 ms a frame. The argument is the scene framebuffer's sample
// count: 1 is the renderer's default (edges antialiased by coverage), 4 adds
// multisampling on top, for comparison. The stroke case draws 300 stroked
// polylines (1 px and 3 px, slanted) and 100 outlined polygons, what charts
// and chamfered borders draw.
//
// BM_AnchorScene/gl and BM_AnchorScene/cairo: the anchor scene, 2,000
// rounded rectangles with 1 px strokes, 200 polygons and 50 text runs at
// 1280 x 720, drawn by the GL renderer and, in the same run, by Cairo on the
// CPU into an image surface (one thread). Goal: the GL frame at most half the
// Cairo frame. The process keeps its heap as the application does.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"
#include "runtime/heap/rebuild_heap.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace scn = generic_runtime::scene;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Polygon i of a scene's 200 at a random place: the first 100 convex
// octagons, the rest concave ten-pointed stars.
std::vector<scn::Point> polygon_points(int i, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double cx = 40 + unit(rng) * (kWidth - 80), cy = 40 + unit(rng) * (kHeight - 80);
  const int points = i < 100 ? 8 : 10;
  std::vector<scn::Point> out;
  for (int k = 0; k < points; ++k) {
    const double angle = 2.0 * 3.14159265358979 * k / points;
    const double radius = i < 100 ? 30.0 : (k % 2 ? 14.0 : 34.0);
    out.push_back({cx + std::cos(angle) * radius, cy + std::sin(angle) * radius});
  }
  return out;
}

scn::BezPath closed_path(const std::vector<scn::Point>& points) {
  scn::BezPath path;
  path.move_to(points.front());
  for (std::size_t k = 1; k < points.size(); ++k) path.line_to(points[k]);
  path.close_path();
  return path;
}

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
    scene.fill(scn::FillRule::NonZero, id, scn::Color{0.9f, 0.5f, 0.1f, 0.8f}, closed_path(polygon_points(i, rng)));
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

// Times GL frames of the scene `frame()` gives, drawn to completion, after
// three untimed frames that compile llvmpipe's shader variants.
template <class Frame>
void time_gl_frames(benchmark::State& state, int samples, Frame&& frame) {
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
  const renderer::RenderParams params{scn::Color{24 / 255.0f, 24 / 255.0f, 24 / 255.0f, 1.0f}, {}};
  for (int i = 0; i < 3; ++i) {
    if (!(*gl)->render(frame(), target->target(), params)) break;
    glFinish();
  }
  for (auto _ : state) {
    auto report = (*gl)->render(frame(), target->target(), params);
    if (!report) {
      state.SkipWithError(report.error().c_str());
      return;
    }
    glFinish();
    state.counters["draw_calls"] = report->draw_calls;
  }
  state.SetLabel((*context)->renderer_name());
}

void run(benchmark::State& state, bool clip_each, bool strokes = false) {
  const scn::Scene scene = strokes ? build_stroke_scene() : build_scene(clip_each);
  time_gl_frames(state, static_cast<int>(state.range(0)), [&]() -> const scn::Scene& { return scene; });
}

void BM_VectorRenderer_RectsAndPolygons(benchmark::State& state) { run(state, false); }
void BM_VectorRenderer_RectsInClipsAndPolygons(benchmark::State& state) { run(state, true); }
void BM_VectorRenderer_Strokes(benchmark::State& state) { run(state, false, true); }

BENCHMARK(BM_VectorRenderer_RectsAndPolygons)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRenderer_RectsInClipsAndPolygons)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRenderer_Strokes)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- the anchor scene ----------------------------------------------------

namespace tr = text_renderer;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The scene as plain data, so both renderers draw exactly the same thing.
struct AnchorScene {
  struct Box {
    scn::Rect rect;
    float fill[3];
  };
  struct Polygon {
    std::vector<scn::Point> points;
  };
  struct Text {
    std::string text;
    float x, y;
  };
  std::vector<Box> boxes;
  std::vector<Polygon> polygons;
  std::vector<Text> texts;
};

const AnchorScene& anchor_scene() {
  static const AnchorScene scene = [] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    AnchorScene s;
    for (int i = 0; i < 2000; ++i) {
      const double x = (i % 50) * 25.6, y = (i / 50) * 18.0;
      s.boxes.push_back({{x + 1, y + 1, x + 24, y + 16}, {0.2f, 0.2f, 0.2f + 0.5f * float(unit(rng))}});
    }
    for (int i = 0; i < 200; ++i) s.polygons.push_back({polygon_points(i, rng)});
    for (int i = 0; i < 50; ++i) {
      s.texts.push_back({"Drums/Kicks/kick_heavy_room_" + std::to_string(i) + ".wav", 8.0f + 640.0f * (i % 2),
                         20.0f + 14.0f * static_cast<float>(i)});
    }
    return s;
  }();
  return scene;
}

constexpr double kRadius = 4.0;
constexpr float kFontSize = 13.0f;

scn::Scene build_gl_anchor_scene(tr::TextRenderer& text) {
  const AnchorScene& a = anchor_scene();
  const scn::Affine id = scn::Affine::identity();
  scn::Scene scene;
  for (const auto& b : a.boxes) {
    const scn::RoundedRect r{b.rect, kRadius};
    scene.fill(scn::FillRule::NonZero, id, scn::Color{b.fill[0], b.fill[1], b.fill[2], 1.0f}, r);
    scene.stroke({1.0}, id, scn::Color{0.35f, 0.35f, 0.35f, 1.0f}, r);
  }
  for (const auto& p : a.polygons) {
    scene.fill(scn::FillRule::NonZero, id, scn::Color{0.9f, 0.5f, 0.1f, 0.8f}, closed_path(p.points));
  }
  for (const auto& t : a.texts) {
    text.draw_text_run(scene, tr::TextRun{.bounded = 0,
                                          .max_width = 0.0f,
                                          .text = std::make_shared<const std::string>(t.text),
                                          .x = t.x,
                                          .top_y = t.y,
                                          .font_size = kFontSize,
                                          .colour = 0xffe0e0e0u});
  }
  return scene;
}

void BM_AnchorScene_gl(benchmark::State& state) {
  corvane::runtime::heap::keep_heap_for_rebuilds();
  ::setenv("CORVANE_NATIVE_FONT_PATH", kFontFile, 1);
  tr::TextRenderer text = tr::init_text_renderer(tr::FontConfig{});
  // A frame: the scene encoded (text laid out through the renderer's warm
  // caches) and drawn.
  scn::Scene scene;
  time_gl_frames(state, 1, [&]() -> const scn::Scene& {
    scene = build_gl_anchor_scene(text);
    return scene;
  });
}

void cairo_rounded_rect(cairo_t* cr, const scn::Rect& r, double radius) {
  const double x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void BM_AnchorScene_cairo(benchmark::State& state) {
  corvane::runtime::heap::keep_heap_for_rebuilds();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  const AnchorScene& a = anchor_scene();
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 24 / 255.0, 24 / 255.0, 24 / 255.0);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1.0);
    for (const auto& b : a.boxes) {
      cairo_rounded_rect(cr, b.rect, kRadius);
      cairo_set_source_rgb(cr, b.fill[0], b.fill[1], b.fill[2]);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
      cairo_stroke(cr);
    }
    cairo_set_source_rgba(cr, 0.9, 0.5, 0.1, 0.8);
    for (const auto& p : a.polygons) {
      cairo_move_to(cr, p.points.front().x, p.points.front().y);
      for (std::size_t k = 1; k < p.points.size(); ++k) cairo_line_to(cr, p.points[k].x, p.points[k].y);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0xe0 / 255.0, 0xe0 / 255.0, 0xe0 / 255.0);
    for (const auto& t : a.texts) {
      cairo_move_to(cr, t.x, t.y + kFontSize);
      cairo_show_text(cr, t.text.c_str());
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(BM_AnchorScene_gl)->Name("BM_AnchorScene/gl")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorScene_cairo)->Name("BM_AnchorScene/cairo")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
