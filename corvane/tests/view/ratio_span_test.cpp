/*
 * Checks new_ratio_span_ppm against a table. The two inputs come back ordered, each is clamped to
 * 1000000, and each is repeated as parts per billion and as thousandths rounded half up (999500
 * gives 1000, 999499 gives 999).
 */
#include <gtest/gtest.h>

#include "gui/ratio_span.h"

namespace {

using corvane::gui::new_ratio_span_ppm;
using corvane::gui::RatioSpan;

TEST(RatioSpan, Table) {
  struct Case {
    std::uint32_t a, b;
    RatioSpan expect;
  };
  const Case cases[] = {
      {250000, 750000, {250000, 750000, 250000000, 750000000, 250, 750}},
      {750000, 250000, {250000, 750000, 250000000, 750000000, 250, 750}},
      {1500000, 0, {0, 1000000, 0, 1000000000, 0, 1000}},
      {0xffffffffu, 0xffffffffu, {1000000, 1000000, 1000000000, 1000000000, 1000, 1000}},
      {999500, 999499, {999499, 999500, 999499000, 999500000, 999, 1000}},
      {0, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(new_ratio_span_ppm(c.a, c.b), c.expect) << c.a << " " << c.b;
}

}  // namespace
