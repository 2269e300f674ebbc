/*
 * Installs a process-wide FFmpeg log callback once. The callback maps FFmpeg's level onto slog and
 * collects each thread's fragments until a whole line can be emitted under the FFmpeg target.
 */
#include "audio/decoder/ffmpeg_log.h"

#include <cstdarg>
#include <mutex>
#include <string>

#include "audio/decoder/decoder.h"
#include "support/slog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace ombrel::audio::decoder {
namespace {

void forward(void* avcl, int level, const char* fmt, va_list args) {
  if (level > AV_LOG_DEBUG) return;  // trace-level FFmpeg output is never wanted
  // FFmpeg levels grow with chattiness: info and more severe become Debug, and verbose and debug
  // become Trace.
  const slog::Level ours = level <= AV_LOG_INFO ? slog::Level::Debug : slog::Level::Trace;
  if (!slog::enabled(ours, kFfmpegLogTarget)) return;
  // FFmpeg may emit one line in several calls; collect until the newline.
  thread_local std::string pending;
  // Kept per thread beside `pending`, so av_log_format_line2 knows whether the next fragment
  // starts a new line and needs its prefix.
  thread_local int print_prefix = 1;
  char fragment[1024];
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(avcl, level, fmt, copy, fragment, sizeof fragment, &print_prefix);
  va_end(copy);
  pending += fragment;
  // A fragment without a trailing newline waits in `pending` for the rest of its line.
  if (pending.empty() || pending.back() != '\n') return;
  while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r')) pending.pop_back();
  if (!pending.empty()) slog::emit(ours, kFfmpegLogTarget, pending, {{"ffmpeg_level", level}});
  pending.clear();
}

}  // namespace

void route_ffmpeg_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(forward); });
}

}  // namespace ombrel::audio::decoder
