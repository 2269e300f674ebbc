/*
 * Default block, skip and nth operations, each built from repeated next calls, so a source only
 * has to implement next.
 */
#include "audio/source/playback_source.h"

namespace ombrel::audio {

std::size_t PlaybackSource::next_block(std::span<float> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::optional<float> sample = next();
    if (!sample) return i;
    out[i] = *sample;
  }
  return out.size();
}

std::size_t PlaybackSource::advance_by(std::size_t n) {
  for (std::size_t taken = 0; taken < n; ++taken) {
    // Returns the samples still unskipped: n = 5 ending after 2 gives 3.
    if (!next()) return n - taken;
  }
  return 0;
}

std::optional<float> PlaybackSource::nth(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!next()) return std::nullopt;
  }
  return next();
}

}  // namespace ombrel::audio
