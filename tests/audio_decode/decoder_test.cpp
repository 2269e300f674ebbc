#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "audio/decoder/decoder.h"
#include "audio/wav/wav.h"
#include "fixtures.h"
#include "support/slog.h"

namespace {

using namespace audio_decode_test;
using ombrel::audio::make_shared_bytes;
using ombrel::audio::SharedBytes;
using ombrel::audio::decoder::AudioDecoder;
using ombrel::audio::decoder::open_decoder_for_bytes;
namespace wav = ombrel::audio::wav;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint64_t kFrames = 2 * kRate;  // a two-second stereo tone
constexpr double kAmplitude = 0.5;

std::vector<float> decode_all(AudioDecoder& d) {
  std::vector<float> out;
  float block[1000];
  while (const std::size_t n = d.read(block)) out.insert(out.end(), block, block + n);
  return out;
}

std::unique_ptr<AudioDecoder> open_ok(const Bytes& bytes) {
  auto d = open_decoder_for_bytes(make_shared_bytes(bytes));
  if (!d) ADD_FAILURE() << d.error();
  return d ? std::move(*d) : nullptr;
}

Bytes encode(wav::WavSpec spec, const std::vector<float>& samples) {
  auto bytes = spec.sample_format == wav::SampleFormat::Float
                   ? wav::encode_wav(spec, std::span<const float>(samples))
                   : wav::encode_wav(spec, std::span<const std::int32_t>(to_int(samples, spec.bits_per_sample)));
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

Bytes encode_ints(wav::WavSpec spec, const std::vector<std::int32_t>& samples) {
  auto bytes = wav::encode_wav(spec, samples);
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

constexpr std::uint64_t kSweepFrames = 5 * kRate;

// A stereo sweep from 100 Hz to 4 kHz at half scale, the right channel a
// quarter turn behind the left.
std::vector<float> sweep(std::uint64_t frames) {
  std::vector<float> out;
  out.reserve(2 * frames);
  const double seconds = static_cast<double>(frames) / kRate;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double phase = 2 * M_PI * (100.0 * t + (4000.0 - 100.0) * t * t / (2 * seconds));
    out.push_back(static_cast<float>(0.5 * std::sin(phase)));
    out.push_back(static_cast<float>(0.5 * std::cos(phase)));
  }
  return out;
}

// The fixtures: the tone in our own WAV forms and converted by ffmpeg to the
// other containers. Each is made on first use and kept in the build folder,
// so the test processes that CTest starts one per test share them (a new
// file appears by rename, so parallel processes never see half of one).
class DecoderTest : public ::testing::Test {
 protected:
  static const Bytes& fixture(const std::string& name) {
    static std::map<std::string, Bytes> loaded;
    if (auto it = loaded.find(name); it != loaded.end()) return it->second;
    const auto dir = std::filesystem::path(OMBREL_BINARY_DIR) / "test-fixtures" / "audio_decode-2";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    if (!std::filesystem::exists(path)) make(name, dir, path);
    return loaded[name] = read_file(path);
  }

 private:
  static void make(const std::string& name, const std::filesystem::path& dir, const std::filesystem::path& path) {
    const auto temp = dir / ("tmp-" + std::to_string(::getpid()) + "-" + name);
    const auto signal = tone(kRate, 2, kFrames, 1000.0, kAmplitude);
    const std::map<std::string, wav::WavSpec> ours = {
        {"wav16.wav", {2, kRate, 16, wav::SampleFormat::Int}},
        {"wav24.wav", {2, kRate, 24, wav::SampleFormat::Int}},
        {"wav8.wav", {2, kRate, 8, wav::SampleFormat::Int}},
        {"wavf32.wav", {2, kRate, 32, wav::SampleFormat::Float}},
    };
    const std::map<std::string, std::vector<std::string>> converted = {
        {"tone.flac", {}},
        {"tone.mp3", {"-c:a", "libmp3lame"}},
        // Short pages, so a seek has somewhere to land inside two seconds.
        {"tone.ogg", {"-c:a", "libvorbis", "-page_duration", "100000"}},
        {"tone.webm", {"-c:a", "libvorbis"}},
        {"opus.webm", {"-c:a", "libopus"}},
        {"adpcm_ms.wav", {"-c:a", "adpcm_ms"}},
        {"adpcm_ima.wav", {"-c:a", "adpcm_ima_wav"}},
        {"f64.wav", {"-c:a", "pcm_f64le"}},
        {"ff_u8.wav", {"-c:a", "pcm_u8"}},
        {"ff_s24.wav", {"-c:a", "pcm_s24le"}},
        {"ff_s32.wav", {"-c:a", "pcm_s32le"}},
        {"ff_f32.wav", {"-c:a", "pcm_f32le"}},
        {"tone.aiff", {}},
    };
    // Five seconds of a sweep, whose every stretch is unlike every other, so
    // a decode lines up with another at one lag only.
    const std::map<std::string, std::vector<std::string>> sweeps = {
        {"sweep.flac", {}},
        {"sweep.mp3", {"-c:a", "libmp3lame"}},
        {"sweep.ogg", {"-c:a", "libvorbis"}},
        {"sweep.webm", {"-c:a", "libvorbis"}},
    };
    if (name == "sweep16.wav") {
      write_file(temp, encode({2, kRate, 16, wav::SampleFormat::Int}, sweep(kSweepFrames)));
    } else if (auto sw = sweeps.find(name); sw != sweeps.end()) {
      fixture("sweep16.wav");
      std::vector<std::string> args = {"-i", (dir / "sweep16.wav").string()};
      args.insert(args.end(), sw->second.begin(), sw->second.end());
      args.push_back(temp.string());
      ASSERT_TRUE(ffmpeg(args)) << "ffmpeg could not make " << name;
    } else if (auto it = ours.find(name); it != ours.end()) {
      write_file(temp, encode(it->second, signal));
    } else if (auto conv = converted.find(name); conv != converted.end()) {
      fixture("wav16.wav");
      std::vector<std::string> args = {"-i", (dir / "wav16.wav").string()};
      args.insert(args.end(), conv->second.begin(), conv->second.end());
      args.push_back(temp.string());
      ASSERT_TRUE(ffmpeg(args)) << "ffmpeg could not make " << name;
    } else if (name == "multi.mkv") {
      // A video track first, then the tone, then a second (silent) audio track.
      fixture("wav16.wav");
      ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=16x16:d=2", "-i", (dir / "wav16.wav").string(),
                          "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo:d=2", "-map", "0:v", "-map", "1:a", "-map",
                          "2:a", "-c:v", "ffv1", "-c:a", "libvorbis", temp.string()}));
    } else if (name == "video.mkv") {
      ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=16x16:d=1", "-c:v", "ffv1", temp.string()}));
    } else {
      FAIL() << "no recipe for " << name;
    }
    std::filesystem::rename(temp, path);
  }
};

