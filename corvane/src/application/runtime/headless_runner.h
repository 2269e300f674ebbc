// A runner without a window or an event loop. It owns the runtime record and
// does with it what the native runner does: installs a coalescing waker (whose
// "user event" here is a counter that a waiting thread can see), runs the
// init hook and starts the subscriptions once, takes the pending work from the
// bridge when woken, and at the end closes the bridge and calls the exit hook.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/waker.h"

namespace corvane::application::runtime {

template <class State, class Msg>
class HeadlessRunner {
 public:
  explicit HeadlessRunner(AppRuntime<State, Msg> runtime)
      : runtime_(std::move(runtime)),
        signal_(std::make_shared<Signal>()),
        waker_(std::make_shared<CoalescingWaker>([signal = signal_] {
          {
            std::lock_guard lock(signal->mutex);
            ++signal->sent;
          }
          signal->changed.notify_all();
          return true;
        })) {}

  HeadlessRunner(const HeadlessRunner&) = delete;
  HeadlessRunner& operator=(const HeadlessRunner&) = delete;
  ~HeadlessRunner() {
    if (started_ && !finished_) finish();
    runtime_.shutdown();
  }

  // The runner's start: waker, init hook, subscriptions.
  void start() {
    started_ = true;
    auto& rt = runtime_;
    rt.bridge->set_bridge_waker(make_bridge_waker(waker_));
    if (!rt.init_done) {
      if (rt.options.init_hook) {
        UpdateContext<Msg> context;
        rt.options.init_hook(rt.state, context);
        rt.bridge->post_task(fold_tasks(context.take_tasks()));
      }
      rt.init_done = true;
    }
    if (!rt.subscriptions_started) {
      if (rt.options.subscriptions) {
        const auto handle = RuntimeHandle<Msg>::downgrade(rt.bridge);
        start_subscription(handle, rt.options.subscriptions(rt.state));
      }
      rt.subscriptions_started = true;
    }
  }

  // The end of the loop: the bridge is closed, then the exit hook runs.
  void finish() {
    finished_ = true;
    if (!runtime_.bridge) return;
    runtime_.bridge->close_runtime_bridge();
    if (runtime_.options.exit_hook) runtime_.options.exit_hook(runtime_.state);
  }

  // Waits until the waker has sent a wake-up not yet handled, then handles it
  // as the event loop handles its user event: clears the pending mark, so that
  // posts from now on wake again. False when `timeout` passed first.
  bool wait_for_wake(std::chrono::nanoseconds timeout) {
    return wait_for_wake_until(std::chrono::steady_clock::now() + timeout);
  }

  std::vector<Task<Msg>> take_pending_tasks() {
    std::vector<Task<Msg>> tasks;
    runtime_.bridge->take_pending_tasks(tasks);
    return tasks;
  }

  std::vector<Msg> take_pending_messages() {
    std::vector<Msg> messages;
    // Messages taken here leave the runtime: a frame tick among them is done.
    if (runtime_.bridge->take_pending_messages(messages)) runtime_.bridge->frame_tick_done();
    return messages;
  }

  // Takes messages as wake-ups come until `count` have arrived or `timeout`
  // has passed.
  std::vector<Msg> collect_messages(std::size_t count, std::chrono::nanoseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<Msg> collected;
    auto take = [&] {
      if (runtime_.bridge->take_pending_messages(collected)) runtime_.bridge->frame_tick_done();
    };
    for (;;) {
      take();
      if (collected.size() >= count) break;
      if (!wait_for_wake_until(deadline)) {
        take();
        break;
      }
    }
    return collected;
  }

  // The event loop's user event for a window controller: the pending mark is
  // cleared, then the controller drains the bridge into the window.
  template <class Controller>
  auto drain(Controller& controller) {
    return controller.handle_user_event(waker_.get());
  }

  // A due frame: the controller's frame step (frame-tick message, drain).
  template <class Controller, class FrameRequest>
  auto frame_tick(Controller& controller, FrameRequest request, bool element_ticks) {
    return controller.tick_and_drain(request, element_ticks);
  }

  // Wake-ups the waker has sent so far.
  std::size_t wakes_sent() const {
    std::lock_guard lock(signal_->mutex);
    return signal_->sent;
  }

  AppRuntime<State, Msg>& runtime() { return runtime_; }
  RuntimeBridge<Msg>& bridge() { return *runtime_.bridge; }
  CoalescingWaker& waker() { return *waker_; }

 private:
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t sent = 0;
  };

  bool wait_for_wake_until(std::chrono::steady_clock::time_point deadline) {
    {
      std::unique_lock lock(signal_->mutex);
      if (!signal_->changed.wait_until(lock, deadline, [&] { return signal_->sent > handled_; })) return false;
      handled_ = signal_->sent;
    }
    waker_->clear_pending();
    return true;
  }

  AppRuntime<State, Msg> runtime_;
  std::shared_ptr<Signal> signal_;
  std::shared_ptr<CoalescingWaker> waker_;
  std::size_t handled_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace corvane::application::runtime
