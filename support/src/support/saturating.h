// Float-to-integer conversions that never invoke undefined behaviour: values
// beyond the target's range saturate at its limits and NaN gives 0. A plain
// static_cast of such a value is undefined in C++ (1.0f * 2^31 does not fit an
// int32_t), so every float-to-integer conversion goes through these.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace support {

template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F value) {
  if (std::isnan(value)) return 0;
  // Compare in long double so that the limits themselves are represented
  // exactly enough for the boundary tests below.
  constexpr long double lo = static_cast<long double>(std::numeric_limits<I>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<I>::max());
  const long double v = static_cast<long double>(value);
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);  // truncates toward zero
}

// Rounds half away from zero (std::round), then saturates.
template <std::integral I, std::floating_point F>
I saturating_round(F value) {
  return saturating_cast<I>(std::round(value));
}

}  // namespace support
