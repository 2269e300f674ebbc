// The edit selection marked on the waveform: its bounds, gain and a fade per
// side, and every gesture that builds or changes it. All operations are pure:
// they take a selection by value and return the changed copy, carrying over
// every field they do not name.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/fade_gain.h"

namespace ombrel::audio {

struct EditSelection {
  std::optional<FadeSpec> fade_in;
  std::optional<FadeSpec> fade_out;
  double start = 0.0;  // fraction 0..1 of the file; start <= end
  double end = 0.0;
  float gain = 1.0f;  // stored as given, limited to 0..4 when evaluated

  friend bool operator==(const EditSelection&, const EditSelection&) = default;
};

// A selection between two positions in either order, each limited to [0, 1]
// (NaN counts as 0); gain 1, no fades.
EditSelection new_edit_selection(float a, float b);

// Set one side's fade length (rounded to millionths, capped by the room the
// other side's fade leaves) and curve, keeping its current outer extent within
// the room outside the selection. The side is dropped when both its length
// and its outer extent end up 0.
EditSelection set_fade_in_length(EditSelection selection, float length, float curve);
EditSelection set_fade_out_length(EditSelection selection, float length, float curve);

// As the length setters, but with the given outer extent in place of the
// current one.
EditSelection set_fade_in_with_extent(EditSelection selection, float length, float curve, float extent);
EditSelection set_fade_out_with_extent(EditSelection selection, float length, float curve, float extent);

// Only the outer extent of a present side (an absent side stays absent).
EditSelection set_fade_in_extent(EditSelection selection, float extent);
EditSelection set_fade_out_extent(EditSelection selection, float extent);

// Moves the selection by `delta` (a fraction of the file) without changing
// its width, stopping at the file's ends. A non-finite delta changes nothing.
EditSelection shift_edit_selection(EditSelection selection, float delta);

struct SelectionFrameRange {
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;  // exclusive
  std::uint64_t total_frames = 0;

  friend bool operator==(const SelectionFrameRange&, const SelectionFrameRange&) = default;
};

// The selection's frames in a file of `total_frames`: at least one frame and
// never past the end; (0, 0, 0) for an empty file.
SelectionFrameRange selection_frame_range(const EditSelection& selection, std::uint64_t total_frames);

// fade_gain of a position given as a fraction of the file.
float edit_selection_gain_at(const EditSelection& selection, float position, float anti_click);

}  // namespace ombrel::audio
