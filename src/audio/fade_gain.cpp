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

namespace {

// The parts of the envelope that do not depend on the position.
struct FadeLayout {
  float lo = 0.0f;
  float hi = 0.0f;
  float w = 0.0f;
  float mute_in = 0.0f;   // mute ramp before the start, 0: none
  float mute_out = 0.0f;  // mute ramp after the end, 0: none
  float ramp_in = 0.0f;   // fade-in inside the selection, 0: none
  float ramp_out = 0.0f;  // fade-out inside the selection, 0: none
};

FadeLayout fade_layout(float start, float end, const std::optional<FadeSpec>& fade_in,
                       const std::optional<FadeSpec>& fade_out, float anti_click) {
  FadeLayout l;
  l.lo = std::min(start, end);
  l.hi = std::max(start, end);
  l.w = l.hi - l.lo;
  // Ramp length of one side inside the selection, 0 when the side has none.
  const auto ramp = [&](const FadeSpec& fade) {
    const float length = fade.length * l.w;
    if (length > 0.0f) return length;
    if (anti_click > 0.0f && fade.outer_extent > 0.0f) return std::min(l.w, anti_click);
    return 0.0f;
  };
  if (fade_in) {
    l.mute_in = support::at_least(l.w * fade_in->outer_extent, 0.0f);
    l.ramp_in = ramp(*fade_in);
  }
  if (fade_out) {
    l.mute_out = support::at_least(l.w * fade_out->outer_extent, 0.0f);
    l.ramp_out = ramp(*fade_out);
  }
  return l;
}

}  // namespace

float fade_gain(float position, float start, float end, float gain, const std::optional<FadeSpec>& fade_in,
                const std::optional<FadeSpec>& fade_out, float anti_click) {
  const float p = position;
  const FadeLayout l = fade_layout(start, end, fade_in, fade_out, anti_click);
  const float lo = l.lo;
  const float hi = l.hi;
  // No width (or a NaN bound): nothing to shape.
  if (!(l.w > 0.0f)) return 1.0f;

  // The tests run in this order so that exactly at a bound the mute ramp,
  // which reaches silence there, answers first.
  if (fade_in) {
    const float m = l.mute_in;
    if (m > 0.0f && lo - m <= p && p <= lo) {
      const float t = clamp01((p - (lo - m)) / m);
      return clamp01(1.0f - fade_shape(t, fade_in->curve));
    }
  }
  if (fade_out) {
    const float m = l.mute_out;
    if (m > 0.0f && hi <= p && p <= hi + m) {
      const float t = clamp01((p - hi) / m);
      return clamp01(fade_shape(t, fade_out->curve));
    }
  }
  if (p < lo || p > hi) return 1.0f;

  float in_factor = 1.0f;
  if (fade_in) {
    const float length = l.ramp_in;
    if (length > 0.0f && p - lo < length) in_factor = fade_shape(clamp01((p - lo) / length), fade_in->curve);
  }
  float out_factor = 1.0f;
  if (fade_out) {
    const float length = l.ramp_out;
    if (length > 0.0f && hi - p < length) out_factor = fade_shape(clamp01((hi - p) / length), fade_out->curve);
  }
  // A NaN gain plays as silence rather than reaching the device as NaN.
  return support::clamp_nan_to_low(gain, 0.0f, 4.0f) * in_factor * out_factor;
}

FadeRegion fade_region(float position, float start, float end, const std::optional<FadeSpec>& fade_in,
                       const std::optional<FadeSpec>& fade_out, float anti_click) {
  const float p = position;
  const FadeLayout l = fade_layout(start, end, fade_in, fade_out, anti_click);
  if (!(l.w > 0.0f)) return FadeRegion{0, true};
  const bool in_mute = l.mute_in > 0.0f;
  const bool out_mute = l.mute_out > 0.0f;
  const bool in_ramp = l.ramp_in > 0.0f;
  const bool out_ramp = l.ramp_out > 0.0f;
  // The same comparisons, in the same arithmetic, as fade_gain.
  const bool after_mute_in_start = in_mute && l.lo - l.mute_in <= p;
  const bool at_or_before_lo = in_mute && p <= l.lo;
  const bool at_or_after_hi = out_mute && l.hi <= p;
  const bool before_mute_out_end = out_mute && p <= l.hi + l.mute_out;
  const bool below = p < l.lo;
  const bool above = p > l.hi;
  const bool in_fade_in = in_ramp && p - l.lo < l.ramp_in;
  const bool in_fade_out = out_ramp && l.hi - p < l.ramp_out;
  FadeRegion r;
  r.bits = unsigned{after_mute_in_start} | unsigned{at_or_before_lo} << 1 | unsigned{at_or_after_hi} << 2 |
           unsigned{before_mute_out_end} << 3 | unsigned{below} << 4 | unsigned{above} << 5 |
           unsigned{in_fade_in} << 6 | unsigned{in_fade_out} << 7;
  const bool on_mute_ramp = (after_mute_in_start && at_or_before_lo) || (at_or_after_hi && before_mute_out_end);
  const bool outside = below || above;
  r.constant = !on_mute_ramp && (outside || (!in_fade_in && !in_fade_out));
  return r;
}

}  // namespace ombrel::audio
