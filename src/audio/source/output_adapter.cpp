#include "audio/source/output_adapter.h"

#include <algorithm>
#include <utility>

#include "support/numeric_rules.h"

namespace ombrel::audio {

bool refill_frame(PlaybackSource& inner, std::span<float> frame) {
  for (float& slot : frame) {
    const std::optional<float> sample = inner.next();
    if (!sample) return false;
    slot = *sample;
  }
  return true;
}

OutputAdapter::OutputAdapter(BoxedSource inner, std::uint16_t out_channels, std::uint32_t out_rate)
    : inner_(std::move(inner)),
      in_channels_(std::max<std::size_t>(inner_->channels(), 1)),
      out_channels_(std::max<std::size_t>(out_channels, 1)),
      in_rate_(std::max<std::uint32_t>(inner_->sample_rate(), 1)),
      out_rate_(std::max<std::uint32_t>(out_rate, 1)),
      current_frame_(in_channels_),
      next_frame_(in_channels_),
      out_frame_(out_channels_) {
  has_current_ = refill_frame(*inner_, current_frame_);
  has_next_ = refill_frame(*inner_, next_frame_);
}

std::optional<float> OutputAdapter::next() { return output_adapter_next(*this); }

std::optional<float> output_adapter_next(OutputAdapter& a) {
  if (a.out_index_ < a.out_len_) return a.out_frame_[a.out_index_++];

  const std::uint64_t i = a.position_ / a.out_rate_;
  const std::uint64_t r = a.position_ % a.out_rate_;
  while (a.has_next_ && i > a.in_frame_index_) {
    std::swap(a.current_frame_, a.next_frame_);
    a.in_frame_index_ = support::saturating_add<std::uint64_t>(a.in_frame_index_, 1);
    a.has_next_ = refill_frame(*a.inner_, a.next_frame_);
  }

  float e = 0.0f;
  if (!a.has_next_) {
    // Past the last input frame: the input is exhausted.
    if (i > a.in_frame_index_) return std::nullopt;
  } else {
    e = static_cast<float>(r) / static_cast<float>(a.out_rate_);
  }
  if (!a.has_current_) return std::nullopt;

  const auto value = [&](std::size_t j) {
    const float cur = a.current_frame_[j];
    return a.has_next_ ? cur + (a.next_frame_[j] - cur) * e : cur;
  };
  if (a.out_channels_ == 1 && a.in_channels_ >= 2) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < a.in_channels_; ++j) sum += value(j);
    a.out_frame_[0] = sum / static_cast<float>(a.in_channels_);
  } else {
    // Mono feeds every output; fewer outputs than inputs keep the first ones;
    // more outputs repeat the inputs in order.
    for (std::size_t o = 0; o < a.out_channels_; ++o) a.out_frame_[o] = value(o % a.in_channels_);
  }
  a.out_len_ = a.out_channels_;
  a.out_index_ = 0;
  a.position_ = support::saturating_add<std::uint64_t>(a.position_, a.in_rate_);
  return a.out_frame_[a.out_index_++];
}

BoxedSource adapt_to_output(BoxedSource source, std::uint16_t channels, std::uint32_t rate) {
  const std::uint16_t want_channels = std::max<std::uint16_t>(channels, 1);
  const std::uint32_t want_rate = std::max<std::uint32_t>(rate, 1);
  if (source->channels() == want_channels && source->sample_rate() == want_rate) return source;
  return std::make_unique<OutputAdapter>(std::move(source), want_channels, want_rate);
}

}  // namespace ombrel::audio
