/*
 * Checks the WAV reader and writer against hand-built byte images. Small helpers write
 * little-endian fields, wrap payloads in chunks (optionally with a false size) and build a fmt
 * payload from a Fmt description. The chunks are then wrapped in a RIFF container whose size field
 * is computed from the body. Reader tests pass these images to open_memory or to a streaming Input
 * and compare the spec, the samples or the exact error text. Writer tests encode samples, read
 * header fields at fixed offsets and read the bytes back through the reader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio/wav/wav.h"
#include "fixtures.h"

namespace {

using namespace ombrel::audio::wav;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so 0x1234 becomes 34 12, the little-endian order of every RIFF field
// built here.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Same order over four bytes: byte i holds bits 8i to 8i+7 of v.
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Reads back what put16 wrote; the bytes are promoted to int before the shift, so the high byte
// survives.
std::uint16_t get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Lays out the 4-byte id, a 32-bit size and the payload. The size is the real payload length
// unless declared overrides it, which lets a test claim more or fewer bytes than are present.
Bytes chunk(const char* id, const Bytes& payload, std::optional<std::uint32_t> declared = std::nullopt) {
  Bytes b(id, id + 4);
  put32(b, declared.value_or(static_cast<std::uint32_t>(payload.size())));
  b.insert(b.end(), payload.begin(), payload.end());
  // An odd payload gets a zero pad byte so the next chunk starts at an even offset; with a
  // declared size no pad is added, so the bytes match exactly what the test spelled out.
  if (payload.size() % 2 == 1 && !declared) b.push_back(0);
  return b;
}

// The defaults describe a plain 16-bit stereo 48 kHz PCM header with a 16-byte payload.
struct Fmt {
  std::uint16_t tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 48000;
  std::uint16_t block_align = 4;
  std::uint16_t bits = 16;
  std::optional<std::uint16_t> cb_size;  // appended when set
  Bytes extension;                        // after cb_size
  std::optional<std::uint32_t> declared;  // a size field that lies
};

// The payload is 16 bytes of fixed fields, plus 2 when cb_size is set, plus the extension, so
// cb_size and the real extension length can be made to disagree.
Bytes fmt_chunk(const Fmt& f) {
  Bytes p;
  put16(p, f.tag);
  put16(p, f.channels);
  put32(p, f.rate);
  // The byte rate is derived as rate times block_align, e.g. 48000 × 4 = 192000, so it is off only
  // when block_align is.
  put32(p, f.rate * f.block_align);
  put16(p, f.block_align);
  put16(p, f.bits);
  if (f.cb_size) put16(p, *f.cb_size);
  p.insert(p.end(), f.extension.begin(), f.extension.end());
  return chunk("fmt ", p, f.declared);
}

// The 22 bytes after cbSize of an extensible header.
Bytes extensible(std::uint16_t valid_bits, std::uint16_t sub_tag, bool good_guid = true) {
  // The layout is valid bits (2 bytes), a 32-bit field, the sub-format tag (2) and the 14 bytes
  // that finish the sub-format: 2 + 4 + 2 + 14 = 22.
  Bytes e;
  put16(e, valid_bits);
  put32(e, 0x3);
  put16(e, sub_tag);
  const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  e.insert(e.end(), tail, tail + 14);
  // Flipping the last byte keeps the length at 22 but gives a sub-format the reader refuses, as
  // the unknown sub-format case expects.
  if (!good_guid) e.back() ^= 0xFF;
  return e;
}

// The RIFF size counts the form and every chunk, i.e. the file length minus the 8 bytes of id and
// size; the writer test checks it the same way.
Bytes riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes body(form, form + 4);
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Zero-filled samples; declared can claim a length other than the bytes present.
Bytes data_chunk(std::size_t bytes, std::optional<std::uint32_t> declared = std::nullopt) {
  return chunk("data", Bytes(bytes, 0), declared);
}

TEST(WavReader, RefusesMalformedHeadersWithTheirReason) {
  const Fmt pcm;  // 16-bit stereo
  const Bytes good_data = data_chunk(8);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string reason;
  };
  // Truncates a copy to n bytes, giving a file that ends early.
  const auto cut = [](Bytes b, std::size_t n) {
    b.resize(n);
    return b;
  };
  // Each image breaks one rule. The plain fmt payload is 16 bytes. cb_size 0 plus two extension
  // bytes makes 20, and cb_size 2 with no extension makes 18. The extensible header with cb_size 0
  // and 22 extension bytes makes 40, but its cbSize denies them. Cutting at 30 leaves 10 of the 16
  // fmt bytes, since the payload starts at offset 20. The zero-channel case also zeroes
  // block_align so that the alignment agrees with the channel count.
  const std::vector<Case> cases = {
      {"empty", {}, reason::kShortRead},
      {"short riff", {'R', 'I', 'F', 'F', 0, 0}, reason::kShortRead},
      {"not riff", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, reason::kNoRiff},
      {"not wave", riff({fmt_chunk(pcm), good_data}, "AVI "), reason::kNoWave},
      {"data before fmt", riff({good_data, fmt_chunk(pcm)}), reason::kMissingFmt},
      {"no chunks", riff({}), reason::kShortRead},
      {"fmt without data", riff({fmt_chunk(pcm)}), reason::kShortRead},
      {"fmt of 14 bytes", riff({fmt_chunk({.declared = 14}), good_data}), reason::kInvalidFmtSize},
      {"fmt of 20 bytes", riff({fmt_chunk({.cb_size = 0, .extension = {0, 0}}), good_data}), reason::kInvalidFmtSize},
      {"fmt of 18 with extension", riff({fmt_chunk({.cb_size = 2}), good_data}), reason::kInvalidFmtSize},
      {"fmt of 40 with cbSize 0",
       riff({fmt_chunk({.tag = 0xFFFE, .cb_size = 0, .extension = extensible(16, 1)}), good_data}),
       reason::kInvalidFmtSize},
      {"extensible in 18 bytes", riff({fmt_chunk({.tag = 0xFFFE, .cb_size = 0}), good_data}), reason::kInvalidFmtSize},
      {"fmt cut short", cut(riff({fmt_chunk(pcm)}), 30), reason::kShortRead},
      {"ADPCM tag", riff({fmt_chunk({.tag = 2}), good_data}), "unsupported format tag 0x0002"},
      {"zero channels", riff({fmt_chunk({.channels = 0, .block_align = 0}), good_data}), reason::kZeroChannels},
      {"zero bits", riff({fmt_chunk({.bits = 0}), good_data}), reason::kZeroBits},
      {"12 bits", riff({fmt_chunk({.bits = 12}), good_data}), reason::kBitsNotByteMultiple},
      {"valid bits above container",
       riff({fmt_chunk({.tag = 0xFFFE, .cb_size = 22, .extension = extensible(24, 1)}), good_data}),
       reason::kBitsExceedContainer},
      {"zero valid bits",
       riff({fmt_chunk({.tag = 0xFFFE, .cb_size = 22, .extension = extensible(0, 1)}), good_data}),
       reason::kZeroBits},
      {"unknown sub-format",
       riff({fmt_chunk({.tag = 0xFFFE, .cb_size = 22, .extension = extensible(16, 1, false)}), good_data}),
       "unsupported extensible sub-format"},
      {"block align off", riff({fmt_chunk({.block_align = 6}), good_data}), reason::kInconsistentFmt},
      {"data beyond the file", riff({fmt_chunk(pcm), data_chunk(8, 400)}), reason::kInvalidDataLength},
      {"odd data for 16 bits", riff({fmt_chunk(pcm), data_chunk(7)}), reason::kDataNotSampleMultiple},
  };
  // "data beyond the file" declares 400 bytes while 8 are present. "odd data" declares 7 bytes,
  // which is not a multiple of the 2-byte sample; its pad byte is not counted. Reasons are
  // compared as text, so the ADPCM case also pins the tag formatted as 0x0002.
  for (const auto& c : cases) {
    auto reader = WavReader::open_memory(c.bytes);
    ASSERT_FALSE(reader.has_value()) << c.name;
    EXPECT_EQ(reader.error(), c.reason) << c.name;
  }
}

TEST(WavReader, AcceptsTheThreeFmtFormsAndSkipsOtherChunks) {
  // LIST of odd size (with its pad byte) and fact before the data.
  const Bytes list = chunk("LIST", {'I', 'N', 'F', 'O', 'x'});
  const Bytes fact = chunk("fact", {2, 0, 0, 0});
  Bytes pcm_samples;
  for (std::int16_t v : {std::int16_t{-32768}, std::int16_t{32767}, std::int16_t{1}, std::int16_t{-2}}) {
    put16(pcm_samples, static_cast<std::uint16_t>(v));
  }
  Bytes float_samples;
  for (float v : {0.25f, -2.5f}) {
    std::uint32_t raw;
    std::memcpy(&raw, &v, 4);
    put32(float_samples, raw);
  }
  // 24 valid bits in 32-bit containers: values sit at the top of each word.
  Bytes wide_samples;
  // For example, 5 is stored as 0x500; the reads below expect 5 back, the 24-bit value rather than
  // the container word.
  for (std::int32_t v : {8388607, -8388608, 5}) put32(wide_samples, static_cast<std::uint32_t>(v) << 8);

  // The three headers are the 16-byte fmt, the 18-byte form with cbSize 0 and the 40-byte
  // extensible form.
  const Bytes pcm16 = riff({list, fmt_chunk({}), fact, chunk("data", pcm_samples)});
  const Bytes float18 = riff({fmt_chunk({.tag = 3, .channels = 1, .block_align = 4, .bits = 32, .cb_size = 0}),
                              chunk("data", float_samples)});
  const Bytes ext40 = riff({fmt_chunk({.tag = 0xFFFE, .channels = 1, .block_align = 4, .bits = 32, .cb_size = 22,
                                       .extension = extensible(24, 1)}),
                            chunk("data", wide_samples)});

  auto a = WavReader::open_memory(pcm16);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->spec(), (WavSpec{2, 48000, 16, SampleFormat::Int, 2}));
  EXPECT_EQ(a->sample_count(), 4u);
  // Data is the last chunk, 8 bytes long with no pad, so its payload starts 8 bytes before the
  // end; mishandling LIST's pad byte or the fact chunk would move it.
  EXPECT_EQ(a->header().data_offset, pcm16.size() - pcm_samples.size());
  std::vector<std::int32_t> got;
  // The condition tests the outer result, so an error ends the loop early and leaves got short for
  // the comparison below; an empty inner value marks the end of the data.
  while (auto s = a->read_i16()) {
    ASSERT_TRUE(s.has_value());
    if (!*s) break;
    got.push_back(**s);
  }
  EXPECT_EQ(got, (std::vector<std::int32_t>{-32768, 32767, 1, -2}));

  auto b = WavReader::open_memory(float18);
  ASSERT_TRUE(b) << b.error();
  // Tag 3 with 32 bits reads as float with 4-byte samples.
  EXPECT_EQ(b->spec(), (WavSpec{1, 48000, 32, SampleFormat::Float, 4}));
  EXPECT_EQ(b->read_f32().value(), 0.25f);
  EXPECT_EQ(b->read_f32().value(), -2.5f);
  // After the two samples the read succeeds but holds no value, so the end of data is told apart
  // from an error.
  EXPECT_EQ(b->read_f32().value(), std::nullopt);

  auto c = WavReader::open_memory(ext40);
  ASSERT_TRUE(c) << c.error();
  // The spec reports the 24 valid bits, not the 32-bit container, while bytes per sample stays 4.
  EXPECT_EQ(c->spec(), (WavSpec{1, 48000, 24, SampleFormat::Int, 4}));
  EXPECT_EQ(c->read_i32().value(), 8388607);
  EXPECT_EQ(c->read_i32().value(), -8388608);
  EXPECT_EQ(c->read_i32().value(), 5);
  EXPECT_EQ(c->read_i32().value(), std::nullopt);
}

TEST(WavReader, SampleReadsCheckTheFormat) {
  // The header passes validation, and 16 data bytes at 8 bytes each give 2 samples.
  const Bytes f64 = riff({fmt_chunk({.tag = 3, .channels = 1, .block_align = 8, .bits = 64}), data_chunk(16)});
  auto wide_float = WavReader::open_memory(f64);
  ASSERT_TRUE(wide_float) << "a 64-bit float header is readable; its samples are not";
  EXPECT_EQ(wide_float->sample_count(), 2u);
  // Neither 32-bit read can give these samples, so both report an error rather than an end.
  EXPECT_FALSE(wide_float->read_f32().has_value());
  EXPECT_FALSE(wide_float->read_i32().has_value());

  const Bytes s24 = riff({fmt_chunk({.channels = 1, .block_align = 3, .bits = 24}), data_chunk(6)});
  auto r24 = WavReader::open_memory(s24);
  ASSERT_TRUE(r24);
  // 24-bit integer data is refused by the 16-bit and float reads; read_i32 accepts it, and the
  // zero-filled data gives 0.
  EXPECT_FALSE(r24->read_i16().has_value());
  EXPECT_FALSE(r24->read_f32().has_value());
  EXPECT_EQ(r24->read_i32().value(), 0);
}

// An input that does not know its length, so a lying data size shows only
// when the samples run out.
class StreamInput final : public Input {
 public:
  explicit StreamInput(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> dst) override {
    // At most 3 bytes per call, so header fields straddle reads; once pos_ reaches the end, n is 0
    // on every later call.
    const std::size_t n = std::min<std::size_t>({dst.size(), bytes_.size() - pos_, 3});  // small reads
    std::memcpy(dst.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

TEST(WavReader, ShortDataFromAStreamFailsAtTheMissingSample) {
  // The data chunk declares 8 bytes (4 mono 16-bit samples) but carries 4; with a declared size no
  // pad is added, so the file really ends after them.
  Bytes d = {1, 0, 2, 0};
  Bytes file = riff({fmt_chunk({.channels = 1, .block_align = 2}), chunk("data", d, 8)});
  auto reader = WavReader::open(std::make_unique<StreamInput>(file));
  ASSERT_TRUE(reader) << reader.error();
  // The count follows the declared size, because a stream's length cannot be checked up front.
  EXPECT_EQ(reader->sample_count(), 4u);
  EXPECT_EQ(reader->read_i16().value(), 1);
  EXPECT_EQ(reader->read_i16().value(), 2);
  auto third = reader->read_i16();
  ASSERT_FALSE(third.has_value());
  // Two samples read fine; the third finds no bytes and fails with the short-read reason instead
  // of ending quietly.
  EXPECT_EQ(third.error(), reason::kShortRead);
}

// fmt_size and tag are what the writer must choose. In these cases that is 16 and tag 1 for PCM of
// at most 16 bits and two channels, 18 and tag 3 for mono float, and 40 with the extensible tag
// otherwise.
struct RoundTrip {
  const char* name;
  WavSpec spec;
  std::uint16_t fmt_size;
  std::uint16_t tag;
  std::vector<std::int32_t> ints;
  std::vector<float> floats;
};

TEST(WavWriter, RoundTripsEveryFormatWithDeterministicHeaders) {
  const std::vector<RoundTrip> cases = {
      {"8-bit mono, odd length", {1, 8000, 8, SampleFormat::Int}, 16, 1, {-128, 127, 0}, {}},
      {"16-bit stereo", {2, 44100, 16, SampleFormat::Int}, 16, 1, {-32768, 32767, 1, -1}, {}},
      {"24-bit stereo", {2, 48000, 24, SampleFormat::Int}, 40, 0xFFFE, {-8388608, 8388607, 12345, -7}, {}},
      {"24-bit mono, odd length", {1, 96000, 24, SampleFormat::Int}, 40, 0xFFFE, {-8388608, 8388607, 3}, {}},
      {"32-bit mono", {1, 48000, 32, SampleFormat::Int}, 40, 0xFFFE, {std::numeric_limits<std::int32_t>::min(),
                                                                       std::numeric_limits<std::int32_t>::max()}, {}},
      {"20 bits in 3 bytes", {1, 48000, 20, SampleFormat::Int, 3}, 40, 0xFFFE, {-524288, 524287, 9}, {}},
      {"16-bit, 3 channels", {3, 48000, 16, SampleFormat::Int}, 40, 0xFFFE, {1, 2, 3, -4, -5, -6}, {}},
      {"float mono", {1, 44100, 32, SampleFormat::Float}, 18, 3, {}, {0.5f, -1.0f, 2.5f}},
      {"float, 4 channels", {4, 44100, 32, SampleFormat::Float}, 40, 0xFFFE, {}, {0.1f, 0.2f, 0.3f, 0.4f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case fills only one of ints and floats; the sample format picks which encode_wav
    // overload runs.
    const bool is_float = c.spec.sample_format == SampleFormat::Float;
    auto bytes = is_float ? encode_wav(c.spec, std::span<const float>(c.floats))
                          : encode_wav(c.spec, std::span<const std::int32_t>(c.ints));
    ASSERT_TRUE(bytes) << bytes.error();
    const Bytes& b = *bytes;
    EXPECT_EQ(b.size() % 2, 0u) << "pad byte after odd data";
    // Offset 4 holds the RIFF size, which leaves out the 8 bytes of "RIFF" and the size field
    // itself.
    EXPECT_EQ(get32(b, 4), b.size() - 8);
    // Offset 16 is the fmt size field, after the 12-byte RIFF header and the 4-byte id; offset 20
    // is the format tag that opens the payload.
    EXPECT_EQ(get32(b, 16), c.fmt_size);
    EXPECT_EQ(get16(b, 20), c.tag);
    const std::size_t after_fmt = 20 + c.fmt_size;
    std::size_t data_at = after_fmt;
    const std::size_t count = is_float ? c.floats.size() : c.ints.size();
    // Float files carry a 12-byte fact chunk after fmt whose value is the frame count, e.g. 4
    // samples over 4 channels give 1.
    if (is_float) {
      ASSERT_EQ(std::string(b.begin() + after_fmt, b.begin() + after_fmt + 4), "fact");
      EXPECT_EQ(get32(b, after_fmt + 8), count / c.spec.channels);
      data_at += 12;
    }
    ASSERT_EQ(std::string(b.begin() + data_at, b.begin() + data_at + 4), "data");
    // A zero bytes_per_sample means the width comes from the bits rounded up to whole bytes: 20 →
    // 3, 24 → 3, 8 → 1. The data size is count × width, e.g. 3 × 1 = 3 in the odd 8-bit case,
    // whose pad byte keeps the file length even.
    const unsigned width = c.spec.bytes_per_sample ? c.spec.bytes_per_sample : (c.spec.bits_per_sample + 7) / 8;
    EXPECT_EQ(get32(b, data_at + 4), count * width);

    auto reader = WavReader::open_memory(b);
    ASSERT_TRUE(reader) << reader.error();
    WavSpec expected = c.spec;
    // The reader reports the resolved width, so the expected spec fills it in where the case left
    // it 0.
    expected.bytes_per_sample = static_cast<std::uint16_t>(width);
    EXPECT_EQ(reader->spec(), expected);
    ASSERT_EQ(reader->sample_count(), count);
    for (std::size_t i = 0; i < count; ++i) {
      if (is_float) {
        EXPECT_EQ(reader->read_f32().value(), c.floats[i]);
      } else {
        EXPECT_EQ(reader->read_i32().value(), c.ints[i]);
      }
    }
    // The same input always gives the same bytes.
    auto again = is_float ? encode_wav(c.spec, std::span<const float>(c.floats))
                          : encode_wav(c.spec, std::span<const std::int32_t>(c.ints));
    // A second encode must give identical bytes, so no header field may depend on anything but the
    // spec and the samples.
    EXPECT_EQ(*again, b);
  }
}

TEST(WavWriter, RefusesWhatTheFormatCannotHold) {
  // 128 is one past the largest 8-bit value; the round-trip case shows -128 to 127 are accepted.
  const std::vector<std::int32_t> too_big = {128};
  EXPECT_FALSE(encode_wav({1, 8000, 8, SampleFormat::Int}, too_big).has_value());
  const std::vector<std::int32_t> fine = {0};
  // Each following call breaks one rule: zero channels, float wider or narrower than 32 bits, 24
  // bits in a 2-byte container, and integers for a float spec.
  EXPECT_FALSE(encode_wav({0, 8000, 16, SampleFormat::Int}, fine).has_value());
  EXPECT_FALSE(encode_wav({1, 8000, 64, SampleFormat::Float}, std::span<const float>()).has_value());
  EXPECT_FALSE(encode_wav({1, 8000, 16, SampleFormat::Float}, std::span<const float>()).has_value());
  EXPECT_FALSE(encode_wav({1, 8000, 24, SampleFormat::Int, 2}, fine).has_value());
  EXPECT_FALSE(encode_wav({1, 8000, 32, SampleFormat::Float}, fine).has_value()) << "integers into a float file";
}

TEST(WavWriter, WritesAFileTheFileReaderReadsBack) {
  audio_decode_test::TempDir dir;
  const auto path = dir.path() / "out.wav";
  // The last argument sizes the staging buffer; with so small a buffer, 1000 samples pass through
  // it many times, so writing across its edge is exercised.
  auto writer = WavWriter::create_file(path, {2, 44100, 16, SampleFormat::Int}, 16);  // tiny staging buffer
  ASSERT_TRUE(writer) << writer.error();
  // Writes -500 to 499 as 500 stereo frames, checking each write.
  for (std::int32_t i = 0; i < 1000; ++i) ASSERT_TRUE(writer->write_int(i - 500));
  ASSERT_TRUE(writer->finalize());
  EXPECT_FALSE(writer->write_int(0).has_value()) << "nothing after finalize";

  auto input = FileInput::open(path);
  ASSERT_TRUE(input) << input.error();
  auto reader = WavReader::open(std::make_unique<FileInput>(std::move(*input)));
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->sample_count(), 1000u);
  // Skipping 998 leaves samples 998 − 500 = 498 and 499, then the end.
  ASSERT_TRUE(reader->skip_samples(998));
  EXPECT_EQ(reader->read_i16().value(), 498);
  EXPECT_EQ(reader->read_i16().value(), 499);
  EXPECT_EQ(reader->read_i16().value(), std::nullopt);

  // A path inside a directory that does not exist makes create_file fail, as does opening a file
  // that does not exist.
  EXPECT_FALSE(WavWriter::create_file(dir.path() / "missing" / "x.wav", {1, 8000, 16, SampleFormat::Int}));
  EXPECT_FALSE(FileInput::open(dir.path() / "missing.wav"));
}

}  // namespace
