#include "audio/decoder/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "audio/decoder/ffmpeg_limits.h"
#include "audio/decoder/ffmpeg_log.h"
#include "audio/decoder/format_keeper.h"
#include "fmt/format.h"
#include "support/slog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace ombrel::audio::decoder {
namespace {

constexpr int kReadBufferBytes = 65536;

// Containers and codecs this program reads. FFmpeg is the system's shared
// library with everything enabled, so the choice is checked by name.
constexpr std::array<std::string_view, 5> kDemuxers = {"wav", "flac", "mp3", "ogg", "matroska,webm"};
// The PCM decoders are every one FFmpeg's WAV reader maps a PCM header to
// (the big-endian ones for RIFX files); 64-bit samples open and are then
// refused as an unsupported sample format.
constexpr std::array<std::string_view, 20> kDecoders = {
    "pcm_u8",   "pcm_s16le", "pcm_s24le", "pcm_s32le",     "pcm_s64le", "pcm_f32le", "pcm_f64le",
    "pcm_alaw", "pcm_mulaw", "pcm_s16be", "pcm_s24be",     "pcm_s32be", "pcm_f32be", "pcm_f64be",
    "adpcm_ms", "flac",      "adpcm_ima_wav", "mp3float", "mp3",       "vorbis"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const char* name) {
  return name != nullptr && std::find(list.begin(), list.end(), std::string_view(name)) != list.end();
}

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, text, sizeof text) < 0) return fmt::format("error {}", code);
  return text;
}

// The in-memory reader FFmpeg pulls the file through.
struct MemoryReader {
  SharedBytes bytes;
  std::int64_t pos = 0;

  std::int64_t size() const { return bytes ? static_cast<std::int64_t>(bytes->size()) : 0; }

  static int read(void* opaque, std::uint8_t* buf, int buf_size) {
    auto* self = static_cast<MemoryReader*>(opaque);
    const std::int64_t left = self->size() - self->pos;
    if (left <= 0 || buf_size <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<std::int64_t>(left, buf_size));
    std::memcpy(buf, self->bytes->data() + self->pos, static_cast<std::size_t>(n));
    self->pos += n;
    return n;
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MemoryReader*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return self->size();
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = self->pos;
    } else if (whence == SEEK_END) {
      base = self->size();
    } else if (whence != SEEK_SET) {
      return AVERROR(EINVAL);
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return AVERROR(EINVAL);
    self->pos = target;
    return target;
  }
};

// Options of the container reader. FFmpeg's WAV reader asks for the codec
// of 16-bit PCM to be probed from the packets (it may be S/PDIF-wrapped
// DTS or AC-3); by default the probe holds back the first packets, after
// opening and again after every seek, until 2500 of them or 5 MB were read.
// The codec is fixed when the decoder opens and neither wrapped format is
// one this program decodes, so one packet is all the probe may look at.
void apply_open_options(AVFormatContext& format) { format.max_probe_packets = 1; }

void emit_with_error(slog::Level level, std::string message, const std::string& error) {
  if (!slog::enabled(level, kLogTarget)) return;
  slog::emit(level, kLogTarget, message, {{"error", error}});
}

}  // namespace

struct AudioDecoder::Impl {
  MemoryReader reader;
  AVIOContext* avio = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream_index = -1;
  AVRational time_base{1, 1};

  std::vector<float> samples;
  std::size_t position = 0;
  std::uint32_t sample_rate = 44100;
  std::uint16_t channels = 2;
  std::optional<std::uint64_t> total_frames;
  std::optional<FormatKeeper> keeper;  // set at open, from the opened format
  bool format_change_logged = false;
  bool draining = false;  // the end of the packets was sent to the codec
  bool ended = false;
  bool refused = false;  // a sample format this program does not play: the stream stays ended

