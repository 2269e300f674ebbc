#pragma once

namespace ombrel::audio::decoder {

// Routes FFmpeg's own log to the slog target for FFmpeg messages at debug
// level (FFmpeg's verbose and debug chatter at trace level). Installed once
// per process; later calls do nothing.
void route_ffmpeg_log();

}  // namespace ombrel::audio::decoder
