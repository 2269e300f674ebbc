/*
 * Checks that mix samples are clamped and converted exactly into each device sample format. For
 * every format, a mono 48 kHz fake device of that format is opened and kMix is played once at gain
 * 1. One pulled buffer must then equal that format's expected table, followed by silence once the
 * source has ended. pull_as reads in the container type each format uses, expect_same compares
 * element by element with NaN matching NaN, and the last test calls the converters directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "audio/output/stream.h"
#include "audio/output/stream/builder.h"
#include "output_test_support.h"
#include "test_sources.h"

namespace ombrel::audio::output {
namespace {

using F = OutputSampleFormat;

// Used both as a mix input and as the expected output of the float formats.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Mix samples sent through the output, and the value each format writes.
const std::vector<float> kMix = {2.0f, -3.5f, 1.0f, -1.0f, 0.0f, 0.5f, -0.5f, -0.003f, 0.999f, kNaN};

using Values = std::variant<std::vector<std::int8_t>, std::vector<std::int16_t>, std::vector<std::int32_t>,
                            std::vector<std::int64_t>, std::vector<std::uint8_t>, std::vector<std::uint16_t>,
                            std::vector<std::uint32_t>, std::vector<std::uint64_t>, std::vector<float>,
                            std::vector<double>>;

// The expected vector's element type must be the one pull_as returns for the format, or the index
// check fails.
struct FormatCase {
  F format;
  Values expected;
};

// Worked values: 2.0 and -3.5 clamp to each format's extremes. I16 scales by 32768, so 0.5 gives
// 16384, -0.003 gives -98 and 0.999 gives 32735, while 1.0 would give 32768 and is held at 32767.
// Unsigned formats add the midpoint, so U8 maps 0.5 to 128+64=192. NaN becomes the format's
// silence except in F32 and F64, where it passes through. F64 expects the float inputs widened,
// not the decimal literals.
std::vector<FormatCase> format_cases() {
  const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
  const std::int32_t i32min = std::numeric_limits<std::int32_t>::min();
  return {
      {F::I8, std::vector<std::int8_t>{127, -128, 127, -128, 0, 64, -64, 0, 127, 0}},
      {F::I16, std::vector<std::int16_t>{32767, -32768, 32767, -32768, 0, 16384, -16384, -98, 32735, 0}},
      {F::I24, std::vector<std::int32_t>{8388607, -8388608, 8388607, -8388608, 0, 4194304, -4194304, -25165, 8380219, 0}},
      {F::I32, std::vector<std::int32_t>{2147483647, i32min, 2147483647, i32min, 0, 1073741824, -1073741824, -6442451,
                                         2145336192, 0}},
      {F::I64, std::vector<std::int64_t>{i64max, i64min, i64max, i64min, 0, 4611686018427387904, -4611686018427387904,
                                         -27670116351082496, 9214148783565176832, 0}},
      {F::U8, std::vector<std::uint8_t>{255, 0, 255, 0, 128, 192, 64, 128, 255, 128}},
      {F::U16, std::vector<std::uint16_t>{65535, 0, 65535, 0, 32768, 49152, 16384, 32670, 65503, 32768}},
      {F::U24, std::vector<std::uint32_t>{16777215, 0, 16777215, 0, 8388608, 12582912, 4194304, 8363443, 16768827,
                                          8388608}},
      {F::U32, std::vector<std::uint32_t>{4294967295u, 0, 4294967295u, 0, 2147483648u, 3221225472u, 1073741824u,
                                          2141041197u, 4292819840u, 2147483648u}},
      {F::U64, std::vector<std::uint64_t>{18446744073709551615ull, 0, 18446744073709551615ull, 0,
                                          9223372036854775808ull, 13835058055282163712ull, 4611686018427387904ull,
                                          9195701920503693312ull, 18437520820419952640ull, 9223372036854775808ull}},
      {F::F32, std::vector<float>{1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 0.5f, -0.5f, -0.003f, 0.999f, kNaN}},
      {F::F64, std::vector<double>{1.0, -1.0, 1.0, -1.0, 0.0, 0.5, -0.5, static_cast<double>(-0.003f),
                                   static_cast<double>(0.999f), std::numeric_limits<double>::quiet_NaN()}},
  };
}

// Pulls one buffer of the stream's format, as a device of that format would.
Values pull_as(host::FakeStream& stream, F format, std::size_t n) {
  switch (format) {
    case F::I8: return stream.pull<std::int8_t>(n);
    case F::I16: return stream.pull<std::int16_t>(n);
    // 24-bit samples travel in 32-bit containers, matching the I24 and U24 tables.
    case F::I24:
    case F::I32: return stream.pull<std::int32_t>(n);
    case F::I64: return stream.pull<std::int64_t>(n);
    case F::U8: return stream.pull<std::uint8_t>(n);
    case F::U16: return stream.pull<std::uint16_t>(n);
    case F::U24:
    case F::U32: return stream.pull<std::uint32_t>(n);
    case F::U64: return stream.pull<std::uint64_t>(n);
    case F::F32: return stream.pull<float>(n);
    case F::F64: return stream.pull<double>(n);
  }
  // Reached only for a value outside the listed formats; a default-constructed Values holds an
  // empty int8_t vector.
  return {};
}

template <class T>
void expect_same(const std::vector<T>& got, const std::vector<T>& want) {
  // ASSERT stops the comparison before indexing when the sizes differ.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      // NaN never compares equal, so a NaN expectation only asks for some NaN.
      if (std::isnan(want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << "sample " << i;
        continue;
      }
    }
    // The message names the mix input that produced the sample.
    EXPECT_EQ(got[i], want[i]) << "sample " << i << " from mix " << kMix[i];
  }
}

TEST(DeviceSampleFormats, EachFormatClampsAndConvertsExactly) {
  for (const FormatCase& c : format_cases()) {
    SCOPED_TRACE(host::sample_format_name(c.format));
    // A mono device of this format, playing the mix samples at gain 1.
    host::FakeBackend backend = testing::single_device_backend(testing::fake_device("Card", 1, 48000, c.format));
    // An empty config opens the device's default configuration, so the stream takes the device's
    // format.
    auto output = open_output_stream(backend, {});
    ASSERT_TRUE(output) << fmt_audio_output_error(output.error());
    host::FakeStream& stream = *backend.streams().back();
    // Confirms the stream was built in the device's own format and not another one.
    ASSERT_EQ(stream.format, c.format);
    ASSERT_TRUE(output->send_add_source(std::make_unique<testing::VectorSource>(kMix, 1, 48000), 1.0f));
    // The device is mono, so the mix's ten samples fill exactly ten device samples.
    const Values got = pull_as(stream, c.format, kMix.size());
    // Matching the variant index first keeps the std::get below from throwing.
    ASSERT_EQ(got.index(), c.expected.index());
    std::visit([&](const auto& want) { expect_same(std::get<std::decay_t<decltype(want)>>(got), want); }, c.expected);

    // Once the source has ended, the format's silence (the value for 0.0).
    const Values silence = pull_as(stream, c.format, 2);
    std::visit(
        [&](const auto& want) {
          using V = std::decay_t<decltype(want)>;
          // want[4] is the value for mix sample 0.0, so both extra samples after the ten must hold
          // it.
          EXPECT_EQ(std::get<V>(silence), V(2, want[4]));
        },
        c.expected);
  }
}

TEST(DeviceSampleFormats, SilenceValues) {
  // Unsigned silence is the midpoint, 2 to the power of the bit count minus one. NaN also maps to
  // silence, in both unsigned and signed 24-bit form.
  EXPECT_EQ(to_u8(0.0f), 128u);
  EXPECT_EQ(to_u16(0.0f), 32768u);
  EXPECT_EQ(to_u24(0.0f), 8388608u);
  EXPECT_EQ(to_u32(0.0f), 2147483648u);
  EXPECT_EQ(to_u64(0.0f), 9223372036854775808ull);
  EXPECT_EQ(to_u64(kNaN), 9223372036854775808ull);
  EXPECT_EQ(to_i24(kNaN), 0);
}

}  // namespace
}  // namespace ombrel::audio::output
