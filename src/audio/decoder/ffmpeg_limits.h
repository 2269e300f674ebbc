#pragma once

#include <cstddef>

namespace ombrel::audio::decoder {

// The largest single allocation FFmpeg may make. Far above any packet, frame
// or tag of a real file, yet a damaged header's size (a WAV tag declaring
// 2 GB) fails at once instead of reserving and zeroing that memory.
inline constexpr std::size_t kFfmpegMaxAllocation = std::size_t{256} << 20;

// Caps FFmpeg's allocations at kFfmpegMaxAllocation for the whole process.
// Done once, before the first file is opened; later calls do nothing.
void cap_ffmpeg_allocations();

}  // namespace ombrel::audio::decoder
