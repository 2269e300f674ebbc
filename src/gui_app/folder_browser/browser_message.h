// The folder browser's messages: what the sources pane (sources, folder rows,
// collection rows, the collections splitter) and the sample list's header
// send, and the folder picker's answer for a new source.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "gui_app/folder_browser/paths.h"

namespace ombrel::gui_app::folder_browser {

enum class DragPhase : std::uint8_t { Started, Moved, Ended };

// A pointer position in logical pixels (x, y).
using PointerPosition = std::pair<float, float>;

// What a rename input sends: every edit, the submit, or something else (ignored).
struct RenameEditEvent {
  enum class Kind : std::uint8_t { Changed, Submitted, Other };
  Kind kind = Kind::Changed;
  std::string text;
  friend bool operator==(const RenameEditEvent&, const RenameEditEvent&) = default;
};

struct FolderBrowserMessage {
  struct AddSource {
    friend bool operator==(const AddSource&, const AddSource&) = default;
  };
  struct SelectSource {
    std::string id;
    friend bool operator==(const SelectSource&, const SelectSource&) = default;
  };
  struct OpenSourceContextMenu {
    PointerPosition position;
    std::string id;
    friend bool operator==(const OpenSourceContextMenu&, const OpenSourceContextMenu&) = default;
  };
  struct OpenFolderContextMenu {
    PointerPosition position;
    PathKey path;
    friend bool operator==(const OpenFolderContextMenu&, const OpenFolderContextMenu&) = default;
  };
  struct DropOnFolder {
    PathKey path;
    friend bool operator==(const DropOnFolder&, const DropOnFolder&) = default;
  };
  struct ResizeCollections {
    DragPhase phase = DragPhase::Started;
    PointerPosition position;
    friend bool operator==(const ResizeCollections&, const ResizeCollections&) = default;
  };
  struct DropOnCollection {
    std::uint8_t index = 0;
    friend bool operator==(const DropOnCollection&, const DropOnCollection&) = default;
  };
  struct BeginRename {
    friend bool operator==(const BeginRename&, const BeginRename&) = default;
  };
  struct BeginNewFolder {
    friend bool operator==(const BeginNewFolder&, const BeginNewFolder&) = default;
  };
  struct RenameInput {
    RenameEditEvent event;
    friend bool operator==(const RenameInput&, const RenameInput&) = default;
  };
  struct SortBy {
    std::string key;
    friend bool operator==(const SortBy&, const SortBy&) = default;
  };
  struct ResizeColumn {
    DragPhase phase = DragPhase::Started;
    float x = 0.0f;
    std::string key;
    friend bool operator==(const ResizeColumn&, const ResizeColumn&) = default;
  };
  struct MoveColumn {
    DragPhase phase = DragPhase::Started;
    float x = 0.0f;
    std::string key;
    friend bool operator==(const MoveColumn&, const MoveColumn&) = default;
  };
  // The folder picker's answer to `AddSource` (none: cancelled), with the
  // instant the request started.
  struct AddSourcePicked {
    std::optional<std::filesystem::path> folder;
    std::chrono::steady_clock::time_point started;
    friend bool operator==(const AddSourcePicked&, const AddSourcePicked&) = default;
  };
  // A click on a folder row.
  struct ActivateFolder {
    PathKey path;
    friend bool operator==(const ActivateFolder&, const ActivateFolder&) = default;
  };
  // A drag gesture on a folder row.
  struct FolderRowDrag {
    DragPhase phase = DragPhase::Started;
    PointerPosition position;
    PathKey path;
    friend bool operator==(const FolderRowDrag&, const FolderRowDrag&) = default;
  };
  struct FolderRowHover {
    PointerPosition position;
    PathKey path;
    friend bool operator==(const FolderRowHover&, const FolderRowHover&) = default;
  };
  struct FolderRowLeave {
    PointerPosition position;
    friend bool operator==(const FolderRowLeave&, const FolderRowLeave&) = default;
  };
  struct CollectionClick {
    std::uint8_t index = 0;
    friend bool operator==(const CollectionClick&, const CollectionClick&) = default;
  };
  struct CollectionHover {
    std::uint8_t index = 0;
    PointerPosition position;
    friend bool operator==(const CollectionHover&, const CollectionHover&) = default;
  };

  std::variant<AddSource, SelectSource, OpenSourceContextMenu, ActivateFolder, OpenFolderContextMenu, FolderRowDrag,
               FolderRowHover, FolderRowLeave, DropOnFolder, ResizeCollections, CollectionClick, CollectionHover,
               DropOnCollection, BeginRename, BeginNewFolder, RenameInput, SortBy, ResizeColumn, MoveColumn,
               AddSourcePicked>
      value;

  friend bool operator==(const FolderBrowserMessage&, const FolderBrowserMessage&) = default;
};

}  // namespace ombrel::gui_app::folder_browser