  // Where the first frame of a decode from the start lies, in frames of the
  // track's rate on the stream's timestamps; positions are counted from it.
  std::optional<std::int64_t> origin;
  // After a seek: the frames decoded before this position are dropped.
  std::optional<std::uint64_t> seek_target;
  // The position of the next decoded frame, for blocks without a timestamp.
  std::optional<std::int64_t> next_position;
  bool rewound = false;  // this seek went back to the start to count from there

  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (avio != nullptr) {
      // FFmpeg may have replaced the buffer it was given; free the current one.
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
  }
};

TrackDuration frames_to_duration(std::uint64_t frames, std::uint32_t rate) {
  const std::uint64_t r = std::max<std::uint32_t>(rate, 1);
  return TrackDuration{frames / r, static_cast<std::uint32_t>((frames % r) * 1000000000ull / r)};
}

std::expected<std::unique_ptr<AudioDecoder>, std::string> open_decoder_for_bytes(SharedBytes bytes) {
  route_ffmpeg_log();
  cap_ffmpeg_allocations();
  auto impl = std::make_unique<AudioDecoder::Impl>();
  impl->reader.bytes = std::move(bytes);

  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBufferBytes));
  if (buffer == nullptr) return std::unexpected("Tunery probe failed: " + av_error_text(AVERROR(ENOMEM)));
  impl->avio = avio_alloc_context(buffer, kReadBufferBytes, 0, &impl->reader, &MemoryReader::read, nullptr,
                                  &MemoryReader::seek);
  if (impl->avio == nullptr) {
    av_free(buffer);
    return std::unexpected("Tunery probe failed: " + av_error_text(AVERROR(ENOMEM)));
  }

  // The content alone picks the container: no file name goes to the probe.
  const AVInputFormat* input_format = nullptr;
  int ret = av_probe_input_buffer2(impl->avio, &input_format, nullptr, nullptr, 0, 0);
  if (ret < 0) return std::unexpected("Tunery probe failed: " + av_error_text(ret));
  if (!listed(kDemuxers, input_format->name)) {
    return std::unexpected(fmt::format("Tunery probe failed: unsupported container format {}", input_format->name));
  }

  impl->format = avformat_alloc_context();
  if (impl->format == nullptr) return std::unexpected("Tunery probe failed: " + av_error_text(AVERROR(ENOMEM)));
  impl->format->pb = impl->avio;
  impl->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  apply_open_options(*impl->format);
  ret = avformat_open_input(&impl->format, "", input_format, nullptr);
  if (ret < 0) return std::unexpected("Tunery probe failed: " + av_error_text(ret));  // format freed by FFmpeg

  // Frame counts are the tracks' own statements, read before the stream
  // information pass below could replace them with estimates.
  std::vector<std::int64_t> stated(impl->format->nb_streams);
  bool incomplete = false;
  for (unsigned i = 0; i < impl->format->nb_streams; ++i) {
    const AVStream* s = impl->format->streams[i];
    stated[i] = s->duration;
    if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
        (s->codecpar->sample_rate <= 0 || s->codecpar->ch_layout.nb_channels <= 0)) {
      incomplete = true;
    }
  }
  // Some containers (raw FLAC and MP3) state rate and channels only in the
  // first packets; only then are packets read ahead to learn them.
  if (incomplete) avformat_find_stream_info(impl->format, nullptr);

  ret = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (ret < 0) return std::unexpected(std::string("No default track found"));
  impl->stream_index = ret;
  AVStream* stream = impl->format->streams[ret];
  for (unsigned i = 0; i < impl->format->nb_streams; ++i) {
    if (static_cast<int>(i) != impl->stream_index) impl->format->streams[i]->discard = AVDISCARD_ALL;
  }
  impl->time_base = stream->time_base;
  const std::int64_t stated_duration = stated[static_cast<std::size_t>(ret)];
  AVCodecParameters* par = stream->codecpar;
  if (par->sample_rate > 0) impl->sample_rate = static_cast<std::uint32_t>(par->sample_rate);
  if (par->ch_layout.nb_channels > 0) {
    impl->channels = static_cast<std::uint16_t>(std::min(par->ch_layout.nb_channels, 65535));
  }
  impl->keeper.emplace(par->ch_layout, impl->channels, impl->sample_rate);
  if (stated_duration != AV_NOPTS_VALUE && stated_duration >= 0 && impl->time_base.num > 0 && impl->time_base.den > 0) {
    const std::int64_t frames =
        av_rescale_q(stated_duration, impl->time_base, AVRational{1, static_cast<int>(impl->sample_rate)});
    if (frames >= 0) impl->total_frames = static_cast<std::uint64_t>(frames);
  }

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) {
    return std::unexpected("Tunery decoder creation failed: " + av_error_text(AVERROR_DECODER_NOT_FOUND));
  }
  if (!listed(kDecoders, codec->name)) {
    return std::unexpected(fmt::format("Tunery decoder creation failed: unsupported codec {}", codec->name));
  }
  impl->codec = avcodec_alloc_context3(codec);
  if (impl->codec == nullptr) {
    return std::unexpected("Tunery decoder creation failed: " + av_error_text(AVERROR(ENOMEM)));
  }
  ret = avcodec_parameters_to_context(impl->codec, par);
  if (ret < 0) return std::unexpected("Tunery decoder creation failed: " + av_error_text(ret));
  impl->codec->thread_count = 1;
  impl->codec->pkt_timebase = stream->time_base;
  // Keep encoder delay and padding: the side data that asks for trimming is
  // only attached to the frames, and ignored here.
  impl->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  ret = avcodec_open2(impl->codec, codec, nullptr);
  if (ret < 0) return std::unexpected("Tunery decoder creation failed: " + av_error_text(ret));

  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (impl->packet == nullptr || impl->frame == nullptr) {
    return std::unexpected("Tunery decoder creation failed: " + av_error_text(AVERROR(ENOMEM)));
  }
  return std::make_unique<AudioDecoder>(std::move(impl));
}

