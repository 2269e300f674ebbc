/*
 * Tests for loading audio files into the waveform view. Loads are routed by extension: ".wav"
 * names take a WAV path that decodes nothing through the shared decode cache, while other names,
 * and WAVs that path cannot finish, go to the general decoder, whose runs are counted as cache
 * misses. The tests cover the progress throttle, the sign-keeping mono downmix and the progress
 * values each phase reports. They also check cache hits on a reload, pipes of unknown length,
 * error texts, each container format, and files long enough to come back as an envelope.
 */
#include "gui_app/waveform/audio_file/load.h"

#include <sys/stat.h>

#include <cmath>
#include <thread>
#include <limits>

#include "gui_app/waveform/audio_file/downmix.h"
#include "gui_app/waveform/audio_file/file_io.h"
#include "audio/decoder/decoder.h"
#include "waveform/decode/cache.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;
using namespace std::chrono_literals;
namespace decode_cache = ombrel::waveform::decode::cache;
using ombrel::audio::wav::SampleFormat;

// Every general decode through the shared cache counts one miss, so the miss counter serves as a
// decode count.
std::uint64_t decodes() { return decode_cache::decode_cache_counters().misses; }

// A report passes when it is the first, when it reaches the 0.995 ceiling, or when at least 50 ms
// have passed and it rises by at least 0.01. Values are clamped to [0, 0.995], and falls are
// dropped.
TEST(WaveformLoad, ThrottleSendsFirstCeilingAndRealRisesOnly) {
  struct Step {
    std::chrono::milliseconds after;  // time since the previous offer
    float offered;
    std::optional<float> sent;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"first report goes out", {{0ms, 0.3f, 0.3f}}},
      {"30 ms later only 0.995 passes", {{0ms, 0.1f, 0.1f}, {30ms, 0.5f, {}}, {30ms, 0.995f, 0.995f}}},
      {"50 ms and a rise of 0.01", {{0ms, 0.1f, 0.1f}, {50ms, 0.2f, 0.2f}, {49ms, 0.5f, {}}}},
      {"a rise below 0.01 is dropped however late", {{0ms, 0.40f, 0.40f}, {10000ms, 0.405f, {}}}},
      {"a fall is dropped", {{0ms, 0.5f, 0.5f}, {100ms, 0.3f, {}}}},
      {"nothing above 0.995", {{0ms, 1.5f, 0.995f}, {0ms, 7.0f, 0.995f}}},
      {"0.995 twice is sent twice", {{0ms, 0.995f, 0.995f}, {1ms, 0.995f, 0.995f}}},
      {"below 0 is 0", {{0ms, -1.0f, 0.0f}}},
  };
  for (const auto& c : cases) {
    RecordingReporter r(0ms);
    std::vector<float> expected;
    for (const auto& s : c.steps) {
      // The reporter's clock is advanced by hand, so the timing is exact.
      r.clock.advance(s.after);
      throttle_progress(r.reporter, s.offered);
      if (s.sent) expected.push_back(*s.sent);
    }
    EXPECT_EQ(*r.sent, expected) << c.name;
  }
}

// Nothing reaches a closed sink, but the throttle still treats each report as sent.
TEST(WaveformLoad, ThrottleIgnoresAClosedSink) {
  RecordingReporter r(100ms);
  *r.open = false;
  throttle_progress(r.reporter, 0.2f);
  throttle_progress(r.reporter, 0.5f);
  EXPECT_TRUE(r.sent->empty());
  // The reports still count as sent: the throttle moved on.
  EXPECT_FLOAT_EQ(r.reporter.last_reported_value, 0.5f);
}

TEST(WaveformLoad, DownmixKeepsTheLargestMagnitudeWithItsSign) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> frame;
    float expected;
  };
  // For ties, the first channel wins (0.5 over −0.5). NaNs are skipped, and results are clamped to
  // [−1, 1], so 1.5 gives 1.0 and −2.0 gives −1.0.
  const std::vector<Case> cases = {
      {{0.2f, -0.7f}, -0.7f}, {{0.5f, -0.5f}, 0.5f}, {{nan, 0.3f}, 0.3f},
      {{1.5f, 0.0f}, 1.0f},   {{0.0f, nan}, 0.0f},   {{-2.0f, 0.1f}, -1.0f},
  };
  for (const auto& c : cases) {
    const auto mono = downmix_to_mono(c.frame, 2, 1);
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_EQ(mono[0], c.expected) << c.frame[0] << ", " << c.frame[1];
  }
  // An incomplete last frame is ignored; zero channels count as one.
  EXPECT_EQ(downmix_to_mono(std::vector<float>{0.1f, 0.2f, 0.3f}, 2, 3 / 2), std::vector<float>{0.2f});
  EXPECT_EQ(downmix_to_mono(std::vector<float>{0.1f, -0.2f}, 0, 2), (std::vector<float>{0.1f, -0.2f}));
}