struct ContainerCase {
  const char* fixture;
  const char* container;
  const char* codec;
  // Decoded frames lie in [kFrames, kFrames + extra]: nothing is trimmed, so
  // a lossy codec's delay and padding stay in.
  std::uint64_t extra;
  bool lossy;  // then the decoded stream is longer than the tone
  enum class Stated { Exact, Decoded, None } stated;
  double rms_tolerance = 0.01;
};

TEST_F(DecoderTest, EachContainerGivesTheUntrimmedToneAtItsLevel) {
  const std::vector<ContainerCase> cases = {
      {"wav16.wav", "wav", "pcm_s16le", 0, false, ContainerCase::Stated::Exact},
      {"wav24.wav", "wav", "pcm_s24le", 0, false, ContainerCase::Stated::Exact},
      {"wav8.wav", "wav", "pcm_u8", 0, false, ContainerCase::Stated::Exact},
      {"wavf32.wav", "wav", "pcm_f32le", 0, false, ContainerCase::Stated::Exact},
      {"adpcm_ms.wav", "wav", "adpcm_ms", 2048, true, ContainerCase::Stated::Decoded},
      {"adpcm_ima.wav", "wav", "adpcm_ima_wav", 2048, true, ContainerCase::Stated::Decoded},
      {"tone.flac", "flac", "flac", 0, false, ContainerCase::Stated::Exact},
      // An MP3 frame is 1152 samples; the encoder adds its delay and a frame.
      // LAME's encoding of the tone is itself about 0.4 dB quieter.
      {"tone.mp3", "mp3", "mp3float", 3 * 1152, true, ContainerCase::Stated::Decoded, 0.025},
      // Ogg states the trimmed length of its last page; WebM states none.
      {"tone.ogg", "ogg", "vorbis", 2048, true, ContainerCase::Stated::Exact},
      {"tone.webm", "matroska,webm", "vorbis", 2048, true, ContainerCase::Stated::None},
  };
  const double expected_rms = kAmplitude / std::sqrt(2.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto d = open_ok(fixture(c.fixture));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->container_name(), c.container);
    EXPECT_EQ(d->codec_name(), c.codec);
    EXPECT_EQ(d->sample_rate(), kRate);
    EXPECT_EQ(d->channels(), 2);
    const auto samples = decode_all(*d);
    ASSERT_EQ(samples.size() % 2, 0u);
    const std::uint64_t frames = samples.size() / 2;
    if (c.lossy) {
      // Encoder delay and padding are not trimmed away.
      EXPECT_GT(frames, kFrames);
    } else {
      EXPECT_EQ(frames, kFrames);
    }
    EXPECT_LE(frames, kFrames + c.extra);
    switch (c.stated) {
      case ContainerCase::Stated::Exact:
        EXPECT_EQ(d->total_frames(), kFrames);
        EXPECT_EQ(d->duration(), (ombrel::audio::decoder::TrackDuration{2, 0}));
        break;
      case ContainerCase::Stated::Decoded:
        EXPECT_EQ(d->total_frames(), frames);
        break;
      case ContainerCase::Stated::None:
        EXPECT_EQ(d->total_frames(), std::nullopt);
        EXPECT_EQ(d->duration(), std::nullopt);
        break;
    }
    // The middle of the file, away from a codec's start-up and padding.
    for (std::uint16_t ch = 0; ch < 2; ++ch) {
      const std::size_t from = kRate / 4, to = kFrames - kRate / 4;
      std::vector<float> middle(samples.begin() + static_cast<std::ptrdiff_t>(2 * from),
                                samples.begin() + static_cast<std::ptrdiff_t>(2 * to));
      EXPECT_NEAR(level_of(middle, 2, ch).rms, expected_rms, c.rms_tolerance) << "channel " << ch;
      EXPECT_GT(energy_share_at(samples, 2, ch, kRate, 1000.0, from, to), 0.98) << "channel " << ch;
    }
  }
}

