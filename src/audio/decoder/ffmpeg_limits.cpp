/*
 * Installs FFmpeg's allocation cap exactly once per process, even when called from several threads
 * at once.
 */
#include "audio/decoder/ffmpeg_limits.h"

#include <mutex>

extern "C" {
#include <libavutil/mem.h>
}

namespace ombrel::audio::decoder {

void cap_ffmpeg_allocations() {
  static std::once_flag once;
  std::call_once(once, [] { av_max_alloc(kFfmpegMaxAllocation); });
}

}  // namespace ombrel::audio::decoder
