// Small numeric rules with their not-a-number behaviour spelt out in the name,
// so that a call site says which one it wants. The standard functions differ:
// std::max(-1.f, NaN) and fmaxf give -1, std::max(NaN, -1.f) gives NaN, and
// std::clamp passes NaN through only because every comparison with it is false.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace support {

// v limited to [lo, hi]; NaN gives lo.
template <std::floating_point F>
constexpr F clamp_nan_to_low(F v, F lo, F hi) {
  if (std::isnan(v)) return lo;
  return v < lo ? lo : (v > hi ? hi : v);
}

// v, but not below lo; NaN gives lo.
template <std::floating_point F>
constexpr F at_least(F v, F lo) {
  return (v >= lo) ? v : lo;
}

// v, but not above hi; NaN gives hi.
template <std::floating_point F>
constexpr F at_most(F v, F hi) {
  return (v <= hi) ? v : hi;
}

// Unsigned arithmetic that stops at the type's limits instead of wrapping.
template <std::unsigned_integral U>
constexpr U saturating_add(U a, U b) {
  const U sum = static_cast<U>(a + b);
  return sum < a ? std::numeric_limits<U>::max() : sum;
}

template <std::unsigned_integral U>
constexpr U saturating_sub(U a, U b) {
  return a > b ? static_cast<U>(a - b) : U{0};
}

template <std::unsigned_integral U>
constexpr U saturating_mul(U a, U b) {
  if (a != 0 && b > std::numeric_limits<U>::max() / a) return std::numeric_limits<U>::max();
  return static_cast<U>(a * b);
}

}  // namespace support
