// The waveform canvas model: a snapshot of the waveform state taken once per
// view pass, the geometry that drawing and hit testing share, the hit tests
// that turn a press into a `WaveformMessage`, and the paint operations that
// append filled rectangles to the frame's paint plan. The canvas never
// changes the state. Positions inside the file are fractions 0..1; on screen
// a file position f maps to the view ratio (f x total - view start) / view
// length and to the pixel x0 + ratio x width.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gui/layout_core/types.h"
#include "gui/paint/plan.h"
#include "gui_app/waveform/state.h"

namespace ombrel::gui_app::waveform {

using corvane::gui::layout_core::Rect;
using corvane::gui::paint::PaintPlan;
using corvane::gui::theme::Rgba;

// The canvas's colours, (R, G, B, A).
namespace canvas_colors {
inline constexpr Rgba kPlayRange{255, 142, 92, 230};
inline constexpr Rgba kPlayRangeFlash{255, 142, 92, 255};
inline constexpr Rgba kSelection{82, 168, 255, 230};
inline constexpr Rgba kSelectionBand{82, 168, 255, 180};
inline constexpr Rgba kPlayhead{71, 220, 255, 245};
inline constexpr Rgba kFadeCurve{82, 168, 255, 225};
}  // namespace canvas_colors

inline constexpr float kDefaultCanvasWidth = 1200.0f;
inline constexpr float kDefaultCanvasHeight = 320.0f;

// What the state's drag is doing, in two bytes: code (0 or 1 a resize of
// that target, 2 select, 4 move, 5 export, 6 fade handle, 7 pan, 8 none) and
// a detail (dragging_end, the target, or the handle).
struct DragSummary {
  std::uint8_t code = 8;
  std::uint8_t detail = 0;
  friend bool operator==(const DragSummary&, const DragSummary&) = default;
};

DragSummary summarize_drag(const std::optional<WaveformDrag>& drag);

struct WaveformCanvas {
  std::vector<EditSelection> extracted_ranges;
  corvane::gui::layout_core::Size layout{kDefaultCanvasWidth, kDefaultCanvasHeight};
  std::optional<float> playhead;
  std::array<std::optional<float>, 2> markers;
  PackedEditSelection geometry;
  std::optional<EditSelection> play_range;
  std::optional<EditSelection> edit_selection;
  std::shared_ptr<const LoadedSample> loaded;
  std::uint64_t view_start = 0;
  std::uint64_t view_end = 1;
  DragSummary drag;
  std::uint8_t extract_flash = 0;
};

// The snapshot of `state`, with its edit selection packed as `geometry`.
WaveformCanvas snapshot_waveform_canvas(const WaveformState& state, PackedEditSelection geometry);

// The view ratio of a file position (not clamped).
float canvas_view_ratio(const WaveformCanvas& canvas, double position);

// The selection's rectangle over the full height between two positions in
// millionths; none unless both lie inside the visible window.
std::optional<Rect> compute_selection_rect(const WaveformCanvas& canvas, const Rect& rect, std::uint32_t start_ppm,
                                           std::uint32_t end_ppm);
// A handle's square within the band top..bottom; none when the handle does
// not exist (edges and outer extents need their side's fade) or lies outside
// the window.
std::optional<Rect> compute_selection_handle_rect(const WaveformCanvas& canvas, const Rect& rect, float band_top,
                                                  float band_bottom, SelectionHandle handle);
// The handle under the pointer, tried 0, 3, 1, 4, 2, 5; None when there is
// no edit selection rectangle or no handle there.
SelectionHandle hit_test_selection_handles(const WaveformCanvas& canvas, const Rect& rect, float x, float y);
// On the top strip (at most 7 px) of a selection's visible span, without
// its end caps.
bool pointer_on_selection_bar(const WaveformCanvas& canvas, const Rect& rect, float x, float y,
                              SelectionTarget target);

// Primary press, secondary press, primary double press.
WaveformMessage resolve_canvas_press(const WaveformCanvas& canvas, const Rect& rect, float x, float y);
WaveformMessage resolve_canvas_drag_start(const WaveformCanvas& canvas, const Rect& rect, float x, float y);
std::optional<WaveformMessage> resolve_canvas_handle_click(const WaveformCanvas& canvas, const Rect& rect, float x,
                                                           float y);

// A full-height bar at least 2 px wide centred on the ratio's pixel.
void paint_marker_line(PaintPlan& plan, const Rect& rect, float ratio, Rgba color, float width);
// Marker lines 1.25 wide at the selection's visible ends.
void paint_selection_edge_markers(PaintPlan& plan, const WaveformCanvas& canvas, const Rect& rect,
                                  const std::optional<EditSelection>& selection, Rgba color);
// The bar between two view ratios without its end caps.
void paint_selection_band(PaintPlan& plan, const Rect& rect, float ratio_a, float ratio_b, Rgba color);
// The fade envelope from `fade_start` to `fade_end` (file positions) as
// 11 to 97 small squares in the fade curve colour.
void paint_fade_curve(PaintPlan& plan, const WaveformCanvas& canvas, const Rect& area, const EditSelection& selection,
                      double fade_start, double fade_end);

}  // namespace ombrel::gui_app::waveform