TEST_F(DecoderTest, IntegerExtremesMapExactlyAndChannelsInterleave) {
  struct Case {
    const char* name;
    wav::WavSpec spec;
    std::vector<std::int32_t> ints;  // signed, as our writer takes them
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      // 8-bit WAV is unsigned: stored 0, 128 and 255.
      {"u8", {1, 8000, 8, wav::SampleFormat::Int}, {-128, 0, 127}, {-1.0f, 0.0f, 0.9921875f}},
      {"s16", {1, 8000, 16, wav::SampleFormat::Int}, {-32768, 32767, 0}, {-1.0f, 0.999969482421875f, 0.0f}},
      {"s24", {1, 8000, 24, wav::SampleFormat::Int}, {-8388608, 8388607, 1}, {-1.0f, 8388607.0f / 8388608.0f, 0x1p-23f}},
      {"s32", {1, 8000, 32, wav::SampleFormat::Int}, {std::numeric_limits<std::int32_t>::min(), 1 << 30, 0},
       {-1.0f, 0.5f, 0.0f}},
      {"stereo, 3 frames", {2, 8000, 16, wav::SampleFormat::Int}, {100, -100, 200, -200, 300, -300},
       {100 * 0x1p-15f, -100 * 0x1p-15f, 200 * 0x1p-15f, -200 * 0x1p-15f, 300 * 0x1p-15f, -300 * 0x1p-15f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open_ok(encode_ints(c.spec, c.ints));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->channels(), c.spec.channels);
    EXPECT_EQ(d->sample_rate(), 8000u);
    std::vector<float> got;
    while (auto s = d->next_sample()) got.push_back(*s);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(d->next_sample(), std::nullopt) << "an ended stream stays ended";
  }
}

TEST_F(DecoderTest, RefusesWhatItCannotOpenWithItsText) {
  std::string text;
  while (text.size() < 4096) text += "This is a text file, not audio. ";
  const Bytes garbage(text.begin(), text.end());
  struct Case {
    const char* name;
    SharedBytes bytes;
    std::string text;  // the whole error, or its beginning when it ends in ": "
  };
  const std::vector<Case> cases = {
      {"text", make_shared_bytes(garbage), "Tunery probe failed: "},
      {"no bytes", make_shared_bytes({}), "Tunery probe failed: "},
      {"null buffer", nullptr, "Tunery probe failed: "},
      {"AIFF, a container not read here", make_shared_bytes(fixture("tone.aiff")),
       "Tunery probe failed: unsupported container format aiff"},
      {"Opus in WebM, a codec not read here", make_shared_bytes(fixture("opus.webm")),
       "Tunery decoder creation failed: unsupported codec opus"},
      {"video only", make_shared_bytes(fixture("video.mkv")), "No default track found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open_decoder_for_bytes(c.bytes);
    ASSERT_FALSE(d.has_value());
    if (c.text.ends_with(": ")) {
      EXPECT_TRUE(d.error().starts_with(c.text)) << d.error();
      EXPECT_GT(d.error().size(), c.text.size()) << "the framework's text follows";
    } else {
      EXPECT_EQ(d.error(), c.text);
    }
  }
}

std::size_t count_starting(const slog::CaptureGuard& capture, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& e : capture.events()) n += e.message.starts_with(prefix) ? 1 : 0;
  return n;
}

TEST_F(DecoderTest, SixtyFourBitFloatGivesNoSamplesAndOneWarning) {
  slog::CaptureGuard capture;
  auto d = open_ok(fixture("f64.wav"));
  ASSERT_TRUE(d) << "the codec opens; its samples are refused";
  EXPECT_EQ(d->codec_name(), "pcm_f64le");
  EXPECT_EQ(d->next_sample(), std::nullopt);
  EXPECT_EQ(d->next_sample(), std::nullopt);
  const auto events = capture.events(ombrel::audio::decoder::kLogTarget);
  std::size_t warnings = 0;
  for (const auto& e : events) {
    if (e.target != ombrel::audio::decoder::kLogTarget) continue;
    EXPECT_EQ(e.level, slog::Level::Warn);
    EXPECT_EQ(e.message, "Unsupported audio format in tunery decoder");
    ++warnings;
  }
  EXPECT_EQ(warnings, 1u);
}

// Offset of the data chunk's first byte and the block size of a WAV that our
// reader refuses (ADPCM), found by walking its chunks.
std::pair<std::size_t, std::size_t> adpcm_layout(const Bytes& b) {
  std::size_t at = 12, block = 0;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (static_cast<std::uint32_t>(b[at + 7]) << 24);
    if (std::memcmp(&b[at], "fmt ", 4) == 0) block = b[at + 20] | (b[at + 21] << 8);
    if (std::memcmp(&b[at], "data", 4) == 0) return {at + 8, block};
    at += 8 + size + (size & 1);
  }
  return {0, 0};
}

