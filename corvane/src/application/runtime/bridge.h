// The runtime bridge: the one record the UI thread shares with every other
// thread. Workers, the timer lane and subscription threads hand messages and
// tasks back only through it; they append under its locks and call its waker.
// It also owns the business worker pool and the timer lane slot, and carries
// the open flag every background sender checks.
//
// Locks: messages, tasks and the waker each have their own, held only for an
// append, a take or a swap, never two at once; the waker is called outside
// every lock, so a waker may post itself.
//
// Ownership: the runtime record on the UI thread holds the one long-lived
// strong reference; everyone else holds a `RuntimeHandle`. The bridge's
// destructor joins nothing, because the last reference may be released on a
// worker or lane thread; the UI thread shuts the machinery down explicitly
// (`shutdown_runtime`) before it lets go.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "application/runtime/task.h"
#include "application/runtime/threading.h"
#include "application/runtime/timer/lane.h"
#include "application/runtime/waker.h"

namespace corvane::application::runtime {

// Where the runtime gets its processor count, its threads and its timer
// clock. The defaults are the system's; tests put their own in.
struct RuntimeEnvironment {
  std::function<std::optional<unsigned>()> processors = available_processors;
  ThreadLauncher launch_thread = launch_named_thread;
  std::shared_ptr<LaneClock> clock = steady_lane_clock();
};

// What the bridge holds whatever the message type.
class BridgeCore {
 public:
  BridgeCore(BusinessWorkerPool workers, RuntimeEnvironment environment);
  BridgeCore(const BridgeCore&) = delete;
  BridgeCore& operator=(const BridgeCore&) = delete;

  bool is_open() const { return open_.load(std::memory_order_acquire); }
  // Set from the moment a frame-tick message is posted until it is applied
  // (or dropped): while the tick waits in the queue or is held back in the
  // window by the drain budget, no second one is posted.
  bool tick_queued() const { return tick_queued_.load(std::memory_order_acquire); }
  // Sets `tick_queued` and answers whether it was already set.
  bool exchange_tick_queued(bool value) { return tick_queued_.exchange(value, std::memory_order_acq_rel); }
  // UI thread: the frame-tick message taken with `take_pending_messages` has
  // been applied or dropped; the next frame may post one again.
  void frame_tick_done() { tick_queued_.store(false, std::memory_order_release); }

  // Replaces the waker; the previous one is released.
  void set_bridge_waker(Waker waker);
  // Calls the waker, if one is installed, outside the waker lock.
  void wake_event_loop() const;

  BusinessWorkerPool& workers() { return workers_; }
  const BusinessWorkerPool& workers() const { return workers_; }
  TimerLaneSlot& timer_lane() { return timer_lane_; }
  const ThreadLauncher& thread_launcher() const { return environment_.launch_thread; }
  const std::shared_ptr<DetachedThreads>& business_threads() const { return business_threads_; }

  // UI thread, after the bridge has been closed: stops and joins the timer
  // lane, closes the job channel so the workers end after their queued jobs,
  // and gives detached business threads (which notice the close within their
  // receive timeout) up to `grace` to end.
  void stop_background_threads(std::chrono::nanoseconds grace);

 protected:
  void mark_closed();

 private:
  RuntimeEnvironment environment_;
  BusinessWorkerPool workers_;
  TimerLaneSlot timer_lane_;
  std::shared_ptr<DetachedThreads> business_threads_ = std::make_shared<DetachedThreads>();
  mutable std::mutex waker_mutex_;
  Waker waker_;
  std::atomic<bool> open_{true};
  std::atomic<bool> tick_queued_{false};
};

template <class Msg>
class RuntimeBridge : public BridgeCore {
 public:
  using BridgeCore::BridgeCore;

  // Any thread. False (and the message is dropped) once the bridge is closed.
  bool post_message(Msg message) {
    if (!is_open()) return false;
    {
      std::lock_guard lock(messages_mutex_);
      pending_messages_.push_back(std::move(message));
    }
    wake_event_loop();
    return true;
  }

