// Streams that do not keep to what they state: a concatenated MP3 or a chained
// Ogg whose channels or rate change midway, and a WAV whose tag declares a
// size that would make FFmpeg reserve and zero gigabytes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "audio/decoder/decoder.h"
#include "fixtures.h"
#include "support/slog.h"

namespace {

using namespace audio_decode_test;
using ombrel::audio::make_shared_bytes;
using ombrel::audio::decoder::AudioDecoder;
using ombrel::audio::decoder::open_decoder_for_bytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kChangeWarning =
    "Audio format changed within the stream; converted to the opened format";

struct Part {
  std::uint32_t rate;
  std::uint16_t channels;
  double seconds;
  double hz;
};

struct Decoded {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::vector<float> samples;
  std::size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

Decoded decode(const Bytes& bytes) {
  Decoded out;
  auto d = open_decoder_for_bytes(make_shared_bytes(bytes));
  if (!d) {
    ADD_FAILURE() << d.error();
    return out;
  }
  out.rate = (*d)->sample_rate();
  out.channels = (*d)->channels();
  float block[4096];
  while (const std::size_t n = (*d)->read(block)) out.samples.insert(out.samples.end(), block, block + n);
  return out;
}

// The part as a file of the codec, made by ffmpeg from a tone in our WAV.
Bytes encode(const TempDir& dir, const Part& part, const std::string& extension, const std::vector<std::string>& codec,
             int index) {
  const auto frames = static_cast<std::uint64_t>(part.seconds * part.rate);
  const auto wav = dir.path() / ("part" + std::to_string(index) + ".wav");
  write_file(wav, wav_16(part.rate, part.channels, tone(part.rate, part.channels, frames, part.hz, 0.5)));
  auto bytes = ffmpeg_convert(wav, dir.path() / ("part" + std::to_string(index) + "." + extension), codec);
  if (!bytes) ADD_FAILURE() << "ffmpeg could not encode part " << index;
  return bytes.value_or(Bytes{});
}

TEST(DecoderFormatChange, APartInAnotherFormatPlaysAtTheOpenedFormatsSpeedAndLength) {
  const std::vector<std::string> mp3 = {"-c:a", "libmp3lame"};
  const std::vector<std::string> vorbis = {"-c:a", "libvorbis"};
  struct Case {
    const char* name;
    const char* extension;
    std::vector<std::string> codec;
    Part first, second;
  };
  const std::vector<Case> cases = {
      {"mp3 mono then stereo", "mp3", mp3, {44100, 1, 0.5, 440}, {44100, 2, 0.6, 660}},
      {"mp3 stereo then mono", "mp3", mp3, {44100, 2, 0.5, 440}, {44100, 1, 0.6, 660}},
      {"mp3 22.05 then 44.1 kHz", "mp3", mp3, {22050, 1, 0.5, 440}, {44100, 1, 0.6, 660}},
      {"chained ogg mono then stereo", "ogg", vorbis, {44100, 1, 0.5, 440}, {44100, 2, 0.6, 660}},
      {"chained ogg stereo then mono", "ogg", vorbis, {44100, 2, 0.5, 440}, {44100, 1, 0.6, 660}},
      {"chained ogg 22.05 then 44.1 kHz", "ogg", vorbis, {22050, 2, 0.5, 440}, {44100, 2, 0.6, 660}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes first = encode(dir, c.first, c.extension, c.codec, 1);
    const Bytes second = encode(dir, c.second, c.extension, c.codec, 2);
    ASSERT_FALSE(first.empty() || second.empty());
    // Each part alone: its own untrimmed length, delay and padding included.
    const Decoded alone1 = decode(first);
    const Decoded alone2 = decode(second);
    ASSERT_EQ(alone1.channels, c.first.channels);
    ASSERT_EQ(alone2.rate, c.second.rate);

    Bytes joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    slog::CaptureGuard capture;
    const Decoded both = decode(joined);
    // The stream opens as its first part, except that FFmpeg's stream
    // information pass may state a rate it met further on (raw MP3); either
    // way the whole stream comes out at the opened rate.
    EXPECT_EQ(both.channels, c.first.channels);
    const std::uint32_t rate = both.rate;
    ASSERT_TRUE(rate == c.first.rate || rate == c.second.rate) << rate;
    const double first_frames = static_cast<double>(alone1.frames()) * rate / c.first.rate;
    const double second_frames = static_cast<double>(alone2.frames()) * rate / c.second.rate;
    const double expected = first_frames + second_frames;
    // The second MP3's header frame decodes as one more frame of silence;
    // the resampler adds or keeps back a few samples at each change.
    EXPECT_NEAR(static_cast<double>(both.frames()), expected, 2.5 * 1152) << "frames";
    EXPECT_EQ(capture.count(kChangeWarning, ombrel::audio::decoder::kLogTarget), 1u);

    // The second part's tone keeps its pitch on every channel, so it plays at
    // the right speed; the first part is untouched.
    const std::size_t margin = rate / 10;
    const auto first_end = static_cast<std::size_t>(first_frames);
    const std::size_t second_from = first_end + margin;
    const std::size_t second_to = static_cast<std::size_t>(first_frames + second_frames) - margin;
    ASSERT_LT(second_to, both.frames());
    for (std::uint16_t ch = 0; ch < both.channels; ++ch) {
      EXPECT_GT(energy_share_at(both.samples, both.channels, ch, rate, c.first.hz, margin, first_end - margin),
                0.8)
          << "first part, channel " << ch;
      EXPECT_GT(energy_share_at(both.samples, both.channels, ch, rate, c.second.hz, second_from, second_to), 0.8)
          << "second part, channel " << ch;
      EXPECT_GT(level_of(std::vector<float>(both.samples.begin() + second_from * both.channels,
                                            both.samples.begin() + second_to * both.channels),
                         both.channels, ch)
                    .rms,
                0.2);
    }
  }
}

TEST(DecoderFormatChange, ASeekIntoTheChangedPartStillGivesTheOpenedFormat) {
  TempDir dir;
  const std::vector<std::string> vorbis = {"-c:a", "libvorbis"};
  Bytes joined = encode(dir, {44100, 1, 0.5, 440}, "ogg", vorbis, 1);
  const Bytes second = encode(dir, {22050, 2, 1.0, 660}, "ogg", vorbis, 2);
  joined.insert(joined.end(), second.begin(), second.end());
  auto d = open_decoder_for_bytes(make_shared_bytes(joined));
  ASSERT_TRUE(d) << d.error();
  std::vector<float> head(4410);
  ASSERT_EQ((*d)->read(head), head.size());
  // FFmpeg's Ogg reader does not cross into a later chain after a seek, so
  // a seek into the second part may find nothing to play; whatever does come
  // out is still mono at 44.1 kHz, never the first part's sound passed off as
  // the target's.
  ASSERT_TRUE((*d)->seek(1, 0));
  std::vector<float> rest;
  float block[4096];
  while (const std::size_t n = (*d)->read(block)) rest.insert(rest.end(), block, block + n);
  EXPECT_EQ((*d)->channels(), 1);
  EXPECT_EQ((*d)->sample_rate(), 44100u);
  if (rest.size() > 4410u) {
    EXPECT_GT(energy_share_at(rest, 1, 0, 44100, 660, 0, rest.size() - 2205), 0.8);
  }
}

// The WAV a fuzzer found: 107 bytes whose LIST/INFO tag declares 1.95 GB.
// FFmpeg reserved and zeroed that much before giving up.
Bytes huge_tag_wav() {
  Bytes b;
  auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  text("RIFF");
  u32(107 - 8);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);      // PCM
  u16(1);      // mono
  u32(8000);   // rate
  u32(16000);  // bytes per second
  u16(2);      // block
  u16(16);     // bits
  text("LIST");
  u32(0xfffffff0);
  text("INFO");
  text("INAM");
  u32(0x74ffff00);
  b.resize(107, 0);
  return b;
}

// The process's resident memory now and its peak since the last reset, kB.
std::pair<long, long> resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long now = -1, peak = -1;
  while (status >> key) {
    if (key == "VmRSS:") status >> now;
    if (key == "VmHWM:") status >> peak;
  }
  return {now, peak};
}

TEST(DecoderAllocationCap, AHeaderDeclaringGigabytesFailsAtOnceWithoutTheMemory) {
  const Bytes wav = huge_tag_wav();
  ASSERT_EQ(wav.size(), 107u);
  // The peak is reset so what earlier tests used does not hide the growth.
  const bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
  const long before = resident_kb().first;
  const auto start = std::chrono::steady_clock::now();
  auto d = open_decoder_for_bytes(make_shared_bytes(wav));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = resident_kb().second;
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().rfind("Tunery probe failed: ", 0), 0u) << d.error();
  EXPECT_LT(seconds, 1.0);
  if (reset && peak > 0) {
    EXPECT_LT(peak - before, 300 * 1024) << "kB";
  }
}

}  // namespace
