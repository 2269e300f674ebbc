#include "application/runtime/waker.h"

#include <utility>

namespace corvane::application::runtime {

CoalescingWaker::CoalescingWaker(SendUserEvent send) : send_(std::move(send)) {}

void CoalescingWaker::wake() {
  if (pending_.exchange(true, std::memory_order_acq_rel)) return;
  // A send that fails (the loop has gone) must not leave the mark set, or no
  // later wake-up would ever be sent.
  if (!send_ || !send_()) pending_.store(false, std::memory_order_release);
}

void CoalescingWaker::clear_pending() { pending_.store(false, std::memory_order_release); }

bool CoalescingWaker::pending() const { return pending_.load(std::memory_order_acquire); }

Waker make_bridge_waker(std::shared_ptr<CoalescingWaker> waker) {
  return std::make_shared<const std::function<void()>>([waker = std::move(waker)] { waker->wake(); });
}

}  // namespace corvane::application::runtime
