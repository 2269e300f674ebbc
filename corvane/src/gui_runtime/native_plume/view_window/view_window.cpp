/*
 * Implements the view-window arithmetic on unsigned frame counts. Each operation that takes a
 * minimum first runs its window through normalise, which yields the clamped total, the shortest
 * allowed length, and a length and start that fit. Zoom, scroll and pan then work out a new start
 * in float, and zoom also a new length. placed then pulls that start back so the window ends at or
 * before the total. The four leading queries skip normalise and guard their divisions with
 * max(total, 1) instead.
 */
#include "gui_runtime/native_plume/view_window/view_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/saturating.h"

namespace corvane::gui_runtime::native_plume::view_window {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Subtraction that stops at 0 instead of wrapping.
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

struct Normal {
  std::uint64_t total;     // T
  std::uint64_t shortest;  // N = min(T, M)
  std::uint64_t start;     // S
  std::uint64_t len;       // L
};

// Example: start 90, end 95, total 100, minimum 10 gives len 5, raised to 10, and start min(90,
// 100 - 10) = 90, so the window is [90, 100). With total 3 the length becomes min(10, 3) = 3.
Normal normalise(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum) {
  const std::uint64_t t = std::max<std::uint64_t>(total, 1);
  const std::uint64_t m = std::max<std::uint64_t>(minimum, 1);
  const std::uint64_t n = std::min(t, m);
  std::uint64_t len = view_window_len(start, end);
  if (len < n) len = m;
  len = std::min(len, t);
  // len never exceeds t here, so t - len cannot wrap.
  return {t, n, std::min(start, t - len), len};
}

float clamp_unit(float v, float otherwise) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : otherwise; }

// Needs w.len <= w.total, which normalise and zoom's clamp guarantee; the returned end then never
// passes total.
ViewWindow placed(const Normal& w, std::uint64_t start) {
  const std::uint64_t s = std::min(start, w.total - w.len);
  return {s, s + w.len};
}

}  // namespace

std::uint64_t view_window_len(std::uint64_t start, std::uint64_t end) {
  return std::max<std::uint64_t>(sub(end, start), 1);
}

float view_window_scroll_ratio(std::uint64_t start, std::uint64_t end, std::uint64_t total) {
  const std::uint64_t len = view_window_len(start, end);
  // This also covers total 0, since len is at least 1, so the divisor below is always at least 1.
  if (len >= total) return 0.0f;
  return static_cast<float>(start) / static_cast<float>(std::max<std::uint64_t>(total, 1) - len);
}

float view_window_fraction(std::uint64_t start, std::uint64_t end, std::uint64_t total) {
  return static_cast<float>(view_window_len(start, end)) / static_cast<float>(std::max<std::uint64_t>(total, 1));
}

ViewWindow full_view_window(std::uint64_t total) { return {0, std::max<std::uint64_t>(total, 1)}; }

ViewWindow clamp_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum) {
  const Normal w = normalise(start, end, total, minimum);
  return {w.start, w.start + w.len};
}

ViewWindow zoom_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum,
                            float factor, float anchor) {
  Normal w = normalise(start, end, total, minimum);
  const float a = clamp_unit(anchor, 0.5f);
  const float f = std::isfinite(factor) && factor > 1.1920929e-7f ? factor : 1.0f;
  const float lo = static_cast<float>(w.shortest);
  const float hi = static_cast<float>(w.total);
  // Example: start 100, len 200, factor 0.5, anchor 0.25 gives new_len 100 and start round(100 +
  // 0.25 x 100) = 125, so frame 150 stays a quarter of the way in.
  const float new_len_f = std::clamp(std::round(static_cast<float>(w.len) * f), lo, hi);
  std::uint64_t new_len = support::saturating_cast<std::uint64_t>(new_len_f);
  const float new_start_f =
      std::round(static_cast<float>(w.start) + a * (static_cast<float>(w.len) - static_cast<float>(new_len)));
  // Growing the window can make the shifted start negative; it stops at 0 and placed fits the
  // rest.
  const std::uint64_t new_start = support::saturating_cast<std::uint64_t>(std::max(new_start_f, 0.0f));
  // The f32 round trip may leave the integer range by a few frames.
  new_len = std::clamp(new_len, w.shortest, w.total);
  w.len = new_len;
  return placed(w, new_start);
}

ViewWindow scroll_view_window_to_ratio(std::uint64_t start, std::uint64_t end, std::uint64_t total,
                                       std::uint64_t minimum, float ratio) {
  const Normal w = normalise(start, end, total, minimum);
  const float r = clamp_unit(ratio, 0.0f);
  // Example: total 1000, len 200, ratio 0.5 puts the start at 400, giving [400, 600).
  return placed(w, support::saturating_round<std::uint64_t>(r * static_cast<float>(w.total - w.len)));
}

ViewWindow pan_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum,
                           float delta) {
  const Normal w = normalise(start, end, total, minimum);
  const float d = std::isfinite(delta) ? delta : 0.0f;
  const std::int64_t shift = support::saturating_round<std::int64_t>(d * static_cast<float>(w.len));
  std::uint64_t moved = w.start;
  if (shift >= 0) {
    const auto up = static_cast<std::uint64_t>(shift);
    // A shift past the top stops at kMax; placed then pulls the start back to total - len.
    moved = up > kMax - w.start ? kMax : w.start + up;
  } else {
    // -(shift + 1) + 1 avoids negating the most negative value.
    const std::uint64_t down = static_cast<std::uint64_t>(-(shift + 1)) + 1;
    moved = sub(w.start, down);
  }
  return placed(w, moved);
}

float ratio_in_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum,
                           float fraction) {
  const Normal w = normalise(start, end, total, minimum);
  const double f = clamp_unit(fraction, 0.0f);
  // Example: start 400, len 200, total 1000, fraction 0.5 gives (400 + 100) / 1000 = 0.5.
  const double r = (static_cast<double>(w.start) + f * static_cast<double>(w.len)) / static_cast<double>(w.total);
  return std::clamp(static_cast<float>(r), 0.0f, 1.0f);
}

}  // namespace corvane::gui_runtime::native_plume::view_window
