// A played range as the JACK dummy server hears it: PortAudio's output ports
// are recorded with jack_rec while the player plays a generated tone through
// host "Jack", device "system".
#include <gtest/gtest.h>
#include <pa_jack.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/decoder/decoder.h"
#include "audio/player/helpers.h"
#include "audio/wav/wav.h"
#include "jack_recording.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel::audio::player {
namespace {

using namespace std::chrono_literals;
using device_testing::SoundRun;
using device_testing::sound_runs;
using device_testing::start;
using device_testing::wait_for;

SharedBytes tone_wav(std::uint32_t rate, double seconds) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
  auto bytes = wav::encode_wav(wav::WavSpec{2, rate, 32, wav::SampleFormat::Float, 4}, std::span<const float>(samples));
  return make_shared_bytes(std::move(*bytes));
}

// Left channel of a 16-bit recording, in [-1, 1].
std::vector<float> left_channel(const std::filesystem::path& path) {
  std::vector<float> left;
  for (std::int16_t s : device_testing::recorded_channel(path, 0)) left.push_back(static_cast<float>(s) / 32768.0f);
  return left;
}

// Runs of sound separated by at least 2000 silent frames.
std::vector<SoundRun> sound_segments(const std::vector<float>& x) { return sound_runs(x, 1.0f / 32768.0f); }

