// The player through which the application plays the loaded sample: a range
// once, streamed from its own decode thread, or a range looped from memory;
// stopped with a short fade, with a master volume, following the edit
// selection while it plays, and reporting its playhead from the clock.
// Everything here runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "audio/decoder/decoder.h"
#include "audio/edit_selection.h"
#include "audio/envelope_control.h"
#include "audio/output/stream.h"
#include "audio/shared_bytes.h"
#include "audio/source/async_decode_source.h"
#include "audio/source/stoppable_source.h"
#include "config/settings.h"

namespace ombrel::audio::player {

inline constexpr const char* kLogTarget = "ombrel::audio::player::helpers";
inline constexpr float kMinPlaySpanSeconds = 0.01f;
inline constexpr std::chrono::nanoseconds kStopFade = std::chrono::milliseconds(2);

inline constexpr const char* kLoadFirst = "Load a .wav file first";

// What the player needs of a decoder; the file decoder is one, tests bring
// slow ones or ones without a duration.
class PlayableDecoder : public decoder::SampleProducer {
 public:
  virtual std::optional<decoder::TrackDuration> duration() const = 0;
  virtual std::expected<void, std::string> seek(std::uint64_t seconds, std::uint32_t nanoseconds) = 0;
};

using DecoderOpener = std::function<std::expected<std::unique_ptr<PlayableDecoder>, std::string>(SharedBytes)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The file decoder of open_decoder_for_bytes.
DecoderOpener file_decoder_opener();

struct AudioPlayer {
  AudioPlayer(output::AudioOutput output, DecoderOpener opener, Clock clock);
  AudioPlayer(AudioPlayer&&) noexcept = default;
  AudioPlayer& operator=(AudioPlayer&&) noexcept = default;
  // The output goes first (its sources tell their threads to stop), then
  // every decode thread is joined.
  ~AudioPlayer();

  // Declared first, destroyed last.
  std::unique_ptr<DecodeThreads> decode_threads = std::make_unique<DecodeThreads>();

  std::optional<std::uint64_t> total_frames;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> play_frames;
  std::optional<std::uint64_t> loop_origin;
  output::AudioOutput output;
  std::optional<float> duration_seconds;
  std::optional<std::uint32_t> sample_rate;
  std::optional<float> start_offset_seconds;
  std::chrono::nanoseconds stop_fade = kStopFade;
  std::optional<std::chrono::steady_clock::time_point> play_started;
  std::shared_ptr<EnvelopeControl> envelope = std::make_shared<EnvelopeControl>();
  std::uint64_t sources_sent = 0;
  std::shared_ptr<StopControl> stop_control;
  SharedBytes audio;
  std::optional<std::pair<std::uint32_t, std::uint16_t>> playback_format;  // rate, channels
  std::optional<std::pair<float, float>> played_span_seconds;
  float volume = 1.0f;
  bool looping = false;

  DecoderOpener opener;
  Clock clock;
};

// Opens the configured output; the error is the output error's text.
std::expected<AudioPlayer, std::string> create_audio_player(const config::AudioOutputConfig& config);
std::expected<AudioPlayer, std::string> create_audio_player(host::AudioBackend& backend,
                                                            const config::AudioOutputConfig& config,
                                                            DecoderOpener opener = file_decoder_opener(),
                                                            Clock clock = &std::chrono::steady_clock::now);

void set_playback_volume(AudioPlayer& player, float volume);
void set_player_audio(AudioPlayer& player, SharedBytes bytes, float duration_seconds);
void sync_playback_envelope(AudioPlayer& player, const std::optional<EditSelection>& selection);
std::expected<void, std::string> play_range(AudioPlayer& player, double start, double end);
std::expected<void, std::string> play_loop_audition(AudioPlayer& player, double start, double end, double playhead);
void stop_and_reset_playhead(AudioPlayer& player);
bool is_playing(AudioPlayer& player);
std::optional<std::chrono::nanoseconds> playback_elapsed(const AudioPlayer& player);
std::optional<float> playback_progress(const AudioPlayer& player);
std::optional<std::string> take_last_playback_error(AudioPlayer& player);
// Stops and joins every decode thread of the player (before the process
// exits); the UI-side calls join the finished ones as they go.
void join_decode_threads(AudioPlayer& player);

std::expected<void, std::string> send_add_source(output::AudioOutput& output, std::unique_ptr<StoppableSource> source,
                                                 float gain);
std::expected<void, std::string> send_clear_sources(output::AudioOutput& output);

// Internal steps, open for tests.
struct PlaySpan {
  float start = 0.0f;
  float end = 0.0f;
  float duration = 0.0f;
};
std::expected<PlaySpan, std::string> resolve_play_span(const AudioPlayer& player, double a, double b);
void stop_playback(AudioPlayer& player, std::chrono::nanoseconds fade);
std::uint64_t seconds_to_frames(double seconds, std::uint32_t rate);

struct WavHeaderInfo {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  float duration_seconds = 0.0f;
};
std::optional<WavHeaderInfo> read_wav_header_info(const SharedBytes& bytes);
std::optional<float> wav_duration_seconds(const SharedBytes& bytes);

}  // namespace ombrel::audio::player
