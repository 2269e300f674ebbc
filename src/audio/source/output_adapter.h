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
  std::size_t next_block(std::span<float> out) override;
  std::uint16_t channels() const override { return static_cast<std::uint16_t>(out_channels_); }
  std::uint32_t sample_rate() const override { return out_rate_; }
  std::optional<std::chrono::nanoseconds> total_duration() const override { return inner_->total_duration(); }
  std::optional<std::string> take_error() override { return inner_->take_error(); }
  void release() override { inner_->release(); }

 private:
  friend std::optional<float> output_adapter_next(OutputAdapter& adapter);
  friend std::size_t output_adapter_next_block(OutputAdapter& adapter, std::span<float> out);
  friend bool take_input_frame(OutputAdapter& adapter, std::span<float> frame);
  friend bool produce_output_frame(OutputAdapter& adapter);
  friend void prefetch_input(OutputAdapter& adapter, std::size_t out_frames);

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
  // Output position in input frames times out_rate, and the same split into
  // whole input frames and the remainder (kept step by step, so a frame
  // costs no division).
  std::uint64_t position_ = 0;
  std::uint64_t position_frame_ = 0;
  std::uint64_t position_rest_ = 0;
  std::vector<float> out_frame_;
  std::size_t out_len_ = 0;  // samples of out_frame_ that hold the frame being handed out
  std::size_t out_index_ = 0;
  // Input frames read ahead in one block for the output frames of a block
  // read, never more than those frames will consume; `input_ended_` once the
  // inner source ended during such a read.
  std::vector<float> input_;
  std::size_t input_pos_ = 0;
  std::size_t input_len_ = 0;
  bool input_ended_ = false;
};

std::optional<float> output_adapter_next(OutputAdapter& adapter);
std::size_t output_adapter_next_block(OutputAdapter& adapter, std::span<float> out);

// Input frames an adapter reads ahead at most for one block.
inline constexpr std::size_t kAdapterReadAheadFrames = 1024;

// `source` as it must be handed to an output of `channels` at `rate`: wrapped
// in an OutputAdapter only when its channel count or rate differs.
BoxedSource adapt_to_output(BoxedSource source, std::uint16_t channels, std::uint32_t rate);

}  // namespace ombrel::audio