AudioDecoder::AudioDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioDecoder::~AudioDecoder() = default;

std::uint32_t AudioDecoder::sample_rate() const { return impl_->sample_rate; }
std::uint16_t AudioDecoder::channels() const { return impl_->channels; }
std::optional<std::uint64_t> AudioDecoder::total_frames() const { return impl_->total_frames; }
std::optional<TrackDuration> AudioDecoder::duration() const {
  if (!impl_->total_frames) return std::nullopt;
  return frames_to_duration(*impl_->total_frames, impl_->sample_rate);
}
std::string_view AudioDecoder::container_name() const { return impl_->format->iformat->name; }
std::string_view AudioDecoder::codec_name() const { return impl_->codec->codec->name; }

std::optional<float> AudioDecoder::next_sample() {
  Impl& d = *impl_;
  if (d.position >= d.samples.size() && !refill()) return std::nullopt;
  return d.samples[d.position++];
}

std::size_t AudioDecoder::read(std::span<float> out) {
  Impl& d = *impl_;
  std::size_t n = 0;
  while (n < out.size()) {
    if (d.position >= d.samples.size() && !refill()) break;
    const std::size_t take = std::min(out.size() - n, d.samples.size() - d.position);
    std::copy_n(d.samples.begin() + static_cast<std::ptrdiff_t>(d.position), take, out.begin() + static_cast<std::ptrdiff_t>(n));
    d.position += take;
    n += take;
  }
  return n;
}

namespace {

// False for a sample format this program does not play (64-bit samples).
bool playable_format(int format) {
  const AVSampleFormat packed = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format));
  return packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32 ||
         packed == AV_SAMPLE_FMT_FLT;
}

