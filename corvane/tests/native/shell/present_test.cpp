/*
 * Drives present_frame through its render paths and init_window_surface through window creation,
 * using a Rig whose journal records each GPU, window and scene call in order. Right after a
 * resize, a present renders straight to the surface (Direct). Otherwise it composes from a render
 * target, going through a cached base frame while hover overlays are shown (Composed). It does
 * nothing when acquiring fails or no renderer exists (None). The path table checks the GPU call
 * sequence for each path, and further cases cover GPU-surface stages and the overlay after them,
 * reuse of the scaled scene, fatal render and memory errors, deferred repaints, startup marks, and
 * each window-creation step and its failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "shell_fakes.h"
#include "support/slog.h"

namespace {

using namespace shell_test;
using Path = gr::FrameReport::Path;

// A window whose scene is clean: as after a first present.
void settle(Rig& r) {
  // The first present renders the scene into the target. Clearing the journal afterwards leaves
  // only the calls made later.
  gr::present_frame(*r.record, r.loop);
  r.journal.calls.clear();
}

// One row of the path table: a setup step, the path that last_frame should report, and the exact
// list of GPU calls.
struct PresentCase {
  const char* name;
  std::function<void(Rig&)> setup;
  Path path;
  std::vector<std::string> expected;  // the GPU calls, in order
};

TEST(PresentFrame, PathTable) {
  // Traces: a clean scene only blits the target, and a first frame renders into it first. A
  // pending resize to a new size reconfigures and renders directly, while one equal to the
  // configured 800 x 600, or 0 x 0, is ignored. Hover overlays copy and blit the base frame, and
  // GPU surfaces keep a resized frame Composed.
  const PresentCase cases[] = {
      {"nothing dirty still composites and presents", settle, Path::Composed,
       {"acquire", "blit_target", "present"}},
      {"first frame renders the scene into the target", [](Rig&) {}, Path::Composed,
       {"acquire", "render_target", "blit_target", "present"}},
      {"right after a resize: direct",
       [](Rig& r) {
         settle(r);
         // 1024 x 768 differs from the configured 800 x 600, so this present reconfigures and
         // renders directly.
         r.record->pending_surface_size = gr::PhysicalSize{1024, 768};
         r.journal.calls.clear();
       },
       Path::Direct, {"reconfigure", "acquire", "render_direct", "present"}},
      {"a pending resize to the configured size does nothing",
       [](Rig& r) {
         settle(r);
         // This size equals the configured 800 x 600, so no reconfigure follows.
         r.record->pending_surface_size = gr::PhysicalSize{800, 600};
       },
       Path::Composed, {"acquire", "blit_target", "present"}},
      {"a 0 x 0 pending resize does nothing",
       [](Rig& r) {
         settle(r);
         r.record->pending_surface_size = gr::PhysicalSize{0, 0};
       },
       Path::Composed, {"acquire", "blit_target", "present"}},
      {"hover overlays go through the composited base frame",
       [](Rig& r) {
         settle(r);
         r.controller->hovered = true;
         // Hovering with overlays to draw goes through the cached base frame: a copy, then a blit.
         r.scene->overlays = 2;
       },
       Path::Composed, {"acquire", "copy_base", "blit_base", "present"}},
      {"a resize with GPU surfaces is composed",
       [](Rig& r) {
         settle(r);
         // With GPU surfaces present, even a just-resized frame is composed through the target.
         r.scene->gpu_surfaces = true;
         r.record->pending_surface_size = gr::PhysicalSize{1024, 768};
         r.journal.calls.clear();
       },
       Path::Composed, {"reconfigure", "acquire", "render_target", "blit_target", "present"}},
      {"outdated at the configured size: nothing",
       [](Rig& r) { r.gpu->acquire_results.push_back({gr::AcquireResult::Kind::Outdated, {}}); }, Path::None,
       {"acquire"}},
      {"outdated at another size: reconfigure and redraw",
       [](Rig& r) {
         // A Lost acquire while the inner size differs from the configured one reconfigures the
         // surface and requests another frame.
         r.window->inner = {1000, 700};
         r.gpu->acquire_results.push_back({gr::AcquireResult::Kind::Lost, {}});
       },
       Path::None, {"acquire", "reconfigure", "request_redraw"}},
      {"outdated while minimised: nothing",
       [](Rig& r) {
         // A 0 x 0 window counts as minimised, so an Outdated acquire is not followed by a
         // reconfigure.
         r.window->inner = {0, 0};
         r.gpu->acquire_results.push_back({gr::AcquireResult::Kind::Outdated, {}});
       },
       Path::None, {"acquire"}},
      {"a transient acquire error skips the frame",
       [](Rig& r) { r.gpu->acquire_results.push_back({gr::AcquireResult::Kind::Timeout, "timed out"}); }, Path::None,
       {"acquire"}},
      {"no renderer: the frame is dropped", [](Rig& r) { r.record->renderer_ready = false; }, Path::None,
       {"acquire", "discard"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.setup(rig);
    gr::present_frame(*rig.record, rig.loop);
    std::vector<std::string> gpu_calls;
    // Keeps only the GPU calls by filtering out painting, encoding, view rebuilds, viewport
    // resizes and popup syncs.
    for (const auto& call : rig.journal.calls) {
      if (call != "paint" && call != "encode_scene" && call != "rebuild_view" && call != "resize_viewport" &&
          call != "sync_popups") {
        gpu_calls.push_back(call);
      }
    }
    EXPECT_EQ(gpu_calls, c.expected);
    EXPECT_EQ(rig.record->last_frame.path, c.path);
    EXPECT_EQ(rig.loop.exit_requests, 0);
    // Any path that reached the GPU leaves no redraw pending.
    EXPECT_FALSE(rig.record->redraw_pending && c.path != Path::None);
  }
}

// A GPU-surface stage and overlay that record the targets they are given.
struct SurfaceRecord {
  // Framebuffer ids that each render_surfaces call and each overlay draw received, in order, plus
  // the sizes and width that the last overlay draw saw.
  std::vector<std::uint32_t> surface_targets;
  std::vector<std::uint32_t> overlay_targets;
  std::size_t clipped = 0, pieces = 0, transient = 0;
  float logical_width = 0;
};

// A GPU-surface stage with fixed clip pieces and after-surface primitives. Each render returns one
// atlas cache hit, so the frame report can be checked.
class RecordingStage final : public gr::GpuSurfaceStage {
 public:
  explicit RecordingStage(SurfaceRecord& r) : r_(r) {}
  void prepare_frame() override {}
  // When this returns true, present_frame also runs the overlay after the surfaces, as the second
  // row of the case table shows.
  bool overlay_after_surfaces() const override { return overlay_after; }
  std::size_t visible_pieces() const override { return pieces.size(); }
  std::span<const corvane::gui::paint::PaintPrimitive> primitives_after_surfaces() const override { return after; }
  std::span<const corvane::gui::layout_core::Rect> clip_pieces() const override { return pieces; }
  gr::gpu_surface::GpuSurfaceStats render_surfaces(const gr::FrameTarget& target) override {
    r_.surface_targets.push_back(target.framebuffer);
    gr::gpu_surface::GpuSurfaceStats s;
    s.gpu_surface_atlas_texture_cache_hits = 1;
    return s;
  }
  bool overlay_after = false;
  std::vector<corvane::gui::paint::PaintPrimitive> after;
  std::vector<corvane::gui::layout_core::Rect> pieces;

 private:
  SurfaceRecord& r_;
};

class RecordingOverlay final : public gr::PostGpuOverlay {
 public:
  explicit RecordingOverlay(SurfaceRecord& r) : r_(r) {}
  // Keeps every target, but only the last draw's counts and logical width.
  void draw(const gr::FrameTarget& target, float logical_width, float, std::span<const corvane::gui::paint::PaintPrimitive> clipped,
            std::span<const corvane::gui::layout_core::Rect> pieces,
            std::span<const corvane::gui::paint::PaintPrimitive> transient) override {
    r_.overlay_targets.push_back(target.framebuffer);
    r_.clipped = clipped.size();
    r_.pieces = pieces.size();
    r_.transient = transient.size();
    r_.logical_width = logical_width;
  }

 private:
  SurfaceRecord& r_;
};

TEST(PresentFrame, GpuSurfacesAndTheOverlayDrawIntoTheFrameTargets) {
  struct Case {
    const char* name;
    bool hovered;
    bool overlay_after;
    std::vector<std::uint32_t> surface_targets;  // over two presents
    std::vector<std::uint32_t> overlay_targets;
  };
  // Without hovering, the surfaces land on framebuffer 11 at every present. While hovering they
  // render once into 12, which the case name calls the base frame, and the overlay draws onto 11
  // both times.
  const Case cases[] = {
      {"surfaces straight onto the surface every present", false, false, {11, 11}, {}},
      {"a translucent item after the last surface: the overlay too", false, true, {11, 11}, {11, 11}},
      {"while hovering: once into the base frame, then re-used", true, false, {12}, {11, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    SurfaceRecord record;
    auto stage = std::make_unique<RecordingStage>(record);
    stage->overlay_after = c.overlay_after;
    // Two clip pieces and one after-surface primitive, so the overlay should receive 2 pieces and
    // 1 clipped primitive.
    stage->pieces = {{0, 0, 10, 10}, {20, 0, 30, 10}};
    stage->after = {corvane::gui::paint::item::FillRect{}};
    rig.record->stages.gpu_surfaces = std::move(stage);
    rig.record->stages.post_gpu_overlay = std::make_unique<RecordingOverlay>(record);
    // At scale 2, the 800 physical width gives the overlay a logical width of 400.
    rig.record->scale_factor = 2.0f;
    rig.scene->gpu_surfaces = true;
    rig.controller->hovered = c.hovered;
    rig.scene->overlays = c.hovered ? 1 : 0;
    gr::present_frame(*rig.record, rig.loop);
    EXPECT_EQ(rig.record->last_frame.gpu_surfaces.gpu_surface_atlas_texture_cache_hits, 1u);
    gr::present_frame(*rig.record, rig.loop);
    // A re-used base frame does no surface work and reports none.
    EXPECT_EQ(rig.record->last_frame.gpu_surfaces.gpu_surface_atlas_texture_cache_hits, c.hovered ? 0u : 1u);
    EXPECT_EQ(record.surface_targets, c.surface_targets);
    EXPECT_EQ(record.overlay_targets, c.overlay_targets);
    if (!c.overlay_targets.empty()) {
      EXPECT_EQ(record.clipped, 1u);
      EXPECT_EQ(record.pieces, 2u);
      EXPECT_FLOAT_EQ(record.logical_width, 400.0f);
    }
  }
}

// Right after a resize the frame is Direct: the viewport follows 1024 x 768 at scale 1, and the
// GPU renders that size over the base colour. The base scene stays dirty, so the next present
// renders it into the target and is Composed.
TEST(PresentFrame, DirectRightAfterAResizeThenComposed) {
  Rig rig;
  settle(rig);
  rig.record->pending_surface_size = gr::PhysicalSize{1024, 768};
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.record->last_frame.path, Path::Direct);
  EXPECT_EQ(rig.controller->viewport, (gr::LogicalSizeF{1024.0f, 768.0f}));
  EXPECT_EQ(rig.gpu->rendered_size, (gr::PhysicalSize{1024, 768}));
  EXPECT_EQ(rig.gpu->rendered_base, gr::kBaseColor);
  rig.journal.calls.clear();
  // The base scene is still dirty: the next frame renders it into the target.
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.record->last_frame.path, Path::Composed);
  EXPECT_TRUE(rig.record->last_frame.base_scene_rendered);
}

// The first hovered present refreshes the base frame, and the next three reuse it without
// rendering the base scene. A pending 400 x 300 size then rebuilds the base frame at that size.
TEST(PresentFrame, CompositedBaseCacheHitWhileHovering) {
  Rig rig;
  rig.controller->hovered = true;
  rig.scene->overlays = 1;
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_TRUE(rig.record->last_frame.composited_base_refreshed);
  for (int i = 0; i < 3; ++i) {
    gr::present_frame(*rig.record, rig.loop);
    EXPECT_TRUE(rig.record->last_frame.composited_base_cache_hit);
    EXPECT_FALSE(rig.record->last_frame.composited_base_refreshed);
    EXPECT_FALSE(rig.record->last_frame.base_scene_rendered);
  }
  // A size change recreates the base frame.
  rig.record->pending_surface_size = gr::PhysicalSize{400, 300};
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_TRUE(rig.record->last_frame.composited_base_refreshed);
  EXPECT_EQ(rig.gpu->base_frame, (gr::PhysicalSize{400, 300}));
}

// At scale 1.25 the first present builds the scaled scene once. A rebuild makes it stale, so the
// next present builds it again and the one after reuses it, giving 2. At scale 1 the base is drawn
// and the count stays at 2.
TEST(PresentFrame, ScaledSceneBuiltOncePerSceneAndScale) {
  Rig rig;
  rig.record->scale_factor = 1.25f;
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.journal.count("build_scaled"), 1);
  EXPECT_EQ(rig.scene->scaled_for, 1.25f);
  gr::rebuild_scene(*rig.record);  // a new scene: the scaled one is stale
  gr::present_frame(*rig.record, rig.loop);
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.journal.count("build_scaled"), 2);
  rig.record->scale_factor = 1.0f;
  gr::rebuild_scene(*rig.record);
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.journal.count("build_scaled"), 2);  // scale 1.0 draws the base scene
}

// A render error logs once, hands its message to the loop as a failure and discards the frame
// without presenting it. The second present finds the loop exiting and does nothing.
TEST(PresentFrame, RenderErrorLogsOnceAndEndsTheLoop) {
  Rig rig;
  rig.gpu->render_error = "device lost";
  slog::CaptureGuard capture;
  gr::present_frame(*rig.record, rig.loop);
  gr::present_frame(*rig.record, rig.loop);  // the loop is exiting: nothing more
  EXPECT_EQ(capture.count("corvane generic native plume: render_to_texture failed: device lost"), 1u);
  EXPECT_EQ(rig.loop.failures, (std::vector<std::string>{"render_to_texture failed: device lost"}));
  EXPECT_EQ(rig.journal.count("present"), 0);
  EXPECT_EQ(rig.journal.count("discard"), 1);
}

// Out of memory while acquiring logs one message and requests exit.
TEST(PresentFrame, OutOfMemoryEndsTheLoop) {
  Rig rig;
  rig.gpu->acquire_results.push_back({gr::AcquireResult::Kind::OutOfMemory, {}});
  slog::CaptureGuard capture;
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(capture.count("corvane generic native plume: out of memory acquiring surface"), 1u);
  EXPECT_EQ(rig.loop.exit_requests, 1);
}

// A deferred repaint rebuilds the view and repaints the plan without re-encoding the scene. It
// then renders the target once and sets the DeferredModelRefresh mark.
TEST(PresentFrame, DeferredRepaintRefreshesThePaintPlanOnly) {
  Rig rig;
  settle(rig);
  rig.record->repaint_needed = true;
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.journal.count("rebuild_view"), 1);
  EXPECT_EQ(rig.journal.count("paint"), 1);
  EXPECT_EQ(rig.journal.count("encode_scene"), 0);
  EXPECT_EQ(rig.journal.count("render_target"), 1);
  EXPECT_TRUE(rig.record->startup.get(corvane::gui_runtime::native_plume::startup::StartupMark::DeferredModelRefresh));
}

// A popup with hide_after_first_present is hidden only once across two presents, and the
// first-present marks are set.
TEST(PresentFrame, FirstPresentMarksAndPopupHide) {
  gr::NativeWindowOptions options;
  options.settings.popup = gr::PopupSettings{};
  options.settings.popup->hide_after_first_present = true;
  Rig rig(options);
  gr::present_frame(*rig.record, rig.loop);
  gr::present_frame(*rig.record, rig.loop);
  using corvane::gui_runtime::native_plume::startup::StartupMark;
  EXPECT_TRUE(rig.record->first_present_done);
  EXPECT_TRUE(rig.record->startup.get(StartupMark::FirstRedrawStarted));
  EXPECT_TRUE(rig.record->startup.get(StartupMark::FirstPresent));
  EXPECT_EQ(rig.journal.count("hide"), 1);
}

// A window system that creates fake windows, failing at a chosen step.
class FakeSystem final : public gr::WindowSystem {
 public:
  explicit FakeSystem(Journal& journal) : journal_(journal) {}
  // Records the attributes it is given. fail_at picks the failing step: 1 window, 2 kiln surface,
  // 3 render device, 4 render surface, 5 renderer, and 0 fails none.
  std::expected<std::unique_ptr<gr::NativeWindowPort>, std::string> create_window(
      const gr::WindowAttributes& a) override {
    journal_.calls.push_back("create_window");
    attributes = a;
    if (fail_at == 1) return std::unexpected(std::string("no display"));
    auto w = std::make_unique<FakeWindow>(journal_);
    w->inner = inner;
    w->scale = scale;
    return w;
  }
  std::expected<void, std::string> create_kiln_surface(gr::NativeWindowPort&) override {
    if (fail_at == 2) return std::unexpected(std::string("no GL context"));
    return {};
  }
  bool select_render_device(gr::NativeWindowPort&) override { return fail_at != 3; }
  std::vector<gr::PresentMode> supported_present_modes(gr::NativeWindowPort&) override {
    return {gr::PresentMode::Fifo};
  }
  std::expected<std::unique_ptr<gr::GpuBackend>, std::string> create_render_surface(gr::NativeWindowPort&,
                                                                                  gr::PhysicalSize size,
                                                                                  gr::PresentMode m) override {
    surface_size = size;
    mode = m;
    if (fail_at == 4) return std::unexpected(std::string("framebuffer incomplete"));
    return std::make_unique<FakeGpu>(journal_, size);
  }
  std::expected<void, std::string> create_renderer(gr::NativeWindowPort&, gr::GpuBackend&) override {
    if (fail_at == 5) return std::unexpected(std::string("shader did not link"));
    return {};
  }

  int fail_at = 0;
  // Inner size and scale handed to each created window.
  gr::PhysicalSize inner{960, 540};
  double scale = 1.0;
  gr::WindowAttributes attributes;
  gr::PhysicalSize surface_size;
  // Starts at Mailbox, so the assertions can see which mode init_window_surface passed in.
  gr::PresentMode mode = gr::PresentMode::Mailbox;

 private:
  Journal& journal_;
};

TEST(InitWindowSurface, FailuresMapToTheirSteps) {
  struct Case {
    int step;
    const char* message;
  };
  // Each step's failure is logged as exactly one error with its own message. The loop is asked to
  // exit, the window is never shown and the renderer is not marked ready.
  for (const Case c : {Case{1, "corvane generic native plume: failed to create window: no display"},
                       Case{2, "corvane generic native plume: failed to create kiln surface: no GL context"},
                       Case{3, "corvane generic native plume: no compatible render device found"},
                       Case{4, "corvane generic native plume: failed to create render surface: framebuffer incomplete"},
                       Case{5, "corvane generic native plume: failed to create renderer: shader did not link"}}) {
    SCOPED_TRACE(c.step);
    Rig rig({}, false);
    FakeSystem system(rig.journal);
    system.fail_at = c.step;
    slog::CaptureGuard capture;
    gr::init_window_surface(*rig.record, system, rig.loop);
    const auto errors = capture.events();
    int error_count = 0;
    for (const auto& e : errors) {
      if (e.level == slog::Level::Error) {
        ++error_count;
        EXPECT_EQ(e.message, c.message);
      }
    }
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(rig.loop.exit_requests, 1);
    EXPECT_EQ(rig.journal.count("show"), 0);  // never shown after a failure
    EXPECT_FALSE(rig.record->renderer_ready);
  }
}

TEST(InitWindowSurface, CreatesOnceWithSafeSizesAndScale) {
  Rig rig({}, false);
  FakeSystem system(rig.journal);
  system.inner = {0, 0};
  // A 0 x 0 inner size and a NaN scale: init clamps the surface to 1 x 1, the viewport to 1 x 1
  // logical and the scale to 1.
  system.scale = std::nan("");
  gr::init_window_surface(*rig.record, system, rig.loop);
  EXPECT_EQ(rig.loop.exit_requests, 0);
  EXPECT_EQ(system.surface_size, (gr::PhysicalSize{1, 1}));
  EXPECT_EQ(rig.controller->viewport, (gr::LogicalSizeF{1.0f, 1.0f}));
  EXPECT_EQ(rig.record->scale_factor, 1.0f);
  EXPECT_EQ(system.mode, gr::PresentMode::AutoVsync);  // GL presents with vsync only
  EXPECT_TRUE(rig.record->renderer_ready);
  EXPECT_EQ(rig.journal.count("encode_scene"), 1);
  EXPECT_EQ(rig.journal.count("show"), 1);
  EXPECT_EQ(rig.journal.count("request_redraw"), 1);
  EXPECT_EQ(rig.journal.count("sync_popups"), 1);
  using corvane::gui_runtime::native_plume::startup::StartupMark;
  // Every startup mark, from the start of window creation through the reveal, is set.
  for (auto m : {StartupMark::WindowCreationStarted, StartupMark::WindowCreated, StartupMark::KilnSurfaceCreated,
                 StartupMark::KilnDeviceReady, StartupMark::SurfaceReady, StartupMark::RendererBuildStarted,
                 StartupMark::RendererReady, StartupMark::FirstSceneReady, StartupMark::WindowRevealed}) {
    EXPECT_TRUE(rig.record->startup.get(m)) << static_cast<int>(m);
  }

  slog::CaptureGuard capture;
  gr::init_window_surface(*rig.record, system, rig.loop);  // a second resume
  // The second call creates no window and logs nothing.
  EXPECT_EQ(rig.journal.count("create_window"), 1);
  EXPECT_TRUE(capture.events().empty());
}

TEST(InitWindowSurface, OverrideScaleAndHiddenPopup) {
  gr::NativeWindowOptions options;
  options.settings.popup = gr::PopupSettings{};
  Rig rig(options, false);
  rig.record->ui_scale_override = 2.0f;
  FakeSystem system(rig.journal);
  system.scale = 1.5;
  gr::init_window_surface(*rig.record, system, rig.loop);
  EXPECT_EQ(rig.record->os_scale_factor, 1.5f);
  // The override of 2 wins over the OS factor of 1.5, so the 960 x 540 window lays out at 480 x
  // 270.
  EXPECT_EQ(rig.record->scale_factor, 2.0f);
  EXPECT_EQ(rig.controller->viewport, (gr::LogicalSizeF{480.0f, 270.0f}));
  EXPECT_EQ(rig.journal.count("show"), 0);  // a popup without show_on_create stays hidden
  // Popups get no drag-and-drop, matching build_window_attributes.
  EXPECT_FALSE(system.attributes.drag_and_drop);
}

}  // namespace
