// Present overhead of a 1280 x 720 window on its GL surface (Mesa's llvmpipe
// under Xvfb: scripts/with-xvfb build/bench/deps/bench_present). The composed
// path while hover overlays are shown reuses the composited base frame: one
// blit per frame. The direct path renders the scene straight into the surface
// (here the empty scene, the base colour). Without a display the benchmarks
// report an error and skip.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/present.h"

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;

// The size the render surface is created at; the fixture waits until the GL area's allocated width
// equals this width before it creates the surface.
constexpr gr::PhysicalSize kSize{1280, 720};

// Controller with no work: draining and ticking return empty outcomes, there is never a frame
// request, and nothing animates or is held. It always reports interaction overlays, which per the
// header comment puts present_frame on the composed path.
class IdleController final : public gr::WindowControllerPort {
 public:
  gr::RuntimeOutcome drain() override { return {}; }
  gr::RuntimeOutcome tick_and_drain(gr::FrameStepRequest, bool) override { return {}; }
  bool resize_viewport(float, float) override { return false; }
  void rebuild_view() override {}
  void paint_frame_display_list() override {}
  bool animating() override { return false; }
  bool has_frame_message() const override { return false; }
  void cache_tick_wish(bool) override {}
  std::optional<gr::FrameRequest> frame_request() override { return std::nullopt; }
  bool focus_wants_ticks() const override { return false; }
  bool pointer_held() const override { return false; }
  bool drag_preview_shown() const override { return false; }
  bool has_interaction_overlays() const override { return true; }  // something is hovered
  bool close_requested() override { return true; }
};

// Scene builder that encodes nothing and has no GPU surfaces, but reports one transient overlay
// painted per call.
class HoverScene final : public gr::SceneBuilder {
 public:
  void encode_scene() override {}
  void build_scaled_scene(float) override {}
  // The one overlay stands for the hovered item, drawn over the base frame.
  std::size_t paint_transient_overlays() override { return 1; }
  bool has_gpu_surfaces() const override { return false; }
};

// Loop control for present_frame: an exit request only sets a flag, waking does nothing, and time
// comes from the runtime clock.
class BenchLoop final : public gr::LoopControl {
 public:
  void request_exit() override { exiting_ = true; }
  bool exiting() const override { return exiting_; }
  void wake() override {}
  gr::Instant now() const override { return gr::Clock::now(); }

 private:
  // Set only by request_exit.
  bool exiting_ = false;
};

// State shared by every benchmark. record owns the window and the GPU backend.
struct Fixture {
  gr::GtkWindowSystem system;
  std::unique_ptr<gr::GenericRuntimeWindow> record;
  BenchLoop loop;
  // Non-owning pointer to the backend that record->gpu owns. Moving the unique_ptr into record
  // keeps the object's address, so the pointer stays valid.
  gr::GlGpuBackend* gpu = nullptr;
};

// One window for the whole program, shown and allocated at 1280 x 720.
Fixture* fixture() {
  // Runs once. Any failure returns nullptr and that result is kept, so every later call, and so
  // every benchmark, skips.
  static Fixture* f = [] () -> Fixture* {
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    auto* fx = new Fixture;
    gr::NativeWindowOptions options;
    options.settings.title = "bench present";
    options.settings.inner_size = gr::LogicalPair{1280.0f, 720.0f};
    fx->record = std::make_unique<gr::GenericRuntimeWindow>(options, std::make_unique<IdleController>(),
                                                            gr::Clock::now());
    fx->record->stages.scene = std::make_unique<HoverScene>();
    auto window = fx->system.create_window(gr::build_window_attributes(options.settings));
    if (!window) return nullptr;
    auto& gtk = static_cast<gr::GtkNativeWindow&>(**window);
    gtk.set_visible(true);
    // Pumps GTK events until the GL area is allocated at 1280 wide, so the surface is created at
    // the shown size. This blocks for as long as the allocation never reaches that width.
    while (gtk_widget_get_allocated_width(GTK_WIDGET(gtk.gl_area())) != static_cast<int>(kSize.width)) {
      g_main_context_iteration(nullptr, TRUE);
    }
    // The kiln surface and then the render device must both succeed before a render surface is
    // asked for.
    if (!fx->system.create_kiln_surface(gtk) || !fx->system.select_render_device(gtk)) return nullptr;
    auto gpu = fx->system.create_render_surface(gtk, kSize, gr::PresentMode::Fifo);
    if (!gpu) return nullptr;
    // The cast assumes the GTK system's render surface is a GlGpuBackend. The pointer is taken
    // before ownership moves into the record.
    fx->gpu = static_cast<gr::GlGpuBackend*>(gpu->get());
    fx->record->gpu = std::move(*gpu);
    fx->record->renderer_ready = true;
    fx->record->window = std::move(*window);
    fx->record->window_id = fx->record->window->handle();
    return fx;
  }();
  return f;
}

void BM_PresentComposedBaseFrameCacheHit(benchmark::State& state) {
  Fixture* f = fixture();
  if (!f) {
    state.SkipWithError("no display or no GL 3.3 core context");
    return;
  }
  // The composed benchmark renders outside timing before its loop, so the context must already be
  // current here.
  f->gpu->make_current();
  // Because this first frame fills the base frame outside timing, the timed frames measure only
  // the cache-hit blit.
  gr::present_frame(*f->record, f->loop);  // renders the scene and fills the base frame
  for (auto _ : state) {
    f->gpu->make_current();
    gr::present_frame(*f->record, f->loop);
    // Waits for the GPU, so each iteration's time includes the finished work and not only the
    // queued commands.
    glFinish();
  }
  // Checked after the loop on the last frame. A miss marks the result as an error instead of
  // reporting a misleading time.
  if (!f->record->last_frame.composited_base_cache_hit) state.SkipWithError("not a cache hit");
}
BENCHMARK(BM_PresentComposedBaseFrameCacheHit)->Unit(benchmark::kMicrosecond);

void BM_PresentDirectScene(benchmark::State& state) {
  Fixture* f = fixture();
  if (!f) {
    state.SkipWithError("no display or no GL 3.3 core context");
    return;
  }
  f->gpu->make_current();
  for (auto _ : state) {
    f->gpu->make_current();
    // The surface is acquired every frame. A failure ends the loop with an error.
    if (f->gpu->acquire().kind != gr::AcquireResult::Kind::Acquired) {
      state.SkipWithError("surface not acquired");
      break;
    }
    // Renders the empty scene, which is the base colour, straight into the surface, without the
    // base-frame cache.
    auto rendered = f->gpu->render_scene(gr::SceneTarget::Surface, kSize, gr::kBaseColor);
    benchmark::DoNotOptimize(rendered);
    f->gpu->present();
    glFinish();
  }
}
BENCHMARK(BM_PresentDirectScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
