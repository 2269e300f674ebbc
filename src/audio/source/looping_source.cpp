#include "audio/source/looping_source.h"

#include <algorithm>

namespace ombrel::audio {

EnvelopedBufferSource make_enveloped_buffer_source(SampleBuffer samples, std::uint32_t sample_rate,
                                                   std::uint16_t channels, LiveEnvelope envelope) {
  EnvelopedBufferSource source;
  source.samples = samples ? std::move(samples) : std::make_shared<const std::vector<float>>();
  source.sample_rate = std::max<std::uint32_t>(sample_rate, 1);
  source.channels = std::max<std::uint16_t>(channels, 1);
  source.envelope = std::move(envelope);
  return source;
}

std::optional<float> enveloped_buffer_next(EnvelopedBufferSource& source) {
  const std::vector<float>& samples = *source.samples;
  if (source.index >= samples.size()) return std::nullopt;
  const float sample = samples[source.index++];
  return sample * live_envelope_gain(source.envelope);
}

std::size_t enveloped_buffer_next_block(EnvelopedBufferSource& source, std::span<float> out) {
  const std::vector<float>& samples = *source.samples;
  if (source.index >= samples.size()) return 0;
  const std::size_t n = std::min(out.size(), samples.size() - source.index);
  std::copy_n(samples.data() + source.index, n, out.data());
  source.index += n;
  apply_live_envelope(source.envelope, out.first(n));
  return n;
}

RepeatingBufferSource::RepeatingBufferSource(EnvelopedBufferSource source)
    : current_(make_enveloped_buffer_source(std::move(source.samples), source.sample_rate, source.channels,
                                            std::move(source.envelope))) {
  current_.index = source.index;
}

std::optional<float> repeating_buffer_next(RepeatingBufferSource& source) {
  EnvelopedBufferSource& current = source.current_;
  if (const std::optional<float> sample = enveloped_buffer_next(current)) return sample;
  // End of one repetition: the next starts at the buffer's first sample with
  // the envelope's time back at the start of the range. An empty buffer stays
  // ended (the check above answers before any arithmetic on its length).
  if (current.samples->empty()) return std::nullopt;
  current.index = 0;
  current.envelope.samples_done = 0;
  return enveloped_buffer_next(current);
}

std::size_t repeating_buffer_next_block(RepeatingBufferSource& source, std::span<float> out) {
  EnvelopedBufferSource& current = source.current_;
  std::size_t done = enveloped_buffer_next_block(current, out);
  // Each pass that comes up short has reached the end of a repetition; the
  // next starts exactly as in repeating_buffer_next.
  while (done < out.size() && !current.samples->empty()) {
    current.index = 0;
    current.envelope.samples_done = 0;
    done += enveloped_buffer_next_block(current, out.subspan(done));
  }
  return done;
}

}  // namespace ombrel::audio
