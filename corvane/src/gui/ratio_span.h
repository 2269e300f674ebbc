// A range of a whole given as two ratios, stored in fixed-point units at three
// precisions so that spans compare and hash exactly and a consumer picks the
// precision it needs without rounding floats again.
#pragma once

#include <cstdint>

namespace corvane::gui {

struct RatioSpan {
  std::uint32_t start_ppm = 0;  // millionths, 0..1,000,000
  std::uint32_t end_ppm = 0;
  std::uint32_t start_ppb = 0;  // billionths, 0..1,000,000,000
  std::uint32_t end_ppb = 0;
  std::uint16_t start_permille = 0;  // thousandths, 0..1000
  std::uint16_t end_permille = 0;
  friend bool operator==(const RatioSpan&, const RatioSpan&) = default;
};

// The two ends in millionths, in either order; each limited to 1,000,000.
RatioSpan new_ratio_span_ppm(std::uint32_t a, std::uint32_t b);

}  // namespace corvane::gui
