/*
 * Copies the play-marked range of the loaded WAV sample, unchanged, into a newly created WAV file
 * and records that range as extracted. prepare_range_extraction checks the state.
 * copy_wav_frame_range then parses the sample from its in-memory bytes, picks a free name through
 * create_target and streams raw sample bytes with copy_frames. It removes the new file on any
 * failure after creating it. Only when the copy succeeds does record_extracted_range merge the
 * range into the state's sorted list.
 */
#include "gui_app/waveform/extraction.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "audio/wav/wav.h"
#include "fmt/format.h"
#include "gui_app/waveform/audio_file/load.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::waveform {

namespace fs = std::filesystem;
namespace wav = audio::wav;

namespace {

// Copy buffer size; copy_frames rounds it down to a whole number of samples.
constexpr std::size_t kCopyBlockBytes = 256 * 1024;

// n 0 gives "{stem}_extraction.wav" and n 3 gives "{stem}_extraction_3.wav"; candidates are tried
// from n 0 upward, so the lowest free number wins.
std::string candidate_name(const std::string& stem, int n) {
  return n == 0 ? fmt::format("{}_extraction.wav", stem) : fmt::format("{}_extraction_{}.wav", stem, n);
}

// Creates the first free candidate. A name that turns out to be taken when
// it is created (it appeared after the lookup, or is a dangling link) is
// skipped like one that was seen.
std::expected<std::pair<wav::FileOutput, fs::path>, std::string> create_target(const fs::path& folder,
                                                                               const std::string& stem) {
  for (int n = 0; n < kMaxExtractionCandidates; ++n) {
    const fs::path candidate = folder / candidate_name(stem, n);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found) continue;
    auto file = wav::FileOutput::create_exclusive(candidate);
    if (file) return std::pair<wav::FileOutput, fs::path>(std::move(*file), candidate);
    // After a failed exclusive create, a name that now exists means another creator got there
    // first, and the next candidate is tried; otherwise the failure is real and ends the search.
    if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found) continue;
    return std::unexpected(fmt::format("failed to create extraction: {}", file.error()));
  }
  return std::unexpected(std::string("Could not find an available extraction file name"));
}

// Both counts are in samples, not frames: it skips skip_samples, then copies copy_samples as raw
// data bytes, block by block.
std::expected<void, std::string> copy_frames(wav::WavReader& reader, wav::WavWriter& writer,
                                             std::uint64_t skip_samples, std::uint64_t copy_samples) {
  if (auto ok = reader.skip_samples(skip_samples); !ok) {
    return std::unexpected(fmt::format("failed to read sample: {}", ok.error()));
  }
  const std::size_t width = reader.spec().bytes_per_sample;
  // Rounded down to a multiple of the sample width so no block splits a sample; with 3-byte
  // samples the 262144-byte block becomes 262143.
  std::vector<std::uint8_t> block(kCopyBlockBytes - kCopyBlockBytes % width);
  std::uint64_t left = copy_samples * width;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    auto got = reader.read_data_bytes(std::span<std::uint8_t>(block.data(), want));
    if (!got) return std::unexpected(fmt::format("failed to read sample: {}", got.error()));
    // A source that runs out ends the copy early without error, so the new file can hold fewer
    // samples than requested.
    if (*got == 0) break;  // the source has no more samples
    if (auto ok = writer.write_data_bytes(std::span<const std::uint8_t>(block.data(), *got)); !ok) {
      return std::unexpected(fmt::format("failed to write extraction: {}", ok.error()));
    }
    left -= *got;
  }
  return {};
}

}  // namespace

// The checks run in order (range, then loaded sample, then extension), so the first missing step
// is the one reported.
std::expected<ExtractionRequest, std::string> prepare_range_extraction(const WaveformState& state) {
  if (!state.play_range) return std::unexpected(std::string("Mark a play range before extracting"));
  // The width is judged in float: a width that rounds to zero as a float, or a NaN width, counts
  // as no range marked.
  const float width = static_cast<float>(state.play_range->end - state.play_range->start);
  if (width == 0.0f || std::isnan(width)) return std::unexpected(std::string("Mark a play range before extracting"));
  if (!waveform_state_is_loaded(state)) return std::unexpected(std::string("Load a sample before extracting"));
  if (!audio_file::has_wav_extension(state.loaded->path)) {
    return std::unexpected(std::string("Extraction currently supports WAV files"));
  }
  return ExtractionRequest{*state.play_range};
}

