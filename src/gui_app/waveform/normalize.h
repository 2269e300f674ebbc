// In-place normalization: a WAV file rewritten as 32-bit float with its
// loudest sample at full scale. The original is never truncated: the result
// is written to a temporary file beside it, flushed, and renamed over it, so a
// full disk, an I/O error or a killed process leaves the original as it was.
// Every chunk but fmt, fact, data and PEAK (whose stored peaks no longer
// hold after the gain) is kept byte for byte, in its order, before or after
// the data as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/wav/byte_io.h"

namespace ombrel::gui_app::waveform {

inline constexpr std::size_t kNormalizeBufferBytes = 1024 * 1024;
inline constexpr std::size_t kHeaderFixBytes = 4096;

// Errors (in the order of the steps): "Normalize overwrite only supports WAV
// files; {} is not supported", the texts of open_wav_with_header_fix,
// "Invalid wav: {}", "Sample error: {}", "No audio data to normalize",
// "Failed to create file: {}", "Failed to write wav: {}", "Failed to write
// sample: {}", "Failed to finalize wav: {}", "Failed to replace {}: {}".
// A symbolic link stays a link: the file it leads to is rewritten.
std::expected<void, std::string> normalize_wav_in_place(const std::filesystem::path& path);

// The file at `path` positioned at its start, or, when its first 4096 bytes
// hold a PCM or float fmt chunk padded with zero bytes, a source that yields
// those bytes with the chunk cut to 18 bytes and then the rest of the file.
// Errors: "Failed to open {}: {}", "Failed to read header of {}: {}",
// "Failed to rewind {}: {}".
std::expected<std::unique_ptr<audio::wav::Input>, std::string> open_wav_with_header_fix(
    const std::filesystem::path& path);

// Cuts a qualifying fmt chunk in `header` (the first bytes of a file of
// `file_len` bytes) to 18 data bytes and fixes the RIFF size; says whether it
// changed anything.
bool trim_padded_fmt_chunk(std::vector<std::uint8_t>& header, std::uint64_t file_len);

// The name of a normalization's temporary file for `file_name`:
// "." + file name + ".ombrel-{pid}-{n}.tmp".
std::string normalize_temp_name(const std::string& file_name, long pid, std::uint64_t n);
// Whether a file name has exactly that form (any file name, pid and n).
bool is_normalize_temp_name(const std::string& name);
// Removes this program's temporary files in `dir` whose last change is
// more than an hour old (left by a killed process). Nothing else is touched.
void remove_stale_normalize_temps(const std::filesystem::path& dir);

}  // namespace ombrel::gui_app::waveform