  // Any thread. False (and the task is dropped) once the bridge is closed, or
  // for an empty task.
  bool post_task(Task<Msg> task) {
    if (!is_open() || is_empty_command(task)) return false;
    {
      std::lock_guard lock(tasks_mutex_);
      pending_tasks_.push_back(std::move(task));
    }
    wake_event_loop();
    return true;
  }

  // UI thread: moves every pending task, in order, to the end of `destination`.
  void take_pending_tasks(std::vector<Task<Msg>>& destination) {
    std::vector<Task<Msg>> taken;
    {
      std::lock_guard lock(tasks_mutex_);
      taken.swap(pending_tasks_);
    }
    append(destination, std::move(taken));
  }

  // UI thread: posts the frame-tick message unless one is still waiting
  // (here or held in the window); false when nothing was posted. Ticks thus
  // coalesce to one however long a backlog of messages keeps them waiting.
  bool post_frame_tick(Msg tick) {
    if (!is_open() || exchange_tick_queued(true)) return false;
    {
      std::lock_guard lock(messages_mutex_);
      tick_position_ = pending_messages_.size();
      pending_messages_.push_back(std::move(tick));
    }
    wake_event_loop();
    return true;
  }

  // UI thread: moves every pending message, in order, to the end of
  // `destination`. Answers the frame tick's index in `destination` when it was
  // among them; `tick_queued` stays set until the taker calls
  // `frame_tick_done`.
  std::optional<std::size_t> take_pending_messages(std::vector<Msg>& destination) {
    std::vector<Msg> taken;
    std::optional<std::size_t> tick;
    {
      std::lock_guard lock(messages_mutex_);
      taken.swap(pending_messages_);
      tick = std::exchange(tick_position_, std::nullopt);
    }
    if (tick) *tick += destination.size();
    append(destination, std::move(taken));
    return tick;
  }

  // UI thread, once, when the event loop has ended: refuses every later post
  // and drops what is queued. The waker stays installed.
  void close_runtime_bridge() {
    mark_closed();
    std::vector<Msg> messages;
    {
      std::lock_guard lock(messages_mutex_);
      messages.swap(pending_messages_);
      tick_position_.reset();
    }
    messages.clear();
    std::vector<Task<Msg>> tasks;
    {
      std::lock_guard lock(tasks_mutex_);
      tasks.swap(pending_tasks_);
    }
    tasks.clear();
  }

 private:
  template <class T>
  static void append(std::vector<T>& destination, std::vector<T>&& taken) {
    if (destination.empty()) {
      destination.swap(taken);
      return;
    }
    destination.reserve(destination.size() + taken.size());
    for (auto& item : taken) destination.push_back(std::move(item));
  }

  std::mutex messages_mutex_;
  std::vector<Msg> pending_messages_;
  std::optional<std::size_t> tick_position_;  // of the frame tick in pending_messages_
  std::mutex tasks_mutex_;
  std::vector<Task<Msg>> pending_tasks_;
};

// A weak reference to the bridge, upgraded for each use.
template <class Msg>
class RuntimeHandle {
 public:
  RuntimeHandle() = default;
  static RuntimeHandle downgrade(const std::shared_ptr<RuntimeBridge<Msg>>& bridge) { return RuntimeHandle(bridge); }

  // The bridge for the duration of one use; nothing once it has been freed.
  std::shared_ptr<RuntimeBridge<Msg>> upgrade() const { return weak_.lock(); }

 private:
  explicit RuntimeHandle(const std::shared_ptr<RuntimeBridge<Msg>>& bridge) : weak_(bridge) {}
  std::weak_ptr<RuntimeBridge<Msg>> weak_;
};

// How long shutdown lets detached business threads take to notice the close:
// they poll the open flag every 50 ms.
inline constexpr std::chrono::milliseconds kBusinessThreadGrace{1000};

// UI thread: closes the bridge and stops its threads (see
// `BridgeCore::stop_background_threads`). The caller then releases its
// reference; whichever thread releases the last one frees the bridge.
template <class Msg>
void shutdown_runtime(RuntimeBridge<Msg>& bridge, std::chrono::nanoseconds grace = kBusinessThreadGrace) {
  bridge.close_runtime_bridge();
  bridge.stop_background_threads(grace);
}

}  // namespace corvane::application::runtime
