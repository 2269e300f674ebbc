// The signal surface on a headless context (llvmpipe, LP_NUM_THREADS=4
// unless set): a 4-lane summary of 1,440,000 frames (30 s at 48 kHz),
// built outside the timing, shown whole on a 1920 x 300 surface.
// BM_SignalBodyPass: the body redrawn every iteration by a changed gain
// preview (no upload). Goal: at most 40 ms a pass.
// BM_SignalHoverFrame: the frame with the hover line moved every iteration,
// against BM_TextureSurfaceFrame, the same frame with a 1920 x 300 `Texture`
// surface. Goal: at most 1.2 x, with no body render over the hover frames.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_surface.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace {

using namespace corvane::gui_runtime::native_plume;
namespace gs = generic_runtime::gpu_surface;
namespace paint = corvane::gui::paint;
namespace item = corvane::gui::paint::item;
using corvane::gui::theme::Rgba;

// Width and height of both the offscreen framebuffer and the request's rect, so the surface covers
// the whole target.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 300;
// The sample buffer holds 4 lanes a frame: 5,760,000 floats.
constexpr std::uint64_t kFrames = 1'440'000;

// Read by llvmpipe when the first context is made.
const bool kThreadsSet = [] { return setenv("LP_NUM_THREADS", "4", 0) == 0; }();

// Built once on the first call and shared by every benchmark. The first call comes from
// signal_request, outside the timed loops.
std::shared_ptr<const gs::GpuSignalSummary> summary() {
  static const auto built = [] {
    // Interleaved layout: lane l of frame f is at f × 4 + l.
    std::vector<float> samples(kFrames * 4);
    for (std::uint64_t f = 0; f < kFrames; ++f) {
      const double t = static_cast<double>(f) / 48000.0;
      // Slow envelope between 0.05 and 0.95 that scales the three tones.
      const float env = static_cast<float>(0.5 + 0.45 * std::sin(t * 1.7));
      samples[f * 4 + 0] = env * 0.8f * static_cast<float>(std::sin(t * 2 * 3.14159 * 80));
      samples[f * 4 + 1] = env * 0.4f * static_cast<float>(std::sin(t * 2 * 3.14159 * 900));
      samples[f * 4 + 2] = env * 0.15f * static_cast<float>(std::sin(t * 2 * 3.14159 * 7000));
      // The fourth lane is the sum of the first three. Its peak is at most 0.95 × (0.8 + 0.4 +
      // 0.15), about 1.28.
      samples[f * 4 + 3] = samples[f * 4 + 0] + samples[f * 4 + 1] + samples[f * 4 + 2];
    }
    return std::make_shared<const gs::GpuSignalSummary>(gs::build_signal_summary_levels(samples, kFrames, 4));
  }();
  return built;
}

// Owns the headless context, the target and the surface renderer. make must succeed before draw or
// report is used. On failure it has already marked the benchmark as skipped.
struct Rig {
  std::unique_ptr<renderer::HeadlessGlContext> context;
  std::optional<renderer::OffscreenFramebuffer> frame;
  std::unique_ptr<gs::GpuSurfaceRenderer> surfaces;

  bool make(benchmark::State& state) {
    auto c = renderer::HeadlessGlContext::create();
    if (!c) {
      state.SkipWithError(c.error().c_str());
      return false;
    }
    // The context is kept in the rig before the framebuffer and renderer are created.
    context = std::move(*c);
    auto f = renderer::OffscreenFramebuffer::create(kWidth, kHeight);
    auto s = gs::GpuSurfaceRenderer::create();
    if (!f || !s) {
      state.SkipWithError("target or renderer creation failed");
      return false;
    }
    frame.emplace(std::move(*f));
    surfaces = std::move(*s);
    return true;
  }
  // Draws one GPU-surface primitive into the freshly cleared framebuffer and returns the
  // renderer's stats for that pass.
  gs::GpuSurfaceStats draw(const paint::GpuSurfaceRequest& request) {
    std::vector<paint::PaintPrimitive> items;
    items.emplace_back(item::GpuSurface{std::make_shared<const paint::GpuSurfaceRequest>(request)});
    glBindFramebuffer(GL_FRAMEBUFFER, frame->target().framebuffer);
    // With scissoring off, the clear covers the whole framebuffer.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const gs::GpuSurfaceStats stats = surfaces->render_gpu_surfaces({frame->target().framebuffer, kWidth, kHeight, 1.0f}, items);
    // Waits for completion, so a frame's time includes the GPU work.
    glFinish();
    return stats;
  }
  void report(benchmark::State& state) const {
    state.SetLabel(context->renderer_name());
    const char* threads = std::getenv("LP_NUM_THREADS");
    // Reports 0 when LP_NUM_THREADS is unset.
    state.counters["lp_threads"] = threads ? std::atof(threads) : 0.0;
  }
};

