/*
 * Drives one AudioPlayer. Loading bytes sets its duration, rate and frame count. play_range and
 * play_loop_audition turn two fractions of the duration into a frame span, open a decoder at its
 * first frame, build a source chain and send it to the output's mixer. stop_playback fades or
 * clears what was sent, and the progress and status queries read the recorded span back against
 * the player's clock. Both plays stop the previous playback before opening the new one, and they
 * record the span only after the mixer has accepted the new source.
 */
#include "audio/player/helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "audio/loop_diagnostic.h"
#include "audio/source/fade_in_source.h"
#include "audio/source/looping_source.h"
#include "audio/source/output_adapter.h"
#include "audio/wav/wav.h"
#include "support/numeric_rules.h"
#include "support/saturating.h"
#include "support/slog.h"

namespace ombrel::audio::player {
namespace {

// Forwards every call to the decoder it owns, so file audio can stand wherever a PlayableDecoder
// is expected.
class FileDecoder final : public PlayableDecoder {
 public:
  explicit FileDecoder(std::unique_ptr<decoder::AudioDecoder> inner) : inner_(std::move(inner)) {}
  std::optional<float> next_sample() override { return inner_->next_sample(); }
  std::size_t read(std::span<float> out) override { return inner_->read(out); }
  std::uint16_t channels() const override { return inner_->channels(); }
  std::uint32_t sample_rate() const override { return inner_->sample_rate(); }
  std::optional<decoder::TrackDuration> duration() const override { return inner_->duration(); }
  std::expected<void, std::string> seek(std::uint64_t seconds, std::uint32_t nanoseconds) override {
    return inner_->seek(seconds, nanoseconds);
  }

