/*
 * Tests that decode_wav_frames turns in-memory WAV bytes into a LoadedSample whose level-0 summary
 * holds each frame's decoded value, scaled into [-1, 1]. It must reject input with no whole frame
 * and send rising progress values by stage. A 64-bit float file fails this decoder, and
 * load_sample_quiet then passes it to the general decoder through the decode cache. The
 * normalization readers next_int_sample and next_float_sample are also checked directly on a
 * WavReader.
 */
#include "gui_app/waveform/audio_file/wav_decode.h"

#include <cmath>

#include "gui_app/waveform/audio_file/load.h"
#include "waveform/decode/cache.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;
using ombrel::audio::wav::SampleFormat;
using ombrel::audio::wav::WavReader;
using ombrel::audio::wav::WavSpec;

// The raw lane (3) of level 0: the mono value of each frame as decoded.
std::vector<float> raw_lane(const LoadedSample& s) {
  std::vector<float> out;
  const auto& buckets = *s.summary->levels.at(0).buckets;
  // Level-0 buckets come in groups of four, so indices 3, 7, 11 and so on read lane 3 of frames 0,
  // 1, 2; only each pair's first value is kept.
  for (std::size_t i = 3; i < buckets.size(); i += 4) out.push_back(buckets[i].first);
  return out;
}

std::expected<LoadedSample, std::string> decode(const std::vector<std::uint8_t>& bytes) {
  // The name is only a label: the bytes are decoded from memory, with no progress reporter.
  return decode_wav_frames("x.wav", ombrel::audio::make_shared_bytes(bytes));
}

TEST(WavDisplayDecode, IntegerAndFloatSamplesMapIntoTheUnitRange) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<float> expected;
  };
  // Integers are divided by the positive maximum, 2^(bits-1)-1, so 16384 gives 16384/32767. The
  // most negative value would land just below -1 and is expected at exactly -1. Float samples are
  // limited, so 2.5 becomes 1.
  const std::vector<Case> cases = {
      {"16-bit extremes", wav_of({1, 44100, 16, SampleFormat::Int}, std::vector<std::int32_t>{-32768, 32767, 16384}),
       {-1.0f, 1.0f, 16384.0f / 32767.0f}},
      {"8-bit extremes", wav_of({1, 44100, 8, SampleFormat::Int}, std::vector<std::int32_t>{-128, 127, 0}),
       {-1.0f, 1.0f, 0.0f}},
      {"24-bit over 8,388,607",
       wav_of({1, 44100, 24, SampleFormat::Int}, std::vector<std::int32_t>{-8388608, 8388607, 4194304}),
       {-1.0f, 1.0f, 4194304.0f / 8388607.0f}},
      {"32-bit", wav_of({1, 44100, 32, SampleFormat::Int}, std::vector<std::int32_t>{INT32_MIN, 1 << 30}),
       {-1.0f, static_cast<float>(1 << 30) / 2147483647.0f}},
      {"float limited", wav_of({1, 44100, 32, SampleFormat::Float}, std::vector<float>{2.5f, -3.0f, 0.25f}),
       {1.0f, -1.0f, 0.25f}},
  };
  for (const auto& c : cases) {
    auto loaded = decode(c.bytes);
    ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error();
    EXPECT_EQ(raw_lane(*loaded), c.expected) << c.name;
    // Every file here is mono, so frames equals the number of samples.
    EXPECT_EQ(loaded->frames, c.expected.size()) << c.name;
    EXPECT_EQ(loaded->sample_rate, 44100u);
  }
}

TEST(WavDisplayDecode, FramesAreWholeFramesOnly) {
  auto mono = decode(wav_of({1, 8000, 16, SampleFormat::Int}, std::vector<std::int32_t>{1000}));
  ASSERT_TRUE(mono.has_value());
  EXPECT_EQ(mono->frames, 1u);

  // One 16-bit sample in a stereo file is half a frame. That gives zero whole frames, an error
  // separate from the empty data case below.
  auto stereo = decode(wav_of({2, 8000, 16, SampleFormat::Int}, std::vector<std::int32_t>{1000}));
  ASSERT_FALSE(stereo.has_value());
  EXPECT_EQ(stereo.error(), "WAV contains no complete frames");

  auto empty = decode(wav_of({2, 8000, 16, SampleFormat::Int}, std::vector<std::int32_t>{}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "WAV contains no samples");

  // A "RIFX" tag fails when the file is opened, before any format is read.
  auto garbage = decode({'R', 'I', 'F', 'X', 0, 0, 0, 0});
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), "failed to open WAV: no RIFF tag found");

  // Three stereo frames and a half: the half frame is ignored.
  auto odd = decode(wav_of({2, 8000, 16, SampleFormat::Int}, std::vector<std::int32_t>{1, -2, 3, -4, 5, -6, 7}));
  // Seven samples over two channels: 7 / 2 = 3 whole frames.
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->frames, 3u);
  EXPECT_EQ(odd->channels, 2u);
}

