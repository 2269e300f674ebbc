/*
 * Presents one frame of a window: it applies a pending surface resize, acquires the surface, runs
 * the deferred view, paint-plan and scene work, and then either renders the scene straight into
 * the surface or renders it into the target texture and composes it with the GPU surfaces and
 * overlays. The steps talk through flags on the window (rebuild_needed, repaint_needed,
 * base_scene_dirty, composited_base_dirty). Earlier steps set them and later steps clear them, so
 * the order inside present_frame matters. w.last_frame is reset at the start and each helper fills
 * in what it did. Stage times are measured on every frame but only emitted when the render profile
 * is on.
 */
#include "gui_runtime/native_plume/generic_runtime/present.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/generic_runtime/input/routing.h"
#include "gui_runtime/native_plume/generic_runtime/render_profile.h"
#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

using startup::StartupMark;

namespace {

// The new viewport is only queued here. present_frame's rebuild step hands it to the controller,
// which is why rebuild_needed is set as well.
void reconfigure_to(GenericRuntimeWindow& w, PhysicalSize size) {
  w.gpu->reconfigure(size);
  w.pending_viewport = logical_size(size.width, size.height, w.scale_factor);
  w.rebuild_needed = true;
}

// False when no frame is drawn this time.
bool acquire_frame(GenericRuntimeWindow& w, LoopControl& loop) {
  // Outdated or Lost trusts the window's current inner size and drops any queued size. A
  // zero-sized window, or one already configured at that size, just skips the frame. Otherwise the
  // surface is reconfigured and one redraw is requested, so the next frame draws at the new size.
  // OutOfMemory stops the loop, while Timeout and Other only log and skip.
  const AcquireResult acquired = w.gpu->acquire();
  switch (acquired.kind) {
    case AcquireResult::Kind::Acquired:
      return true;
    case AcquireResult::Kind::Outdated:
    case AcquireResult::Kind::Lost: {
      const PhysicalSize inner = w.window->inner_size();
      if (inner.width == 0 || inner.height == 0) return false;
      w.pending_surface_size.reset();
      if (inner == w.gpu->configured_size()) return false;
      reconfigure_to(w, inner);
      request_redraw_once(w);
      return false;
    }
    case AcquireResult::Kind::OutOfMemory:
      slog::error(kSurfaceTarget, "corvane generic native plume: out of memory acquiring surface");
      loop.fail("out of memory acquiring surface");
      return false;
    case AcquireResult::Kind::Timeout:
    case AcquireResult::Kind::Other:
      slog::warn(kSurfaceTarget,
                 fmt::format("corvane generic native plume: non-fatal surface acquire error: {}", acquired.error));
      return false;
  }
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

// The scene drawn at the effective scale: the base scene at 1.0, else the
// scaled scene, rebuilt only when the scene or the scale changed.
void prepare_scene_for_scale(GenericRuntimeWindow& w) {
  const float scale = w.scale_factor;
  // At scale 1.0 the base scene is drawn, so no scaled scene is built and no rebuild is recorded.
  if (scale == 1.0f) return;
  SceneRenderState& s = w.scene;
  // A NaN scale never equals the stored one and is tested explicitly as well, so it rebuilds on
  // every frame. The stored scale and the dirty flag are updated even when there is no scene stage
  // to build.
  if (s.scaled_scene_dirty || std::isnan(scale) || s.scaled_scene_scale != scale) {
    if (w.stages.scene) w.stages.scene->build_scaled_scene(scale);
    s.scaled_scene_scale = scale;
    s.scaled_scene_dirty = false;
    w.last_frame.scaled_scene_built = true;
  }
}

bool render_scene_to(GenericRuntimeWindow& w, LoopControl& loop, SceneTarget target) {
  prepare_scene_for_scale(w);
  // On failure the loop is failed, and the caller discards the acquired frame instead of
  // presenting it.
  auto rendered = w.gpu->render_scene(target, w.gpu->configured_size(), w.scene.base_color);
  if (!rendered) {
    slog::error(kSceneTextureTarget,
                fmt::format("corvane generic native plume: render_to_texture failed: {}", rendered.error()));
    loop.fail(fmt::format("render_to_texture failed: {}", rendered.error()));
    return false;
  }
  return true;
}

// Runs its body once per window. A popup whose settings ask for it is hidden right after its first
// present.
void first_present_step(GenericRuntimeWindow& w, Instant now) {
  if (w.first_present_done) return;
  w.first_present_done = true;
  w.startup.mark(StartupMark::FirstPresent, now);
  if (w.stages.profile) w.stages.profile->first_present(w.startup);
  if (w.is_popup() && w.options.settings.popup->hide_after_first_present && w.window) w.window->set_visible(false);
}

// The frame built on the surface: the scene with the GPU surfaces drawn over
// it, or while transient overlays are shown the cached composited base frame
// (scene and surfaces, redrawn only when marked dirty).
void compose_frame(GenericRuntimeWindow& w, LoopControl& loop, std::size_t overlays, bool has_surfaces,
                   FrameTimings& timings) {
  // With transient overlays the scene-plus-surfaces base frame is cached. Frames that only move
  // hover or press highlights therefore reuse it instead of re-rendering the GPU surfaces. The
  // cache is refreshed when it is marked dirty or when its texture was just recreated.
  GpuSurfaceStage* stage = w.stages.gpu_surfaces.get();
  const PhysicalSize size = w.gpu->configured_size();
  if (overlays != 0) {
    const bool recreated = w.gpu->ensure_composited_base_frame(size);
    if (w.scene.composited_base_dirty || recreated) {
      const Instant refresh_start = loop.now();
      w.gpu->copy_target_into_base_frame();
      if (has_surfaces && stage)
        w.last_frame.gpu_surfaces = stage->render_surfaces({w.gpu->base_frame_framebuffer(), size, w.scale_factor});
      w.scene.composited_base_dirty = false;
      w.last_frame.composited_base_refreshed = true;
      timings.composited_base_refresh = loop.now() - refresh_start;
    } else {
      w.last_frame.composited_base_cache_hit = true;
      timings.composited_base_cache_hit = true;
    }
    w.gpu->blit_base_frame_to_surface();
  } else {
    // Without overlays nothing is cached: the target is blitted and the surfaces are drawn onto
    // the surface framebuffer on every frame.
    w.gpu->blit_target_to_surface();
    if (has_surfaces && stage)
      w.last_frame.gpu_surfaces = stage->render_surfaces({w.gpu->surface_framebuffer(), size, w.scale_factor});
  }
  w.scene.gpu_surface_layer_dirty = false;
}

// The overlay is given the logical size, which is physical size divided by scale. For example,
// 2560 x 1440 at scale 2 gives 1280 x 720. A missing stage contributes an empty span. The caller
// checks that post_gpu_overlay exists.
void draw_post_gpu_overlay(GenericRuntimeWindow& w) {
  GpuSurfaceStage* stage = w.stages.gpu_surfaces.get();
  const PhysicalSize size = w.gpu->configured_size();
  const FrameTarget target{w.gpu->surface_framebuffer(), size, w.scale_factor};
  const std::span<const gui::paint::PaintPrimitive> clipped =
      stage ? stage->primitives_after_surfaces() : std::span<const gui::paint::PaintPrimitive>{};
  const std::span<const gui::layout_core::Rect> pieces =
      stage ? stage->clip_pieces() : std::span<const gui::layout_core::Rect>{};
  const std::span<const gui::paint::PaintPrimitive> transient =
      w.stages.scene ? w.stages.scene->transient_overlays() : std::span<const gui::paint::PaintPrimitive>{};
  w.stages.post_gpu_overlay->draw(target, static_cast<float>(size.width) / w.scale_factor,
                                  static_cast<float>(size.height) / w.scale_factor, clipped, pieces, transient);
  w.last_frame.post_gpu_overlay_drawn = true;
}

}  // namespace

void present_frame(GenericRuntimeWindow& w, LoopControl& loop) {
  // While the loop is exiting no flag is touched and nothing is drawn.
  if (loop.exiting()) return;
  w.last_frame = FrameReport{};
  w.redraw_pending = false;
  w.surface_resized_this_frame = false;
  if (!w.first_present_done) w.startup.mark_first(StartupMark::FirstRedrawStarted, loop.now());

  // The queued size is taken out even when it is not applied. A zero width or height, a missing
  // GPU, or a size equal to the configured one leaves the surface as it is.
  if (auto pending = std::exchange(w.pending_surface_size, std::nullopt)) {
    if (pending->width && pending->height && w.gpu && *pending != w.gpu->configured_size()) {
      reconfigure_to(w, *pending);
      w.surface_resized_this_frame = true;
    }
  }
  // Nothing past this point runs without a window and a GPU, but redraw_pending is already
  // cleared.
  if (!w.window || !w.gpu) return;
  if (!acquire_frame(w, loop)) return;

  const bool profiling = render_profile_enabled();
  FrameTimings timings;
  ProfileDuration render_to_texture{};
  const auto since = [&loop](Instant start) { return loop.now() - start; };

  // The wheel steps summed over a wheel-coalescing surface since the last
  // frame, delivered as one.
  Instant step = loop.now();
  if (deliver_coalesced_wheel(w)) w.repaint_needed = true;
  timings.coalesced_wheel_route = since(step);

  // Deferred view and paint-plan work.
  if (w.repaint_needed && !w.rebuild_needed) {
    step = loop.now();
    w.controller->rebuild_view();
    timings.refresh_surface = since(step);
    w.repaint_needed = false;
    step = loop.now();
    w.controller->paint_frame_display_list();
    timings.paint_plan = since(step);
    w.scene.base_scene_dirty = true;
    w.scene.composited_base_dirty = true;
    if (w.stages.gpu_surfaces) w.stages.gpu_surfaces->prepare_frame();
    w.startup.mark(StartupMark::DeferredModelRefresh, loop.now());
  }
  if (w.rebuild_needed) {
    // Remembered before repaint_needed is cleared, because it decides below whether the scene is
    // rebuilt.
    const bool repaint_at_start = w.repaint_needed;
    if (w.repaint_needed) {
      w.controller->rebuild_view();
      w.repaint_needed = false;
    }
    bool viewport_changed = false;
    if (auto viewport = std::exchange(w.pending_viewport, std::nullopt)) {
      viewport_changed = w.controller->resize_viewport(viewport->width, viewport->height);
    }
    // The scene is rebuilt only when the rebuild was throttled, a repaint was pending, or the
    // controller reports that the viewport really changed. Otherwise the existing scene is only
    // marked for re-rendering.
    if (w.rebuild_throttled || repaint_at_start || viewport_changed) {
      w.last_rebuild = loop.now();
      step = loop.now();
      rebuild_scene(w);
      timings.deferred_scene_rebuild = since(step);
    } else {
      w.scene.base_scene_dirty = true;
      w.scene.composited_base_dirty = true;
    }
    w.rebuild_needed = false;
    w.rebuild_throttled = false;
  }
  // Popup windows never sync popups, and each request is served once.
  if (!w.is_popup() && w.popup_sync_request) {
    w.popup_sync_request = false;
    if (w.stages.popups) w.stages.popups->sync();
  }
  // The hover lines may have moved since the scene was encoded.
  if (w.stages.scene) w.stages.scene->refresh_hover_targets();

  std::size_t overlays = 0;
  step = loop.now();
  // The overlay count chosen here decides later between the cached composited base and a plain
  // blit, and whether the post-GPU overlay is drawn.
  if (w.stages.scene && w.controller->has_interaction_overlays()) overlays = w.stages.scene->paint_transient_overlays();
  timings.transient_overlay_paint = since(step);
  timings.transient_overlay_primitives = overlays;
  w.last_frame.transient_overlays = overlays;

  // The deferred work above has already run, but without a ready renderer the acquired frame is
  // discarded rather than presented.
  if (!w.renderer_ready) {
    w.gpu->discard();
    return;
  }
  const bool has_surfaces = w.stages.scene && w.stages.scene->has_gpu_surfaces();
  GpuSurfaceStage* stage = w.stages.gpu_surfaces.get();
  const bool overlay_after = stage && stage->overlay_after_surfaces() && stage->visible_pieces() > 0;
  // The direct path is taken only when there is nothing to compose and the scene needs rendering
  // anyway after a resize this frame. It renders straight into the surface and skips the target
  // texture.
  const bool direct = overlays == 0 && w.surface_resized_this_frame && w.scene.base_scene_dirty && !has_surfaces &&
                      !overlay_after;

  if (direct) {
    w.last_frame.path = FrameReport::Path::Direct;
    step = loop.now();
    // base_scene_dirty is not cleared on this path, so the next composed frame renders the target
    // texture again.
    if (!render_scene_to(w, loop, SceneTarget::Surface)) {
      w.gpu->discard();
      return;
    }
    render_to_texture = since(step);
    // Nothing is composed this way: no composition values.
    timings = FrameTimings{};
  } else {
    w.last_frame.path = FrameReport::Path::Composed;
    // The target texture is re-rendered only when dirty. Doing so marks the composited base dirty
    // so the cache picks up the new scene.
    if (w.scene.base_scene_dirty) {
      step = loop.now();
      if (!render_scene_to(w, loop, SceneTarget::TargetTexture)) {
        w.gpu->discard();
        return;
      }
      render_to_texture = since(step);
      w.last_frame.base_scene_rendered = true;
      w.scene.base_scene_dirty = false;
      w.scene.composited_base_dirty = true;
    }
    step = loop.now();
    compose_frame(w, loop, overlays, has_surfaces, timings);
    timings.full_screen_blit_encode = since(step);
    // Drawn on the surface after composition, so it lies over the GPU surfaces.
    if ((overlays != 0 || overlay_after) && w.stages.post_gpu_overlay) draw_post_gpu_overlay(w);
  }
  step = loop.now();
  w.gpu->present();
  timings.submit_present = since(step);
  w.last_frame.presented = true;
  // Text counters are taken on every presented frame, whether profiling is on or not.
  const text_renderer::TextCounters text =
      w.stages.text ? w.stages.text->take_frame_counters() : text_renderer::TextCounters{};
  const Instant now = loop.now();
  if (profiling) {
    const scene::SceneCounters counters = w.stages.scene ? w.stages.scene->scene_counters() : scene::SceneCounters{};
    emit_render_profile("present", counters, text, render_to_texture, timings, w.last_frame.gpu_surfaces,
                        now - w.last_present);
  }
  w.last_present = now;
  // Runs after present, so the first-present mark follows a real present.
  first_present_step(w, now);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