 private:
  std::unique_ptr<decoder::AudioDecoder> inner_;
};

float stop_fade_seconds(const AudioPlayer& p) { return std::chrono::duration<float>(p.stop_fade).count(); }

// Opens a fresh decoder only to read the duration; none when opening fails or no duration is
// given. 3 s and 250000000 ns join in double to 3.25.
std::optional<float> probe_duration_seconds(const AudioPlayer& p, const SharedBytes& bytes) {
  auto decoder = p.opener(bytes);
  if (!decoder) return std::nullopt;
  const auto d = (*decoder)->duration();
  if (!d) return std::nullopt;
  return static_cast<float>(static_cast<double>(d->seconds) + static_cast<double>(d->nanoseconds) / 1e9);
}

std::optional<std::uint32_t> probe_sample_rate(const AudioPlayer& p, const SharedBytes& bytes) {
  auto decoder = p.opener(bytes);
  if (!decoder) return std::nullopt;
  return std::max<std::uint32_t>((*decoder)->sample_rate(), 1);
}

// Forgets the current play's span, start time, offset and loop state, but keeps the loaded audio,
// its duration, rate and frame count.
void clear_playback_fields(AudioPlayer& p) {
  p.play_started.reset();
  p.played_span_seconds.reset();
  p.play_frames.reset();
  p.start_offset_seconds.reset();
  p.loop_origin.reset();
  p.looping = false;
}

// The frames of a span at `rate`, as both play operations compute them.
struct SpanFrames {
  std::uint64_t count;
  std::uint64_t first;
  std::uint64_t end;
  std::uint64_t length;
};
// count is the whole file in frames, at least 1; first lies in [0, count-1], end in (first,
// count], and length is at least 1. At 48000 Hz with duration 2 s and start = end = 0.5 s: count
// 96000, first 24000, end 24001, length 1.
SpanFrames span_frames(const PlaySpan& span, std::uint32_t rate) {
  SpanFrames f;
  f.count = std::max<std::uint64_t>(1, seconds_to_frames(span.duration, rate));
  f.first = std::min(f.count - 1, seconds_to_frames(span.start, rate));
  f.end = std::min(f.count, std::max(seconds_to_frames(span.end, rate), f.first + 1));
  f.length = std::max<std::uint64_t>(f.end - f.first, 1);
  return f;
}

// rate must not be 0. The remainder is below rate, so multiplied by 10^9 it still fits in 64 bits;
// frame 24000 at 48000 Hz seeks to 0 s and 500000000 ns.
std::expected<void, std::string> seek_to_frame(PlayableDecoder& d, std::uint64_t frame, std::uint32_t rate) {
  const std::uint64_t seconds = frame / rate;
  const auto nanos = static_cast<std::uint32_t>((frame % rate) * 1'000'000'000ull / rate);
  if (auto sought = d.seek(seconds, nanos); !sought) return std::unexpected("Audio seek failed: " + sought.error());
  return {};
}

// A decoder on the player's bytes, positioned at the span's first frame.
struct PositionedDecoder {
  std::unique_ptr<PlayableDecoder> decoder;
  std::uint32_t rate;
  std::uint16_t channels;
  SpanFrames frames;
};
std::expected<PositionedDecoder, std::string> open_at_span(AudioPlayer& p, const PlaySpan& span) {
  auto decoder = p.opener(p.audio);
  if (!decoder) return std::unexpected(decoder.error());
  const std::uint32_t rate = std::max<std::uint32_t>((*decoder)->sample_rate(), 1);
  const std::uint16_t channels = std::max<std::uint16_t>((*decoder)->channels(), 1);
  const SpanFrames f = span_frames(span, rate);
  if (auto sought = seek_to_frame(**decoder, f.first, rate); !sought) return std::unexpected(sought.error());
  return PositionedDecoder{std::move(*decoder), rate, channels, f};
}

// The frames of a fade of `fade` at `rate`, in 64-bit floats: 48000 x 0.002
// must give exactly 96. 0 for no fade; 1 at rate 0.
std::uint32_t fade_frames(std::chrono::nanoseconds fade, std::uint32_t rate) {
  if (fade <= std::chrono::nanoseconds::zero()) return 0;
  if (rate == 0) return 1;
  // Rounded up, then clamped to [1, 4294967295], so any positive fade gives at least one frame.
  const double wanted = std::ceil(static_cast<double>(rate) * std::chrono::duration<double>(fade).count());
  return static_cast<std::uint32_t>(std::clamp(wanted, 1.0, 4294967295.0));
}

// Steps shared by both plays once the chain's producing source is built.
std::expected<void, std::string> hand_to_mixer(AudioPlayer& p, BoxedSource source) {
  // The chain is adapted to the output's channels and rate (each at least 1) first, so the format
  // stored below is the one the mixer plays.
  source = adapt_to_output(std::move(source), std::max<std::uint16_t>(p.output.channels(), 1),
                           std::max<std::uint32_t>(p.output.sample_rate(), 1));
  const std::uint32_t rate = source->sample_rate();
  const std::uint16_t channels = source->channels();
  // Each play gets a new StopControl: the player keeps one end so stop_playback can fade this
  // source later, and the StoppableSource holds the other.
  auto control = std::make_shared<StopControl>();
  auto stoppable = std::make_unique<StoppableSource>(std::move(source), control);
  // On a send error the source is already dropped and no player field has been changed.
  if (auto sent = send_add_source(p.output, std::move(stoppable), 1.0f); !sent) {
    slog::warn(kLogTarget, fmt::format("Failed to append audio source: {}", sent.error()));
    return sent;
  }
  p.sources_sent = support::saturating_add<std::uint64_t>(p.sources_sent, 1);
  p.play_started = p.clock();
  p.stop_control = std::move(control);
  // Kept for stop_playback, which turns a fade time into frames at the rate of the chain as sent.
  p.playback_format = std::pair{rate, channels};
  return {};
}

// Uses the decoder's rate, not the adapted one; duration is recomputed from the frame count, so it
// and total_frames describe the same count.
void record_span(AudioPlayer& p, const SpanFrames& f, std::uint32_t rate) {
  const auto r = static_cast<float>(rate);
  p.played_span_seconds = std::pair{static_cast<float>(f.first) / r, static_cast<float>(f.end) / r};
  p.play_frames = std::pair{f.first, f.end};
  p.duration_seconds = static_cast<float>(f.count) / r;
  p.total_frames = f.count;
  p.sample_rate = rate;
}

}  // namespace

DecoderOpener file_decoder_opener() {
  return [](SharedBytes bytes) -> std::expected<std::unique_ptr<PlayableDecoder>, std::string> {
    auto d = decoder::open_decoder_for_bytes(std::move(bytes));
    if (!d) return std::unexpected(d.error());
    return std::make_unique<FileDecoder>(std::move(*d));
  };
}

AudioPlayer::AudioPlayer(output::AudioOutput out, DecoderOpener open, Clock now)
    : output(std::move(out)), opener(std::move(open)), clock(std::move(now)) {}

AudioPlayer::~AudioPlayer() {
  // The output closes first (member order); the threads are joined after it.
  if (decode_threads) decode_threads->join_finished();
}

std::expected<AudioPlayer, std::string> create_audio_player(host::AudioBackend& backend,
                                                            const config::AudioOutputConfig& config,
                                                            DecoderOpener opener, Clock clock) {
  auto out = output::open_output_stream(backend, config);
  if (!out) return std::unexpected(output::fmt_audio_output_error(out.error()));
  return AudioPlayer(std::move(*out), std::move(opener), std::move(clock));
}

std::expected<AudioPlayer, std::string> create_audio_player(const config::AudioOutputConfig& config) {
  return create_audio_player(host::portaudio_backend(), config);
}

void set_playback_volume(AudioPlayer& p, float volume) {
  // The player keeps the volume within [0, 1]; the output gets 0 unless that value is finite and
  // above 0.
  p.volume = support::clamp_nan_to_low(volume, 0.0f, 1.0f);
  p.output.set_master_volume((std::isfinite(p.volume) && p.volume > 0.0f) ? p.volume : 0.0f);
}

std::optional<WavHeaderInfo> read_wav_header_info(const SharedBytes& bytes) {
  if (!bytes) return std::nullopt;
  auto header = wav::read_header(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
  if (!header || header->spec.sample_rate == 0 || header->spec.channels == 0) return std::nullopt;
  // sample_count counts samples over all channels, and integer division drops a trailing partial
  // frame: 96000 samples in stereo at 48000 Hz give 48000 frames, 1.0 s.
  const std::uint64_t frames = header->sample_count / header->spec.channels;
  return WavHeaderInfo{header->spec.sample_rate, header->spec.channels,
                       static_cast<float>(frames) / static_cast<float>(header->spec.sample_rate)};
}

std::optional<float> wav_duration_seconds(const SharedBytes& bytes) {
  if (auto info = read_wav_header_info(bytes)) return info->duration_seconds;
  return std::nullopt;
}

std::uint64_t seconds_to_frames(double seconds, std::uint32_t rate) {
  // NaN, infinities, zero and negative seconds give 0 frames; a rate of 0 counts as 1 and the
  // product is rounded. 0.5 s at 44100 Hz gives 22050.
  if (!std::isfinite(seconds) || !(seconds > 0.0)) return 0;
  return support::saturating_round<std::uint64_t>(seconds * static_cast<double>(std::max<std::uint32_t>(rate, 1)));
}

void set_player_audio(AudioPlayer& p, SharedBytes bytes, float given) {
  const std::optional<WavHeaderInfo> header = read_wav_header_info(bytes);
  // The duration comes from the decoder when it gives one, then from the WAV header, else 0; the
  // rate is looked up the other way round, header first.
  float probed = 0.0f;
  if (auto d = probe_duration_seconds(p, bytes))
    probed = *d;
  else if (header)
    probed = header->duration_seconds;
  std::optional<std::uint32_t> rate = header ? std::optional(header->sample_rate) : probe_sample_rate(p, bytes);
  // A positive given duration overrides both probes; duration_seconds is always set, even to 0,
  // and total_frames is at least 1 whenever a rate is known.
  p.duration_seconds = given > 0.0f ? given : probed;
  if (rate) {
    p.sample_rate = *rate;
    p.total_frames = std::max<std::uint64_t>(1, seconds_to_frames(*p.duration_seconds, *rate));
  } else {
    p.sample_rate.reset();
    p.total_frames.reset();
  }
  p.audio = std::move(bytes);
  clear_playback_fields(p);
}

void sync_playback_envelope(AudioPlayer& p, const std::optional<EditSelection>& selection) {
  if (p.duration_seconds)
    write_playback_envelope(*p.envelope, selection, *p.duration_seconds);
  else
    write_playback_envelope(*p.envelope, std::nullopt, 0.0f);
}

std::expected<PlaySpan, std::string> resolve_play_span(const AudioPlayer& p, double a, double b) {
  if (!p.duration_seconds || !(*p.duration_seconds > 0.0f)) return std::unexpected(kLoadFirst);
  const float duration = *p.duration_seconds;
  const double d = duration;
  // a and b are fractions of the duration in either order; each is limited to [0, 1] (NaN to the
  // low end) and scaled to seconds, at most the duration.
  auto place = [&](double x) {
    const double v = support::clamp_nan_to_low(x, 0.0, 1.0) * d;
    return static_cast<float>(std::min(v, d));
  };
  float s = place(std::min(a, b));
  float e = place(std::max(a, b));
  // An empty span is widened by kMinPlaySpanSeconds; if the file's end stops that, it is moved
  // back instead. With a = b = 1 on a 10 s file, s = e = 10, so s becomes 10 - kMinPlaySpanSeconds
  // (not below 0) and e stays 10.
  if (s >= e) {
    e = std::min(s + kMinPlaySpanSeconds, duration);
    if (s >= e) {
      s = std::max(duration - kMinPlaySpanSeconds, 0.0f);
      // The 0.001 floor keeps e above s when the whole file is shorter than that, so e may then
      // lie past the duration; span_frames caps it at the frame count.
      e = std::max(duration, s + 0.001f);
    }
  }
  return PlaySpan{s, e, duration};
}

std::expected<void, std::string> send_add_source(output::AudioOutput& out, std::unique_ptr<StoppableSource> source,
                                                 float gain) {
  auto sent = out.send_add_source(std::move(source), gain);
  if (sent) return {};
  if (sent.error() == output::CommandSendError::QueueFull)
    return std::unexpected("Audio command queue full; dropping source");
  return std::unexpected("Audio output stream is unavailable");
}

std::expected<void, std::string> send_clear_sources(output::AudioOutput& out) {
  auto sent = out.send_clear_sources();
  if (sent) return {};
  // AudioOutput flags the clear before sending it, so on a full queue the clear still happens at
  // the next callback.
  if (sent.error() == output::CommandSendError::QueueFull)
    return std::unexpected("Audio command queue full; clear pending");
  return std::unexpected("Audio output stream is unavailable");
}

void stop_playback(AudioPlayer& p, std::chrono::nanoseconds fade) {
  if (p.sources_sent == 0) return;
  std::shared_ptr<StopControl> control = std::move(p.stop_control);
  p.stop_control.reset();
  const auto format = std::exchange(p.playback_format, std::nullopt);
  p.sources_sent = 0;
  // With a positive fade, the source is asked to fade over at least one frame at the rate it was
  // sent with, and no clear is sent; otherwise every source is cleared at once.
  if (control && format && fade > std::chrono::nanoseconds::zero()) {
    control->request_fade(std::max<std::uint32_t>(fade_frames(fade, format->first), 1));
    return;
  }
  if (!send_clear_sources(p.output))
    slog::warn(kLogTarget, "Failed to clear audio sources: output stream unavailable");
}

void stop_and_reset_playhead(AudioPlayer& p) {
  // Stops with the player's own fade, then drops the play fields so the progress queries return
  // none.
  stop_playback(p, p.stop_fade);
  clear_playback_fields(p);
  p.decode_threads->join_finished();
}

std::expected<void, std::string> play_range(AudioPlayer& p, double a, double b) {
  p.decode_threads->join_finished();
  auto span = resolve_play_span(p, a, b);
  if (!span) return std::unexpected(span.error());
  p.start_offset_seconds.reset();
  p.loop_origin.reset();
  if (!p.audio) return std::unexpected(kLoadFirst);
  // The previous play is stopped before the new decoder is opened, so if opening or seeking fails
  // the player is left silent.
  stop_playback(p, p.stop_fade);

  auto opened = open_at_span(p, *span);
  if (!opened) return std::unexpected(opened.error());
  auto& [decoder, rate, channels, f] = *opened;
  // The source plays at most length frames times channels samples; a 48000-frame span in stereo
  // allows 96000 samples.
  const std::uint64_t budget = support::saturating_mul<std::uint64_t>(f.length, channels);

  const float r = static_cast<float>(rate);
  const float stop_fade = stop_fade_seconds(p);
  // The edges fade for the stop fade but at most half the span, whose length is floored at 2^-23
  // s; a 0.01 s stop fade on a 0.005 s span gives 0.0025 s edges, and no stop fade gives none.
  const float edge =
      stop_fade > 0.0f
          ? std::min(stop_fade, std::max(static_cast<float>(f.end) / r - static_cast<float>(f.first) / r, 0x1p-23f) / 2.0f)
          : 0.0f;
  const float range_seconds = static_cast<float>(f.length) / r;

  // The decoder moves to a background decode on the player's threads; from here on the rate and
  // channels come from the handle.
  AsyncDecodeHandle handle = spawn_async_decode(std::move(decoder), 1.0f, *p.decode_threads);
  LiveEnvelope envelope = make_live_envelope(p.envelope, handle.sample_rate, handle.channels,
                                             static_cast<float>(f.first) / r);
  const EdgeFades fades = make_edge_fades(edge, range_seconds, handle.channels, handle.sample_rate);
  await_prefill(handle, prefill_target(channels, rate), std::chrono::milliseconds(5), *p.decode_threads);
  auto source = std::make_unique<AsyncDecodeSource>(std::move(handle), budget, std::move(envelope), fades);

  if (auto sent = hand_to_mixer(p, std::move(source)); !sent) return sent;
  record_span(p, f, rate);
  p.looping = false;
  return {};
}

std::expected<void, std::string> play_loop_audition(AudioPlayer& p, double a, double b, double playhead) {
  p.decode_threads->join_finished();
  auto span = resolve_play_span(p, a, b);
  if (!span) return std::unexpected(span.error());
  // The playhead is a fraction like a and b, held to [min(a, b), max(a, b)] without the [0, 1]
  // limit; ph is its distance in seconds from the span's start.
  const float lo = static_cast<float>(std::min(a, b));
  const float hi = static_cast<float>(std::max(a, b));
  const float clamped = std::clamp(static_cast<float>(playhead), lo, hi);
  const float ph = std::max(span->duration * clamped - span->start, 0.0f);
  if (!p.audio) return std::unexpected(kLoadFirst);
  stop_playback(p, p.stop_fade);

  auto opened = open_at_span(p, *span);
  if (!opened) return std::unexpected(opened.error());
  auto& [decoder, rate, channels, f] = *opened;
  const std::uint64_t n = f.length;
  const std::uint64_t samples = support::saturating_mul<std::uint64_t>(n, channels);
  // u is the frame within the loop where sound begins. At 48000 Hz on a 10 s file with a = 0.2, b
  // = 0.4 and playhead 0.3, the span starts at 2 s, ph is 1 s and u is 48000 of n = 96000.
  const std::uint64_t u = seconds_to_frames(ph, rate) % n;

  // The whole span is decoded into memory here, on the calling thread, and the decoder is released
  // once the buffer is filled.
  auto buffer = std::make_shared<std::vector<float>>(samples, 0.0f);
  for (std::uint64_t i = 0; i < samples; ++i) {
    const std::optional<float> s = decoder->next_sample();
    if (!s) break;  // the rest stays silent
    (*buffer)[i] = *s;
  }
  decoder.reset();

  const float r = static_cast<float>(rate);
  LiveEnvelope envelope = make_live_envelope(p.envelope, rate, channels, static_cast<float>(f.first) / r, 0, n);
  RepeatingBufferSource loop(make_enveloped_buffer_source(std::move(buffer), rate, channels, std::move(envelope)));
  // Sound starts at the playhead; the skipped samples count as played.
  for (std::uint64_t i = 0; i < u * channels; ++i) loop.next();
  BoxedSource looped = std::make_unique<LoopDiagnosticSource>(
      looped_source_with_diagnostics(std::move(loop), samples, p.output.loop_cycle_recorder()));
  // The loop starts wherever the playhead is, usually mid-wave, while the
  // sound before it fades out: it fades in over the same frames, once, so
  // moving a loop gives no click. Its repeats are the range as it is.
  if (const std::uint32_t fade = fade_frames(p.stop_fade, rate); fade > 0) {
    looped = std::make_unique<FadeInSource>(std::move(looped), fade);
  }

  if (auto sent = hand_to_mixer(p, std::move(looped)); !sent) return sent;
  record_span(p, f, rate);
  p.looping = true;
  p.start_offset_seconds = static_cast<float>(u) / r;
  p.loop_origin = u;
  return {};
}

bool is_playing(AudioPlayer& p) {
  // active_sources drains the output and gives the count from the mixer's last callback, so a
  // source sent since that callback is not counted yet.
  p.decode_threads->join_finished();
  return p.play_started && p.output.active_sources() != 0;
}

std::optional<std::chrono::nanoseconds> playback_elapsed(const AudioPlayer& p) {
  if (!p.play_started) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(p.clock() - *p.play_started);
}

std::optional<float> playback_progress(const AudioPlayer& p) {
  // A stream that stopped by itself plays nothing: no playhead runs on.
  if (p.output.stream_stopped()) return std::nullopt;
  if (!p.duration_seconds || !(*p.duration_seconds > 0.0f) || !p.play_started) return std::nullopt;
  if (!p.sample_rate || !p.total_frames || !p.play_frames) return std::nullopt;
  // Elapsed time becomes whole frames at the recorded rate, with negative time counting as 0.
  const double seconds = std::chrono::duration<double>(p.clock() - *p.play_started).count();
  const std::uint64_t elapsed = support::saturating_cast<std::uint64_t>(
      std::floor(std::max(seconds, 0.0) * static_cast<double>(std::max<std::uint32_t>(*p.sample_rate, 1))));
  const auto [first, end] = *p.play_frames;
  const std::uint64_t span = std::max<std::uint64_t>(support::saturating_sub(end, first), 1);
  std::uint64_t pos;
  // A looping position wraps within the span, while a one-shot position stops at its end. With
  // first 96000, end 192000 and total 480000 at 48000 Hz, a loop from origin 48000 after 1.5 s is
  // at 24000 and gives 0.25; a one-shot after 3 s is held at 96000 and gives 0.4.
  if (p.looping)
    pos = support::saturating_add(p.loop_origin.value_or(0) % span, elapsed) % span;
  else
    pos = std::min(elapsed, span);
  if (*p.total_frames == 0) return std::nullopt;
  const double at = static_cast<double>(std::min(support::saturating_add(first, pos), *p.total_frames));
  return std::min(static_cast<float>(at / static_cast<double>(*p.total_frames)), 1.0f);
}

std::optional<std::string> take_last_playback_error(AudioPlayer& p) {
  // Finished decode threads are joined first; take_last_error drains the output before giving the
  // stream's own stop text or the mixer's latest text.
  p.decode_threads->join_finished();
  return p.output.take_last_error();
}

void join_decode_threads(AudioPlayer& p) {
  if (p.decode_threads) p.decode_threads->join_all();
}

}  // namespace ombrel::audio::player
