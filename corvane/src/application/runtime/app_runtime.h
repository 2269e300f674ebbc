// The runtime record the UI thread keeps for the main window, the optional
// application callbacks it is built with, and its construction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "application/runtime/bridge.h"
#include "application/runtime/file_drop.h"
#include "application/runtime/subscription.h"
#include "application/runtime/task.h"
#include "runtime/controller/outcome.h"

namespace corvane::application::runtime {

// What the main window tells the scroll observer after an offset changed.
struct ScrollEvent {
  std::uint64_t node = 0;  // the scroll container
  float pointer_x = 0.0f;  // the pointer for a wheel step, (0, 0) for a requested scroll
  float pointer_y = 0.0f;
  float delta_x = 0.0f;  // the wheel delta, or the actual change of a requested scroll
  float delta_y = 0.0f;
  float previous_x = 0.0f;
  float previous_y = 0.0f;
  float offset_x = 0.0f;  // after layout clamped it
  float offset_y = 0.0f;
  float viewport_width = 0.0f;  // the container's laid-out size, (0, 0) without a rectangle
  float viewport_height = 0.0f;
  friend bool operator==(const ScrollEvent&, const ScrollEvent&) = default;
};

// The shortcut resolver's answer for one key press.
template <class Msg>
struct ShortcutAnswer {
  std::optional<Msg> message;
  std::uint32_t shortcut_state = 2;  // 2: no state
  bool consumed = false;
};

using ::corvane::runtime::controller::FrameStepRequest;

// Optional application callbacks, each absent (empty) or present; the
// framework calls them on the UI thread with the application state. The
// popup list and the custom surface painters join this record with the
// popup windows and the retained surfaces they describe.
template <class State, class Msg>
struct RuntimeOptions {
  // Whether the application wants a frame tick now (frame step and pacing).
  std::move_only_function<bool(State&, FrameStepRequest, bool element_ticks)> tick_predicate;
  // Builds the frame-tick message.
  std::move_only_function<Msg()> tick_message;
  // The application's subscriptions; called once, when the runner starts.
  std::move_only_function<Subscription<Msg>(State&)> subscriptions;
  // Called with the shortcut state, the packed key binding and a flag byte.
  std::move_only_function<ShortcutAnswer<Msg>(State&, std::uint32_t shortcut_state, std::uint32_t key,
                                              std::uint8_t flag)>
      shortcut_resolver;
  // Told of every scroll offset change of the main window; may push tasks.
  std::move_only_function<void(State&, const ScrollEvent&, std::vector<Task<Msg>>&)> scroll_observer;
  // Files dragged over (hover, hover cancelled) or dropped on the main
  // window, one event per file; may push tasks.
  std::move_only_function<void(State&, const NativeFileDropEvent&, std::vector<Task<Msg>>&)> file_drop;
  // Called once when the runner starts; its tasks are folded and posted.
  std::move_only_function<void(State&, UpdateContext<Msg>&)> init_hook;
  // Called once after the event loop has ended and the bridge was closed.
  std::move_only_function<void(State&)> exit_hook;
  // Asked on a close request of the main window; absent counts as true.
  std::move_only_function<bool(State&)> close_requested;
  // The application's own frame request for the pacing; absent asks nothing.
  std::move_only_function<FrameStepRequest(State&)> frame_request;
};

// The runtime record. It holds the bridge's one long-lived strong reference;
// when it goes (or `shutdown` is called) the bridge is closed and its threads
// are stopped on this, the UI, thread.
template <class State, class Msg>
class AppRuntime {
 public:
  AppRuntime(State app_state, std::shared_ptr<RuntimeBridge<Msg>> runtime_bridge,
             RuntimeOptions<State, Msg> runtime_options)
      : state(std::move(app_state)), bridge(std::move(runtime_bridge)), options(std::move(runtime_options)) {}
  AppRuntime(AppRuntime&&) noexcept = default;
  AppRuntime& operator=(AppRuntime&&) = delete;
  ~AppRuntime() { shutdown(); }

  // Closes the bridge (later posts are dropped), stops and joins the timer
  // lane, closes the job channel, lets the worker-subscription threads end
  // and releases the bridge. Nothing joins a thread that may hold the last
  // reference. Idempotent.
  void shutdown() {
    if (!bridge) return;
    shutdown_runtime(*bridge);
    bridge.reset();
  }

  State state;
  std::shared_ptr<RuntimeBridge<Msg>> bridge;
  RuntimeOptions<State, Msg> options;
  bool subscriptions_started = false;
  bool init_done = false;
  // Written by the frame pacing, taken by the frame step.
  std::optional<bool> cached_tick_wish;
};

// Starts the business workers and builds the bridge around them: open, with
// empty queues, no waker and no timer lane.
template <class State, class Msg>
AppRuntime<State, Msg> build_app_runtime(State state, RuntimeOptions<State, Msg> options,
                                         RuntimeEnvironment environment = {}) {
  auto workers = spawn_business_workers(environment.processors ? environment.processors() : available_processors(),
                                        environment.launch_thread);
  auto bridge = std::make_shared<RuntimeBridge<Msg>>(std::move(workers), std::move(environment));
  return AppRuntime<State, Msg>(std::move(state), std::move(bridge), std::move(options));
}

}  // namespace corvane::application::runtime
