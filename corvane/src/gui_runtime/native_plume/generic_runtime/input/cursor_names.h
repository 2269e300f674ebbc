// The cursor a window shows for each `CursorKind`, by CSS cursor name.
#pragma once

#include <cstdint>

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

// 0 "default" .. 11 "not-allowed"; 12 (no choice) and unknown kinds give
// "default".
const char* cursor_css_name(std::uint8_t kind);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
