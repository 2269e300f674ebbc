// What the application's file-drop hook hears of files dragged over and
// dropped on the main window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane::application::runtime {

struct NativeFileDropEvent {
  enum class Kind : std::uint8_t { Hovered = 0, HoverCancelled = 1, Dropped = 2 };
  // The topmost element under the pointer; none when the pointer is unknown
  // or nothing is hit.
  std::optional<std::uint64_t> target;
  std::optional<std::filesystem::path> path;  // none for a cancelled hover
  struct Position {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
  };
  std::optional<Position> position;  // logical
  Kind kind = Kind::Hovered;
  friend bool operator==(const NativeFileDropEvent&, const NativeFileDropEvent&) = default;
};

}  // namespace corvane::application::runtime
