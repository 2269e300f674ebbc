// Delayed messages and interval ticks on the timer lane.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "application/runtime/bridge.h"
#include "support/slog.h"

namespace corvane::application::runtime {

namespace timer_detail {

template <class Msg>
class DelayedMessageCommand final : public LaneCommand {
 public:
  DelayedMessageCommand(RuntimeHandle<Msg> handle, Msg message)
      : handle_(std::move(handle)), message_(std::move(message)) {}

  std::optional<std::chrono::nanoseconds> fire() override {
    auto bridge = handle_.upgrade();
    if (bridge && bridge->is_open()) bridge->post_message(std::move(message_));
    return std::nullopt;
  }

 private:
  RuntimeHandle<Msg> handle_;
  Msg message_;
};

// Runs at a fixed delay from the previous tick: a late tick delays the later
// ones, missed ticks are not made up, and every tick posts its own message.
template <class Msg>
class IntervalCommand final : public LaneCommand {
 public:
  IntervalCommand(RuntimeHandle<Msg> handle, std::chrono::nanoseconds period, std::function<Msg()> factory)
      : handle_(std::move(handle)), period_(interval_period(period)), factory_(std::move(factory)) {}

  std::optional<std::chrono::nanoseconds> fire() override {
    auto bridge = handle_.upgrade();
    if (!bridge || !bridge->is_open()) return std::nullopt;
    // A refused post ends the interval.
    if (!bridge->post_message(factory_())) return std::nullopt;
    return period_;
  }

 private:
  RuntimeHandle<Msg> handle_;
  std::chrono::nanoseconds period_;
  std::function<Msg()> factory_;
};

}  // namespace timer_detail

template <class Msg>
bool schedule_delayed_message(TimerLane* lane, RuntimeHandle<Msg> handle, std::chrono::nanoseconds delay,
                              Msg message) {
  if (lane == nullptr) {
    slog::warn(kTimerLaneTarget,
               "Corvane app runtime has no timer lane available for delayed message; refusing to block the UI path");
    return false;
  }
  return lane->schedule_on_lane(
      delay, std::make_unique<timer_detail::DelayedMessageCommand<Msg>>(std::move(handle), std::move(message)));
}

template <class Msg>
bool start_interval_on_timer_lane(TimerLane* lane, RuntimeHandle<Msg> handle, std::chrono::nanoseconds period,
                                  std::function<Msg()> factory) {
  if (lane == nullptr) {
    slog::warn(
        kTimerLaneTarget,
        "Corvane app runtime has no timer lane available for interval subscription; refusing to block the UI path");
    return false;
  }
  const auto first = interval_period(period);
  return lane->schedule_on_lane(first, std::make_unique<timer_detail::IntervalCommand<Msg>>(
                                           std::move(handle), first, std::move(factory)));
}

// Executes a `DelayedMessage` task (UI thread): the message is posted when
// its delay has passed, unless the bridge has been closed by then.
template <class Msg>
bool send_delayed_message(const std::shared_ptr<RuntimeBridge<Msg>>& bridge, std::chrono::nanoseconds delay,
                          Msg message) {
  if (!bridge->is_open()) return false;
  TimerLane* lane = bridge->timer_lane().get_or_start();
  return schedule_delayed_message(lane, RuntimeHandle<Msg>::downgrade(bridge), delay, std::move(message));
}

// Starts an interval whose first message is due one period from now.
template <class Msg>
bool start_interval_subscription(const std::shared_ptr<RuntimeBridge<Msg>>& bridge, std::chrono::nanoseconds period,
                                 std::function<Msg()> factory) {
  if (!bridge->is_open()) return false;
  TimerLane* lane = bridge->timer_lane().get_or_start();
  return start_interval_on_timer_lane(lane, RuntimeHandle<Msg>::downgrade(bridge), period, std::move(factory));
}

}  // namespace corvane::application::runtime
