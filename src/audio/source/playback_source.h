// The interface of everything the mixer plays: a pull-driven stream of
// interleaved 32-bit float samples with its channel count and rate. With c
// channels, samples k*c .. k*c + c - 1 form frame k. A consumer calls `next`
// until it yields none, then asks `take_error` once.
//
// Every operation runs on the audio device thread once the source has been
// handed to the mixer: none of them may wait, lock or allocate in the steady
// state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ombrel::audio {

struct SizeHint {
  std::size_t lower = 0;
  std::optional<std::size_t> upper;

  friend bool operator==(const SizeHint&, const SizeHint&) = default;
};

class PlaybackSource {
 public:
  virtual ~PlaybackSource() = default;

  // The next sample, or none once the source has ended.
  virtual std::optional<float> next() = 0;

  // Fills `out` with the next samples and returns how many it wrote: all of
  // them unless the source ended first. The samples are those that as many
  // calls of `next` would give, and the source takes no sample past its end,
  // so a short count means `next` would now yield none. The mixer reads its
  // sources this way, a buffer at a time, so that a chain costs one call per
  // block rather than one per sample; by default it calls `next`.
  virtual std::size_t next_block(std::span<float> out);

  // Bounds of the samples left; unknown by default.
  virtual SizeHint size_hint() const { return {}; }

  // Skips n samples by calling `next`: 0 when all were skipped, otherwise the
  // number left unskipped when the source ended.
  std::size_t advance_by(std::size_t n);

  // Skips n samples, then yields the following one; none as soon as the
  // source ends.
  virtual std::optional<float> nth(std::size_t n);

  // Samples left before the channel count or rate may change.
  virtual std::optional<std::size_t> current_span_len() const { return std::nullopt; }

  virtual std::uint16_t channels() const = 0;
  virtual std::uint32_t sample_rate() const = 0;

  virtual std::optional<std::chrono::nanoseconds> total_duration() const { return std::nullopt; }

  // Why the source ended, asked once after its first none.
  virtual std::optional<std::string> take_error() { return std::nullopt; }

  // Called on the audio thread when the mixer is done with the source, before
  // it hands the source to another thread to be destroyed: a source that
  // feeds from a worker thread tells it to stop here. Must not wait. Wrappers
  // forward it to their inner source.
  virtual void release() {}
};

using BoxedSource = std::unique_ptr<PlaybackSource>;

}  // namespace ombrel::audio
