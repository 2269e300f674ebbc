// A source that starts from silence: its first `frames` frames rise linearly
// (frame k of them at gain k / frames, every channel alike), then it passes
// its inner source unchanged. A loop started in the middle of its range
// begins with this, so its first sample is no step from what played before;
// the repeats that follow are the range itself, untouched.
#pragma once

#include <cstdint>

#include "audio/source/playback_source.h"

namespace ombrel::audio {

class FadeInSource final : public PlaybackSource {
 public:
  FadeInSource(BoxedSource inner, std::uint32_t frames);

  std::optional<float> next() override;
  std::size_t next_block(std::span<float> out) override;
  SizeHint size_hint() const override { return inner_->size_hint(); }
  std::optional<std::size_t> current_span_len() const override { return inner_->current_span_len(); }
  std::uint16_t channels() const override { return inner_->channels(); }
  std::uint32_t sample_rate() const override { return inner_->sample_rate(); }
  std::optional<std::chrono::nanoseconds> total_duration() const override { return inner_->total_duration(); }
  std::optional<std::string> take_error() override { return inner_->take_error(); }
  void release() override { inner_->release(); }

 private:
  float gain_of(std::uint64_t sample) const;

  BoxedSource inner_;
  std::uint64_t fade_samples_ = 0;  // frames x channels
  std::uint64_t channels_ = 1;
  std::uint32_t frames_ = 0;
  std::uint64_t emitted_ = 0;
};

}  // namespace ombrel::audio
