// Sequence lock for publishing a small trivially-copyable value from a writer
// thread to readers that must never wait (the audio device thread).
//
// The value is stored as 64-bit words in relaxed-ordered atomics, so a reader
// racing a write reads a mixture of old and new words but never performs a
// data race; the sequence number tells it whether the copy it took is whole.
// A reader that loses the race keeps what it had and tries again later.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace support {

template <class T>
  requires std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>
class SeqLock {
 public:
  SeqLock() : SeqLock(T{}) {}
  explicit SeqLock(const T& initial) { write_words(initial); }
  SeqLock(const SeqLock&) = delete;
  SeqLock& operator=(const SeqLock&) = delete;

  // Publishes a new value. Writers must not overlap (callers serialise them);
  // readers never wait for a writer.
  void store(const T& value) {
    const std::uint64_t seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);  // odd: a write is under way
    // Release on each word keeps the odd sequence ahead of the new words.
    write_words(value, std::memory_order_release);
    seq_.store(seq + 2, std::memory_order_release);
  }

  // Copies the value into `out` when no write overlapped the copy; otherwise
  // leaves `out` unchanged and returns false. Never waits.
  bool try_load(T& out) const {
    const std::uint64_t before = seq_.load(std::memory_order_acquire);
    if (before & 1U) return false;
    std::array<std::uint64_t, kWords> buffer;
    // Acquire on each word keeps the second sequence read after them.
    for (std::size_t i = 0; i < kWords; ++i) buffer[i] = words_[i].load(std::memory_order_acquire);
    if (seq_.load(std::memory_order_relaxed) != before) return false;
    std::memcpy(static_cast<void*>(&out), buffer.data(), sizeof(T));
    return true;
  }

  // Retries until a whole copy is read. Only for threads that may wait (the
  // writer's own thread, tests).
  T load() const {
    T out{};
    while (!try_load(out)) {
    }
    return out;
  }

 private:
  static constexpr std::size_t kWords = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

  void write_words(const T& value, std::memory_order order = std::memory_order_relaxed) {
    std::array<std::uint64_t, kWords> buffer{};
    std::memcpy(buffer.data(), &value, sizeof(T));
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(buffer[i], order);
  }

  std::atomic<std::uint64_t> seq_{0};
  std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

}  // namespace support
