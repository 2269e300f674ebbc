/*
 * Maps a cursor kind to its CSS name through a fixed table of twelve names; any kind past the end
 * gets "default".
 */
#include "gui_runtime/native_plume/generic_runtime/input/cursor_names.h"

#include <array>

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

const char* cursor_css_name(std::uint8_t kind) {
  static constexpr std::array<const char*, 12> kNames{
      "default", "pointer",   "text",      "crosshair", "grab",      "grabbing",
      "move",    "ew-resize", "w-resize",  "e-resize",  "ns-resize", "not-allowed",
  };
  return kind < kNames.size() ? kNames[kind] : kNames[0];
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
