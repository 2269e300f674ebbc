/*
 * Checks the numeric helpers: float bounds that give a stated value for NaN, unsigned add,
 * subtract and multiply that stop at 0 or the type's maximum, and float-to-integer casts and
 * rounding that saturate instead of overflowing.
 */
#include "support/numeric_rules.h"
#include "support/saturating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NumericRules, FloatLimitsStateTheirNaNResult) {
  struct Case {
    const char* rule;
    float got;
    float want;
  };
  // Every NaN case expects a number, so the exact EXPECT_EQ below can pass; a NaN result would
  // always fail it.
  const Case cases[] = {
      {"clamp inside", support::clamp_nan_to_low(0.5f, 0.0f, 1.0f), 0.5f},
      {"clamp below", support::clamp_nan_to_low(-2.0f, 0.0f, 1.0f), 0.0f},
      {"clamp above", support::clamp_nan_to_low(5.0f, 0.0f, 4.0f), 4.0f},
      {"clamp NaN", support::clamp_nan_to_low(kNaN, 0.0f, 4.0f), 0.0f},
      {"clamp -inf", support::clamp_nan_to_low(-kInf, 0.0f, 1.0f), 0.0f},
      {"at_least below", support::at_least(-1.0f, 0.0f), 0.0f},
      {"at_least above", support::at_least(3.0f, 0.0f), 3.0f},
      {"at_least NaN", support::at_least(kNaN, -1.0f), -1.0f},
      {"at_most above", support::at_most(2.0f, 1.0f), 1.0f},
      {"at_most NaN", support::at_most(kNaN, 1.0f), 1.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.rule;
}

TEST(NumericRules, UnsignedArithmeticStopsAtTheLimits) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(support::saturating_add<std::uint64_t>(kMax - 1, 5), kMax);
  EXPECT_EQ(support::saturating_add<std::uint64_t>(2, 3), 5u);
  EXPECT_EQ(support::saturating_sub<std::uint64_t>(2, 3), 0u);
  EXPECT_EQ(support::saturating_sub<std::uint64_t>(9, 3), 6u);
  // kMax / 2 is 2^63 - 1, and three times that exceeds 2^64 - 1, so the product saturates.
  EXPECT_EQ(support::saturating_mul<std::uint64_t>(kMax / 2, 3), kMax);
  // A zero factor gives zero even with kMax as the other operand.
  EXPECT_EQ(support::saturating_mul<std::uint64_t>(0, kMax), 0u);
  EXPECT_EQ(support::saturating_mul<std::uint64_t>(4, 6), 24u);
}

TEST(NumericRules, FloatToIntegerSaturatesAndRoundsHalfAwayFromZero) {
  // 1.0f * 2^31 does not fit an int32: a plain cast would be undefined.
  EXPECT_EQ(support::saturating_cast<std::int32_t>(2147483648.0f), std::numeric_limits<std::int32_t>::max());
  // Negative values and NaN both map to 0 for an unsigned target.
  EXPECT_EQ(support::saturating_cast<std::uint64_t>(-3.5), 0u);
  EXPECT_EQ(support::saturating_cast<std::uint64_t>(std::nan("")), 0u);
  EXPECT_EQ(support::saturating_cast<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, not the even neighbour 2 or -2.
  EXPECT_EQ(support::saturating_round<std::int64_t>(2.5), 3);
  EXPECT_EQ(support::saturating_round<std::int64_t>(-2.5), -3);
  // This is the largest float below 0.5, so it must round to 0. Computing floor(x + 0.5) in float
  // would give 1, because that sum rounds up to 1.0.
  EXPECT_EQ(support::saturating_round<std::int64_t>(0.49999997f), 0);
}

}  // namespace
