#include "audio/fade_gain.h"

#include <algorithm>

#include "support/numeric_rules.h"

namespace ombrel::audio {
namespace {

float clamp01(float v) { return support::clamp_nan_to_low(v, 0.0f, 1.0f); }

}  // namespace

float fade_shape(float t, float curve) {
  // A NaN curve counts as linear, like a curve at or below 0.
  if (!(curve > 0.0f)) return t;
  const float smooth = (t * t * t) * (t * (6.0f * t - 15.0f) + 10.0f);
  return t * (1.0f - curve) + curve * smooth;
}

float fade_gain(float position, float start, float end, float gain, const std::optional<FadeSpec>& fade_in,
                const std::optional<FadeSpec>& fade_out, float anti_click) {
  const float p = position;
  const float lo = std::min(start, end);
  const float hi = std::max(start, end);
  const float w = hi - lo;
  // No width (or a NaN bound): nothing to shape.
  if (!(w > 0.0f)) return 1.0f;

  // The tests run in this order so that exactly at a bound the mute ramp,
  // which reaches silence there, answers first.
  if (fade_in) {
    const float m = support::at_least(w * fade_in->outer_extent, 0.0f);
    if (m > 0.0f && lo - m <= p && p <= lo) {
      const float t = clamp01((p - (lo - m)) / m);
      return clamp01(1.0f - fade_shape(t, fade_in->curve));
    }
  }
  if (fade_out) {
    const float m = support::at_least(w * fade_out->outer_extent, 0.0f);
    if (m > 0.0f && hi <= p && p <= hi + m) {
      const float t = clamp01((p - hi) / m);
      return clamp01(fade_shape(t, fade_out->curve));
    }
  }
  if (p < lo || p > hi) return 1.0f;

  // Ramp length of one side inside the selection, 0 when the side has none.
  const auto ramp = [&](const FadeSpec& fade) {
    const float length = fade.length * w;
    if (length > 0.0f) return length;
    if (anti_click > 0.0f && fade.outer_extent > 0.0f) return std::min(w, anti_click);
    return 0.0f;
  };
  float in_factor = 1.0f;
  if (fade_in) {
    const float length = ramp(*fade_in);
    if (length > 0.0f && p - lo < length) in_factor = fade_shape(clamp01((p - lo) / length), fade_in->curve);
  }
  float out_factor = 1.0f;
  if (fade_out) {
    const float length = ramp(*fade_out);
    if (length > 0.0f && hi - p < length) out_factor = fade_shape(clamp01((hi - p) / length), fade_out->curve);
  }
  // A NaN gain plays as silence rather than reaching the device as NaN.
  return support::clamp_nan_to_low(gain, 0.0f, 4.0f) * in_factor * out_factor;
}

}  // namespace ombrel::audio
