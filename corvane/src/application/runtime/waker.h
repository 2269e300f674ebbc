// Waking the UI thread's event loop from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace corvane::application::runtime {

// The callback a bridge calls after every post; installed by the runner.
using Waker = std::shared_ptr<const std::function<void()>>;

// Coalesces wake-ups: any number of `wake` calls between two drains send the
// event loop one user event. The loop calls `clear_pending` when it handles
// that event, just before it drains, so that later posts wake it again.
class CoalescingWaker {
 public:
  // Sends the event loop its user event; false when the loop is gone.
  using SendUserEvent = std::function<bool()>;

  explicit CoalescingWaker(SendUserEvent send);

  // Safe from any thread, and from inside a bridge post.
  void wake();
  void clear_pending();
  bool pending() const;

 private:
  SendUserEvent send_;
  std::atomic<bool> pending_{false};
};

// A bridge waker that forwards to `waker`.
Waker make_bridge_waker(std::shared_ptr<CoalescingWaker> waker);

}  // namespace corvane::application::runtime
