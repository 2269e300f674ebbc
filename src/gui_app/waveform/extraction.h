// Range extraction: the play-marked range of the loaded WAV sample copied
// frame for frame, without any change to the samples, into a new WAV file,
// and remembered as extracted so the waveform can show it. The sample is read
// from the bytes the load kept in memory. A new file never replaces anything:
// it is created exclusively, and a failed copy removes it again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "gui_app/waveform/state.h"

namespace ombrel::gui_app::waveform {

inline constexpr int kMaxExtractionCandidates = 10000;

// An unchanged copy of the play range (fades off, gain 1; neither applied).
struct ExtractionRequest {
  EditSelection range;
};

// Errors: "Mark a play range before extracting", "Load a sample before
// extracting", "Extraction currently supports WAV files".
std::expected<ExtractionRequest, std::string> prepare_range_extraction(const WaveformState& state);

// Extracts into `folder` (which must exist) and records the range; the new
// file's path, or the first error text (nothing recorded then).
std::expected<std::filesystem::path, std::string> extract_range_to_folder(WaveformState& state,
                                                                          const std::filesystem::path& folder);
// The same into the source file's folder ("Source sample has no parent
// folder" for a path without one).
std::expected<std::filesystem::path, std::string> extract_play_range_beside_source(WaveformState& state);

// Writes "{stem}_extraction.wav" (or "_extraction_{n}", n up to 9999) in
// `folder` with the request's frames of the WAV in `bytes`. The fractions are
// fractions of the file: its frame count is the header's, whatever the
// loaded record counts. Errors: "failed to open WAV: {}", "WAV contains no
// complete frames", "Source sample has no file name", "Could not find an
// available extraction file name", "failed to create extraction: {}",
// "failed to read sample: {}", "failed to write extraction: {}", "failed to
// finalize extraction: {}".
std::expected<std::filesystem::path, std::string> copy_wav_frame_range(const std::filesystem::path& source,
                                                                       const std::filesystem::path& folder,
                                                                       std::span<const std::uint8_t> bytes,
                                                                       const ExtractionRequest& request);

// Adds [start, end] to the sorted list, merging ranges that touch or overlap
// (within 1e-6); a zero-width range is ignored.
void record_extracted_range(std::vector<EditSelection>& ranges, double start, double end);

}  // namespace ombrel::gui_app::waveform
