/*
 * Turns what a window's controller hands back into window work. A due frame tick is merged into
 * the effects first; then exit, UI scale, window size, redraw or repaint and wake are applied in
 * that order. A redraw or repaint is either throttled against the target frame rate or rebuilt at
 * once. rebuild_scene repaints the display list, prepares GPU surfaces, encodes the scene and
 * marks the derived scenes dirty. handle_about_to_wait paces ticks from the merged frame request
 * and tells the loop when to come back, and the window event handlers feed size and scale changes
 * in. Redraws go through request_redraw_once, which asks at most once while redraw_pending is set.
 */
#include "gui_runtime/native_plume/generic_runtime/effects.h"

#include <algorithm>
#include <cmath>

#include "gui_runtime/native_plume/generic_runtime/input/routing.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

namespace {

struct PacingInputs {
  FrameRequest request;
  bool focus_wants_ticks = false;
};

// The merged frame request of this turn; the animating answer is kept for
// the frame step, which then does not ask the hook again.
PacingInputs build_pacing_inputs(GenericRuntimeWindow& window) {
  WindowControllerPort& c = *window.controller;
  const bool animating = c.animating();
  const bool has_message = c.has_frame_message();
  // The built-in request carries the animating flag, and sets its last flag only when a frame
  // message is also pending; a hook that returns nothing merges as a default FrameRequest.
  const FrameRequest built_in{0, 0, static_cast<std::uint8_t>(animating),
                              static_cast<std::uint8_t>(animating && has_message)};
  window.tick_decision = (animating && has_message) ? 1 : 0;
  c.cache_tick_wish(animating);
  const FrameRequest hook = c.frame_request().value_or(FrameRequest{});
  return {merge_frame_requests(built_in, hook), c.focus_wants_ticks()};
}

// NaN compares unequal to everything, so without the explicit checks a NaN on either side would
// make a != b true anyway; the checks make that rule explicit, so a NaN scale always counts as
// changed and forces a resize.
bool factors_differ(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

// The window's physical inner size divided by the effective scale, a
// physical 0 counting as 1.
void resize_viewport_to_window(GenericRuntimeWindow& window) {
  // With no native window there is no inner size, so the viewport keeps its size. Example: inner
  // 1920x1080 at scale 1.5 gives a 1280x720 logical viewport.
  if (!window.window) return;
  const PhysicalSize inner = window.window->inner_size();
  const LogicalSizeF size = logical_size(inner.width, inner.height, window.scale_factor);
  window.controller->resize_viewport(size.width, size.height);
}

void sync_popups_now(GenericRuntimeWindow& window) {
  if (window.is_popup()) return;  // a popup holds no popups of its own
  // This sync covers any sync deferred by a throttled rebuild, so the deferred request is dropped.
  window.popup_sync_request = false;
  if (window.stages.popups) window.stages.popups->sync();
}

}  // namespace

void request_redraw_once(GenericRuntimeWindow& window) {
  if (window.redraw_pending || !window.window) return;
  window.window->request_redraw();
  window.redraw_pending = true;
}

void rebuild_scene(GenericRuntimeWindow& window) {
  // The plan must be painted before encoding, because the scene is encoded from the plan the
  // controller last painted.
  window.controller->paint_frame_display_list();
  if (window.stages.gpu_surfaces) window.stages.gpu_surfaces->prepare_frame();
  if (window.stages.scene) window.stages.scene->encode_scene();
  window.scene.scaled_scene_dirty = true;
  window.scene.composited_base_dirty = true;
  window.scene.base_scene_dirty = true;
  // Hover targets are refreshed last so they are hit-tested against the scene just encoded.
  refresh_hover_after_scene_rebuild(window);
}

void merge_due_tick(GenericRuntimeWindow& window, RuntimeEffects& effects, Instant now) {
  if (window.is_popup()) {
    // Popups are not paced between events: they tick only here, while their
    // focused element takes text, at most at the caret's rate.
    if (!window.controller->focus_wants_ticks()) return;
    // The popup ticks at the lower of the two rates, so a low target frame rate also slows the
    // caret.
    const std::uint32_t rate = std::min(kTextFocusRate, clamp_rate(window.options.target_frame_rate));
    if (now - window.last_tick < frame_interval(rate)) return;
    window.last_tick = now;
    runtime::controller::merge_outcome(effects, window.controller->tick_and_drain(FrameStepRequest{}, true));
    return;
  }
  const std::uint32_t target = window.options.target_frame_rate;
  // This is a cheap gate at the target rate, checked before the controller is queried; the
  // effective rate computed below may be lower, so next_frame_deadline checks again.
  if (now - window.last_tick < frame_interval(target)) return;
  const PacingInputs in = build_pacing_inputs(window);
  if (!in.request.active && !in.focus_wants_ticks) return;
  const std::uint32_t rate = effective_frame_rate(target, in.request, in.focus_wants_ticks);
  if (next_frame_deadline(now, window.last_tick, rate, true).kind != FrameDeadline::Kind::DueNow) return;
  window.last_tick = now;
  // The tick's effects are merged into the caller's, so apply_runtime_effects handles them in the
  // same pass.
  const RuntimeEffects ticked = window.controller->tick_and_drain(frame_step_request(in.request), in.focus_wants_ticks);
  runtime::controller::merge_outcome(effects, ticked);
}

void apply_runtime_effects(GenericRuntimeWindow& window, LoopControl& loop, RuntimeEffects effects) {
  if (loop.exiting()) return;
  const Instant now = loop.now();
  // The tick is merged first, so its exit, redraw and wake flags take part in every check below.
  merge_due_tick(window, effects, now);
  if (effects.exit) {
    loop.request_exit();
    return;
  }
  if (effects.ui_scale) {
    const float scale = *effects.ui_scale;
    // The override is stored even when it equals the current factor, because
    // handle_scale_factor_changed prefers it over later OS scale changes.
    window.ui_scale_override = scale;
    if (factors_differ(scale, window.scale_factor)) {
      window.scale_factor = scale;
      resize_viewport_to_window(window);
    }
  }
  if (effects.window_size && window.window) {
    const PhysicalSize asked =
        physical_request_size(effects.window_size->width, effects.window_size->height, window.scale_factor);
    // A granted size with a zero side is ignored, as a minimised size is in handle_resized.
    if (auto granted = window.window->request_inner_size(asked); granted && granted->width && granted->height) {
      window.pending_surface_size = *granted;
      request_redraw_once(window);
    }
  }
  if (effects.redraw_requested || effects.repaint_requested) {
    if (effects.throttle_redraw) {
      // A rebuild asked for within one frame interval of the last rebuild only raises flags. Those
      // flags include a popup sync, and a later pass does the rebuild. Otherwise the scene is
      // rebuilt now and last_rebuild restarts the interval.
      if (now - window.last_rebuild < frame_interval(window.options.target_frame_rate)) {
        window.repaint_needed = true;
        window.rebuild_needed = true;
        window.rebuild_throttled = true;
        window.popup_sync_request = true;
      } else {
        if (effects.rebuild_view_on_redraw) {
          window.repaint_needed = false;
          window.controller->rebuild_view();
        }
        window.rebuild_needed = false;
        window.last_rebuild = now;
        rebuild_scene(window);
        if (!window.is_popup()) window.popup_sync_request = true;
      }
    } else {
      rebuild_scene(window);
      // Unthrottled rebuilds sync popups at once, while throttled ones only raise
      // popup_sync_request.
      sync_popups_now(window);
    }
  } else if (effects.rebuild_deferred) {
    window.repaint_needed = true;
  }
  if (effects.wants_frame()) request_redraw_once(window);
  // More pending work wakes the loop again, except while the pointer is held or a drag preview is
  // shown.
  if (effects.more_pending && !window.controller->pointer_held() && !window.controller->drag_preview_shown()) {
    loop.wake();
  }
}

ControlFlow handle_about_to_wait(GenericRuntimeWindow& window, LoopControl& loop) {
  if (!window.window) return {};
  const PacingInputs in = build_pacing_inputs(window);
  const std::uint32_t rate = effective_frame_rate(window.options.target_frame_rate, in.request, in.focus_wants_ticks);
  const Instant now = loop.now();
  const FrameDeadline deadline =
      next_frame_deadline(now, window.last_tick, rate, in.request.active || in.focus_wants_ticks);
  switch (deadline.kind) {
    case FrameDeadline::Kind::None:
      return {};
    case FrameDeadline::Kind::WaitUntil:
      return {ControlFlow::Kind::WaitUntil, deadline.at};
    case FrameDeadline::Kind::DueNow:
      break;
  }
  // last_tick is set before ticking, so the merge_due_tick inside apply_runtime_effects sees
  // almost no time since it and skips a second tick while the interval exceeds that time.
  window.last_tick = now;
  const RuntimeEffects ticked = window.controller->tick_and_drain(frame_step_request(in.request), in.focus_wants_ticks);
  // An exit from the tick ends the loop without applying any of the tick's other effects.
  if (ticked.exit) {
    loop.request_exit();
    return {ControlFlow::Kind::Exit, {}};
  }
  apply_runtime_effects(window, loop, ticked);
  if (loop.exiting()) return {ControlFlow::Kind::Exit, {}};
  return {ControlFlow::Kind::WaitUntil, deadline.at};
}

void handle_resized(GenericRuntimeWindow& window, PhysicalSize size) {
  if (size.width == 0 || size.height == 0) return;  // minimised
  window.pending_surface_size = size;
  request_redraw_once(window);
}

void handle_scale_factor_changed(GenericRuntimeWindow& window, double factor) {
  window.os_scale_factor = sanitize_scale_factor(factor);
  // The override wins over the OS factor. Example: with an override of 1.25 and an OS factor of
  // 2.0 the scale stays 1.25, so no rebuild happens, but a redraw is still asked for below.
  const float effective = window.ui_scale_override.value_or(window.os_scale_factor);
  if (factors_differ(effective, window.scale_factor)) {
    window.scale_factor = effective;
    resize_viewport_to_window(window);
    rebuild_scene(window);
  }
  request_redraw_once(window);
}

void handle_close_requested(GenericRuntimeWindow& window, LoopControl& loop) {
  // The controller can refuse the close, in which case the loop keeps running.
  if (!window.controller->close_requested()) return;
  loop.request_exit();
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
