// Comparing application messages in tests: the same alternative, and equal
// payloads where the payload can be compared.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::testing {

// A type qualifies when a const value compares with == to something convertible to bool;
// alternatives whose payload lacks this match on the alternative alone.
template <class T>
concept EqualityComparable = requires(const T& a) {
  { a == a } -> std::convertible_to<bool>;
};

inline bool same_message(const GuiMessage& a, const GuiMessage& b) {
  // Checking the index first means std::get<T>(b) below always finds the same alternative and
  // cannot throw bad_variant_access.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (EqualityComparable<T>) {
          return x == std::get<T>(b);
        } else {
          return true;
        }
      },
      a);
}

inline bool same_message(const std::optional<GuiMessage>& a, const std::optional<GuiMessage>& b) {
  // Two empty optionals match, and an empty one never matches a filled one; only two filled ones
  // reach the payload comparison.
  if (!a || !b) return !a && !b;
  return same_message(*a, *b);
}

inline std::string describe(const std::optional<GuiMessage>& m) {
  return m ? "message #" + std::to_string(m->index()) : std::string("no message");
}

}  // namespace ombrel::gui_app::testing
