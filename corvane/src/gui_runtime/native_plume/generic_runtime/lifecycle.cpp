/*
 * Dispatches the native runner's window events. Events for any window other than the main one go
 * to the popups stage. The main window's events are tried as input first, then as frame events
 * (resize, scale, redraw), and a close request comes last. Both routers visit the event's variant
 * and return whether they took the alternative, so an unhandled kind falls through to the next
 * step. A wake drains the main controller and applies the effects. Both entry points do nothing
 * once the loop is exiting.
 */
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"

#include "gui_runtime/native_plume/generic_runtime/input/routing.h"
#include "gui_runtime/native_plume/generic_runtime/native_file_drop/routing.h"
#include "gui_runtime/native_plume/generic_runtime/present.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// Pointer, button, wheel, key, text and clipboard alternatives go to the input handlers, and
// file-drag alternatives go to the native_file_drop handlers. Frame events, CloseRequested and
// Other reach the last branch and return false, so the caller can try another router.
bool route_input_event(GenericRuntimeWindow& window, LoopControl& loop, const WindowEvent& event) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, input::PointerMoved>) {
          handle_pointer_moved(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::PointerLeft>) {
          handle_pointer_left(window, loop);
        } else if constexpr (std::is_same_v<E, input::MouseButton>) {
          handle_mouse_button(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::MouseWheel>) {
          handle_mouse_wheel(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::ModifiersChanged>) {
          handle_modifiers_changed(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::KeyPressed>) {
          handle_key_pressed(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::TextCommitted>) {
          handle_text_committed(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::ClipboardText>) {
          handle_clipboard_text(window, loop, e);
        } else if constexpr (std::is_same_v<E, input::ExternalDragFinished>) {
          handle_external_drag_finished(window, loop, e);
        } else if constexpr (std::is_same_v<E, native_file_drop::FileDragMoved>) {
          native_file_drop::handle_file_drag_moved(window, loop, e);
        } else if constexpr (std::is_same_v<E, native_file_drop::FileDragData>) {
          native_file_drop::handle_file_drag_data(window, loop, e);
        } else if constexpr (std::is_same_v<E, native_file_drop::FilesDropped>) {
          native_file_drop::handle_files_dropped(window, loop, e);
        } else if constexpr (std::is_same_v<E, native_file_drop::FileDragLeft>) {
          native_file_drop::handle_file_drag_left(window, loop);
        } else {
          return false;
        }
        return true;
      },
      event.kind);
}

// Only Resized, ScaleFactorChanged and RedrawRequested return true. A redraw presents the frame at
// once, inside this call.
bool route_frame_event(GenericRuntimeWindow& window, LoopControl& loop, const WindowEvent& event) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowEvent::Resized>) {
          handle_resized(window, e.size);
        } else if constexpr (std::is_same_v<E, WindowEvent::ScaleFactorChanged>) {
          handle_scale_factor_changed(window, e.factor);
        } else if constexpr (std::is_same_v<E, WindowEvent::RedrawRequested>) {
          present_frame(window, loop);
        } else {
          return false;
        }
        return true;
      },
      event.kind);
}

void handle_window_event(GenericRuntimeWindow& main, LoopControl& loop, NativeWindowHandle window_id,
                         const WindowEvent& event) {
  // Once the loop is exiting, no event reaches any window, popups included.
  if (loop.exiting()) return;
  // A main window with no handle yet matches no event, so every event then goes to the popups
  // stage. With no popups stage, the event is dropped.
  if (!main.window_id || *main.window_id != window_id) {
    if (main.stages.popups) main.stages.popups->handle_window_event(loop, window_id, event);
    return;
  }
  if (route_input_event(main, loop, event)) return;
  if (route_frame_event(main, loop, event)) return;
  // Only CloseRequested is left to handle. Other ends here with no effect.
  if (std::holds_alternative<WindowEvent::CloseRequested>(event.kind)) handle_close_requested(main, loop);
}

void handle_wake(GenericRuntimeWindow& main, LoopControl& loop) {
  if (loop.exiting()) return;
  // The waker may be absent, but main.controller is dereferenced without a check, so it must be
  // set before any wake arrives.
  if (main.waker) main.waker->clear_pending();
  apply_runtime_effects(main, loop, main.controller->drain());
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
