// The 64-bit id of a converted view node. Explicit numeric ids are used as
// given, string keys are hashed along the path from the root, and elements
// without either draw small running numbers (gui/tree/conversion.h).
#pragma once

#include <cstdint>

namespace corvane::gui {

using NodeId = std::uint64_t;

}  // namespace corvane::gui
