// A sample load: the file read once, its waveform taken from the cache file
// when it matches, otherwise decoded (WAV files by the WAV display path, the
// rest and long WAV files by the general decoder), reduced to mono and
// summarised. The cache file is written afterwards by the background writer
// (cache_writer.h): the load returns without waiting for it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "gui_app/waveform/audio_file/loaded_sample.h"
#include "gui_app/waveform/audio_file/progress.h"

namespace ombrel::gui_app::waveform::audio_file {

inline constexpr std::size_t kReadChunkBytes = 256 * 1024;
// Reserved up front for a file of known length: the whole of any sample a
// library holds (an hour of 48 kHz stereo 24-bit is 1 GB); a longer file's
// buffer grows as it is read.
inline constexpr std::size_t kMaxReservedReadBytes = std::size_t{1} << 30;

// Errors: "failed to read audio file: {}", "failed to decode audio file: {}",
// "audio file contains no complete frames".
std::expected<LoadedSample, std::string> load_sample_with_progress(std::filesystem::path path,
                                                                   ProgressReporter& reporter);
std::expected<LoadedSample, std::string> load_sample_quiet(std::filesystem::path path);

// Whether the path's extension is "wav" in any case.
bool has_wav_extension(const std::filesystem::path& path);

}  // namespace ombrel::gui_app::waveform::audio_file
