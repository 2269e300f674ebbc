/*
 * Scales the inner source's first frames x channels samples by a rising per-frame gain; emitted_
 * counts every sample yielded, so next and next_block calls continue one ramp.
 */
#include "audio/source/fade_in_source.h"

#include <algorithm>

namespace ombrel::audio {

FadeInSource::FadeInSource(BoxedSource inner, std::uint32_t frames)
    : inner_(std::move(inner)),
      channels_(std::max<std::uint64_t>(inner_->channels(), 1)),
      frames_(frames) {
  // With zero frames this is zero, so no sample is faded and gain_of never divides by zero.
  fade_samples_ = static_cast<std::uint64_t>(frames_) * channels_;
}

float FadeInSource::gain_of(std::uint64_t sample) const {
  // With 2 channels and 4 frames, sample 5 is frame 2, at gain 0.5.
  return static_cast<float>(sample / channels_) / static_cast<float>(frames_);
}

std::optional<float> FadeInSource::next() {
  std::optional<float> s = inner_->next();
  if (!s) return s;
  if (emitted_ < fade_samples_) *s *= gain_of(emitted_);
  ++emitted_;
  return s;
}

std::size_t FadeInSource::next_block(std::span<float> out) {
  const std::size_t n = inner_->next_block(out);
  for (std::size_t i = 0; i < n && emitted_ + i < fade_samples_; ++i) out[i] *= gain_of(emitted_ + i);
  emitted_ += n;
  return n;
}

}  // namespace ombrel::audio
