// Unbounded multi-producer channel.
//
// Any number of `Sender`s (copies of one another) hand values to one
// `Receiver`. Sending never blocks; it fails, handing the value back, once the
// receiver is gone. Receiving blocks (optionally for a bounded time) until a
// value arrives or every sender is gone and nothing is left to take. The
// receiver's operations may be called from several threads at once, so a
// receiver shared through a `std::shared_ptr` serves a pool of consumers:
// one of them waits for the next value while the others wait their turn.
// Values are delivered in the order in which the sends took the channel's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace support {

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable available;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace channel_detail

enum class RecvTimeoutError {
  Timeout,       // nothing arrived in time; senders remain
  Disconnected,  // every sender is gone and nothing is left
};

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Appends the value. When the receiver is gone the value is handed back.
  std::expected<void, T> send(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(std::move(value));
      state_->items.push_back(std::move(value));
    }
    state_->available.notify_one();
    return {};
  }

  // False once the receiver has been dropped.
  bool receiver_alive() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();

  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  void add_sender() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }

  void release() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->available.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Blocks until a value arrives; nothing once every sender is gone and the
  // channel is empty.
  std::optional<T> recv() const {
    std::unique_lock lock(state_->mutex);
    state_->available.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
    return take_front(lock);
  }

  // As `recv`, but gives up after `timeout`.
  std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::nanoseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(state_->mutex);
    const bool ready = state_->available.wait_until(
        lock, deadline, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (!ready) return std::unexpected(RecvTimeoutError::Timeout);
    auto value = take_front(lock);
    if (!value) return std::unexpected(RecvTimeoutError::Disconnected);
    return std::move(*value);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();

  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  std::optional<T> take_front(std::unique_lock<std::mutex>&) const {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> value(std::move(state_->items.front()));
    state_->items.pop_front();
    return value;
  }

  void release() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
    }
    // Values still queued are destroyed outside the lock: their destructors
    // may do anything, including sending on this very channel.
    dropped.clear();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace support