// Interleaves one decoded frame onto the end of `out`. False for a sample
// format this program does not play.
bool convert_frame(const AVFrame& frame, std::vector<float>& out) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = std::max(frame.ch_layout.nb_channels, 0);
  const int frames = std::max(frame.nb_samples, 0);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  if (!playable_format(format)) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  float* dst = out.data() + start;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const std::size_t index = planar ? static_cast<std::size_t>(i) : static_cast<std::size_t>(i) * channels + c;
      const std::uint8_t* plane = frame.extended_data[planar ? c : 0];
      float value = 0.0f;
      switch (packed) {
        case AV_SAMPLE_FMT_U8:
          value = static_cast<float>(plane[index]) * 0x1p-7f - 1.0f;
          break;
        case AV_SAMPLE_FMT_S16:
          value = static_cast<float>(reinterpret_cast<const std::int16_t*>(plane)[index]) * 0x1p-15f;
          break;
        case AV_SAMPLE_FMT_S32:
          // 24-bit audio arrives left-justified, so the same scale holds.
          value = static_cast<float>(reinterpret_cast<const std::int32_t*>(plane)[index]) * 0x1p-31f;
          break;
        default:
          value = reinterpret_cast<const float*>(plane)[index];
          break;
      }
      *dst++ = value;
    }
  }
  return true;
}

// Appends one decoded frame to the samples in the opened format, whatever the
// frame's own: a frame of other channels or rate goes through the keeper
// (logged once per stream), one in the opened format after what the keeper
// still holds.
bool take_frame(AudioDecoder::Impl& d, const AVFrame& frame) {
  if (!playable_format(frame.format)) return false;
  if (!d.keeper->differs(frame)) {
    d.keeper->drain(d.samples);
    return convert_frame(frame, d.samples);
  }
  if (!d.format_change_logged && slog::enabled(slog::Level::Warn, kLogTarget)) {
    slog::emit(slog::Level::Warn, kLogTarget, "Audio format changed within the stream; converted to the opened format",
               {{"channels", frame.ch_layout.nb_channels},
                {"sample_rate", frame.sample_rate},
                {"opened_channels", d.channels},
                {"opened_sample_rate", d.sample_rate}});
  }
  d.format_change_logged = true;
  return d.keeper->convert(frame, d.samples);
}

}  // namespace

