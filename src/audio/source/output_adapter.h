// Converts any source to the output device's channel count and rate: channels
// are mapped (or averaged down to mono) and the rate is changed by linear
// interpolation between two neighbouring input frames, one output frame at a
// time. Output frame n is taken at input position n * in_rate / out_rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/source/playback_source.h"

namespace ombrel::audio {

// Reads one whole frame of `frame.size()` samples from `inner`. False as soon
// as the source ends; the samples already taken are dropped then, so a
// trailing partial frame is never played.
bool refill_frame(PlaybackSource& inner, std::span<float> frame);

class OutputAdapter final : public PlaybackSource {
 public:
  // Reads the first two input frames at once, on the building thread.
  OutputAdapter(BoxedSource inner, std::uint16_t out_channels, std::uint32_t out_rate);

  std::optional<float> next() override;
  std::uint16_t channels() const override { return static_cast<std::uint16_t>(out_channels_); }
  std::uint32_t sample_rate() const override { return out_rate_; }
  std::optional<std::chrono::nanoseconds> total_duration() const override { return inner_->total_duration(); }
  std::optional<std::string> take_error() override { return inner_->take_error(); }
  void release() override { inner_->release(); }

 private:
  friend std::optional<float> output_adapter_next(OutputAdapter& adapter);

  BoxedSource inner_;
  std::size_t in_channels_;
  std::size_t out_channels_;
  std::uint32_t in_rate_;
  std::uint32_t out_rate_;
  // The two input frames around the output position. Two fixed buffers that
  // swap roles as the input advances, so nothing is allocated per frame.
  std::vector<float> current_frame_;
  std::vector<float> next_frame_;
  bool has_current_ = false;
  bool has_next_ = false;
  std::uint64_t in_frame_index_ = 0;
  // Output position in input frames times out_rate.
  std::uint64_t position_ = 0;
  std::vector<float> out_frame_;
  std::size_t out_len_ = 0;  // samples of out_frame_ that hold the frame being handed out
  std::size_t out_index_ = 0;
};

std::optional<float> output_adapter_next(OutputAdapter& adapter);

// `source` as it must be handed to an output of `channels` at `rate`: wrapped
// in an OutputAdapter only when its channel count or rate differs.
BoxedSource adapt_to_output(BoxedSource source, std::uint16_t channels, std::uint32_t rate);

}  // namespace ombrel::audio
