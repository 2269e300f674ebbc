// Applying what the runtime hands back to a window, the frame tick merged
// into it, frame pacing at about-to-wait, and the window events the shell
// handles itself (resize, scale factor, close).
#pragma once

#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// The record the runtime hands back; the native side calls it the effects.
using RuntimeEffects = runtime::controller::RuntimeOutcome;

struct ControlFlow {
  enum class Kind : std::uint8_t { Wait, WaitUntil, Exit };
  Kind kind = Kind::Wait;
  Instant until{};
  friend bool operator==(const ControlFlow&, const ControlFlow&) = default;
};

void apply_runtime_effects(GenericRuntimeWindow& window, LoopControl& loop, RuntimeEffects effects);
void merge_due_tick(GenericRuntimeWindow& window, RuntimeEffects& effects, Instant now);
ControlFlow handle_about_to_wait(GenericRuntimeWindow& window, LoopControl& loop);

// Layout, paint plan and scene for the next frame.
void rebuild_scene(GenericRuntimeWindow& window);

// Window events.
void handle_resized(GenericRuntimeWindow& window, PhysicalSize size);
void handle_scale_factor_changed(GenericRuntimeWindow& window, double factor);
void handle_close_requested(GenericRuntimeWindow& window, LoopControl& loop);

// Asks the window for a redraw unless one is pending.
void request_redraw_once(GenericRuntimeWindow& window);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