TEST(WavDisplayDecode, A64BitFloatWavFailsHereAndTheLoadFallsBack) {
  ombrel_testing::TempDir dir;
  const auto source = dir / "source.wav";
  audio_decode_test::write_file(source, audio_decode_test::wav_16(8000, 1, audio_decode_test::tone(8000, 1, 800, 50, 0.5)));
  const auto f64 = dir / "double.wav";
  // The 64-bit float file is made by converting the tone with ffmpeg.
  auto bytes = audio_decode_test::ffmpeg_convert(source, f64, {"-c:a", "pcm_f64le"});
  ASSERT_TRUE(bytes.has_value());
  auto loaded = decode(*bytes);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_TRUE(loaded.error().starts_with("failed to read float sample: ")) << loaded.error();

  // The load then hands the bytes to the general decoder, whose outcome it is.
  AppDirScope app;
  // The fallback decode goes through the decode cache, so a new file adds exactly one miss. The
  // error then comes from the general decoder, not from the WAV path.
  const auto before = ombrel::waveform::decode::cache::decode_cache_counters().misses;
  auto whole = load_sample_quiet(f64);
  EXPECT_EQ(ombrel::waveform::decode::cache::decode_cache_counters().misses, before + 1);
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error(), "failed to decode audio file: cannot read 64-bit float samples as 32-bit floats");
}

TEST(WavDisplayDecode, ReportsFromReadingToTheSummary) {
  RecordingReporter r;
  const auto bytes = audio_decode_test::wav_16(44100, 2, audio_decode_test::tone(44100, 2, 100000, 440, 0.5));
  auto loaded = decode_wav_frames("x.wav", ombrel::audio::make_shared_bytes(bytes), r.reporter);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_FALSE(r.sent->empty());
  // 200,000 samples: the first report after 16,384 of them.
  EXPECT_FLOAT_EQ(r.sent->front(), 0.08f + 0.38f * 16384.0f / 200000.0f);
  EXPECT_TRUE(std::is_sorted(r.sent->begin(), r.sent->end()));
  auto in = [&](float lo, float hi) {
    return std::any_of(r.sent->begin(), r.sent->end(), [&](float v) { return v >= lo && v < hi; });
  };
  // Each later stage must send at least one value inside its band, and no value may reach 1.
  EXPECT_TRUE(in(0.46f, 0.62f)) << "downmix";
  EXPECT_TRUE(in(0.62f, 0.90f)) << "signal";
  EXPECT_TRUE(in(0.90f, 0.99f)) << "levels";
  EXPECT_LE(r.sent->back(), 0.99f);
}

TEST(WavDisplayDecode, NormalizationReadersGiveFloatsOrTheSampleError) {
  const auto int24 = wav_of({1, 44100, 24, SampleFormat::Int}, std::vector<std::int32_t>{4194304, -8388608});
  auto reader = WavReader::open_memory(int24);
  ASSERT_TRUE(reader.has_value());
  std::vector<float> got;
  while (true) {
    // Dividing by 8388608 maps 4194304 to 0.5 and -8388608 to exactly -1. An empty optional marks
    // the end of the data.
    auto v = next_int_sample(*reader, 8388608.0f);
    ASSERT_TRUE(v.has_value()) << v.error();
    if (!*v) break;
    got.push_back(**v);
  }
  EXPECT_EQ(got, (std::vector<float>{0.5f, -1.0f}));

  // A float reader over an integer file fails on the first sample.
  auto again = WavReader::open_memory(int24);
  ASSERT_TRUE(again.has_value());
  // Reading a float from an integer file is an error, not an empty optional.
  auto wrong = next_float_sample(*again);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(wrong.error().starts_with("Sample error: ")) << wrong.error();

  const auto f32 = wav_of({1, 44100, 32, SampleFormat::Float}, std::vector<float>{1.5f, -0.25f});
  auto floats = WavReader::open_memory(f32);
  ASSERT_TRUE(floats.has_value());
  // Unlike the decoded summary, this reader passes float values through unlimited.
  EXPECT_EQ(next_float_sample(*floats).value(), 1.5f);  // unchanged, not limited
  EXPECT_EQ(next_float_sample(*floats).value(), -0.25f);
  EXPECT_EQ(next_float_sample(*floats).value(), std::nullopt);
}

}  // namespace
