// The runtime record the UI thread keeps for the main window, the optional
// application callbacks it is built with, and its construction.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "application/runtime/bridge.h"
#include "application/runtime/subscription.h"
#include "application/runtime/task.h"

namespace corvane::application::runtime {

// Optional application callbacks, each absent (empty) or present; the
// framework calls them on the UI thread with the application state. The
// callbacks that take window-layer types (frame requests, key bindings, scroll
// events, dropped files, popups, custom surface painters) join this record
// beside these, together with those types.
template <class State, class Msg>
struct RuntimeOptions {
  // Builds the frame-tick message.
  std::move_only_function<Msg()> tick_message;
  // The application's subscriptions; called once, when the runner starts.
  std::move_only_function<Subscription<Msg>(State&)> subscriptions;
  // Called once when the runner starts; its tasks are folded and posted.
  std::move_only_function<void(State&, UpdateContext<Msg>&)> init_hook;
  // Called once after the event loop has ended and the bridge was closed.
  std::move_only_function<void(State&)> exit_hook;
  // Asked on a close request of the main window; absent counts as true.
  std::move_only_function<bool(State&)> close_requested;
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
