// The file decoder: the bytes of a loaded audio file, shared in memory, to a
// pull stream of interleaved 32-bit float samples, on FFmpeg.
//
// Only the containers wav, flac, mp3, ogg and Matroska/WebM and the codecs
// PCM (as WAV carries it), Microsoft and IMA ADPCM, FLAC, MP3 and Vorbis are
// opened; the content decides the container. The track played is FFmpeg's
// best audio stream and only its packets are decoded. Nothing is trimmed:
// encoder delay and padding stay in the stream, so positions are plain
// sample arithmetic. A seek lands on its frame: decoding resumes at or
// before the target and the frames before it are dropped by their
// timestamps (exact where the container counts in samples; Matroska counts
// in milliseconds, so there to within half of one).
//
// Log events (target "ombrel::audio::decoder"): "Tunery decode error: {}"
// (warning, a damaged packet skipped), "Tunery error: {}" (error, the stream
// ends), "Unsupported audio format in tunery decoder" (warning, 64-bit
// samples; the stream ends), "Audio format changed within the stream;
// converted to the opened format" (warning, once per stream: a part of the
// stream with other channels or another rate, a concatenated MP3 or chained
// Ogg, is converted to the format the stream was opened with, so channels()
// and sample_rate() hold throughout). FFmpeg's own messages go to
// "ombrel::audio::decoder::ffmpeg" at debug level.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/decoder/sample_producer.h"
#include "audio/shared_bytes.h"

namespace ombrel::audio::decoder {

inline constexpr std::string_view kLogTarget = "ombrel::audio::decoder";
inline constexpr std::string_view kFfmpegLogTarget = "ombrel::audio::decoder::ffmpeg";

// A length as whole seconds and nanoseconds.
struct TrackDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  double as_seconds() const { return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9; }
  bool operator==(const TrackDuration&) const = default;
};

class AudioDecoder final : public SampleProducer {
 public:
  struct Impl;
  explicit AudioDecoder(std::unique_ptr<Impl> impl);
  ~AudioDecoder() override;
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  std::optional<float> next_sample() override;
  std::size_t read(std::span<float> out) override;
  // The track's rate, or 44100 when it states none.
  std::uint32_t sample_rate() const override;
  // The track's channel count, or 2 when it states none.
  std::uint16_t channels() const override;

  // The track's own frame count (never an estimate), when it states one.
  std::optional<std::uint64_t> total_frames() const;
  // total_frames / sample_rate.
  std::optional<TrackDuration> duration() const;

  // Seek to the frame at seconds + nanoseconds / 10^9 (rounded down) from
  // the start of the untrimmed track.
  // On failure "Seek failed: {}" and the buffered samples stay as they were.
  std::expected<void, std::string> seek(std::uint64_t seconds, std::uint32_t nanoseconds);

  // FFmpeg's names of the container and the codec ("wav", "pcm_s16le").
  std::string_view container_name() const;
  std::string_view codec_name() const;

  // Share of the file's bytes that the demuxer has read so far, 0..1 (1 for
  // an empty file). A progress estimate for streams that state no duration.
  double consumed_share() const;

 private:
  bool refill();
  std::unique_ptr<Impl> impl_;
};

// Opens the bytes: "Tunery probe failed: {}", "No default track found" or
// "Tunery decoder creation failed: {}" when they cannot be decoded.
std::expected<std::unique_ptr<AudioDecoder>, std::string> open_decoder_for_bytes(SharedBytes bytes);

inline std::optional<float> decode_next_sample(AudioDecoder& decoder) { return decoder.next_sample(); }
inline std::expected<void, std::string> seek_decoder(AudioDecoder& decoder, std::uint64_t seconds,
                                                     std::uint32_t nanoseconds) {
  return decoder.seek(seconds, nanoseconds);
}

// The frame count f at rate r as f / r whole seconds and the remainder in
// nanoseconds (integer division); a rate of 0 counts as 1.
TrackDuration frames_to_duration(std::uint64_t frames, std::uint32_t rate);

}  // namespace ombrel::audio::decoder
