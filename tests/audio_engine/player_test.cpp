/*
 * Tests of the player helpers, driven through a fake back end with one stereo device. Each Rig
 * creates an AudioPlayer on a clock the test owns and loads a generated WAV tone with
 * set_player_audio. It then starts playback with play_range or play_loop_audition and pulls
 * samples from the fake stream as a device would, or moves the clock to check progress. The cases
 * cover span resolution, exact range lengths, a stream that stops by itself, stop fades, a full
 * command queue, volume clamping, loop progress, error draining, and duration taken from the WAV
 * header.
 */
#include "audio/player/helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "audio/wav/wav.h"
#include "output_test_support.h"

namespace ombrel::audio::player {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// One second of a stereo 1 kHz tone at `rate`, as a 32-bit float WAV.
SharedBytes tone_wav(std::uint32_t rate, double seconds = 1.0) {
  // Frames are truncated to whole frames: 0.5 s at 44100 gives 22050. The 0.5 amplitude lets the
  // range test's peak above 0.4 show that the tone came through.
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
  wav::WavSpec spec{2, rate, 32, wav::SampleFormat::Float, 4};
  auto bytes = wav::encode_wav(spec, std::span<const float>(samples));
  EXPECT_TRUE(bytes);
  return make_shared_bytes(std::move(*bytes));
}

// A player on a fake stereo device at `device_rate`, with a clock the test moves.
struct Rig {
  // The clock lambda copies the shared pointer, so moving *now in a test moves the player's time;
  // now is already initialised when the constructor body runs.
  explicit Rig(std::uint32_t device_rate = 48000, DecoderOpener opener = file_decoder_opener())
      : backend(testing::single_device_backend(testing::fake_device("Speakers", 2, device_rate))) {
    auto made = create_audio_player(backend, {}, std::move(opener), [now = now] { return *now; });
    EXPECT_TRUE(made) << made.error();
    player.emplace(std::move(*made));
  }
  // The most recently created fake stream, which is the one the player is feeding.
  host::FakeStream& stream() { return *backend.streams().back(); }
  // Waits until the decode threads have finished their streams.
  void settle() {
    // Up to 10000 tries of 1 ms, reaping finished threads each time, so a stuck decode thread
    // fails the test instead of hanging it.
    for (int i = 0; i < 10000 && player->decode_threads->running() != 0; ++i) {
      player->decode_threads->join_finished();
      std::this_thread::sleep_for(1ms);
    }
  }
  // Samples the mixer pulls until its sources are done.
  std::vector<float> play_out() {
    std::vector<float> all;
    for (int i = 0; i < 1000; ++i) {
      // Each pull lets the mixer run. The loop stops after the block in which its last source
      // finished, or after 1000 blocks.
      std::vector<float> block = stream().pull<float>(512);
      all.insert(all.end(), block.begin(), block.end());
      if (player->output.active_sources() == 0) break;
    }
    return all;
  }

