// Builds the output stream for one device sample format: its data callback
// sizes the mix buffer to the device's request, runs the mixer, clamps every
// sample to [-1, 1] and converts it to the device's format. The clamp is the
// only overload protection: a loud mix clips hard at full scale.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <span>

#include "audio/host/host.h"
#include "audio/output/stream.h"

namespace ombrel::audio::output {

// min(1, max(-1, s)); NaN stays NaN.
constexpr float clamp_mix_sample(float s) { return s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s); }

namespace detail {
// p with its fraction dropped toward zero, limited to [lo, hi]; NaN gives 0.
template <class I>
constexpr I truncate_limited(float p, I lo, I hi) {
  if (std::isnan(p)) return 0;
  if (p >= static_cast<float>(hi)) return hi;
  if (p <= static_cast<float>(lo)) return lo;
  return static_cast<I>(p);
}
}  // namespace detail

// The value written for one mix sample, per format. Every product is exact in
// 32-bit float arithmetic.
constexpr std::int8_t to_i8(float s) { return detail::truncate_limited<std::int8_t>(clamp_mix_sample(s) * 128.0f, -128, 127); }
constexpr std::int16_t to_i16(float s) {
  return detail::truncate_limited<std::int16_t>(clamp_mix_sample(s) * 32768.0f, -32768, 32767);
}
constexpr std::int32_t to_i24(float s) {
  return detail::truncate_limited<std::int32_t>(clamp_mix_sample(s) * 8388608.0f, -8388608, 8388607);
}
constexpr std::int32_t to_i32(float s) {
  return detail::truncate_limited<std::int32_t>(clamp_mix_sample(s) * 2147483648.0f,
                                                std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
}
constexpr std::int64_t to_i64(float s) {
  return detail::truncate_limited<std::int64_t>(clamp_mix_sample(s) * 9223372036854775808.0f,
                                                std::numeric_limits<std::int64_t>::min(),
                                                std::numeric_limits<std::int64_t>::max());
}
constexpr std::uint8_t to_u8(float s) { return static_cast<std::uint8_t>(to_i8(s) + 128); }
constexpr std::uint16_t to_u16(float s) { return static_cast<std::uint16_t>(to_i16(s) + 32768); }
constexpr std::uint32_t to_u24(float s) { return static_cast<std::uint32_t>(to_i24(s) + 8388608); }
constexpr std::uint32_t to_u32(float s) { return static_cast<std::uint32_t>(to_i32(s)) + 2147483648u; }
constexpr std::uint64_t to_u64(float s) { return static_cast<std::uint64_t>(to_i64(s)) + 9223372036854775808ull; }
constexpr float to_f32(float s) { return clamp_mix_sample(s); }
constexpr double to_f64(float s) { return static_cast<double>(clamp_mix_sample(s)); }

// Writes the conversion of every sample of `mix` into `out`, a buffer of
// mix.size() samples of `format`.
void convert_mix_samples(std::span<const float> mix, void* out, OutputSampleFormat format);

// The per-format data callback: `scratch` sized to `samples` (grown or cut,
// keeping its capacity), mixed, converted into `buffer`.
void output_data_callback(MixerState& state, OutputSampleFormat format, void* buffer, std::size_t samples);

struct BuiltOutputStream {
  MixerEnds ends;
  std::unique_ptr<host::OutputStream> stream;  // not started yet
};

// A new mixer over `shared` inside a stream built for the device; its error
// callback is `log_stream_error`. On a build error everything is released.
std::expected<BuiltOutputStream, host::HostError> build_output_stream_for_format(
    host::OutputDevice& device, const host::StreamConfig& config, OutputSampleFormat format,
    std::shared_ptr<OutputShared> shared);

}  // namespace ombrel::audio::output
