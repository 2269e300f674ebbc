// Looped playback from memory: one immutable buffer holding the range's
// interleaved samples, played through the edit selection's envelope and read
// modulo its length, so the range repeats without a gap and nothing is
// copied or allocated at the seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/source/live_envelope.h"

namespace ombrel::audio {

using SampleBuffer = std::shared_ptr<const std::vector<float>>;

// Plays the buffer once, applying the envelope to every sample.
struct EnvelopedBufferSource {
  SampleBuffer samples;
  std::size_t index = 0;  // next sample to yield
  std::uint32_t sample_rate = 1;
  std::uint16_t channels = 1;
  LiveEnvelope envelope;  // its wrap_frames is the range's length in frames
};

// A source over `samples` (never null afterwards); rate and channels at least 1.
EnvelopedBufferSource make_enveloped_buffer_source(SampleBuffer samples, std::uint32_t sample_rate,
                                                   std::uint16_t channels, LiveEnvelope envelope);

std::optional<float> enveloped_buffer_next(EnvelopedBufferSource& source);
// The next samples into `out`, up to the end of the buffer; how many.
std::size_t enveloped_buffer_next_block(EnvelopedBufferSource& source, std::span<float> out);

class RepeatingBufferSource;
std::size_t repeating_buffer_next_block(RepeatingBufferSource& source, std::span<float> out);

// Repeats an EnvelopedBufferSource for ever. At every repetition the read
// position and the envelope's sample count start again from 0, while the
// envelope keeps its offsets, its wrap and its latest copy of the control's
// values, so the envelope time per cycle is the same as on the first.
class RepeatingBufferSource {
 public:
  // The source's rate and channel count are taken as at least 1.
  explicit RepeatingBufferSource(EnvelopedBufferSource source);

  // None only when the buffer is empty.
  std::optional<float> next() { return repeating_buffer_next(*this); }
  // Fills all of `out` (none of it only when the buffer is empty).
  std::size_t next_block(std::span<float> out) { return repeating_buffer_next_block(*this, out); }

  std::uint32_t sample_rate() const { return current_.sample_rate; }
  std::uint16_t channels() const { return current_.channels; }
  const EnvelopedBufferSource& current() const { return current_; }

 private:
  friend std::optional<float> repeating_buffer_next(RepeatingBufferSource& source);
  friend std::size_t repeating_buffer_next_block(RepeatingBufferSource& source, std::span<float> out);

  EnvelopedBufferSource current_;
};

std::optional<float> repeating_buffer_next(RepeatingBufferSource& source);

}  // namespace ombrel::audio
