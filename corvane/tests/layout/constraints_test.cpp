/*
 * Checks that the layout pass's constraint sanitizer and size clamp repair bad input in a fixed
 * order. Each repair logs a warning with its text and code against the node it was given. A
 * `PassFixture` supplies the pass and collects its output. `expect_warnings` compares those
 * warnings in order and in number. Floats are compared by bit pattern, so the sign of zero and
 * infinities are checked exactly.
 */
#include "layout_fixture.h"

namespace layout_test {
namespace {

using C = LayoutWarningCode;
namespace t = warning_text;

// One expected warning: its text and its code.
struct Expected {
  std::string_view message;
  C code;
};

// Checks the warning count before indexing, so an extra or missing warning fails at once instead
// of reading out of range.
void expect_warnings(const PassFixture& f, const std::vector<Expected>& expected, std::uint64_t node) {
  ASSERT_EQ(f.output.warnings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(f.output.warnings[i].message, expected[i].message) << "warning " << i;
    EXPECT_EQ(f.output.warnings[i].code, expected[i].code) << "warning " << i;
    EXPECT_EQ(f.output.warnings[i].node, node);
  }
}

// `EXPECT_EQ` on floats treats -0.0 and 0.0 as equal; comparing the bits proves that a negative
// zero minimum is passed through unchanged.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(ClampConstraints, SanitizesInFixedOrderWithWarnings) {
  struct Case {
    const char* name;
    LayoutConstraints in;
    LayoutConstraints out;
    std::vector<Expected> warnings;
  };
  // Traced order for the second case. NaN min width becomes 0 and NaN max width becomes infinity,
  // each with a non-finite warning. Then min height -5 is raised to 0. Finally max height -10 lies
  // below the min of 0, is normalized to 0, and warns last.
  const std::vector<Case> cases = {
      {"default constraints warn on both unbounded maximums",
       {0, kInf, 0, kInf},
       {0, kInf, 0, kInf},
       {{t::kMaxWidthNonFinite, C::Clamped}, {t::kMaxHeightNonFinite, C::Clamped}}},
      {"NaN minimums and negative height limits",
       {kNaN, kNaN, -5, -10},
       {0, kInf, 0, 0},
       {{t::kMinWidthNonFinite, C::Clamped},
        {t::kMaxWidthNonFinite, C::Clamped},
        {t::kNegativeMinHeight, C::Clamped},
        {t::kHeightContradictory, C::Normalized}}},
      {"contradictory width",
       {50, 20, 0, 100},
       {50, 50, 0, 100},
       {{t::kWidthContradictory, C::Normalized}}},
      {"negative zero minimums pass unchanged", {-0.0f, 10, -0.0f, 10}, {-0.0f, 10, -0.0f, 10}, {}},
      {"negative infinity maximum becomes unbounded",
       {-kInf, -kInf, 3, 4},
       {0, kInf, 3, 4},
       {{t::kMinWidthNonFinite, C::Clamped}, {t::kMaxWidthNonFinite, C::Clamped}}},
      {"negative minimums and a finite negative maximum",
       {-1, -7, kInf, 5},
       {0, 0, 0, 5},
       {{t::kMinHeightNonFinite, C::Clamped},
        {t::kNegativeMinWidth, C::Clamped},
        {t::kWidthContradictory, C::Normalized}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassFixture f;
    // The node id 42 only tags the warnings.
    const LayoutConstraints out = clamp_constraints(f.pass, 42, c.in);
    EXPECT_TRUE(same_bits(out.min_width, c.out.min_width));
    EXPECT_TRUE(same_bits(out.max_width, c.out.max_width));
    EXPECT_TRUE(same_bits(out.min_height, c.out.min_height));
    EXPECT_TRUE(same_bits(out.max_height, c.out.max_height));
    expect_warnings(f, c.warnings, 42);
  }
}

TEST(ClampSize, LimitsToTheAxisAfterSanitizing) {
  struct Case {
    const char* name;
    LayoutConstraints constraints;
    float value;
    bool horizontal;
    float expected;
    std::vector<Expected> warnings;
  };
  // Infinity and NaN both count as non-finite and give the axis minimum, while a value above the
  // maximum is cut to it without a warning.
  const std::vector<Case> cases = {
      {"NaN gives the minimum", {10, 20, 0, 0}, kNaN, true, 10, {{t::kNonFiniteSize, C::Clamped}}},
      {"negative gives the minimum", {10, 20, 0, 0}, -3, true, 10, {{t::kNegativeSize, C::Clamped}}},
      {"above the maximum", {10, 20, 0, 0}, 25, true, 20, {}},
      {"inside", {10, 20, 0, 0}, 15, true, 15, {}},
      {"vertical axis", {10, 20, 2, 6}, 1, false, 2, {}},
      {"infinity is not a size", {0, 30, 0, 30}, kInf, false, 0, {{t::kNonFiniteSize, C::Clamped}}},
      // Sanitizing warnings come first, then the size's own.
      {"constraint warnings repeat before the size warning",
       {kNaN, kInf, 0, 5},
       -1,
       true,
       0,
       {{t::kMinWidthNonFinite, C::Clamped}, {t::kMaxWidthNonFinite, C::Clamped}, {t::kNegativeSize, C::Clamped}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassFixture f;
    // `clamp_size` sanitizes its constraints itself, so in the last case the constraint warnings
    // appear again before the size warning.
    EXPECT_EQ(clamp_size(f.pass, 7, c.constraints, c.value, c.horizontal), c.expected);
    expect_warnings(f, c.warnings, 7);
  }
}

}  // namespace
}  // namespace layout_test
