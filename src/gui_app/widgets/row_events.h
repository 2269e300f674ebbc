// What the list rows hand back: the folder tree row, the sample row, the
// collection swatch and the sample list's drop target. Each is one event of
// a gesture; the element's mapper turns it into the browser's message.
#pragma once

#include <cstdint>

#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::widgets {

enum class RowDragPhase : std::uint32_t { Started = 0, Moved = 1, Ended = 2 };

struct FolderRowEvent {
  enum class Kind : std::uint8_t { Drag, Click, SecondaryPress, Drop, Hover };
  Kind kind = Kind::Click;
  RowDragPhase phase = RowDragPhase::Started;  // Drag only
  float x = 0.0f;                              // Drag, SecondaryPress, Hover
  float y = 0.0f;
  friend bool operator==(const FolderRowEvent&, const FolderRowEvent&) = default;
};

struct SampleRowEvent {
  enum class Kind : std::uint8_t { Drag, Click, SecondaryPress };
  Kind kind = Kind::Click;
  RowDragPhase phase = RowDragPhase::Started;  // Drag only
  float x = 0.0f;                              // Drag, SecondaryPress
  float y = 0.0f;
  messages::ClickModifiers modifiers;  // Click: the keys held at the release
  friend bool operator==(const SampleRowEvent&, const SampleRowEvent&) = default;
};

struct CollectionSwatchEvent {
  enum class Kind : std::uint8_t { Click, Drop, Hover };
  Kind kind = Kind::Click;
  float x = 0.0f;  // Hover
  float y = 0.0f;
  friend bool operator==(const CollectionSwatchEvent&, const CollectionSwatchEvent&) = default;
};

// An internal drag released over the sample list.
struct SampleListDrop {
  friend bool operator==(const SampleListDrop&, const SampleListDrop&) = default;
};

}  // namespace ombrel::gui_app::widgets
