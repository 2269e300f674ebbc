#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"

#include "gui_runtime/native_plume/generic_runtime/present.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

void handle_window_event(GenericRuntimeWindow& main, LoopControl& loop, NativeWindowHandle window_id,
                         const WindowEvent& event) {
  if (loop.exiting()) return;
  // Events of another window belong to the popups, which route their own.
  if (!main.window_id || *main.window_id != window_id) return;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowEvent::Resized>) {
          handle_resized(main, e.size);
        } else if constexpr (std::is_same_v<E, WindowEvent::CloseRequested>) {
          handle_close_requested(main, loop);
        } else if constexpr (std::is_same_v<E, WindowEvent::ScaleFactorChanged>) {
          handle_scale_factor_changed(main, e.factor);
        } else if constexpr (std::is_same_v<E, WindowEvent::RedrawRequested>) {
          present_frame(main, loop);
        }
      },
      event.kind);
}

void handle_wake(GenericRuntimeWindow& main, LoopControl& loop) {
  if (loop.exiting()) return;
  if (main.waker) main.waker->clear_pending();
  apply_runtime_effects(main, loop, main.controller->drain());
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