TEST(JackPlayback, ARangeAndAStopAsRecorded) {
  if (auto c = ombrel_testing::child_case()) {
    ASSERT_TRUE(std::getenv("JACK_DEFAULT_SERVER")) << "no JACK server named in JACK_DEFAULT_SERVER";
    const std::string client = "ombrel-e2e-" + std::to_string(getpid());
    PaJack_SetClientName(client.c_str());  // before PortAudio starts
    auto player = create_audio_player(config::AudioOutputConfig{"Jack", "system", std::nullopt, std::nullopt});
    ASSERT_TRUE(player) << player.error();
    ASSERT_EQ(player->output.sample_rate(), 48000u);
    set_player_audio(*player, tone_wav(48000, 1.0), 0.0f);

    ombrel_testing::TempDir dir;
    const auto recording = dir.path() / "rec.wav";
    const pid_t rec = device_testing::record_ports(client, recording, "2");
    ASSERT_GT(rec, 0) << "jack_rec could not start";
    std::this_thread::sleep_for(300ms);  // jack_rec connects its ports

    // Half a second of tone played to its end, then a full second stopped early.
    ASSERT_TRUE(play_range(*player, 0.0, 0.5));
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(play_range(*player, 0.0, 1.0));
    std::this_thread::sleep_for(200ms);
    stop_and_reset_playhead(*player);
    ASSERT_EQ(wait_for(rec), 0);

    const std::vector<float> left = left_channel(recording);
    const std::vector<SoundRun> segments = sound_segments(left);
    ASSERT_EQ(segments.size(), 2u);
    // The range lasts its 24000 frames. A period the server drops (an xrun
    // on a loaded machine) or a late first fill may cost a few of its
    // 256-frame periods, never more.
    EXPECT_NEAR(static_cast<double>(segments[0].end - segments[0].begin), 24000.0, 3 * 256.0);
    float peak = 0.0f;
    for (std::size_t i = segments[0].begin; i < segments[0].end; ++i) peak = std::max(peak, std::abs(left[i]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    // Both ends fade instead of cutting: a 1 kHz sine at 0.5 moves at most
    // 0.066 per frame, and the stop's 96-frame fade ends near silence.
    for (const SoundRun& seg : segments) {
      for (std::size_t i = seg.begin + 1; i < seg.begin + 96; ++i) EXPECT_LE(std::abs(left[i] - left[i - 1]), 0.07f) << i;
      for (std::size_t i = seg.end - 96; i < seg.end; ++i) EXPECT_LE(std::abs(left[i] - left[i - 1]), 0.07f) << i;
    }
    const SoundRun& stopped = segments[1];
    float tail_peak = 0.0f;
    for (std::size_t i = stopped.end - 20; i < stopped.end; ++i) tail_peak = std::max(tail_peak, std::abs(left[i]));
    EXPECT_LT(tail_peak, 0.15f);
    EXPECT_GT(stopped.end - stopped.begin, 4800u);
    return;
  }
  auto r = ombrel_testing::run_in_child("record");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

// Two channels of a sweep from 200 Hz to 2 kHz at half scale: no stretch of
// it looks like another, so a recording lines up with it at one lag only.
std::vector<float> sweep(std::uint32_t rate, double seconds) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = 2.0 * M_PI * (200.0 * t + 1800.0 * t * t / (2.0 * seconds));
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(phase));
  }
  return samples;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The left channel of what the file decoder gives from `first` on.
std::vector<float> decoded_left(const SharedBytes& bytes, std::uint64_t first, std::uint32_t rate, std::size_t frames) {
  auto d = decoder::open_decoder_for_bytes(bytes);
  EXPECT_TRUE(d) << (d ? "" : d.error());
  std::vector<float> left;
  if (!d) return left;
  EXPECT_TRUE((*d)->seek(first / rate, static_cast<std::uint32_t>((first % rate) * 1'000'000'000ull / rate)));
  std::vector<float> both(2 * frames);
  both.resize((*d)->read(both));
  for (std::size_t i = 0; i < both.size(); i += 2) left.push_back(both[i]);
  return left;
}

TEST(JackPlayback, EachFormatsRangeStartsWholeWithItsFadeIn) {
  if (auto c = ombrel_testing::child_case()) {
    ASSERT_TRUE(std::getenv("JACK_DEFAULT_SERVER")) << "no JACK server named in JACK_DEFAULT_SERVER";
    const std::string client = "ombrel-formats-" + std::to_string(getpid());
    PaJack_SetClientName(client.c_str());
    auto player = create_audio_player(config::AudioOutputConfig{"Jack", "system", std::nullopt, std::nullopt});
    ASSERT_TRUE(player) << player.error();
    constexpr std::uint32_t rate = 48000;
    ASSERT_EQ(player->output.sample_rate(), rate);

    ombrel_testing::TempDir dir;
    struct Case {
      const char* name;
      double seconds;      // of the file
      double start, end;   // of the range, in seconds
      std::vector<std::string> ffmpeg_args;  // empty: our own 16- or 24-bit writer
      std::uint16_t bits;
    };
    const Case cases[] = {
        {"pcm16.wav", 2.0, 0.5, 1.0, {}, 16},
        {"pcm16-long.wav", 60.0, 30.0, 30.5, {}, 16},
        {"pcm24.wav", 2.0, 0.5, 1.0, {}, 24},
        {"tone.flac", 2.0, 0.5, 1.0, {"-c:a", "flac"}, 16},
        {"tone.mp3", 2.0, 0.5, 1.0, {"-c:a", "libmp3lame", "-b:a", "192k"}, 16},
    };
    for (const Case& cs : cases) {
      SCOPED_TRACE(cs.name);
      const std::vector<float> signal = sweep(rate, cs.seconds);
      std::vector<std::int32_t> ints;
      const double scale = cs.bits == 24 ? 8388607.0 : 32767.0;
      for (float x : signal) ints.push_back(static_cast<std::int32_t>(std::lround(x * scale)));
      auto wav_bytes = wav::encode_wav(wav::WavSpec{2, rate, cs.bits, wav::SampleFormat::Int}, ints);
      ASSERT_TRUE(wav_bytes) << wav_bytes.error();
      const auto path = dir.path() / cs.name;
      {
        std::ofstream out(cs.ffmpeg_args.empty() ? path : dir.path() / "source.wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav_bytes->data()), static_cast<std::streamsize>(wav_bytes->size()));
      }
      if (!cs.ffmpeg_args.empty()) {
        std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                         (dir.path() / "source.wav").string()};
        args.insert(args.end(), cs.ffmpeg_args.begin(), cs.ffmpeg_args.end());
        args.push_back(path.string());
        ASSERT_EQ(wait_for(start(args)), 0) << "ffmpeg could not make " << cs.name;
      }
      const SharedBytes bytes = make_shared_bytes(read_bytes(path));
      set_player_audio(*player, bytes, 0.0f);

      // One play, recorded; what differs from the file, or nothing.
      const auto play_once = [&]() -> std::string {
        const auto recording = dir.path() / (std::string(cs.name) + ".rec.wav");
        const pid_t rec = device_testing::record_ports(client, recording, "1");
        if (rec <= 0) return "jack_rec could not start";
        std::this_thread::sleep_for(300ms);
        if (!play_range(*player, cs.start / cs.seconds, cs.end / cs.seconds)) return "play_range failed";
        // The frames the player chose (an MP3's length includes its encoder's delay and padding).
        const auto [first, end] = player->play_frames.value();
        if (wait_for(rec) != 0) return "jack_rec failed";
        const std::vector<float> left = left_channel(recording);
        const std::vector<SoundRun> segments = sound_segments(left);
        if (segments.size() != 1) return std::to_string(segments.size()) + " runs of sound";
        // The whole range plays, less at most the periods a loaded machine drops.
        const std::size_t played = segments[0].end - segments[0].begin;
        if (std::abs(static_cast<double>(played) - static_cast<double>(end - first)) > 3 * 256.0)
          return std::to_string(played) + " frames played of " + std::to_string(end - first);
        // Its start is the file's own start of the range under the 96-frame
        // (2 ms) fade-in: line the recording up with that at the best lag
        // near where the sound begins (the fade's first frame is silent).
        const std::vector<float> file = decoded_left(bytes, first, rate, 1024);
        if (file.size() != 1024) return "the file decodes short";
        double best = 1e9;
        for (long lag = -8; lag <= 2; ++lag) {
          const long at = static_cast<long>(segments[0].begin) + lag;
          if (at < 0 || static_cast<std::size_t>(at) + file.size() > left.size()) continue;
          double worst = 0;
          for (std::size_t k = 0; k < file.size(); ++k) {
            const float expected = file[k] * std::min(1.0f, static_cast<float>(k) / 96.0f);
            worst = std::max(worst, static_cast<double>(std::abs(left[static_cast<std::size_t>(at) + k] - expected)));
          }
          best = std::min(best, worst);
        }
        // A recording in 16 bits is within one step of what was played.
        if (best >= 2.0 / 32768.0)
          return "the start of the range is not the file's start with its fade-in (off by " + std::to_string(best) + ")";
        return {};
      };
      // A period the server drops on a loaded machine spoils one recording;
      // a start that is lost is lost every time.
      EXPECT_EQ(device_testing::first_clean_take(2, [&](int) { return play_once(); }), "");
    }
    return;
  }
  auto r = ombrel_testing::run_in_child("formats");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

}  // namespace
}  // namespace ombrel::audio::player
