// Holds a decoded stream to the format it was opened with. A stream states
// one channel count and rate for its whole length, and everything after the
// decoder (positions, durations, the player's rate) relies on it; yet a
// concatenated MP3 or a chained Ogg can change channels or rate midway. Frames
// in another format are converted to the opened one through libswresample,
// so a changed stream still plays at the right speed and length.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace ombrel::audio::decoder {

class FormatKeeper {
 public:
  // The opened format: `layout` as the stream states it (its channel count
  // must be `channels`, or it is unspecified), and the rate.
  FormatKeeper(const AVChannelLayout& layout, std::uint16_t channels, std::uint32_t rate);
  ~FormatKeeper();
  FormatKeeper(const FormatKeeper&) = delete;
  FormatKeeper& operator=(const FormatKeeper&) = delete;

  // True when the frame's channel count, channel layout (where both layouts
  // are known) or rate is not the opened one.
  bool differs(const AVFrame& frame) const;

  // Appends the frame, converted to the opened format, to `out` as
  // interleaved floats. The resampler may hold some samples back until later
  // frames or drain(). False when the conversion cannot be set up.
  bool convert(const AVFrame& frame, std::vector<float>& out);

  // Appends what the resampler still holds: before a frame in the opened
  // format and at the end of the stream, so nothing is lost or reordered.
  void drain(std::vector<float>& out);

  // Drops what the resampler holds (after a seek).
  void reset();

 private:
  // The resampler is set up for this frame's format.
  bool set_up_matches(const AVFrame& frame) const;
  bool set_up_for(const AVFrame& frame);

  AVChannelLayout layout_{};  // the opened layout, always of `channels_` channels
  std::uint16_t channels_;
  int rate_;
  SwrContext* resampler_ = nullptr;
  // The source format the resampler was set up for.
  AVChannelLayout source_layout_{};
  int source_format_ = -1;
  int source_rate_ = 0;
};

}  // namespace ombrel::audio::decoder
