// The folder browser's pointer messages: what the sources pane's folder rows
// and collection rows send. The dispatcher's cases (sources, renames, drops,
// the splitter and the sample list's header) join this message with it.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

#include "gui_app/folder_browser/paths.h"

namespace ombrel::gui_app::folder_browser {

enum class DragPhase : std::uint8_t { Started, Moved, Ended };

// A pointer position in logical pixels (x, y).
using PointerPosition = std::pair<float, float>;

struct FolderBrowserMessage {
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

  std::variant<ActivateFolder, FolderRowDrag, FolderRowHover, FolderRowLeave, CollectionClick, CollectionHover> value;

  friend bool operator==(const FolderBrowserMessage&, const FolderBrowserMessage&) = default;
};

}  // namespace ombrel::gui_app::folder_browser