namespace {

// A timestamp of the played stream as a frame count at the track's rate.
std::int64_t frames_at(const AudioDecoder::Impl& d, std::int64_t pts) {
  return av_rescale_q_rnd(pts, d.time_base, AVRational{1, static_cast<int>(d.sample_rate)},
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// How far before its target a seek asks the container to land. After a
// seek, MP3's first frames lack the bit reservoir of the frames before them
// and Vorbis gives nothing for its first packet but the overlap it needs
// for the second, so these decoders start a few packets early; the frames
// before the target are then dropped.
std::uint64_t seek_preroll_frames(const AudioDecoder::Impl& d) {
  switch (d.codec->codec_id) {
    case AV_CODEC_ID_MP3:
      return 8 * 1152;  // the reservoir reaches back 511 bytes: five frames at 32 kbit/s
    case AV_CODEC_ID_VORBIS:
      return 2 * 8192;  // two of the longest blocks Vorbis allows
    default:
      return 0;
  }
}

// FFmpeg's Ogg reader indexes each packet it reads at the position of its
// page, so a later seek into a page it has read starts counting at a later
// packet of that page: the timestamps run up to a page ahead of the sound.
// A fresh reader has no index; the old one is kept when opening fails.
void forget_ogg_index(AudioDecoder::Impl& d) {
  if (std::string_view(d.format->iformat->name) != "ogg" ||
      avformat_index_get_entries_count(d.format->streams[d.stream_index]) == 0) {
    return;
  }
  if (avio_seek(d.avio, 0, SEEK_SET) < 0) return;
  AVFormatContext* fresh = avformat_alloc_context();
  if (fresh == nullptr) return;
  fresh->pb = d.avio;
  fresh->flags |= AVFMT_FLAG_CUSTOM_IO;
  apply_open_options(*fresh);
  if (avformat_open_input(&fresh, "", d.format->iformat, nullptr) < 0) return;  // freed by FFmpeg
  if (fresh->nb_streams != d.format->nb_streams) {
    avformat_close_input(&fresh);
    return;
  }
  for (unsigned i = 0; i < fresh->nb_streams; ++i) fresh->streams[i]->discard = d.format->streams[i]->discard;
  avformat_close_input(&d.format);
  d.format = fresh;
}

// Puts the container back at the track's first packet; positions are then
// counted from 0. The way back for a seek the container cannot make, or
// that lands where its packets carry no timestamps (an Ogg stream's last
// page).
int rewind_to_start(AudioDecoder::Impl& d) {
  const std::int64_t ts = av_rescale_q_rnd(d.origin.value_or(0), AVRational{1, static_cast<int>(d.sample_rate)},
                                           d.time_base, AV_ROUND_DOWN);
  const int ret = avformat_seek_file(d.format, d.stream_index, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
  if (ret < 0) return ret;
  avcodec_flush_buffers(d.codec);
  d.keeper->reset();
  d.draining = false;
  d.next_position = 0;
  d.rewound = true;
  return ret;
}

// The container's seek lands at or before the target and the codec's first
// output may lie further back: the frames of this block that lie before the
// target are dropped by the block's timestamp (or, without one, its place
// after the block before), so playback starts at the target frame.
void drop_frames_before_seek_target(AudioDecoder::Impl& d, std::int64_t pts) {
  const std::size_t channels = std::max<std::size_t>(d.channels, 1);
  std::optional<std::int64_t> start = d.next_position;
  if (pts != AV_NOPTS_VALUE) start = frames_at(d, pts) - d.origin.value_or(0);
  if (start) d.next_position = *start + static_cast<std::int64_t>(d.samples.size() / channels);
  if (!d.seek_target) return;
  if (!start) {
    // Nowhere to count from: count from the start instead; if even that
    // fails, play on from here as an untrimmed seek would.
    if (!d.rewound && rewind_to_start(d) >= 0) {
      d.samples.clear();
    } else {
      d.seek_target.reset();
    }
    return;
  }
  const std::int64_t target = static_cast<std::int64_t>(std::min<std::uint64_t>(*d.seek_target, INT64_MAX / 2));
  if (*start >= target) {
    d.seek_target.reset();
    return;
  }
  const auto drop = static_cast<std::uint64_t>(target - *start) * channels;
  if (drop >= d.samples.size()) {
    d.samples.clear();
    return;
  }
  d.samples.erase(d.samples.begin(), d.samples.begin() + static_cast<std::ptrdiff_t>(drop));
  d.seek_target.reset();
}

}  // namespace

// Decodes until `samples` holds something new; false when the stream ended.
bool AudioDecoder::refill() {
  Impl& d = *impl_;
  d.samples.clear();
  d.position = 0;
  while (!d.ended) {
    int ret = avcodec_receive_frame(d.codec, d.frame);
    if (ret == 0) {
      // A frame the keeper converts (another part of a chained stream) or
      // that follows a drained resampler tail does not start at its own
      // timestamp in the opened format: count it from the block before.
      const bool converted = d.keeper->differs(*d.frame);
      const std::size_t own_samples =
          static_cast<std::size_t>(std::max(d.frame->nb_samples, 0)) * std::max<std::size_t>(d.channels, 1);
      const std::int64_t frame_pts = d.frame->best_effort_timestamp;
      const bool ok = take_frame(d, *d.frame);
      const std::int64_t pts = converted || d.samples.size() != own_samples ? AV_NOPTS_VALUE : frame_pts;
      av_frame_unref(d.frame);
      if (!ok) {
        slog::warn(kLogTarget, "Unsupported audio format in tunery decoder");
        d.samples.clear();
        d.ended = true;
        d.refused = true;
        return false;
      }
      if (!d.origin) d.origin = pts == AV_NOPTS_VALUE ? 0 : frames_at(d, pts);
      drop_frames_before_seek_target(d, pts);
      if (!d.samples.empty()) return true;
      continue;
    }
    if (ret == AVERROR_EOF) {
      d.ended = true;
      d.keeper->drain(d.samples);  // the tail of a converted stream's last part
      return !d.samples.empty();
    }
    if (ret == AVERROR_INVALIDDATA) {
      emit_with_error(slog::Level::Warn, "Tunery decode error: " + av_error_text(ret), av_error_text(ret));
      continue;
    }
    if (ret != AVERROR(EAGAIN)) {
      emit_with_error(slog::Level::Error, "Tunery error: " + av_error_text(ret), av_error_text(ret));
      d.ended = true;
      return false;
    }
    // The codec wants input: the next packet of the played track.
    if (d.draining) {
      d.ended = true;
      return false;
    }
    ret = av_read_frame(d.format, d.packet);
    if (ret == AVERROR(EAGAIN)) continue;
    if (ret == AVERROR_EOF || (ret < 0 && avio_feof(d.avio))) {
      d.draining = true;
      avcodec_send_packet(d.codec, nullptr);
      continue;
    }
    if (ret < 0) {
      emit_with_error(slog::Level::Error, "Tunery error: " + av_error_text(ret), av_error_text(ret));
      d.ended = true;
      return false;
    }
    if (d.packet->stream_index != d.stream_index) {
      av_packet_unref(d.packet);
      continue;
    }
    ret = avcodec_send_packet(d.codec, d.packet);
    av_packet_unref(d.packet);
    if (ret == 0 || ret == AVERROR(EAGAIN)) continue;
    if (ret == AVERROR_INVALIDDATA) {
      emit_with_error(slog::Level::Warn, "Tunery decode error: " + av_error_text(ret), av_error_text(ret));
      continue;
    }
    emit_with_error(slog::Level::Error, "Tunery error: " + av_error_text(ret), av_error_text(ret));
    d.ended = true;
    return false;
  }
  return false;
}

std::expected<void, std::string> AudioDecoder::seek(std::uint64_t seconds, std::uint32_t nanoseconds) {
  Impl& d = *impl_;
  // Far beyond any real file; keeps the arithmetic inside 64 bits.
  constexpr std::uint64_t kMaxSeconds = 1ull << 32;
  const std::uint64_t secs = std::min(seconds, kMaxSeconds);
  const std::uint64_t nanos = std::min<std::uint32_t>(nanoseconds, 999999999u);
  const std::uint64_t target = secs * d.sample_rate + nanos * d.sample_rate / 1000000000ull;
  // Positions count from the first frame of a decode from the start; learn
  // where that lies before leaving the start.
  if (!d.origin && !d.ended) refill();
  const std::int64_t origin = d.origin.value_or(0);
  const std::uint64_t preroll = seek_preroll_frames(d);
  const std::int64_t from = static_cast<std::int64_t>(target > preroll ? target - preroll : 0) + origin;
  const std::int64_t ts =
      av_rescale_q_rnd(from, AVRational{1, static_cast<int>(d.sample_rate)}, d.time_base, AV_ROUND_DOWN);
  d.rewound = false;
  forget_ogg_index(d);
  int ret = avformat_seek_file(d.format, d.stream_index, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
  // A FLAC file without a seek table may fail a search in its last frame.
  if (ret < 0 && from > origin) ret = rewind_to_start(d);
  if (ret < 0) return std::unexpected("Seek failed: " + av_error_text(ret));
  d.samples.clear();
  d.position = 0;
  if (!d.rewound) d.next_position.reset();
  // The codec forgets what it held from before the seek point, so no sound
  // from there bleeds into the first block after it.
  avcodec_flush_buffers(d.codec);
  d.keeper->reset();
  d.draining = false;
  d.ended = d.refused;
  d.seek_target = target;
  return {};
}

double AudioDecoder::consumed_share() const {
  const std::int64_t size = impl_->reader.size();
  if (size <= 0) return 1.0;
  return std::clamp(static_cast<double>(impl_->reader.pos) / static_cast<double>(size), 0.0, 1.0);
}

}  // namespace ombrel::audio::decoder