TEST_F(DecoderTest, DamagedPacketIsSkippedWithOneWarningAndDecodingGoesOn) {
  Bytes damaged = fixture("adpcm_ms.wav");
  const auto [data, block] = adpcm_layout(damaged);
  ASSERT_GT(block, 0u);
  // A block predictor beyond the codec's table makes that packet invalid data.
  const std::size_t target_block = 20;
  damaged[data + target_block * block] = 7;

  auto whole = open_ok(fixture("adpcm_ms.wav"));
  const auto reference = decode_all(*whole);

  slog::CaptureGuard capture;
  auto d = open_ok(damaged);
  ASSERT_TRUE(d);
  const auto samples = decode_all(*d);
  EXPECT_EQ(count_starting(capture, "Tunery decode error: "), 1u);
  EXPECT_EQ(count_starting(capture, "Tunery error: "), 0u);
  for (const auto& e : capture.events()) {
    if (e.message.starts_with("Tunery decode error: ")) {
      EXPECT_EQ(e.level, slog::Level::Warn);
      EXPECT_EQ(e.target, ombrel::audio::decoder::kLogTarget);
      EXPECT_EQ(e.message, "Tunery decode error: Invalid data found when processing input");
    }
  }
  // Only the damaged packet is missing: the samples after it are the same as
  // the tail of the undamaged file.
  ASSERT_LT(samples.size(), reference.size());
  const std::size_t lost = reference.size() - samples.size();
  EXPECT_LT(lost, reference.size() / 10);
  EXPECT_TRUE(std::equal(samples.end() - static_cast<std::ptrdiff_t>(reference.size() / 2), samples.end(),
                         reference.end() - static_cast<std::ptrdiff_t>(reference.size() / 2)));
  // FFmpeg's own complaint went to its own target, at debug level only.
  std::size_t ffmpeg_lines = 0;
  for (const auto& e : capture.events(ombrel::audio::decoder::kFfmpegLogTarget)) {
    EXPECT_LE(e.level, slog::Level::Debug) << e.message;
    ffmpeg_lines += e.message.find("block_predictor") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(ffmpeg_lines, 1u);
}

TEST_F(DecoderTest, SeekLandsExactlyInWavAndNearInCompressedFiles) {
  // A counter, so the first sample after the seek names its frame.
  constexpr std::uint32_t rate = 48000;
  std::vector<std::int32_t> counter;
  for (std::int32_t i = 0; i < 3 * static_cast<std::int32_t>(rate); ++i) {
    counter.push_back(i % 30000 - 15000);
    counter.push_back(15000 - i % 30000);
  }
  auto w = open_ok(encode_ints({2, rate, 16, wav::SampleFormat::Int}, counter));
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->next_sample());  // mid-stream, with samples buffered
  ASSERT_TRUE(w->seek(1, 500000000).has_value());
  const std::int32_t frame = 72000;
  EXPECT_EQ(w->next_sample(), static_cast<float>(frame % 30000 - 15000) * 0x1p-15f);
  EXPECT_EQ(w->next_sample(), static_cast<float>(15000 - frame % 30000) * 0x1p-15f);
  EXPECT_EQ(decode_all(*w).size(), counter.size() - 2 * frame - 2);
  // Back to the start after the end.
  ASSERT_TRUE(w->seek(0, 0).has_value());
  EXPECT_EQ(decode_all(*w).size(), counter.size());

  // (ADPCM WAV seeks by the header's byte rate, which ffmpeg's muxer does not
  // write truthfully, so it has no place here.)
  for (const char* name : {"tone.flac", "tone.mp3", "tone.ogg", "tone.webm"}) {
    SCOPED_TRACE(name);
    auto full = open_ok(fixture(name));
    const std::size_t total = decode_all(*full).size() / 2;
    auto d = open_ok(fixture(name));
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->seek(1, 500000000).has_value());
    const auto rest = decode_all(*d);
    const double landed = static_cast<double>(total) - static_cast<double>(rest.size() / 2);
    EXPECT_NEAR(landed, 1.5 * kRate, 0.1 * kRate) << "landed at frame " << landed;
    EXPECT_GT(energy_share_at(rest, 2, 0, kRate, 1000.0, 2048, 10000), 0.95) << "the tone goes on";
  }
}

