// What an application offers for dragging files out of a window, and what it
// gets back when the drag has ended.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::application::runtime {

// The effect the drop target chose; `Cancelled` also covers "nothing dropped".
enum class ExternalDragOutcome : std::uint8_t { Cancelled = 0, Copied = 1, Moved = 2, Linked = 3 };

// The outcome of a finished drag, or the text of its failure.
using ExternalDragResult = std::expected<ExternalDragOutcome, std::string>;

template <class Msg>
struct ExternalDragRequest {
  std::vector<std::filesystem::path> paths;  // offered in this order
  std::string label;                         // shown in the drag image
  // Turns the result into one application message; empty when the result is
  // of no interest. Called at most once.
  std::move_only_function<Msg(ExternalDragResult)> on_finish;
};

}  // namespace corvane::application::runtime