// Progress runs over the span 0.48..0.62, reported every 16384 frames. The first report is 0.48 +
// 0.14 × 16384 / 40000 ≈ 0.5373, and the last is the span's end.
TEST(WaveformLoad, DownmixReportsItsSpanAndEndsAtItsEnd) {
  RecordingReporter r(100ms);
  const std::vector<float> samples(2 * 40000, 0.25f);
  const auto mono = downmix_to_mono(samples, 2, 40000, 0.48f, 0.62f, r.reporter);
  EXPECT_EQ(mono.size(), 40000u);
  ASSERT_GE(r.sent->size(), 3u);  // 16384, 32768, the last frame (and the end)
  EXPECT_NEAR(r.sent->front(), 0.48f + 0.14f * 16384.0f / 40000.0f, 1e-6);
  EXPECT_FLOAT_EQ(r.sent->back(), 0.62f);
}

class WaveformLoadFiles : public ::testing::Test {
 protected:
  AppDirScope app;
  ombrel_testing::TempDir dir;

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir / name;
    audio_decode_test::write_file(path, bytes);
    return path;
  }
  std::vector<std::uint8_t> tone_wav(std::uint16_t channels, std::uint64_t frames) {
    return audio_decode_test::wav_16(44100, channels, audio_decode_test::tone(44100, channels, frames, 440, 0.5));
  }
};

TEST_F(WaveformLoadFiles, RoutesByExtensionAndFallsBackToTheDecoder) {
  const auto wav = tone_wav(1, 3000);
  struct Case {
    std::string name;
    bool wav_path;
  };
  // Only the "wav" extension, in any case, takes the WAV path. ".wave", no extension and ".wv" go
  // to the decoder.
  const std::vector<Case> cases = {{"a.WAV", true}, {"b.Wav", true}, {"c.wav", true},
                                   {"d.wave", false}, {"e", false},  {"f.wv", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(has_wav_extension(c.name), c.wav_path) << c.name;
    const auto before = decodes();
    RecordingReporter r;
    auto loaded = load_sample_with_progress(write(c.name, wav), r.reporter);
    ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error();
    EXPECT_EQ(loaded->frames, 3000u) << c.name;
    EXPECT_EQ(decodes() - before, c.wav_path ? 0u : 1u) << c.name;
    // The general decoder's phase starts at 0.48, which the WAV path never offers.
    const bool saw_decoder_phase = std::find(r.sent->begin(), r.sent->end(), 0.48f) != r.sent->end();
    EXPECT_EQ(saw_decoder_phase, !c.wav_path) << c.name;
    EXPECT_EQ(r.sent->front(), 0.0f);
    // The last offers (0.99) may fall within 0.01 of the one before and be dropped.
    EXPECT_GE(r.sent->back(), 0.98f);
    EXPECT_LE(r.sent->back(), 0.995f);
    // Progress must never fall, whichever path is taken.
    EXPECT_TRUE(std::is_sorted(r.sent->begin(), r.sent->end())) << c.name;
  }
}

// One sample at two channels is no complete frame. The WAV path hands the file to the decoder, one
// decode is counted, and the decoder's error is what comes back.
TEST_F(WaveformLoadFiles, AStereoWavOfOneSampleEndsAsTheDecodersOutcome) {
  const auto bytes = wav_of({2, 44100, 16, SampleFormat::Int}, std::vector<std::int32_t>{1000});
  const auto before = decodes();
  auto loaded = load_sample_quiet(write("one.wav", bytes));
  EXPECT_EQ(decodes() - before, 1u);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "audio file contains no complete frames");
}

