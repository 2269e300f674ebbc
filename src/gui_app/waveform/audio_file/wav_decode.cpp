/*
 * Decodes a WAV file that is already in memory into the loaded record for display, and supplies
 * per-sample readers for normalization. The bytes are opened with WavReader, and every sample is
 * read through a lambda chosen by sample format into an interleaved float vector, reporting 0.08
 * to 0.46. downmix_to_mono then reports 0.46 to 0.62, and the summary builder finishes the load.
 * The interleaved vector is released before the summary is built, so from that point only the mono
 * signal and the file's bytes are held.
 */
#include "gui_app/waveform/audio_file/wav_decode.h"

#include <algorithm>
#include <fmt/format.h>

#include "gui_app/waveform/audio_file/downmix.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"

namespace ombrel::gui_app::waveform::audio_file {
namespace {

using audio::wav::SampleFormat;
using audio::wav::WavReader;

// Reads every sample of the data chunk through `next` (which gives the
// value or none at the end), limited to [-1, 1].
template <class Next>
std::expected<std::vector<float>, std::string> read_all(std::uint64_t reserved, Next&& next, ProgressReporter* reporter) {
  std::vector<float> samples;
  // Reserving the header's count avoids regrowth for a file that matches its header; samples
  // beyond it are still appended.
  samples.reserve(reserved);
  std::uint64_t done = 0;
  while (true) {
    auto v = next();
    // A read error ends the whole read with the lambda's message; samples already read are
    // dropped.
    if (!v) return std::unexpected(std::move(v.error()));
    // An empty value marks the end of the data chunk.
    if (!*v) break;
    // std::clamp keeps a NaN as it is; the downmix never takes it.
    samples.push_back(std::clamp(**v, -1.0f, 1.0f));
    ++done;
    if (done % kYieldEvery == 0) yield_processor();
    // reserved > 0 keeps the division below away from zero. For example, with reserved = 32768, a
    // report goes out at 16384 (0.08 + 0.38 × 0.5 = 0.27) and at 32768 (0.46).
    if (reporter != nullptr && reserved > 0 && (done % kProgressEvery == 0 || done == reserved)) {
      // Past the reserved count the share is capped at 1, so extra samples never push the value
      // beyond 0.46.
      const float share = std::min(1.0f, static_cast<float>(done) / static_cast<float>(reserved));
      throttle_progress(*reporter, 0.08f + 0.38f * share);
    }
  }
  // Sent even when the loop reported nothing (reserved = 0), marking the end of the read before
  // the downmix.
  report_progress(reporter, 0.46f);
  return samples;
}

}  // namespace

std::expected<LoadedSample, std::string> decode_wav_frames(const std::filesystem::path& path,
                                                           const audio::SharedBytes& bytes,
                                                           ProgressReporter* reporter) {
  static const std::vector<std::uint8_t> kNoBytes;
  // With null bytes an empty span is opened, so the failure comes back as the reader's error.
  auto reader = WavReader::open_memory(bytes ? std::span<const std::uint8_t>(*bytes) : kNoBytes);
  if (!reader) return std::unexpected(fmt::format("failed to open WAV: {}", reader.error()));
  const auto& spec = reader->spec();
  // A channel count of 0 is treated as 1, which keeps the divisions by channels from dividing by
  // zero.
  const std::uint64_t channels = std::max<std::uint64_t>(spec.channels, 1);
  // Rounded down to whole frames: 7 samples in 2 channels reserve 6.
  const std::uint64_t reserved = reader->sample_count() / channels * channels;

  std::expected<std::vector<float>, std::string> samples;
  if (spec.sample_format == SampleFormat::Int) {
    // Full scale is 2^(bits−1) − 1: 32767 for 16 bits and 8388607 for 24 bits. A width of 0 or 1
    // gives 0 and is raised to 1.
    const float divisor = static_cast<float>(
        std::max<std::int64_t>((std::int64_t{1} << (std::max<int>(spec.bits_per_sample, 1) - 1)) - 1, 1));
    // Widths up to 16 bits go through read_i16 and wider ones through read_i32.
    const bool narrow = spec.bits_per_sample <= 16;
    samples = read_all(
        reserved,
        [&]() -> std::expected<std::optional<float>, std::string> {
          std::optional<std::int32_t> value;
          if (narrow) {
            auto v = reader->read_i16();
            if (!v) return std::unexpected(fmt::format("failed to read integer sample: {}", v.error()));
            // An empty result leaves value empty, which the check below turns into end of data.
            if (*v) value = **v;
          } else {
            auto v = reader->read_i32();
            if (!v) return std::unexpected(fmt::format("failed to read integer sample: {}", v.error()));
            value = *v;
          }
          if (!value) return std::optional<float>{};
          return std::optional<float>(static_cast<float>(*value) / divisor);
        },
        reporter);
  } else {
    // Any format other than Int is read as 32-bit float, with only the clamp in read_all applied.
    samples = read_all(
        reserved,
        [&]() -> std::expected<std::optional<float>, std::string> {
          auto v = reader->read_f32();
          if (!v) return std::unexpected(fmt::format("failed to read float sample: {}", v.error()));
          return *v;
        },
        reporter);
  }
  if (!samples) return std::unexpected(std::move(samples.error()));
  // Checked before the downmix, so a file without samples gets its own message.
  if (samples->empty()) return std::unexpected(std::string("WAV contains no samples"));

  // A trailing partial frame is dropped: 7 samples in stereo give 3 frames.
  const std::uint64_t frames = samples->size() / channels;
  std::vector<float> mono = downmix_to_mono(*samples, channels, frames, 0.46f, 0.62f, reporter);
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<float>().swap(*samples);
  // This happens when samples exist but no whole frame does, for example 1 sample in a stereo
  // file.
  if (mono.empty()) return std::unexpected(std::string("WAV contains no complete frames"));
  // The record keeps the file's channel count, not 1, although the signal is mono.
  return build_gpu_signal_summary(path, bytes, spec.sample_rate, channels, std::move(mono), reporter);
}

std::expected<LoadedSample, std::string> decode_wav_frames(const std::filesystem::path& path,
                                                           const audio::SharedBytes& bytes,
                                                           ProgressReporter& reporter) {
  // The reference form always reports, since the address it passes is never null.
  return decode_wav_frames(path, bytes, &reporter);
}

std::expected<std::optional<float>, std::string> next_float_sample(WavReader& reader) {
  auto v = reader.read_f32();
  if (!v) return std::unexpected(fmt::format("Sample error: {}", v.error()));
  return *v;
}

std::expected<std::optional<float>, std::string> next_int_sample(WavReader& reader, float full_scale) {
  // Unlike the display path, every integer width is read through read_i32, and the caller chooses
  // full_scale.
  auto v = reader.read_i32();
  if (!v) return std::unexpected(fmt::format("Sample error: {}", v.error()));
  if (!*v) return std::optional<float>{};
  return std::optional<float>(static_cast<float>(**v) / full_scale);
}

}  // namespace ombrel::gui_app::waveform::audio_file
