// The bytes of a loaded audio file, held once in memory and shared read-only
// by everything that plays or decodes them (the player, decode threads, the
// waveform pipeline). Immutable after construction, so any number of threads
// may read them at once without a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ombrel::audio {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline SharedBytes make_shared_bytes(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace ombrel::audio
