/*
 * Implements the selection gestures as value-in, value-out functions over fractions of the file.
 * The fade setters share set_fade, which caps a side's length by what the opposite fade leaves and
 * its outer extent by the room outside the selection. Shifting keeps the width and stops at 0 and
 * 1. Frame ranges turn the fractions into whole frames.
 */
#include "audio/edit_selection.h"

#include <algorithm>
#include <cmath>

#include "support/numeric_rules.h"
#include "support/saturating.h"

namespace ombrel::audio {
namespace {

using support::at_least;
using support::clamp_nan_to_low;

enum class Side { in, out };

std::optional<FadeSpec>& side_of(EditSelection& s, Side side) { return side == Side::in ? s.fade_in : s.fade_out; }
const std::optional<FadeSpec>& other_of(const EditSelection& s, Side side) {
  return side == Side::in ? s.fade_out : s.fade_in;
}

// Lengths are stored rounded to millionths, halves away from zero.
float round_to_millionths(float v) { return std::round(v * 1e6f) / 1e6f; }

// Room for a mute ramp outside the selection, as a fraction of its width:
// before the start for the fade-in, after the end for the fade-out.
float outer_room(const EditSelection& s, Side side) {
  const float width = static_cast<float>(s.end - s.start);
  // A zero-width selection has no outer room, which also avoids dividing by zero.
  if (width == 0.0f) return 0.0f;
  const float before_or_after = side == Side::in ? static_cast<float>(s.start) : static_cast<float>(1.0 - s.end);
  // Example: start 0.2 and end 0.6 give a width of 0.4, so the fade-in room is 0.2 / 0.4 = 0.5 of
  // the width and the fade-out room is 0.4 / 0.4 = 1.
  return at_least(before_or_after / std::abs(width), 0.0f);
}

EditSelection set_fade(EditSelection s, Side side, float length, float curve, std::optional<float> extent) {
  // The other side's length caps this one so that the two never overlap.
  const std::optional<FadeSpec>& other = other_of(s, side);
  const float other_length = other ? at_least(other->length, 0.0f) : 0.0f;
  // Example: a fade-out of length 0.3 leaves room 0.7, so a requested fade-in of 0.9 is cut to
  // 0.7. A negative other length counts as 0.
  const float room = static_cast<float>(std::max(0.0, 1.0 - std::min(1.0, static_cast<double>(other_length))));
  const float new_length = round_to_millionths(std::min(clamp_nan_to_low(length, 0.0f, 1.0f), room));

  std::optional<FadeSpec>& fade = side_of(s, side);
  // Without an explicit extent, the side keeps its current one, or 0 when it has no fade yet.
  const float wanted_extent = extent ? *extent : (fade ? fade->outer_extent : 0.0f);
  const float new_extent = std::min(outer_room(s, side), at_least(wanted_extent, 0.0f));

  // The side survives while it has either a ramp inside or a mute ramp outside the selection.
  if (new_length > 0.0f || new_extent > 0.0f) {
    fade = FadeSpec{clamp_nan_to_low(new_length, 0.0f, 1.0f), clamp_nan_to_low(curve, 0.0f, 1.0f), new_extent};
  } else {
    fade.reset();
  }
  return s;
}

EditSelection set_extent(EditSelection s, Side side, float extent) {
  const float room = at_least(outer_room(s, side), 0.0f);
  std::optional<FadeSpec>& fade = side_of(s, side);
  // An absent side is not created here, and a present side's length and curve are clamped to 0..1
  // again.
  if (!fade) return s;
  fade->outer_extent = std::min(room, at_least(extent, 0.0f));
  fade->length = clamp_nan_to_low(fade->length, 0.0f, 1.0f);
  fade->curve = clamp_nan_to_low(fade->curve, 0.0f, 1.0f);
  return s;
}

}  // namespace

EditSelection new_edit_selection(float a, float b) {
  // NaN becomes 0 and the two positions are ordered, so start <= end holds from the first gesture.
  const double x = clamp_nan_to_low(static_cast<double>(a), 0.0, 1.0);
  const double y = clamp_nan_to_low(static_cast<double>(b), 0.0, 1.0);
  EditSelection s;
  s.start = std::min(x, y);
  s.end = std::max(x, y);
  return s;
}

EditSelection set_fade_in_length(EditSelection selection, float length, float curve) {
  return set_fade(std::move(selection), Side::in, length, curve, std::nullopt);
}
EditSelection set_fade_out_length(EditSelection selection, float length, float curve) {
  return set_fade(std::move(selection), Side::out, length, curve, std::nullopt);
}
EditSelection set_fade_in_with_extent(EditSelection selection, float length, float curve, float extent) {
  return set_fade(std::move(selection), Side::in, length, curve, extent);
}
EditSelection set_fade_out_with_extent(EditSelection selection, float length, float curve, float extent) {
  return set_fade(std::move(selection), Side::out, length, curve, extent);
}
EditSelection set_fade_in_extent(EditSelection selection, float extent) {
  return set_extent(std::move(selection), Side::in, extent);
}
EditSelection set_fade_out_extent(EditSelection selection, float extent) {
  return set_extent(std::move(selection), Side::out, extent);
}

EditSelection shift_edit_selection(EditSelection selection, float delta) {
  if (!std::isfinite(delta)) return selection;

  if (static_cast<float>(std::abs(selection.end - selection.start)) >= 1.0f) {
    // A whole-file selection cannot move; its fades are applied afresh, which
    // drops their outer extents (there is no room outside the file).
    EditSelection whole = new_edit_selection(0.0f, 1.0f);
    whole.gain = selection.gain;
    if (const auto& f = selection.fade_in) whole = set_fade_in_with_extent(whole, f->length, f->curve, f->outer_extent);
    if (const auto& f = selection.fade_out) whole = set_fade_out_with_extent(whole, f->length, f->curve, f->outer_extent);
    return whole;
  }

  const double d = delta;
  double s = selection.start + d;
  double e = selection.end + d;
  // Running past the start pushes the end by the overshoot to keep the width: 0.1..0.3 moved by
  // -0.2 gives s -0.1, hence 0.0..0.2.
  if (s < 0.0) {
    e -= s;
    s = 0.0;
  }
  // The same at the end: 0.7..0.9 moved by 0.2 gives e 1.1, pulled back to 0.8..1.0.
  if (e > 1.0) {
    s -= e - 1.0;
    e = 1.0;
    if (s < 0.0) s = 0.0;
  }
  s = std::clamp(s, 0.0, 1.0);
  e = std::clamp(e, 0.0, 1.0);
  selection.start = std::min(s, e);
  selection.end = std::max(s, e);
  return selection;
}

SelectionFrameRange selection_frame_range(const EditSelection& selection, std::uint64_t total_frames) {
  const std::uint64_t n = total_frames;
  if (n == 0) return {0, 0, 0};
  const double nd = static_cast<double>(n);
  // Negative or NaN products give frame 0, beyond the range the maximum.
  const std::uint64_t first = std::min(n - 1, support::saturating_cast<std::uint64_t>(std::floor(selection.start * nd)));
  const std::uint64_t last_raw = support::saturating_cast<std::uint64_t>(std::ceil(selection.end * nd));
  // The end is at least first + 1 and at most n, so a zero-width selection at 0.5 of 1000 frames
  // still covers frame 500.
  const std::uint64_t end = std::min(n, std::max(last_raw, first + 1));
  return {first, end, n};
}

float edit_selection_gain_at(const EditSelection& selection, float position, float anti_click) {
  return fade_gain(position, static_cast<float>(selection.start), static_cast<float>(selection.end), selection.gain,
                   selection.fade_in, selection.fade_out, anti_click);
}

}  // namespace ombrel::audio
