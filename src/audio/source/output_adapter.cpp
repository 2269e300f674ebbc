#include "audio/source/output_adapter.h"

#include <algorithm>
#include <limits>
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
      out_frame_(out_channels_),
      input_(kAdapterReadAheadFrames * in_channels_) {
  has_current_ = refill_frame(*inner_, current_frame_);
  has_next_ = refill_frame(*inner_, next_frame_);
}

std::optional<float> OutputAdapter::next() { return output_adapter_next(*this); }
std::size_t OutputAdapter::next_block(std::span<float> out) { return output_adapter_next_block(*this, out); }

// The next input frame: from the frames read ahead while there are any, else
// straight from the inner source. False once the input has ended.
bool take_input_frame(OutputAdapter& a, std::span<float> frame) {
  if (a.input_len_ - a.input_pos_ >= a.in_channels_) {
    std::copy_n(a.input_.data() + a.input_pos_, a.in_channels_, frame.data());
    a.input_pos_ += a.in_channels_;
    return true;
  }
  // A partial frame left by an ended read is dropped, as refill_frame drops it.
  if (a.input_ended_) return false;
  return refill_frame(*a.inner_, frame);
}

// Computes the next output frame into out_frame_; false when the input is
// exhausted.
bool produce_output_frame(OutputAdapter& a) {
  const std::uint64_t i = a.position_frame_;
  const std::uint64_t r = a.position_rest_;
  while (a.has_next_ && i > a.in_frame_index_) {
    std::swap(a.current_frame_, a.next_frame_);
    a.in_frame_index_ = support::saturating_add<std::uint64_t>(a.in_frame_index_, 1);
    a.has_next_ = take_input_frame(a, a.next_frame_);
  }
  float e = 0.0f;
  if (!a.has_next_) {
    // Past the last input frame: the input is exhausted.
    if (i > a.in_frame_index_) return false;
  } else {
    e = static_cast<float>(r) / static_cast<float>(a.out_rate_);
  }
  if (!a.has_current_) return false;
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
  const std::uint64_t before = a.position_;
  a.position_ = support::saturating_add<std::uint64_t>(a.position_, a.in_rate_);
  if (a.position_ - before != a.in_rate_) {
    // Stopped at the limit: split the position afresh.
    a.position_frame_ = a.position_ / a.out_rate_;
    a.position_rest_ = a.position_ % a.out_rate_;
  } else {
    a.position_rest_ += a.in_rate_;
    if (a.position_rest_ >= a.out_rate_) {
      if (a.position_rest_ - a.out_rate_ < a.out_rate_) {
        a.position_rest_ -= a.out_rate_;
        ++a.position_frame_;
      } else {
        a.position_frame_ += a.position_rest_ / a.out_rate_;
        a.position_rest_ %= a.out_rate_;
      }
    }
  }
  return true;
}

// Reads ahead, in one block, the input frames that the next `out_frames`
// output frames will take: those up to the input frame of the last of them.
void prefetch_input(OutputAdapter& a, std::size_t out_frames) {
  if (out_frames == 0 || !a.has_next_ || a.input_ended_ || a.input_pos_ < a.input_len_) return;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t steps = out_frames - 1;
  if (steps > 0 && a.position_ > kMax - steps * a.in_rate_) return;  // the position would stop at its limit
  const std::uint64_t last = (a.position_ + steps * a.in_rate_) / a.out_rate_;
  if (last <= a.in_frame_index_) return;
  const std::size_t frames =
      static_cast<std::size_t>(std::min<std::uint64_t>(last - a.in_frame_index_, kAdapterReadAheadFrames));
  const std::size_t want = frames * a.in_channels_;
  const std::size_t got = a.inner_->next_block(std::span<float>(a.input_.data(), want));
  a.input_pos_ = 0;
  a.input_len_ = got;
  a.input_ended_ = got < want;
}

std::optional<float> output_adapter_next(OutputAdapter& a) {
  if (a.out_index_ < a.out_len_) return a.out_frame_[a.out_index_++];
  if (!produce_output_frame(a)) return std::nullopt;
  return a.out_frame_[a.out_index_++];
}

std::size_t output_adapter_next_block(OutputAdapter& a, std::span<float> out) {
  std::size_t done = 0;
  // The rest of a frame handed out in part.
  while (done < out.size() && a.out_index_ < a.out_len_) out[done++] = a.out_frame_[a.out_index_++];
  prefetch_input(a, (out.size() - done + a.out_channels_ - 1) / a.out_channels_);
  while (done < out.size()) {
    if (!produce_output_frame(a)) return done;
    const std::size_t n = std::min(a.out_channels_, out.size() - done);
    std::copy_n(a.out_frame_.data(), n, out.data() + done);
    a.out_index_ = n;
    done += n;
  }
  return done;
}

BoxedSource adapt_to_output(BoxedSource source, std::uint16_t channels, std::uint32_t rate) {
  const std::uint16_t want_channels = std::max<std::uint16_t>(channels, 1);
  const std::uint32_t want_rate = std::max<std::uint32_t>(rate, 1);
  if (source->channels() == want_channels && source->sample_rate() == want_rate) return source;
  return std::make_unique<OutputAdapter>(std::move(source), want_channels, want_rate);
}

}  // namespace ombrel::audio
