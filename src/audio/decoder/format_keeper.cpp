/*
 * Converts decoded frames whose rate, channel count or layout differ from the opened stream into
 * interleaved floats in the opened format. One libswresample context is built lazily for the
 * latest source format. When a frame's format, rate or layout changes, convert first drains the
 * old context and then rebuilds it. The target layout, channel count and rate stay fixed after
 * construction.
 */
#include "audio/decoder/format_keeper.h"

#include <algorithm>

extern "C" {
#include <libswresample/swresample.h>
}

namespace ombrel::audio::decoder {

namespace {

// A layout of `channels` channels: `given` when it is one, else FFmpeg's
// default order for that count.
void layout_for(const AVChannelLayout& given, int channels, AVChannelLayout& out) {
  av_channel_layout_uninit(&out);
  // When copying fails or the given layout is unspecified or has the wrong count, the default
  // order for `channels` is used instead.
  if (given.order != AV_CHANNEL_ORDER_UNSPEC && given.nb_channels == channels &&
      av_channel_layout_copy(&out, &given) == 0) {
    return;
  }
  av_channel_layout_default(&out, channels);
}

// A frame that states no rate (0 or less) is taken to be at the opened rate.
int rate_of(const AVFrame& frame, int opened) { return frame.sample_rate > 0 ? frame.sample_rate : opened; }

}  // namespace

FormatKeeper::FormatKeeper(const AVChannelLayout& layout, std::uint16_t channels, std::uint32_t rate)
    : channels_(channels), rate_(static_cast<int>(rate)) {
  layout_for(layout, channels, layout_);
}

FormatKeeper::~FormatKeeper() {
  reset();
  av_channel_layout_uninit(&layout_);
  av_channel_layout_uninit(&source_layout_);
}

bool FormatKeeper::differs(const AVFrame& frame) const {
  if (rate_of(frame, rate_) != rate_) return true;
  const AVChannelLayout& got = frame.ch_layout;
  if (got.nb_channels <= 0) return false;  // nothing to interleave either way
  if (got.nb_channels != channels_) return true;
  // The same count in another known order (stereo becoming front centre and
  // LFE, say); an unspecified order on either side is taken as the same.
  return got.order != AV_CHANNEL_ORDER_UNSPEC && layout_.order != AV_CHANNEL_ORDER_UNSPEC &&
         av_channel_layout_compare(&got, &layout_) != 0;
}

bool FormatKeeper::set_up_matches(const AVFrame& frame) const {
  // No resampler, or a frame without channels, counts as a mismatch, so convert goes on to set one
  // up or fail.
  if (resampler_ == nullptr || frame.ch_layout.nb_channels <= 0) return false;
  AVChannelLayout source{};
  layout_for(frame.ch_layout, frame.ch_layout.nb_channels, source);
  const bool same = source_format_ == frame.format && source_rate_ == rate_of(frame, rate_) &&
                    av_channel_layout_compare(&source, &source_layout_) == 0;
  av_channel_layout_uninit(&source);
  return same;
}

bool FormatKeeper::set_up_for(const AVFrame& frame) {
  // The old context is freed first, so on any failure resampler_ stays null and the next frame
  // tries again.
  swr_free(&resampler_);
  if (frame.ch_layout.nb_channels <= 0) return false;
  AVChannelLayout source{};
  layout_for(frame.ch_layout, frame.ch_layout.nb_channels, source);
  const int rate = rate_of(frame, rate_);
  // The output is always interleaved float at the opened layout and rate, and the input is the
  // frame's own sample format.
  const int ret = swr_alloc_set_opts2(&resampler_, &layout_, AV_SAMPLE_FMT_FLT, rate_, &source,
                                      static_cast<AVSampleFormat>(frame.format), rate, 0, nullptr);
  if (ret < 0 || swr_init(resampler_) < 0) {
    swr_free(&resampler_);
    av_channel_layout_uninit(&source);
    return false;
  }
  av_channel_layout_uninit(&source_layout_);
  source_layout_ = source;  // takes over what `source` owns
  source_format_ = frame.format;
  source_rate_ = rate;
  return true;
}

bool FormatKeeper::convert(const AVFrame& frame, std::vector<float>& out) {
  if (!set_up_matches(frame)) {
    // A first change, or a second one (mono, then stereo at another rate):
    // what an older set-up holds comes first.
    drain(out);
    if (!set_up_for(frame)) return false;
  }
  // An upper bound covering this input plus what is buffered; 1024 samples at 48000 Hz into 44100
  // give about 941 plus the delay.
  const int room = swr_get_out_samples(resampler_, frame.nb_samples);
  if (room < 0) return false;
  const std::size_t start = out.size();
  // Room is reserved in whole frames of channels_ floats and then shrunk to what swr_convert
  // wrote, so `out` never keeps unwritten samples.
  out.resize(start + static_cast<std::size_t>(room) * channels_);
  auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
  const int got = swr_convert(resampler_, &target, room, const_cast<const std::uint8_t**>(frame.extended_data),
                              frame.nb_samples);
  out.resize(start + static_cast<std::size_t>(std::max(got, 0)) * channels_);
  return got >= 0;
}

void FormatKeeper::drain(std::vector<float>& out) {
  if (resampler_ == nullptr) return;
  // Asking with zero input samples gives the size of what the context still buffers.
  const int room = swr_get_out_samples(resampler_, 0);
  if (room > 0) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * channels_);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int got = swr_convert(resampler_, &target, room, nullptr, 0);
    out.resize(start + static_cast<std::size_t>(std::max(got, 0)) * channels_);
  }
  reset();
}

void FormatKeeper::reset() { swr_free(&resampler_); }

}  // namespace ombrel::audio::decoder