// Surface key and content revision stay at 1 on every call. The hover line must stay the last
// overlay, because move_hover replaces overlays.back().
paint::GpuSurfaceRequest signal_request() {
  paint::GpuSurfaceRequest r;
  r.rect = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
  r.surface_key = 1;
  r.content_revision = 1;
  r.hover_cursor = gs::HoverCursor{Rgba{255, 255, 255, 200}, 1.0f};
  r.local_hover = true;
  r.overlays = {gs::overlay::Line{0.25f, Rgba{255, 200, 0, 255}, 1.0f}, gs::overlay::Range{0.3f, 0.4f, Rgba{80, 80, 255, 60}},
                gs::overlay::HoverLine{0.5f, Rgba{255, 255, 255, 200}, 1.0f}};
  // Shows the whole summary, from frame 0 to kFrames.
  r.content = gs::content::SignalSummary{std::nullopt, summary(), kFrames, 4, 0.0f, static_cast<float>(kFrames)};
  return r;
}

void move_hover(paint::GpuSurfaceRequest& r, int i) {
  // Position cycles over 97 steps from 0.05 to about 0.94. For example, i = 48 gives 0.05 + 0.9 ×
  // 48 / 97 ≈ 0.495.
  r.overlays.back() = gs::overlay::HoverLine{0.05f + 0.9f * static_cast<float>(i % 97) / 97.0f, Rgba{255, 255, 255, 200}, 1.0f};
}

void BM_SignalBodyPass(benchmark::State& state) {
  Rig rig;
  if (!rig.make(state)) return;
  paint::GpuSurfaceRequest request = signal_request();
  // The three warm-up draws are untimed.
  for (int i = 0; i < 3; ++i) rig.draw(request);  // the upload and llvmpipe's shader variants
  // Upload count after warm-up. Any later rise means a gain preview uploaded the summary again.
  const std::uint64_t uploads = rig.surfaces->signal_level_uploads();
  std::uint64_t renders = 0, encode_us = 0;
  int i = 0;
  for (auto _ : state) {
    auto& s = std::get<gs::content::SignalSummary>(request.content);
    // Only the third field changes, from 0.50 to 0.99 over 100 iterations, so every pass has a new
    // preview and the body is redrawn.
    s.gain_preview = gs::GainPreview{0.2f, 0.6f, 0.5f + 0.01f * static_cast<float>(++i % 100), 0.1f, 0.5f, 0.2f, 0.1f, 0.5f, 0.2f};
    const gs::GpuSurfaceStats stats = rig.draw(request);
    renders += stats.gpu_signal_body_renders;
    encode_us += stats.gpu_signal_body_encode_us;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["body_renders_per_pass"] = static_cast<double>(renders) / n;
  state.counters["uploads"] = static_cast<double>(rig.surfaces->signal_level_uploads() - uploads);
  state.counters["encode_us_per_pass"] = static_cast<double>(encode_us) / n;
  // Reported as an error because the pass is meant to redraw without uploading.
  if (rig.surfaces->signal_level_uploads() != uploads) state.SkipWithError("a gain preview uploaded the summary again");
  rig.report(state);
}

void BM_SignalHoverFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.make(state)) return;
  paint::GpuSurfaceRequest request = signal_request();
  for (int i = 0; i < 3; ++i) rig.draw(request);
  std::uint64_t renders = 0;
  int i = 0;
  for (auto _ : state) {
    move_hover(request, ++i);
    renders += rig.draw(request).gpu_signal_body_renders;
  }
  state.counters["body_renders"] = static_cast<double>(renders);
  // Hover frames must reuse the rendered body. Any body render fails the run.
  if (renders != 0) state.SkipWithError("moving the hover line redrew the body");
  rig.report(state);
}

void BM_TextureSurfaceFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.make(state)) return;
  paint::GpuSurfaceRequest request = signal_request();
  // 1920 × 300 × 4 = 2,304,000 bytes, the same size as the signal surface.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t{kWidth} * kHeight * 4);
  for (std::size_t b = 0; b < bytes->size(); ++b) (*bytes)[b] = static_cast<std::uint8_t>(b * 7);
  // Only the content changes. Rect, overlays and hover stay, so this frame differs from the hover
  // frame only in what is drawn under the overlays.
  request.content = gs::content::Texture{{bytes, kWidth, kHeight}, {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)}};
  for (int i = 0; i < 3; ++i) rig.draw(request);
  int i = 0;
  for (auto _ : state) {
    move_hover(request, ++i);
    rig.draw(request);
  }
  rig.report(state);
}

// Wall-clock time includes llvmpipe's worker threads and the glFinish wait, which main-thread CPU
// time would not count.
BENCHMARK(BM_SignalBodyPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignalHoverFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureSurfaceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
