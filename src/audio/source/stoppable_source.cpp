/*
 * Wraps the inner source of one playback and turns a stop request into a fade-out that ends the
 * stream. Each sample first checks the shared StopControl. A request taken there waits until the
 * next frame boundary, then starts a linear ramp. Once the ramp's last frame is done, the source
 * returns none without asking the inner source for more. The block path passes inner blocks
 * through unchanged until a request or fade exists, then falls back to the per-sample path.
 */
#include "audio/source/stoppable_source.h"

#include <algorithm>

#include "support/numeric_rules.h"

namespace ombrel::audio {

StoppableSource::StoppableSource(BoxedSource inner, std::shared_ptr<StopControl> stop)
    : inner_(std::move(inner)), stop_(std::move(stop)) {
  // The rate and channel count are copied once here, and the accessors return these copies.
  sample_rate_ = inner_->sample_rate();
  channels_ = inner_->channels();
}

std::optional<float> StoppableSource::next() { return stoppable_source_next(*this); }
std::size_t StoppableSource::next_block(std::span<float> out) { return stoppable_source_next_block(*this, out); }

std::optional<float> stoppable_source_next(StoppableSource& s) {
  // A plain load first keeps the steady state free of a locked exchange per
  // sample; a request that arrives in between is seen at the next sample.
  if (!s.fading_ && !s.pending_fade_frames_ && s.stop_->requested_fade_frames.load(std::memory_order_relaxed) != 0) {
    if (const std::uint32_t requested = s.stop_->take_request(); requested != 0) s.pending_fade_frames_ = requested;
  }

  // Zero channels counts as one, so the division below is safe and every sample is its own frame.
  const std::uint64_t c = s.channels_ == 0 ? 1 : s.channels_;
  std::uint64_t frame = 0;
  if (s.pending_fade_frames_ || s.fading_) {
    frame = s.emitted_ / c;
    const bool at_frame_boundary = s.emitted_ % c == 0;
    // A request taken inside a frame waits for the next boundary, so every
    // sample of one frame gets the same gain.
    if (s.pending_fade_frames_ && at_frame_boundary) {
      s.fade_start_frame_ = frame;
      s.fade_frames_ = *s.pending_fade_frames_ == 0 ? 1 : *s.pending_fade_frames_;
      s.pending_fade_frames_.reset();
      s.fading_ = true;
    }
    // The fade ends on the boundary after its last frame. With fade_frames_ 4 starting at frame
    // 10, the first sample of frame 14 returns none without pulling from the inner source.
    if (s.fading_ && at_frame_boundary && support::saturating_sub(frame, s.fade_start_frame_) >= s.fade_frames_) {
      return std::nullopt;
    }
  }

  const std::optional<float> sample = s.inner_->next();
  if (!sample) return std::nullopt;

  float gain = 1.0f;
  if (s.fading_) {
    const std::uint32_t length = s.fade_frames_;
    const std::uint64_t k = support::saturating_sub(frame, s.fade_start_frame_);
    if (length < 2 || k >= length) {
      gain = 0.0f;
    } else {
      // The ramp reaches 0 on the fade's last frame. Length 4 gives gains 1, 2/3, 1/3 and 0 for k
      // = 0 to 3.
      const float ramp = static_cast<float>(k) / static_cast<float>(length - 1);
      gain = std::clamp(1.0f - std::min(1.0f, ramp), 0.0f, 1.0f);
    }
  }
  // emitted_ counts samples, not frames. It saturates, so frame positions never wrap.
  s.emitted_ = support::saturating_add<std::uint64_t>(s.emitted_, 1);
  return *sample * gain;
}

std::size_t stoppable_source_next_block(StoppableSource& s, std::span<float> out) {
  // The fast path still advances emitted_ by the block's count, so a later fade starts at the
  // right frame.
  if (!s.fading_ && !s.pending_fade_frames_ && s.stop_->requested_fade_frames.load(std::memory_order_relaxed) == 0) {
    const std::size_t got = s.inner_->next_block(out);
    s.emitted_ = support::saturating_add<std::uint64_t>(s.emitted_, got);
    return got;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::optional<float> sample = stoppable_source_next(s);
    // A short count means the fade or the inner source ended at sample i.
    if (!sample) return i;
    out[i] = *sample;
  }
  return out.size();
}

}  // namespace ombrel::audio
