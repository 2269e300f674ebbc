// Gives a test element a numeric id that is collected before conversion, so
// the test can find its node again by that id.
#pragma once

#include <cstdint>

#include "gui/element/element.h"

namespace corvane_test {

inline corvane::gui::element::Element with_id(corvane::gui::element::Element e, std::uint64_t id) {
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

}  // namespace corvane_test
