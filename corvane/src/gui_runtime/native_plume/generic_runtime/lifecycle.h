// The native runner: the event loop over the runtime's queues, its runtime
// handler (resume, window events, wake, about-to-wait) and the window events
// the shell itself handles.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "application/runtime/waker.h"
#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/generic_runtime/input/events.h"
#include "gui_runtime/native_plume/generic_runtime/native_file_drop/events.h"
#include "gui_runtime/native_plume/generic_runtime/options.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// What the runner needs of the application runtime: the bridge's waker, the
// start and exit hooks, and the main window's controller.
class RuntimeHost {
 public:
  virtual ~RuntimeHost() = default;
  virtual void install_waker(application::runtime::Waker waker) = 0;
  // The init hook (its tasks folded and posted) and the subscriptions, each
  // once per runtime record.
  virtual void run_start_hooks() = 0;
  // The main window's controller with its first view built at this size,
  // its layout options set to the debug value when `debug_layout` is set.
  virtual std::unique_ptr<WindowControllerPort> create_main_controller(float width, float height,
                                                                       bool debug_layout) = 0;
  // Later posts are dropped; queued messages and tasks are dropped now.
  virtual void close_bridge() = 0;
  virtual void run_exit_hook() = 0;
};

// The window events the runtime handler receives for a window.
struct WindowEvent {
  struct Resized {
    PhysicalSize size;
  };
  struct CloseRequested {};
  struct ScaleFactorChanged {
    double factor = 1.0;
  };
  struct RedrawRequested {};
  // Events the shell ignores (moves, focus, occlusion, ...).
  struct Other {};
  std::variant<Resized, CloseRequested, ScaleFactorChanged, RedrawRequested, Other, input::PointerMoved,
               input::PointerLeft, input::MouseButton, input::MouseWheel, input::ModifiersChanged, input::KeyPressed,
               input::TextCommitted, input::ClipboardText, input::ExternalDragFinished,
               native_file_drop::FileDragMoved, native_file_drop::FileDragData, native_file_drop::FilesDropped,
               native_file_drop::FileDragLeft>
      kind;
};

// Routes the input events of a window (main window or popup); false for
// every other event.
bool route_input_event(GenericRuntimeWindow& window, LoopControl& loop, const WindowEvent& event);

// Resize, scale-factor and redraw events of a window; false for every other event.
bool route_frame_event(GenericRuntimeWindow& window, LoopControl& loop, const WindowEvent& event);

// Routes one window event; events of other windows belong to the popups.
void handle_window_event(GenericRuntimeWindow& main, LoopControl& loop, NativeWindowHandle window_id,
                         const WindowEvent& event);

// A wake: clear the pending mark first, so that a post during the drain wakes
// again; drain; apply the effects.
void handle_wake(GenericRuntimeWindow& main, LoopControl& loop);

// Optional settings of a run. The defaults give the GTK window system and
// windows without a 2D renderer, whose frames show the base colour.
struct NativeRunnerConfig {
  std::unique_ptr<WindowSystem> window_system;
  // Plugs the window's stages (scene builder, GPU surfaces, overlay, popups,
  // text) into the main window's record, before it is created.
  std::function<void(GenericRuntimeWindow&)> configure_window;
  // The same for each popup window's record.
  std::function<void(GenericRuntimeWindow&)> configure_popup_window;
  // Called after every presented frame of the main window, inside the
  // render handling (its GL context current).
  std::function<void(GenericRuntimeWindow&)> after_present;
};

std::expected<void, std::string> run_native_event_loop(NativeWindowOptions options, std::unique_ptr<RuntimeHost> host,
                                                       NativeRunnerConfig config = {});

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