  host::FakeBackend backend;
  // Shared so that the player's clock and the test read the same value.
  std::shared_ptr<Time> now = std::make_shared<Time>(Time{} + 1000s);
  std::optional<AudioPlayer> player;
};

TEST(Player, PlaySpanResolution) {
  struct Case {
    double a, b;
    float start, end;
  };
  // Duration 1 s: ends are ordered (0.7, 0.2 becomes 0.2, 0.7) and clamped to [0, 1]. An empty
  // span gets 0.01 after its start, or ends at 1.0 when the start already sits there.
  const std::vector<Case> cases = {
      {0.7, 0.2, 0.2f, 0.7f},    {0.5, 0.5, 0.5f, 0.51f},  {1.0, 1.0, 0.99f, 1.0f},
      {-1.0, 2.0, 0.0f, 1.0f},   {0.0, 0.0, 0.0f, 0.01f},
  };
  Rig rig;
  rig.player->duration_seconds = 1.0f;
  for (const Case& c : cases) {
    auto span = resolve_play_span(*rig.player, c.a, c.b);
    ASSERT_TRUE(span);
    EXPECT_FLOAT_EQ(span->start, c.start) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(span->end, c.end) << c.a << " " << c.b;
  }
  rig.player->duration_seconds = 0.0f;
  // With no duration loaded, both the resolver and play_range refuse with the same text.
  EXPECT_EQ(resolve_play_span(*rig.player, 0.1, 0.2).error(), "Load a .wav file first");
  EXPECT_EQ(play_range(*rig.player, 0.1, 0.2).error(), "Load a .wav file first");
}

TEST(Player, PlayRangeStreamsExactlyTheRange) {
  struct Case {
    double a, b;
    std::pair<std::uint64_t, std::uint64_t> frames;
  };
  // At 48000 frames, 0.25 s to 0.5 s is frames 12000 to 24000, and an empty span becomes 480
  // frames.
  const std::vector<Case> cases = {
      {0.25, 0.5, {12000, 24000}},
      {0.5, 0.5, {24000, 24480}},  // start = end: 10 ms from there
      {1.0, 1.0, {47520, 48000}},  // at the end: the last 10 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    Rig rig;
    set_player_audio(*rig.player, tone_wav(48000), 0.0f);
    ASSERT_TRUE(play_range(*rig.player, c.a, c.b));
    EXPECT_EQ(rig.player->play_frames, c.frames);
    EXPECT_EQ(rig.player->sources_sent, 1u);
    EXPECT_FALSE(rig.player->looping);
    rig.settle();
    const std::vector<float> out = rig.play_out();
    // Stereo, so two samples per frame. Everything the mixer yields after the range must be
    // silence.
    const std::size_t played = (c.frames.second - c.frames.first) * 2;
    ASSERT_GE(out.size(), played);
    EXPECT_EQ(out[0], 0.0f);  // the edge fade starts at silence
    float peak = 0.0f;
    for (std::size_t i = 0; i < played; ++i) peak = std::max(peak, std::abs(out[i]));
    EXPECT_GT(peak, 0.4f);
    for (std::size_t i = played; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_FALSE(is_playing(*rig.player));
    EXPECT_TRUE(rig.player->play_started);  // ended by itself: the fields stay
  }
}

TEST(OutputRecovery, AStreamThatStopsByItselfStopsThePlayerAndReportsOnce) {
  struct Case {
    const char* name;
    bool loop;
  };
  for (const Case c : {Case{"a range", false}, Case{"a loop", true}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    set_player_audio(*rig.player, tone_wav(48000), 0.0f);
    ASSERT_TRUE(c.loop ? play_loop_audition(*rig.player, 0.0, 1.0, 0.0) : play_range(*rig.player, 0.0, 1.0));
    rig.stream().pull<float>(512);
    ASSERT_TRUE(is_playing(*rig.player));
    *rig.now += 100ms;
    ASSERT_TRUE(playback_progress(*rig.player));

    // A plain stream error changes nothing; a stop by itself ends playback.
    rig.stream().raise_error("late buffer");
    EXPECT_TRUE(is_playing(*rig.player));
    EXPECT_EQ(take_last_playback_error(*rig.player), std::nullopt);
    rig.stream().stop_by_itself("stream stopped unexpectedly");
    EXPECT_FALSE(is_playing(*rig.player));
    *rig.now += 100ms;
    EXPECT_EQ(playback_progress(*rig.player), std::nullopt);
    EXPECT_EQ(take_last_playback_error(*rig.player), "Stream error: stream stopped unexpectedly");
    EXPECT_EQ(take_last_playback_error(*rig.player), std::nullopt) << "reported once";
    // Nothing more is handed to a stream that cannot play it.
    EXPECT_EQ(play_range(*rig.player, 0.0, 1.0).error(), "Audio output stream is unavailable");
    EXPECT_FALSE(is_playing(*rig.player));
  }
}

TEST(Player, StopFadesAtTheRateHandedToTheMixer) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t frames;
  };
  // The expected counts equal 2 ms of frames rounded up: 48000 × 0.002 = 96 and 44100 × 0.002 =
  // 88.2, which becomes 89.
  for (const Case& c : {Case{44100, 89}, Case{48000, 96}}) {
    Rig rig(c.rate);
    set_player_audio(*rig.player, tone_wav(c.rate), 0.0f);
    ASSERT_TRUE(play_range(*rig.player, 0.0, 1.0));
    const std::shared_ptr<StopControl> control = rig.player->stop_control;
    ASSERT_TRUE(control);
    // Reading the generation before and after shows that the stop only sets the fade on the
    // control and sends no clear to the output.
    const std::uint64_t generation = rig.player->output.generation();
    stop_and_reset_playhead(*rig.player);
    EXPECT_EQ(control->requested_fade_frames.load(), c.frames) << c.rate;
    EXPECT_EQ(rig.player->output.generation(), generation);  // no clear sent
    EXPECT_FALSE(rig.player->play_started);
    EXPECT_FALSE(rig.player->stop_control);
    // A second stop sends nothing at all.
    stop_and_reset_playhead(*rig.player);
    EXPECT_EQ(rig.player->output.generation(), generation);
  }
}

TEST(Player, AFailedAddLeavesNoStopControl) {
  Rig rig;
  set_player_audio(*rig.player, tone_wav(48000, 0.1), 0.0f);
  // The stream is never pulled here, so nothing drains the queue and these one-sample silent
  // sources fill it to capacity.
  for (std::size_t i = 0; i < output::kCommandQueueCapacity; ++i)
    ASSERT_TRUE(send_add_source(rig.player->output,
                                std::make_unique<StoppableSource>(
                                    testing::counting(0.0f, 1, std::make_shared<testing::SourceLog>()),
                                    std::make_shared<StopControl>()),
                                1.0f));
  // The next add is refused. The player keeps no stop control and counts no source, so a later
  // stop has nothing to fade or send.
  EXPECT_EQ(play_range(*rig.player, 0.0, 1.0).error(), "Audio command queue full; dropping source");
  EXPECT_FALSE(rig.player->stop_control);
  EXPECT_EQ(rig.player->sources_sent, 0u);
  const std::uint64_t generation = rig.player->output.generation();
  stop_and_reset_playhead(*rig.player);
  EXPECT_EQ(rig.player->output.generation(), generation);
  // The refused chain told its decode thread to stop.
  rig.settle();
  EXPECT_EQ(rig.player->decode_threads->running(), 0u);
}

TEST(Player, Volume) {
  struct Case {
    float volume, stored, master;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Rig rig;
  // Volume is clamped to [0, 1] and NaN becomes 0; the output's master volume receives the same
  // stored value.
  for (const Case& c : {Case{1.5f, 1.0f, 1.0f}, Case{0.25f, 0.25f, 0.25f}, Case{0.0f, 0.0f, 0.0f},
                        Case{-2.0f, 0.0f, 0.0f}, Case{nan, 0.0f, 0.0f}}) {
    set_playback_volume(*rig.player, c.volume);
    EXPECT_EQ(rig.player->volume, c.stored) << c.volume;
    EXPECT_EQ(rig.player->output.master_volume(), c.master) << c.volume;
  }
}

TEST(Player, ProgressWrapsInALoopAndHoldsAtTheEndOfAOneShot) {
  Rig rig;
  set_player_audio(*rig.player, tone_wav(48000), 0.0f);
  // A playhead at the loop's end starts the loop at its first frame.
  ASSERT_TRUE(play_loop_audition(*rig.player, 0.25, 0.5, 0.5));
  EXPECT_EQ(rig.player->loop_origin, 0u);
  EXPECT_TRUE(rig.player->looping);
  EXPECT_FLOAT_EQ(*playback_progress(*rig.player), 0.25f);
  *rig.now += 250ms + 125ms;  // one loop and a half
  EXPECT_FLOAT_EQ(*playback_progress(*rig.player), 0.375f);
  EXPECT_EQ(playback_elapsed(*rig.player), std::chrono::nanoseconds(375ms));
  rig.stream().pull<float>(512);
  EXPECT_TRUE(is_playing(*rig.player));

  ASSERT_TRUE(play_range(*rig.player, 0.25, 0.5));
  *rig.now += 10s;
  // A one-shot range holds its end value once the clock passes it, and stopping clears progress
  // altogether.
  EXPECT_FLOAT_EQ(*playback_progress(*rig.player), 0.5f);
  stop_and_reset_playhead(*rig.player);
  EXPECT_EQ(playback_progress(*rig.player), std::nullopt);
}

TEST(Player, LoopStartsAtThePlayhead) {
  Rig rig;
  set_player_audio(*rig.player, tone_wav(48000), 0.0f);
  // The span is reordered to 0.25 to 0.5 s. The playhead 0.375 is 0.125 s into it, which is 6000
  // frames at 48000 Hz.
  ASSERT_TRUE(play_loop_audition(*rig.player, 0.5, 0.25, 0.375));
  EXPECT_EQ(rig.player->loop_origin, 6000u);
  EXPECT_FLOAT_EQ(*rig.player->start_offset_seconds, 0.125f);
  rig.stream().pull<float>(512);
  EXPECT_TRUE(is_playing(*rig.player));
}

TEST(Player, ThreeErrorTextsOneDrain) {
  Rig rig;
  for (const char* text : {"one", "two", "three"}) {
    // Each source yields one sample and then its error text, and a 4-sample pull lets the mixer
    // finish it before the next. Only the latest text is kept, and a take empties it.
    ASSERT_TRUE(rig.player->output.send_add_source(
        testing::counting(0.0f, 1, std::make_shared<testing::SourceLog>(), text), 1.0f));
    rig.stream().pull<float>(4);
  }
  EXPECT_EQ(take_last_playback_error(*rig.player), "three");
  EXPECT_EQ(take_last_playback_error(*rig.player), std::nullopt);
}

// The file decoder with its duration hidden.
class NoDuration final : public PlayableDecoder {
 public:
  explicit NoDuration(std::unique_ptr<PlayableDecoder> inner) : inner_(std::move(inner)) {}
  std::optional<float> next_sample() override { return inner_->next_sample(); }
  std::uint16_t channels() const override { return inner_->channels(); }
  std::uint32_t sample_rate() const override { return inner_->sample_rate(); }
  // Only the duration is withheld while everything else forwards, so the player must find the
  // length elsewhere.
  std::optional<decoder::TrackDuration> duration() const override { return std::nullopt; }
  std::expected<void, std::string> seek(std::uint64_t s, std::uint32_t ns) override { return inner_->seek(s, ns); }

 private:
  std::unique_ptr<PlayableDecoder> inner_;
};

TEST(Player, DurationFromTheWavHeaderWhenTheDecoderHasNone) {
  // Wraps the real file opener so that the player sees a decoder reporting no duration.
  DecoderOpener opener = [](SharedBytes bytes) -> std::expected<std::unique_ptr<PlayableDecoder>, std::string> {
    auto d = file_decoder_opener()(std::move(bytes));
    if (!d) return std::unexpected(d.error());
    return std::make_unique<NoDuration>(std::move(*d));
  };
  Rig rig(48000, opener);
  // A 0.5 s file at 44100 Hz on a 48000 Hz device. Duration, rate and frame count come from the
  // file: 0.5 × 44100 = 22050.
  set_player_audio(*rig.player, tone_wav(44100, 0.5), 0.0f);
  EXPECT_FLOAT_EQ(*rig.player->duration_seconds, 0.5f);
  EXPECT_EQ(rig.player->sample_rate, 44100u);
  EXPECT_EQ(rig.player->total_frames, 22050u);
  // A given duration wins.
  set_player_audio(*rig.player, tone_wav(44100, 0.5), 0.25f);
  EXPECT_FLOAT_EQ(*rig.player->duration_seconds, 0.25f);
  EXPECT_EQ(rig.player->total_frames, 11025u);
}

}  // namespace
}  // namespace ombrel::audio::player
