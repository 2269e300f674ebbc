/*
 * Implements the bridge core's waker handling, closing and thread shutdown; wakers are swapped and
 * called outside the waker lock.
 */
#include "application/runtime/bridge.h"

namespace corvane::application::runtime {

BridgeCore::BridgeCore(BusinessWorkerPool workers, RuntimeEnvironment environment)
    : environment_(std::move(environment)),
      workers_(std::move(workers)),
      timer_lane_(environment_.launch_thread, environment_.clock) {}

void BridgeCore::set_bridge_waker(Waker waker) {
  // Keeps the old waker until the lock is released, so its release runs outside the lock.
  Waker previous;
  {
    std::lock_guard lock(waker_mutex_);
    previous = std::exchange(waker_, std::move(waker));
  }
}

void BridgeCore::wake_event_loop() const {
  Waker waker;
  {
    std::lock_guard lock(waker_mutex_);
    waker = waker_;
  }
  if (waker && *waker) (*waker)();
}

void BridgeCore::mark_closed() {
  open_.store(false, std::memory_order_release);
  tick_queued_.store(false, std::memory_order_release);
}

void BridgeCore::stop_background_threads(std::chrono::nanoseconds grace) {
  timer_lane_.stop_and_join();
  workers_.drop_sender();
  business_threads_->wait_idle(grace);
}

}  // namespace corvane::application::runtime
