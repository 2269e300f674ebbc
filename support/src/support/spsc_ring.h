// Bounded single-producer single-consumer ring.
//
// One thread pushes through the Producer end, one thread pops through the
// Consumer end; neither ever waits or takes a lock. Slots hold values of any
// move-only type. Each end knows when the other one is gone: a consumer sees
// "sender gone" once the producer was dropped and every item it pushed has
// been taken; a producer's push fails with "receiver gone" once the consumer
// was dropped. The number of stored items is read on the consumer side.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

namespace support {

enum class PushResult { pushed, full, receiver_gone };
enum class PopError { empty, sender_gone };

template <class T>
class SpscRing {
  struct State;

 public:
  class Producer;
  class Consumer;

  // A ring of `capacity` slots (at least 1) and its two ends.
  static std::pair<Producer, Consumer> create(std::size_t capacity);

  class Producer {
   public:
    Producer() = default;
    Producer(Producer&& other) noexcept { *this = std::move(other); }
    Producer& operator=(Producer&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
        cached_head_ = other.cached_head_;
      }
      return *this;
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    ~Producer() { release(); }

    // Moves `item` into the ring. On `full` or `receiver_gone` the item is
    // left untouched, so the caller still owns it.
    [[nodiscard]] PushResult try_push(T&& item) {
      State& s = *state_;
      if (s.receiver_gone.load(std::memory_order_acquire)) return PushResult::receiver_gone;
      const std::size_t tail = s.tail.load(std::memory_order_relaxed);
      if (tail - cached_head_ >= s.capacity) {
        cached_head_ = s.head.load(std::memory_order_acquire);
        if (tail - cached_head_ >= s.capacity) return PushResult::full;
      }
      s.slots[tail % s.capacity].emplace(std::move(item));
      s.tail.store(tail + 1, std::memory_order_release);
      return PushResult::pushed;
    }
    [[nodiscard]] PushResult try_push(const T& item)
      requires std::copy_constructible<T>
    {
      T copy(item);
      return try_push(std::move(copy));
    }

    bool receiver_gone() const { return state_->receiver_gone.load(std::memory_order_acquire); }
    std::size_t capacity() const { return state_->capacity; }
    bool valid() const { return state_ != nullptr; }

   private:
    friend class SpscRing;
    explicit Producer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void release() {
      if (state_) state_->sender_gone.store(true, std::memory_order_release);
      state_.reset();
    }
    std::shared_ptr<State> state_;
    std::size_t cached_head_ = 0;
  };

  class Consumer {
   public:
    Consumer() = default;
    Consumer(Consumer&& other) noexcept { *this = std::move(other); }
    Consumer& operator=(Consumer&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
        cached_tail_ = other.cached_tail_;
      }
      return *this;
    }
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;
    ~Consumer() { release(); }

    // The oldest item, or why there is none: `empty` while the producer is
    // alive, `sender_gone` once it was dropped and everything it pushed has
    // been taken.
    std::expected<T, PopError> try_pop() {
      State& s = *state_;
      const std::size_t head = s.head.load(std::memory_order_relaxed);
      if (head == cached_tail_) {
        cached_tail_ = s.tail.load(std::memory_order_acquire);
        if (head == cached_tail_) {
          if (!s.sender_gone.load(std::memory_order_acquire)) return std::unexpected(PopError::empty);
          // The producer's last pushes happened before it marked itself gone.
          cached_tail_ = s.tail.load(std::memory_order_acquire);
          if (head == cached_tail_) return std::unexpected(PopError::sender_gone);
        }
      }
      std::optional<T>& slot = s.slots[head % s.capacity];
      T item(std::move(*slot));
      slot.reset();
      s.head.store(head + 1, std::memory_order_release);
      return item;
    }

    // Items stored now (the producer may add more at any moment).
    std::size_t size() const {
      const State& s = *state_;
      return s.tail.load(std::memory_order_acquire) - s.head.load(std::memory_order_relaxed);
    }
    bool empty() const { return size() == 0; }
    bool sender_gone() const { return state_->sender_gone.load(std::memory_order_acquire); }
    std::size_t capacity() const { return state_->capacity; }
    bool valid() const { return state_ != nullptr; }

   private:
    friend class SpscRing;
    explicit Consumer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void release() {
      if (state_) state_->receiver_gone.store(true, std::memory_order_release);
      state_.reset();
    }
    std::shared_ptr<State> state_;
    std::size_t cached_tail_ = 0;
  };

 private:
  static constexpr std::size_t kLine = 64;

  struct State {
    explicit State(std::size_t cap) : capacity(cap), slots(std::make_unique<std::optional<T>[]>(cap)) {}
    const std::size_t capacity;
    std::unique_ptr<std::optional<T>[]> slots;
    // Positions only grow; a slot is position % capacity. Kept on their own
    // cache lines so the two threads do not contend for one line.
    alignas(kLine) std::atomic<std::size_t> head{0};  // next to pop, written by the consumer
    alignas(kLine) std::atomic<std::size_t> tail{0};  // next to push, written by the producer
    alignas(kLine) std::atomic<bool> sender_gone{false};
    std::atomic<bool> receiver_gone{false};
  };
};

template <class T>
std::pair<typename SpscRing<T>::Producer, typename SpscRing<T>::Consumer> SpscRing<T>::create(std::size_t capacity) {
  auto state = std::make_shared<State>(capacity == 0 ? 1 : capacity);
  return {Producer(state), Consumer(state)};
}

}  // namespace support
