// One-shot playback streams its range from a decode thread ("audio-decode")
// through a lock-free ring of about one second of samples. The source the
// mixer pulls never waits: before the first sample arrives it plays silence
// outside the range (the range starts late, whole, with its fade-in); once
// it has started, an empty ring plays as silence that counts against the
// range's length, so the range never plays longer than it is.
//
// Decode threads are never joined on the audio thread. Each is kept in a
// DecodeThreads registry owned by its player, which joins the finished ones
// from its UI-side calls and every one when it is dropped; releasing a source
// only asks its thread to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "audio/decoder/sample_producer.h"
#include "audio/source/live_envelope.h"
#include "audio/source/playback_source.h"
#include "support/spsc_ring.h"

namespace ombrel::audio {

inline constexpr const char* kDecodeThreadName = "audio-decode";

// The flags a decode thread shares with its source and its registry.
struct DecodeThreadFlags {
  std::atomic<bool> thread_finished{false};  // the stream ended; set as the thread's last step
  std::atomic<bool> stop_requested{false};   // the source was released
  std::atomic<bool> returned{false};         // the thread's function has returned: joining will not wait
};

// The decode threads of one player.
class DecodeThreads {
 public:
  DecodeThreads() = default;
  DecodeThreads(const DecodeThreads&) = delete;
  DecodeThreads& operator=(const DecodeThreads&) = delete;
  // Stops and joins every thread.
  ~DecodeThreads();

  void add(std::thread thread, std::shared_ptr<DecodeThreadFlags> flags);
  // Joins the threads that have returned; never waits for a running one.
  void join_finished();
  // Asks every thread to stop and joins them all (each ends at its next
  // check, within about a millisecond plus one decode step).
  void join_all();
  std::size_t running() const;

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<DecodeThreadFlags> flags;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> threads_;
};

// Samples of a ring of `seconds` at this format: s when finite and above
// 0.01, 0.01 when finite and at most that, 1.0 otherwise; computed in 32-bit
// float, at least 1.
std::size_t decode_ring_capacity(std::uint16_t channels, std::uint32_t rate, float seconds);
// Samples of 5 ms at this format, the prefill the player waits for.
std::uint64_t prefill_target(std::uint16_t channels, std::uint32_t rate);

struct AsyncDecodeHandle {
  support::SpscRing<float>::Consumer ring;
  std::shared_ptr<DecodeThreadFlags> flags;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;

  AsyncDecodeHandle() = default;
  AsyncDecodeHandle(AsyncDecodeHandle&&) noexcept = default;
  AsyncDecodeHandle& operator=(AsyncDecodeHandle&&) noexcept = default;
  // Asks the thread to stop; never waits for it.
  ~AsyncDecodeHandle() { stop_decode_thread(); }
  void stop_decode_thread() {
    if (flags) flags->stop_requested.store(true, std::memory_order_release);
  }
};

// Starts the thread decoding `producer` into a new ring of `seconds`, kept in
// `threads`. A thread that cannot be started gives a handle whose stream has
// already finished, with an empty ring.
AsyncDecodeHandle spawn_async_decode(std::unique_ptr<decoder::SampleProducer> producer, float seconds,
                                     DecodeThreads& threads);

// Waits (UI side, 1 ms at a time) until the ring holds `target` samples, the
// stream has finished or `deadline` has passed; returns the ring's count.
std::size_t await_prefill(const AsyncDecodeHandle& handle, std::uint64_t target, std::chrono::nanoseconds deadline,
                          DecodeThreads& threads);

// The anti-click fades at the start and end of the streamed range.
struct EdgeFades {
  struct FadeOut {
    float end_seconds = 0.0f;
    bool enabled = false;
    float start_seconds = 0.0f;
  };
  float fade_seconds = 0.0f;  // 0: none
  std::optional<FadeOut> fade_out;
  std::uint64_t edge_samples = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

// Edge fades of `fade_seconds` for a range of `range_seconds`: a fade-out
// only when 0 < fade_seconds < range_seconds.
EdgeFades make_edge_fades(float fade_seconds, float range_seconds, std::uint16_t channels, std::uint32_t rate);
// Edge fades of min(stop_fade_seconds, half the range) for a range of
// `remaining` samples.
EdgeFades edge_fades_for_range(std::uint64_t remaining, std::uint16_t channels, std::uint32_t rate,
                               float stop_fade_seconds);
// The gain of the next sample; counts it.
float edge_fade_gain(EdgeFades& fades);

class AsyncDecodeSource final : public PlaybackSource {
 public:
  AsyncDecodeSource(AsyncDecodeHandle handle, std::uint64_t remaining, LiveEnvelope envelope, EdgeFades edge_fades)
      : handle_(std::move(handle)), remaining_(remaining), envelope_(std::move(envelope)), edge_fades_(edge_fades) {}

  std::optional<float> next() override;
  std::size_t next_block(std::span<float> out) override;
  std::optional<std::size_t> current_span_len() const override {
    return ended_ ? std::optional<std::size_t>(0) : std::nullopt;
  }
  std::uint16_t channels() const override { return handle_.channels; }
  std::uint32_t sample_rate() const override { return handle_.sample_rate; }
  std::optional<std::chrono::nanoseconds> total_duration() const override;
  void release() override { handle_.stop_decode_thread(); }

  const AsyncDecodeHandle& handle() const { return handle_; }
  std::uint64_t remaining() const { return remaining_; }

 private:
  friend std::optional<float> async_decode_next(AsyncDecodeSource& source);
  friend std::size_t async_decode_next_block(AsyncDecodeSource& source, std::span<float> out);
  friend std::optional<float> take_ring_sample(AsyncDecodeSource& source);
  friend bool waiting_for_first_sample(AsyncDecodeSource& source);

  AsyncDecodeHandle handle_;
  std::uint64_t remaining_;
  bool ended_ = false;
  bool started_ = false;  // a sample came from the ring, or the stream finished
  LiveEnvelope envelope_;
  EdgeFades edge_fades_;
};

std::optional<float> async_decode_next(AsyncDecodeSource& source);
// The same samples as async_decode_next; the envelope is applied to the
// block as a whole.
std::size_t async_decode_next_block(AsyncDecodeSource& source, std::span<float> out);

}  // namespace ombrel::audio
