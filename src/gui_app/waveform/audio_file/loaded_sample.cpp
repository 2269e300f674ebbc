/*
 * Builds the placeholder record used when no sample is loaded, and the cache key that ties a
 * loaded sample to its path and its shape.
 */
#include "gui_app/waveform/audio_file/loaded_sample.h"

#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "support/siphash.h"

namespace ombrel::gui_app::waveform::audio_file {

LoadedSample empty_loaded_sample() {
  return build_gpu_signal_summary({}, audio::make_shared_bytes({}), 0, 1, std::vector<float>{0.0f});
}

std::uint64_t hash_path_key(const std::filesystem::path& path, std::uint64_t frames, std::uint32_t sample_rate,
                            std::uint64_t channels) {
  support::SipHasher13 hasher(0, 0);
  // Paths that compare equal as paths ("a//b", "a/./b") give the same key.
  for (const auto& component : path) {
    const std::string& text = component.native();
    if (text.empty() || text == ".") continue;
    // Writing each component's length before its bytes keeps the boundaries in the hash, so
    // components "ab" then "c" and "a" then "bc" give different keys.
    hasher.write_u64(text.size());
    hasher.write(text.data(), text.size());
  }
  // The shape follows the path, so the same file with another frame count, rate or channel count
  // gets another key.
  hasher.write_u64(frames);
  hasher.write_u32(sample_rate);
  hasher.write_u64(channels);
  return hasher.finish();
}

}  // namespace ombrel::gui_app::waveform::audio_file
