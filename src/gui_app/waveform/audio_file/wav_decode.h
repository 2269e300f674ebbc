// WAV files for display: read from the bytes the load already holds, without
// the general decoder, and turned into the loaded record. Also the two
// sample readers with which normalization reads a WAV file as floats.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/wav/wav.h"
#include "gui_app/waveform/audio_file/loaded_sample.h"
#include "gui_app/waveform/audio_file/progress.h"

namespace ombrel::gui_app::waveform::audio_file {

// Decodes, downmixes and summarises; reports 0.08 to 0.99 with a reporter.
std::expected<LoadedSample, std::string> decode_wav_frames(const std::filesystem::path& path,
                                                           const audio::SharedBytes& bytes,
                                                           ProgressReporter* reporter = nullptr);
std::expected<LoadedSample, std::string> decode_wav_frames(const std::filesystem::path& path,
                                                           const audio::SharedBytes& bytes,
                                                           ProgressReporter& reporter);

// Normalization's readers: the next sample as f32, none after the last one,
// or "Sample error: {}" with the reader's message.
// A 32-bit float file, values unchanged.
std::expected<std::optional<float>, std::string> next_float_sample(audio::wav::WavReader& reader);
// An integer file, each value divided by `full_scale`.
std::expected<std::optional<float>, std::string> next_int_sample(audio::wav::WavReader& reader, float full_scale);

}  // namespace ombrel::gui_app::waveform::audio_file
