// Subscriptions: the application's long-running sources of messages. An
// interval ticks on the timer lane; a worker subscription is a detached thread
// that forwards a channel's messages to the bridge. Each holds only a
// `RuntimeHandle` and stops delivering once the runtime is closed or freed.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "application/runtime/bridge.h"
#include "application/runtime/static_text.h"
#include "application/runtime/timer/delayed.h"
#include "support/channel.h"
#include "support/slog.h"

namespace corvane::application::runtime {

inline constexpr std::string_view kSubscriptionTarget = "corvane::application::runtime::subscription";

// How long a forwarder waits for a message before it looks at the runtime again.
inline constexpr std::chrono::milliseconds kForwarderReceiveTimeout{50};

template <class Msg>
class Subscription {
 public:
  struct None {};
  struct Batch {
    std::vector<Subscription> items;
  };
  struct Interval {
    StaticText id;
    std::chrono::nanoseconds period{0};
    std::function<Msg()> message;  // called for every tick
  };
  struct Worker {
    StaticText id;
    support::Receiver<Msg> receiver;
  };
  using Variant = std::variant<None, Batch, Interval, Worker>;

  Subscription() = default;
  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, Subscription> && std::is_constructible_v<Variant, V &&>)
  Subscription(V&& v) : value(std::forward<V>(v)) {}

  template <class... Items>
  static Subscription batch(Items&&... items) {
    std::vector<Subscription> list;
    list.reserve(sizeof...(items));
    (list.push_back(Subscription(std::forward<Items>(items))), ...);
    return Subscription(Batch{std::move(list)});
  }

  Variant value;
};

// The body of a worker-subscription thread: forwards messages, in the order the
// channel delivers them, until the runtime is closed or freed (noticed within
// one receive timeout), a post is refused, or the channel is closed and empty.
template <class Msg>
void forward_job_messages(const support::Receiver<Msg>& receiver, const RuntimeHandle<Msg>& handle) {
  for (;;) {
    {
      auto bridge = handle.upgrade();
      if (!bridge || !bridge->is_open()) return;
    }
    auto received = receiver.recv_timeout(kForwarderReceiveTimeout);
    if (!received) {
      if (received.error() == support::RecvTimeoutError::Timeout) continue;
      return;
    }
    auto bridge = handle.upgrade();
    if (!bridge) return;
    if (!bridge->post_message(std::move(*received))) return;
  }
}

// Starts the subscription tree (UI thread, once, from the runner).
template <class Msg>
void start_subscription(const RuntimeHandle<Msg>& handle, Subscription<Msg> subscription) {
  using S = Subscription<Msg>;
  if (auto* batch = std::get_if<typename S::Batch>(&subscription.value)) {
    for (auto& item : batch->items) start_subscription(handle, std::move(item));
    return;
  }
  if (auto* interval = std::get_if<typename S::Interval>(&subscription.value)) {
    auto bridge = handle.upgrade();
    if (!bridge) return;
    if (!start_interval_subscription(bridge, interval_period(interval->period), std::move(interval->message))) {
      slog::warn(kSubscriptionTarget, "Corvane app runtime failed to start interval subscription",
                 {{"subscription.id", interval->id.view()}});
    }
    return;
  }
  if (auto* worker = std::get_if<typename S::Worker>(&subscription.value)) {
    auto bridge = handle.upgrade();
    if (!bridge) return;
    const ThreadLauncher launch = bridge->thread_launcher();
    const auto threads = bridge->business_threads();
    bridge.reset();  // the thread holds only the handle
    spawn_business_thread(launch, threads, worker_subscription_thread_name(worker->id),
                          [receiver = std::move(worker->receiver), handle]() mutable {
                            forward_job_messages(receiver, handle);
                          });
  }
}

}  // namespace corvane::application::runtime
