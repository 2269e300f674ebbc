/*
 * Builds a RatioSpan from two ratios in millionths: each is clamped to the whole and the two are
 * ordered, then millionths and thousandths are rounded half up from billionths.
 */
#include "gui/ratio_span.h"

#include <algorithm>

namespace corvane::gui {

RatioSpan new_ratio_span_ppm(std::uint32_t a, std::uint32_t b) {
  constexpr std::uint32_t kWhole = 1'000'000;
  // Clamping first keeps the product at most 1,000,000,000, which fits in u32.
  const std::uint32_t pa = std::min(a, kWhole) * 1000u;
  const std::uint32_t pb = std::min(b, kWhole) * 1000u;
  RatioSpan s;
  s.start_ppb = std::min(pa, pb);
  s.end_ppb = std::max(pa, pb);
  s.start_ppm = (s.start_ppb + 500u) / 1000u;
  s.end_ppm = (s.end_ppb + 500u) / 1000u;
  s.start_permille = static_cast<std::uint16_t>((s.start_ppm + 500u) / 1000u);
  s.end_permille = static_cast<std::uint16_t>((s.end_ppm + 500u) / 1000u);
  return s;
}

}  // namespace corvane::gui
