// The outermost source of every playback. The player asks it to stop through
// the shared StopControl; the source then fades out over the requested number
// of frames, starting at a frame boundary, and ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/source/playback_source.h"

namespace ombrel::audio {

// One per playback, shared by the player and the playback's StoppableSource.
struct StopControl {
  // 0: no request; otherwise the wanted fade-out length in frames.
  std::atomic<std::uint32_t> requested_fade_frames{0};

  // UI thread. 0 is not a request and is never stored by the player.
  void request_fade(std::uint32_t frames) { requested_fade_frames.store(frames, std::memory_order_release); }
  // Audio thread: takes the request, leaving none behind.
  std::uint32_t take_request() { return requested_fade_frames.exchange(0, std::memory_order_acq_rel); }
};

class StoppableSource final : public PlaybackSource {
 public:
  StoppableSource(BoxedSource inner, std::shared_ptr<StopControl> stop);

  std::optional<float> next() override;
  std::size_t next_block(std::span<float> out) override;
  std::optional<std::size_t> current_span_len() const override { return inner_->current_span_len(); }
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return sample_rate_; }
  // total_duration and take_error stay none: an inner error text does not
  // pass this wrapper.
  void release() override { inner_->release(); }

 private:
  friend std::optional<float> stoppable_source_next(StoppableSource& source);
  friend std::size_t stoppable_source_next_block(StoppableSource& source, std::span<float> out);

  BoxedSource inner_;
  std::shared_ptr<StopControl> stop_;
  std::optional<std::uint32_t> pending_fade_frames_;
  std::uint64_t emitted_ = 0;
  std::uint64_t fade_start_frame_ = 0;
  std::uint32_t fade_frames_ = 0;
  std::uint32_t sample_rate_ = 0;
  std::uint16_t channels_ = 0;
  bool fading_ = false;
};

std::optional<float> stoppable_source_next(StoppableSource& source);
// Without a request or a fade the inner block passes unchanged (gain 1); a
// request is looked at once per block and then handled sample by sample.
std::size_t stoppable_source_next_block(StoppableSource& source, std::span<float> out);

}  // namespace ombrel::audio