TEST_F(WaveformLoadFiles, AHitReportsReadingThenTheEndAndDecodesNothing) {
  // 300,000 stereo 16-bit frames make a file of about 1.2 MB. The ".flac" inside the name does not
  // matter, since only the last extension routes.
  const auto path = write("hit.flac.wav", tone_wav(2, 300000));
  auto first = load_sample_quiet(path);
  ASSERT_TRUE(first.has_value()) << first.error();

  RecordingReporter r;
  const auto before = decodes();
  auto second = load_sample_with_progress(path, r.reporter);
  ASSERT_TRUE(second.has_value()) << second.error();
  // The second load is a cache hit, so no decode is counted, and it must equal the first.
  EXPECT_EQ(decodes(), before);
  expect_same_sample(*first, *second);
  // 0, the reading values (a 1.2 MB file is five chunks), 0.08, 0.99.
  ASSERT_GE(r.sent->size(), 4u);
  EXPECT_EQ(r.sent->front(), 0.0f);
  EXPECT_FLOAT_EQ((*r.sent)[r.sent->size() - 2], 0.08f);
  EXPECT_FLOAT_EQ(r.sent->back(), 0.99f);
  // Every value between the first and the last stays within the reading phase, up to 0.08.
  for (std::size_t i = 1; i + 1 < r.sent->size(); ++i) EXPECT_LE((*r.sent)[i], 0.08f + 1e-6f);
  EXPECT_GE(r.sent->size(), 6u);
}

TEST_F(WaveformLoadFiles, AFileOfUnknownLengthLoadsWithoutReadingProgress) {
  // A pipe has no length: the load reads it to its end in chunks and reports
  // nothing until the end of the file.
  const auto bytes = tone_wav(2, 200000);  // 800 KB, more than three chunks
  const auto fifo = dir / "pipe.wav";
  // Opening a FIFO for reading blocks until a writer opens it, so the bytes are written from
  // another thread.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { audio_decode_test::write_file(fifo, bytes); });
  RecordingReporter r;
  auto loaded = load_sample_with_progress(fifo, r.reporter);
  writer.join();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // The bytes read from the pipe must be the whole file, unchanged.
  EXPECT_EQ(*loaded->bytes, bytes);
  EXPECT_EQ(loaded->frames, 200000u);
  ASSERT_GE(r.sent->size(), 2u);
  EXPECT_EQ((*r.sent)[0], 0.0f);
  EXPECT_FLOAT_EQ((*r.sent)[1], 0.08f);
}

TEST_F(WaveformLoadFiles, MissingAndUndecodableFilesGiveTheirTexts) {
  auto missing = load_sample_quiet(dir / "absent.wav");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "failed to read audio file: No such file or directory");

  auto folder = load_sample_quiet(dir.path());
  ASSERT_FALSE(folder.has_value());
  EXPECT_TRUE(folder.error().starts_with("failed to read audio file: ")) << folder.error();

  // The noise is mapped to bytes around 128. Both names fail at the decoder's probe, the ".wav"
  // one after the WAV path gives it up.
  const auto garbage = noise(5000, 1.0f, 3);
  std::vector<std::uint8_t> bytes(garbage.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(garbage[i] * 127 + 128);
  for (const char* name : {"garbage.bin", "garbage.wav"}) {
    auto bad = load_sample_quiet(write(name, bytes));
    ASSERT_FALSE(bad.has_value()) << name;
    EXPECT_TRUE(bad.error().starts_with("failed to decode audio file: Tunery probe failed:")) << bad.error();
  }
}

