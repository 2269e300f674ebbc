/*
 * Converts an optional edit selection, whose positions are fractions of the file, into fixed-point
 * fields: the span in millionths, and for each fade its inner and outer edges in both millionths
 * and thousandths plus its curve in thousandths. Fade edges are computed from the selection's
 * width, limited to 0..1, then rounded.
 */
#include "gui_app/waveform_actions/pack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ombrel::gui_app::waveform_actions {

namespace {

// Rounds halves away from zero; below 0 gives 0. The callers limit the
// fraction to 0..1 first, so the product always fits.
std::uint32_t to_ppm(float v) {
  // For 0.1234567 the product 123456.7 rounds to 123457.
  const double r = std::round(static_cast<double>(v) * 1'000'000.0);
  // Negative, zero and NaN products all give 0.
  if (!(r > 0.0)) return 0;
  // Limits the value to the largest 32-bit value before the cast.
  return static_cast<std::uint32_t>(std::min(r, 4'294'967'295.0));
}

std::uint16_t to_permille(float v) {
  // For 0.4567 the product 456.7 rounds to 457.
  const double r = std::round(static_cast<double>(v) * 1000.0);
  if (!(r > 0.0)) return 0;
  return static_cast<std::uint16_t>(std::min(r, 65535.0));
}

// NaN counts as 0.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

std::uint32_t span_end_ppm(float v) {
  // Any end beyond the file packs as exactly 1,000,000; negatives and NaN pack as 0.
  if (v > 1.0f) return 1'000'000;
  return to_ppm(v > 0.0f ? v : 0.0f);
}

}  // namespace

waveform::PackedEditSelection pack_waveform_view_state(const std::optional<waveform::EditSelection>& selection) {
  waveform::PackedEditSelection packed;
  if (!selection) return packed;
  const float s = static_cast<float>(selection->start);
  const float e = static_cast<float>(selection->end);
  // Width that scales the fade lengths; the absolute value keeps it positive when end precedes
  // start.
  const float w = static_cast<float>(std::fabs(selection->end - selection->start));
  packed.span = corvane::gui::new_ratio_span_ppm(span_end_ppm(s), span_end_ppm(e));
  if (const auto& fade = selection->fade_in) {
    // The fade-in's inner edge lies length widths after the start and its outer edge outer_extent
    // widths before it; with start 0.2, width 0.5, length 0.1 and extent 0.2, inner is 0.25 and
    // outer 0.1.
    const float inner = unit(s + fade->length * w);
    const float outer = unit(s - fade->outer_extent * w);
    packed.fade_in_inner_ppm = to_ppm(inner);
    packed.fade_in_outer_ppm = to_ppm(outer);
    packed.fade_in_inner_permille = to_permille(inner);
    packed.fade_in_outer_permille = to_permille(outer);
    packed.fade_in_curve_permille = to_permille(unit(fade->curve));
  }
  if (const auto& fade = selection->fade_out) {
    // Mirrors the fade-in from the end: the inner edge moves back toward the start and the outer
    // edge past the end.
    const float inner = unit(e - fade->length * w);
    const float outer = unit(e + fade->outer_extent * w);
    packed.fade_out_inner_ppm = to_ppm(inner);
    packed.fade_out_outer_ppm = to_ppm(outer);
    packed.fade_out_inner_permille = to_permille(inner);
    packed.fade_out_outer_permille = to_permille(outer);
    packed.fade_out_curve_permille = to_permille(unit(fade->curve));
  }
  packed.present = true;
  return packed;
}

}  // namespace ombrel::gui_app::waveform_actions
