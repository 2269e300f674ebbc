/*
 * Turns a mixer into a device data callback and builds a stream for one sample format. The mixer
 * state moves into OutputDataCallback, so the stream owns it from then on. Each fill call sizes
 * the scratch to the requested sample count, mixes into it, then converts the floats into the
 * format fixed at build time. The UI side gets the queue ends back in BuiltOutputStream, and both
 * the mixer and the error callback hold the shared state.
 */
#include "audio/output/stream/builder.h"

#include <utility>

namespace ombrel::audio::output {
namespace {

// Convert is fixed at compile time, so each format gets its own loop with no per-sample dispatch;
// out must hold mix.size() elements of T.
template <class T, T (*Convert)(float)>
void convert_into(std::span<const float> mix, void* out) {
  T* dst = static_cast<T*>(out);
  const std::size_t n = mix.size();
  for (std::size_t i = 0; i < n; ++i) dst[i] = Convert(mix[i]);
}

class OutputDataCallback final : public host::DataCallback {
 public:
  OutputDataCallback(MixerState state, OutputSampleFormat format) : state_(std::move(state)), format_(format) {}
  void fill(void* buffer, std::size_t samples) override { output_data_callback(state_, format_, buffer, samples); }

 private:
  MixerState state_;
  OutputSampleFormat format_;
};

}  // namespace

void convert_mix_samples(std::span<const float> mix, void* out, OutputSampleFormat format) {
  using F = OutputSampleFormat;
  switch (format) {
    case F::I8: return convert_into<std::int8_t, to_i8>(mix, out);
    case F::I16: return convert_into<std::int16_t, to_i16>(mix, out);
    // The 24-bit formats are written as one 32-bit integer per sample.
    case F::I24: return convert_into<std::int32_t, to_i24>(mix, out);
    case F::I32: return convert_into<std::int32_t, to_i32>(mix, out);
    case F::I64: return convert_into<std::int64_t, to_i64>(mix, out);
    case F::U8: return convert_into<std::uint8_t, to_u8>(mix, out);
    case F::U16: return convert_into<std::uint16_t, to_u16>(mix, out);
    case F::U24: return convert_into<std::uint32_t, to_u24>(mix, out);
    case F::U32: return convert_into<std::uint32_t, to_u32>(mix, out);
    case F::U64: return convert_into<std::uint64_t, to_u64>(mix, out);
    case F::F32: return convert_into<float, to_f32>(mix, out);
    case F::F64: return convert_into<double, to_f64>(mix, out);
  }
}

void output_data_callback(MixerState& state, OutputSampleFormat format, void* buffer, std::size_t samples) {
  // Grows only past the largest request so far; a smaller one keeps capacity.
  state.scratch.resize(samples, 0.0f);
  mix_output_callback(state, std::span<float>(state.scratch.data(), samples));
  convert_mix_samples(std::span<const float>(state.scratch.data(), samples), buffer, format);
}

std::expected<BuiltOutputStream, host::HostError> build_output_stream_for_format(
    host::OutputDevice& device, const host::StreamConfig& config, OutputSampleFormat format,
    std::shared_ptr<OutputShared> shared) {
  // shared is copied here before the lambda below moves it, so the mixer and the error callback
  // each keep a reference; swapping these two steps would give create_mixer a null pointer.
  auto [state, ends] = create_mixer(shared, config.channels);
  auto callback = std::make_unique<OutputDataCallback>(std::move(state), format);
  // Every error is logged; one that stopped the stream also stops playback
  // and reaches the UI side, so the player does not report sound it cannot make.
  auto on_error = [shared = std::move(shared)](const host::HostError& error) {
    log_stream_error(error);
    if (error.stream_stopped) shared->stop_report.record("Stream error: " + error.message);
  };
  auto stream = device.build_output_stream(config, format, std::move(callback), std::move(on_error));
  if (!stream) return std::unexpected(std::move(stream.error()));
  return BuiltOutputStream{std::move(ends), std::move(*stream)};
}

}  // namespace ombrel::audio::output