TEST_F(DecoderTest, OnlyTheBestAudioStreamIsDecoded) {
  auto d = open_ok(fixture("multi.mkv"));
  ASSERT_TRUE(d) << "a video track first does not hide the audio";
  EXPECT_EQ(d->codec_name(), "vorbis");
  const auto samples = decode_all(*d);
  const std::uint64_t frames = samples.size() / 2;
  EXPECT_GE(frames, kFrames);
  EXPECT_LE(frames, kFrames + 2048) << "the second audio track's packets were not decoded";
  const std::size_t from = kRate / 4, to = kFrames - kRate / 4;
  std::vector<float> middle(samples.begin() + static_cast<std::ptrdiff_t>(2 * from),
                            samples.begin() + static_cast<std::ptrdiff_t>(2 * to));
  EXPECT_NEAR(level_of(middle, 2, 0).rms, kAmplitude / std::sqrt(2.0), 0.01);
}

TEST_F(DecoderTest, OurWavReaderAgreesWithTheDecoderOnFfmpegsWavFiles) {
  // ffmpeg writes a LIST chunk and, for 24 and 32 bits, the extensible form.
  for (const char* name : {"wav16.wav", "ff_u8.wav", "ff_s24.wav", "ff_s32.wav", "ff_f32.wav"}) {
    SCOPED_TRACE(name);
    const Bytes& bytes = fixture(name);
    auto reader = wav::WavReader::open_memory(bytes);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->spec().channels, 2);
    EXPECT_EQ(reader->spec().sample_rate, kRate);
    EXPECT_EQ(reader->sample_count(), 2 * kFrames);
    std::vector<float> ours;
    const wav::WavSpec spec = reader->spec();
    const float scale = std::ldexp(1.0f, -(spec.bits_per_sample - 1));
    while (true) {
      if (spec.sample_format == wav::SampleFormat::Float) {
        auto s = reader->read_f32();
        ASSERT_TRUE(s) << s.error();
        if (!*s) break;
        ours.push_back(**s);
      } else {
        auto s = reader->read_i32();
        ASSERT_TRUE(s) << s.error();
        if (!*s) break;
        ours.push_back(static_cast<float>(**s) * scale);
      }
    }
    auto d = open_ok(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(ours, decode_all(*d));
  }
}

class SeekAccuracy : public DecoderTest {};

