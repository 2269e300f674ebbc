// The fade envelope of the edit selection: the gain at one position. The same
// formula is applied by playing sources (positions in seconds), drawn by the
// waveform's fade-curve painter (fractions of the file) and mirrored by the
// waveform signal shader's gain preview, whose tests compare against it.
#pragma once

#include <optional>

namespace ombrel::audio {

// One side's fade. `length` and `outer_extent` are fractions of the
// selection's width: `length` is the ramp inside the selection, `outer_extent`
// the mute ramp outside it (before the start for the fade-in, after the end
// for the fade-out). `curve` blends a straight ramp (0) into smootherstep (1).
struct FadeSpec {
  float length = 0.0f;
  float curve = 0.0f;
  float outer_extent = 0.0f;

  friend bool operator==(const FadeSpec&, const FadeSpec&) = default;
};

// Anti-click ramp that playing sources give a side with a mute ramp but no
// fade of its own, so the jump from silence to full level does not click.
inline constexpr float kPlaybackAntiClickSeconds = 0.002f;

// The ramp shape: t when curve <= 0, else t blended with smootherstep by
// curve. `t` must already lie in [0, 1].
float fade_shape(float t, float curve);

// Gain at `position` for a selection between `start` and `end` (either order)
// with `gain` and optional fades, all positions in one unit. Outside the
// selection and its mute ramps the gain is 1; a zero-width selection gives 1
// everywhere; inside, the gain is limited to [0, 4].
float fade_gain(float position, float start, float end, float gain, const std::optional<FadeSpec>& fade_in,
                const std::optional<FadeSpec>& fade_out, float anti_click);

// Which of fade_gain's comparisons hold at a position, one bit each. Every
// comparison is monotone in the position, so two positions with the same
// bits have the same bits at every position between them; `constant` says
// that with these bits fade_gain does not depend on the position at all (the
// plain stretches outside and inside the selection, away from any ramp).
struct FadeRegion {
  unsigned bits = 0;
  bool constant = false;

  friend bool operator==(const FadeRegion&, const FadeRegion&) = default;
};

FadeRegion fade_region(float position, float start, float end, const std::optional<FadeSpec>& fade_in,
                       const std::optional<FadeSpec>& fade_out, float anti_click);

}  // namespace ombrel::audio
