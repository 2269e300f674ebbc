// The records of the batch normalize job: its progress report, the values
// the finish handler needs back, and its result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::gui_app::jobs {

// The running normalize job as last reported; shown by the status bar as
// "Normalizing {label} | {done}/{total} | {current}".
struct NormalizeProgress {
  std::string label;    // "1 sample", "3 samples"
  std::string current;  // display name of the file being worked on
  std::uint64_t job_id = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const NormalizeProgress&, const NormalizeProgress&) = default;
};

// What the queueing command knew of the loaded sample, handed back unchanged
// so the finish handler can reload and resume it.
struct NormalizeHandBack {
  std::optional<std::filesystem::path> loaded_path;
  bool loaded_in_batch_and_playing = false;
  std::optional<float> playhead;
  std::optional<std::pair<float, float>> play_span;
  friend bool operator==(const NormalizeHandBack&, const NormalizeHandBack&) = default;
};

struct NormalizeFinished {
  NormalizeHandBack hand_back;
  std::uint64_t job_id = 0;
  std::vector<std::filesystem::path> normalized;  // in batch order, failures left out
  std::optional<std::string> last_error;
  friend bool operator==(const NormalizeFinished&, const NormalizeFinished&) = default;
};

}  // namespace ombrel::gui_app::jobs