// The lag (frames, within +-max_lag) at which `got` lines up best with
// `full` from frame `at`, and the largest sample difference there.
struct Alignment {
  long lag = 0;
  double max_difference = 0;
};
Alignment align(const std::vector<float>& full, const std::vector<float>& got, std::uint64_t at, long max_lag) {
  Alignment best{0, std::numeric_limits<double>::infinity()};
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    const long first = static_cast<long>(at) + lag;
    if (first < 0 || static_cast<std::size_t>(first) * 2 + got.size() > full.size()) continue;
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      worst = std::max(worst, static_cast<double>(std::abs(got[i] - full[static_cast<std::size_t>(first) * 2 + i])));
    }
    if (worst < best.max_difference) best = {lag, worst};
  }
  return best;
}

TEST_F(SeekAccuracy, ASeekStartsOnItsFrameAsADecodeFromTheStartHasIt) {
  struct Case {
    const char* fixture;
    // Matroska stamps its blocks in whole milliseconds: half of one is 22 frames.
    long tolerance_frames;
    // A lossy decoder that starts early has settled by the target; what
    // little differs is rounding.
    double max_difference;
  };
  const Case cases[] = {
      {"sweep16.wav", 0, 0.0}, {"sweep.flac", 0, 0.0},      {"sweep.mp3", 0, 1e-5},
      {"sweep.ogg", 0, 1e-5},  {"sweep.webm", 22, 1e-5},
  };
  struct Target {
    std::uint64_t seconds;
    std::uint32_t nanoseconds;
  };
  // Near the end first on a fresh reader, and again once it has read to the end.
  const Target targets[] = {{4, 900000000}, {3, 0}, {0, 0}, {1, 234567891}, {4, 900000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto whole = open_ok(fixture(c.fixture));
    ASSERT_TRUE(whole);
    const auto full = decode_all(*whole);
    ASSERT_GE(full.size(), 2 * kSweepFrames);
    auto d = open_ok(fixture(c.fixture));
    ASSERT_TRUE(d);
    for (const Target& t : targets) {
      SCOPED_TRACE(testing::Message() << t.seconds << " s + " << t.nanoseconds << " ns");
      const std::uint64_t frame = t.seconds * kRate + std::uint64_t{t.nanoseconds} * kRate / 1000000000u;
      const auto sought = d->seek(t.seconds, t.nanoseconds);
      ASSERT_TRUE(sought.has_value()) << sought.error();
      std::vector<float> got(2 * 4096);
      got.resize(d->read(got));
      ASSERT_EQ(got.size(), 2u * 4096);
      const Alignment a = align(full, got, frame, 64);
      EXPECT_LE(std::abs(a.lag), c.tolerance_frames) << "started " << a.lag << " frames off its target";
      EXPECT_LE(a.max_difference, c.max_difference);
      // Then it goes on to the end as the whole decode does.
      const std::size_t rest = decode_all(*d).size();
      EXPECT_NEAR(static_cast<double>(got.size() + rest), static_cast<double>(full.size() - 2 * frame),
                  2.0 * c.tolerance_frames);
    }
  }
}

TEST_F(SeekAccuracy, AHalfSecondMp3LoopHasNoSilenceAtItsWrap) {
  // The loop audition fills its buffer from a seek; the buffer's start is
  // where every wrap lands.
  auto d = open_ok(fixture("sweep.mp3"));
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->seek(3, 0).has_value());
  std::vector<float> loop(2 * kRate / 2);
  for (float& s : loop) s = d->next_sample().value_or(0.0f);
  // The sweep at half scale never stays near zero for more than a few frames.
  std::size_t quiet = 0, longest = 0;
  for (std::size_t i = 0; i < loop.size(); i += 2) {
    quiet = std::abs(loop[i]) < 0.01f && std::abs(loop[i + 1]) < 0.01f ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, 8u) << "a silent run of " << longest << " frames";
}

TEST(DecoderDuration, FramesSplitIntoSecondsAndNanoseconds) {
  using ombrel::audio::decoder::frames_to_duration;
  using ombrel::audio::decoder::TrackDuration;
  EXPECT_EQ(frames_to_duration(66150, 44100), (TrackDuration{1, 500000000}));
  EXPECT_EQ(frames_to_duration(3 * 44100 + 1, 44100), (TrackDuration{3, 22675}));
  EXPECT_EQ(frames_to_duration(7, 0), (TrackDuration{7, 0})) << "a rate of 0 counts as 1";
  EXPECT_EQ(frames_to_duration(66150, 44100).as_seconds(), 1.5);
}

}  // namespace