// Every container the program opens loads with its shape, and a second load
// of the unchanged file is a hit equal to the first.
TEST_F(WaveformLoadFiles, EachFormatLoadsAndHitsTheSecondTime) {
  const std::uint64_t frames = 48000;
  const auto source = write("source.wav", audio_decode_test::wav_16(
                                              48000, 2, audio_decode_test::tone(48000, 2, frames, 330, 0.6)));
  struct Case {
    std::string name;
    std::vector<std::string> codec;
    // Lossy codecs add frames at the start and end, so the frame count may exceed the source by up
    // to this many.
    std::uint64_t extra_frames;  // encoder delay and padding the decoder keeps
  };
  const std::vector<Case> cases = {
      {"tone.wav", {}, 0},
      {"tone.flac", {"-c:a", "flac"}, 0},
      {"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 3000},
      {"tone.ogg", {"-c:a", "libvorbis"}, 3000},
      {"tone.webm", {"-c:a", "libvorbis"}, 3000},
  };
  for (const auto& c : cases) {
    fs::path path = source;
    if (!c.codec.empty()) {
      path = dir / c.name;
      ASSERT_TRUE(audio_decode_test::ffmpeg_convert(source, path, c.codec).has_value()) << c.name;
    }
    auto first = load_sample_quiet(path);
    ASSERT_TRUE(first.has_value()) << c.name << ": " << first.error();
    EXPECT_EQ(first->channels, 2u) << c.name;
    EXPECT_EQ(first->sample_rate, 48000u) << c.name;
    // A load may come up to 1200 frames short of the source's 48000.
    EXPECT_GE(first->frames + 1200, frames) << c.name;
    EXPECT_LE(first->frames, frames + c.extra_frames) << c.name;
    EXPECT_EQ(first->summary->frames, first->frames) << c.name;
    // The revision must equal the content hash of the file's bytes on disk.
    EXPECT_EQ(first->content_revision, hash_audio_content(file_bytes(path))) << c.name;

    const auto before = decodes();
    auto second = load_sample_quiet(path);
    ASSERT_TRUE(second.has_value()) << c.name;
    EXPECT_EQ(decodes(), before) << c.name;
    expect_same_sample(*first, *second);
  }
}

// Files longer than the held limit come back as their envelope: frames and
// sample_rate count envelope values, and their quotient is the duration
// within one envelope window.
void expect_streamed_load(const fs::path& path, double duration, std::uint32_t envelope_rate, double window_seconds) {
  // For a streamed load, `frames` / `sample_rate` counts envelope values over the envelope rate,
  // so the quotient approximates the duration. For example, 600,000 / 8820 ≈ 68.03 s for 3,000,000
  // frames at 44.1 kHz.
  RecordingReporter r;
  auto loaded = load_sample_with_progress(path, r.reporter);
  ASSERT_TRUE(loaded.has_value()) << path << ": " << loaded.error();
  EXPECT_EQ(loaded->sample_rate, envelope_rate) << path;
  EXPECT_EQ(loaded->channels, 2u);
  const double seconds = static_cast<double>(loaded->frames) / loaded->sample_rate;
  EXPECT_NEAR(seconds, duration, window_seconds) << path;
  EXPECT_EQ(loaded->summary->frames, loaded->frames);
  // The last progress value must still reach near the end.
  EXPECT_GE(r.sent->back(), 0.98f);
}

TEST_F(WaveformLoadFiles, ALongWavComesBackStreamed) {
  const auto wav = write("long.wav", audio_decode_test::wav_16(
                                         44100, 2, audio_decode_test::tone(44100, 2, 3'000'000, 100, 0.5)));
  // At 44.1 kHz the envelope window is 5 frames, so the rate is 44100 / 5 = 8820 and the tolerance
  // is one window, 5 / 44100 s.
  expect_streamed_load(wav, 3'000'000 / 44100.0, 8820, 5 / 44100.0);
}

TEST_F(WaveformLoadFiles, AWebmWithoutDurationComesBackStreamed) {
  // One second of our own tone, looped by ffmpeg into a minute of WebM
  // (which states no duration).
  const auto second = write("second.wav", audio_decode_test::wav_16(
                                              48000, 2, audio_decode_test::tone(48000, 2, 48000, 200, 0.5)));
  const auto webm = dir / "minute.webm";
  ASSERT_TRUE(audio_decode_test::ffmpeg({"-stream_loop", "59", "-i", second.string(), "-c:a", "libvorbis",
                                         webm.string()}));
  // The duration is what the decoder gives (encoder delay included).
  auto decoder = ombrel::audio::decoder::open_decoder_for_bytes(ombrel::audio::make_shared_bytes(file_bytes(webm)));
  ASSERT_TRUE(decoder.has_value());
  EXPECT_FALSE((*decoder)->duration().has_value()) << "the fixture should state no duration";
  std::uint64_t samples = 0;
  std::vector<float> chunk(65536);
  while (const std::size_t n = (*decoder)->read(chunk)) samples += n;
  // The samples are stereo and interleaved, so half of them are frames, which should come to about
  // 60 s at 48 kHz.
  EXPECT_NEAR(static_cast<double>(samples / 2) / 48000.0, 60.0, 0.1);
  // At 48 kHz the expected window is 6 frames, giving an envelope rate of 48000 / 6 = 8000.
  expect_streamed_load(webm, static_cast<double>(samples / 2) / 48000.0, 8000, 6 / 48000.0);
}

}  // namespace