std::expected<fs::path, std::string> copy_wav_frame_range(const fs::path& source, const fs::path& folder,
                                                          std::span<const std::uint8_t> bytes,
                                                          const ExtractionRequest& request) {
  auto reader = wav::WavReader::open_memory(bytes);
  if (!reader) return std::unexpected(fmt::format("failed to open WAV: {}", reader.error()));
  const wav::WavSpec spec = reader->spec();
  // Integer division drops a trailing partial frame: 11 samples in 2 channels give 5 frames.
  const std::uint64_t frames = reader->sample_count() / spec.channels;
  if (frames == 0) return std::unexpected(std::string("WAV contains no complete frames"));
  const audio::SelectionFrameRange range = audio::selection_frame_range(request.range, frames);

  const std::string stem = source.stem().native();
  // The stem becomes part of the new name, so an empty or non-UTF-8 stem is refused before any
  // file exists.
  if (stem.empty() || !support::utf8::is_valid(stem)) {
    return std::unexpected(std::string("Source sample has no file name"));
  }
  // Float data is copied only at 4 bytes per sample; other float widths are refused before a file
  // is created.
  if (spec.sample_format == wav::SampleFormat::Float && spec.bytes_per_sample != 4) {
    return std::unexpected(
        fmt::format("failed to write extraction: {}-bit float samples are not supported", spec.bits_per_sample));
  }

  auto target = create_target(folder, stem);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path path = target->second;
  auto writer = wav::WavWriter::create(std::make_unique<wav::FileOutput>(std::move(target->first)), spec);
  std::expected<void, std::string> done;
  if (!writer) {
    done = std::unexpected(fmt::format("failed to create extraction: {}", writer.error()));
  } else {
    // Frame indices become sample counts: start frame 100 and end frame 250 in 2 channels skip 200
    // samples and copy 300.
    done = copy_frames(*reader, *writer, range.start_frame * spec.channels,
                       (range.end_frame - range.start_frame) * spec.channels);
    if (done) {
      if (auto ok = writer->finalize(); !ok) {
        done = std::unexpected(fmt::format("failed to finalize extraction: {}", ok.error()));
      }
    }
  }
  // Every failure after the file exists unlinks it, so a failed extraction leaves no partial file
  // behind.
  if (!done) {
    ::unlink(path.c_str());
    return std::unexpected(std::move(done.error()));
  }
  return path;
}

void record_extracted_range(std::vector<EditSelection>& ranges, double start, double end) {
  // The zero test uses float, the same measure prepare_range_extraction applies to the play range.
  if (static_cast<float>(end - start) == 0.0f) return;
  ranges.push_back(audio::new_edit_selection(static_cast<float>(start), static_cast<float>(end)));
  // std::strong_order is a total order on doubles, so the sort stays well defined even with NaN
  // ends; stable_sort keeps equal starts in insertion order.
  std::stable_sort(ranges.begin(), ranges.end(), [](const EditSelection& a, const EditSelection& b) {
    return std::strong_order(a.start, b.start) < 0;
  });
  std::vector<EditSelection> merged;
  for (const EditSelection& range : ranges) {
    // A range starting at most 1e-6 past the previous end folds into it: [0.1, 0.3] then
    // [0.3000005, 0.5] become [0.1, 0.5], clamped to 0..1 with its ends in order.
    if (!merged.empty() && range.start <= merged.back().end + 1e-6) {
      const double lo = std::clamp(merged.back().start, 0.0, 1.0);
      const double hi = std::clamp(std::max(merged.back().end, range.end), 0.0, 1.0);
      EditSelection folded;
      folded.start = std::min(lo, hi);
      folded.end = std::max(lo, hi);
      merged.back() = folded;
    } else {
      merged.push_back(range);
    }
  }
  ranges = std::move(merged);
}

std::expected<fs::path, std::string> extract_range_to_folder(WaveformState& state, const fs::path& folder) {
  auto request = prepare_range_extraction(state);
  if (!request) return std::unexpected(std::move(request.error()));
  const LoadedSample& loaded = *state.loaded;
  auto path = copy_wav_frame_range(loaded.path, folder, *loaded.bytes, *request);
  if (!path) return std::unexpected(std::move(path.error()));
  // Recorded only after the file has been written, so a failed copy leaves extracted_ranges
  // unchanged.
  record_extracted_range(state.extracted_ranges, request->range.start, request->range.end);
  return path;
}

std::expected<fs::path, std::string> extract_play_range_beside_source(WaveformState& state) {
  // The range checks run before the folder check, so a missing range or sample is reported first;
  // extract_range_to_folder repeats them.
  auto request = prepare_range_extraction(state);
  if (!request) return std::unexpected(std::move(request.error()));
  const fs::path folder = state.loaded->path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("Source sample has no parent folder"));
  return extract_range_to_folder(state, folder);
}

}  // namespace ombrel::gui_app::waveform
