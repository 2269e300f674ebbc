// The result of a sample load: the file's bytes as read (playback plays them),
// its shape, and the GPU signal summary the waveform surface draws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "audio/shared_bytes.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"

namespace ombrel::gui_app::waveform::audio_file {

using corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::GpuSignalSummary;
using corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::SignalSummaryLevel;
using SummaryBuckets = std::vector<std::pair<float, float>>;

// Immutable once built; shared by reference counting.
struct LoadedSample {
  std::filesystem::path path;  // empty in the placeholder
  audio::SharedBytes bytes;    // the whole file exactly as read
  std::shared_ptr<const GpuSignalSummary> summary;
  std::uint64_t content_revision = 1;  // never 0
  std::uint64_t channels = 1;          // at least 1
  // Values of the mono signal: one per frame, or one per envelope value for
  // a file that was streamed; sample_rate counts the same values per second.
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;

  std::size_t byte_count() const { return bytes ? bytes->size() : 0; }
};

// The record for "no sample loaded": one silent frame at rate 0.
LoadedSample empty_loaded_sample();

// The signal surface's cache key of a loaded sample: SipHash-1-3 (keys 0) of
// the path component by component, then frames, sample rate and channels.
std::uint64_t hash_path_key(const std::filesystem::path& path, std::uint64_t frames, std::uint32_t sample_rate,
                            std::uint64_t channels);

}  // namespace ombrel::gui_app::waveform::audio_file
