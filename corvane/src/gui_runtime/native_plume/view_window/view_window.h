// The integer window of frames [start, end) that a waveform view shows of a
// signal of `total` frames, kept at least `minimum` frames long. Every
// operation except the first four normalises its input window first: total
// and minimum count as at least 1, the length is at least 1, raised to the
// minimum when shorter than min(total, minimum), at most total, and the
// start is moved left until the window fits. All arithmetic saturates.
#pragma once

#include <cstdint>

namespace corvane::gui_runtime::native_plume::view_window {

struct ViewWindow {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ViewWindow&, const ViewWindow&) = default;
};

// max(end - start, 1), the subtraction stopping at 0.
std::uint64_t view_window_len(std::uint64_t start, std::uint64_t end);
// start / (total - len) while the window is shorter than the signal, else 0.
float view_window_scroll_ratio(std::uint64_t start, std::uint64_t end, std::uint64_t total);
// len / max(total, 1): the visible fraction (not clamped).
float view_window_fraction(std::uint64_t start, std::uint64_t end, std::uint64_t total);
ViewWindow full_view_window(std::uint64_t total);

ViewWindow clamp_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum);
// Scales the length by `factor` around `anchor` (0 keeps the left edge, 1 the
// right edge; not finite: 0.5). A factor that is not finite or not above
// 2^-23 leaves the length unchanged.
ViewWindow zoom_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum,
                            float factor, float anchor);
// Puts the start at `ratio` (clamped to 0..1; not finite: 0) of the free room.
ViewWindow scroll_view_window_to_ratio(std::uint64_t start, std::uint64_t end, std::uint64_t total,
                                       std::uint64_t minimum, float ratio);
// Moves the window by `delta` window lengths (not finite: 0).
ViewWindow pan_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum,
                           float delta);
// The signal position (0..1) of the point at `fraction` of the window.
float ratio_in_view_window(std::uint64_t start, std::uint64_t end, std::uint64_t total, std::uint64_t minimum,
                           float fraction);

}  // namespace corvane::gui_runtime::native_plume::view_window
