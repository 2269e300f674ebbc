// `run_app`: the framework's entry from the program's GUI launch. It builds
// the application runtime (bridge and business workers) and hands it, with
// the main window's options, to the native runner until the window closes.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "application/runtime/app_runtime.h"
#include "application/runtime/subscription.h"
#include "gui_runtime/native_plume/generic_runtime/display_scene.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/render_profile.h"
#include "runtime/heap/rebuild_heap.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// Builds the main window's controller over the runtime record, its first view
// laid out at (width, height).
template <class State, class Msg>
using MainControllerFactory = std::function<std::unique_ptr<WindowControllerPort>(
    application::runtime::AppRuntime<State, Msg>& runtime, float width, float height, bool debug_layout)>;

// The runtime record as the native runner uses it.
template <class State, class Msg>
class AppRuntimeHost final : public RuntimeHost {
 public:
  AppRuntimeHost(application::runtime::AppRuntime<State, Msg> runtime, MainControllerFactory<State, Msg> factory)
      : runtime_(std::move(runtime)), factory_(std::move(factory)) {}

  void install_waker(application::runtime::Waker waker) override { runtime_.bridge->set_bridge_waker(std::move(waker)); }

  void run_start_hooks() override {
    namespace rt = application::runtime;
    auto& r = runtime_;
    if (!r.init_done) {
      if (r.options.init_hook) {
        rt::UpdateContext<Msg> context;
        r.options.init_hook(r.state, context);
        r.bridge->post_task(rt::fold_tasks(context.take_tasks()));
      }
      r.init_done = true;
    }
    if (!r.subscriptions_started) {
      if (r.options.subscriptions) {
        const auto handle = rt::RuntimeHandle<Msg>::downgrade(r.bridge);
        rt::start_subscription(handle, r.options.subscriptions(r.state));
      }
      r.subscriptions_started = true;
    }
  }

  std::unique_ptr<WindowControllerPort> create_main_controller(float width, float height, bool debug_layout) override {
    return factory_(runtime_, width, height, debug_layout);
  }

  void close_bridge() override {
    if (runtime_.bridge) runtime_.bridge->close_runtime_bridge();
  }

  void run_exit_hook() override {
    if (runtime_.options.exit_hook) runtime_.options.exit_hook(runtime_.state);
  }

  application::runtime::AppRuntime<State, Msg>& runtime() { return runtime_; }

 private:
  application::runtime::AppRuntime<State, Msg> runtime_;
  MainControllerFactory<State, Msg> factory_;
};

template <class State, class Msg>
std::expected<void, std::string> run_app(State state, application::runtime::RuntimeOptions<State, Msg> runtime_options,
                                         const NativeWindowOptions& window_options,
                                         MainControllerFactory<State, Msg> controller_factory,
                                         NativeRunnerConfig config = {}) {
  runtime::heap::keep_heap_for_rebuilds();
  // The runner gets its own copy of the options (shared font data stays shared).
  NativeWindowOptions runner_options = window_options;
  // Without a window system of the caller's, the window draws its view.
  if (!config.window_system) install_display_scene(config);
  install_profile_sinks(config);
  auto runtime = application::runtime::build_app_runtime(std::move(state), std::move(runtime_options));
  auto host = std::make_unique<AppRuntimeHost<State, Msg>>(std::move(runtime), std::move(controller_factory));
  return run_native_event_loop(std::move(runner_options), std::move(host), std::move(config));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
