// A pull stream of interleaved 32-bit float samples with a fixed format: what
// a decode thread drains into its ring. The file decoder is one; tests put a
// slow or duration-less producer in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ombrel::audio::decoder {

class SampleProducer {
 public:
  virtual ~SampleProducer() = default;

  // The next interleaved sample, or none once the stream has ended or failed
  // (then none for ever).
  virtual std::optional<float> next_sample() = 0;

  // Fills `out` from the front with the next samples; returns how many were
  // written, fewer than out.size() only when the stream ended.
  virtual std::size_t read(std::span<float> out) {
    std::size_t n = 0;
    while (n < out.size()) {
      const auto s = next_sample();
      if (!s) break;
      out[n++] = *s;
    }
    return n;
  }

  virtual std::uint16_t channels() const = 0;
  virtual std::uint32_t sample_rate() const = 0;
};

}  // namespace ombrel::audio::decoder
