// The GPU-free half of compositing GPU surfaces into a frame: which later
// opaque fills cut a surface, the visible pieces they leave, the hover
// targets the input handling tests pointer moves and wheel steps against,
// and the hover cursor line that follows the pointer across a surface.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

using gui::paint::PaintPrimitive;

// Fills at least this opaque (alpha byte) hide what lies under them.
inline constexpr std::uint8_t kOccluderMinAlpha = 240;

// The opaque FillRect and FillRectSet rectangles among `later` (the items
// painted after the surface), each cut to `surface`; only cuts of positive
// width and height are kept.
std::vector<Rect> collect_surface_occluders(const Rect& surface, std::span<const PaintPrimitive> later);

// What the occluders leave of `rect`, as pieces in a fixed order (for each
// occluder every piece splits into its top, bottom, left and right parts).
std::vector<Rect> subtract_rects(const Rect& rect, std::span<const Rect> occluders);

// The target of a drawable, valid request that has a hover cursor or one of
// the two input flags, with the request's whole rectangle.
std::optional<SurfaceHoverTarget> surface_hover_target(const GpuSurfaceRequest& request);

// Replaces `targets` with one record per visible piece of every surface of
// `items` that has a target, in paint order.
void collect_surface_hover_targets(std::span<const PaintPrimitive> items, std::vector<SurfaceHoverTarget>& targets);

// The index of the topmost surface with a hover cursor, a drawable rectangle
// and a valid content that contains (x, y), edges included.
std::optional<std::size_t> find_gpu_surface_at(std::span<const PaintPrimitive> items, float x, float y);

// Places the request's hover line at (x, y); whether the overlays changed.
bool update_hover_overlay(GpuSurfaceRequest& request, float x, float y);
// Removes every hover line; whether there was one.
bool clear_hover_overlays(GpuSurfaceRequest& request);

// The hover line of the topmost surface under (x, y) moves to the point and
// every other surface with a hover cursor loses its line. Requests are shared
// and immutable, so a request that changes is replaced in the plan by an
// edited copy. Returns whether any hover line changed; the caller then marks
// the GPU-surface layer for redraw.
bool update_hover(gui::paint::PaintPlan& plan, float x, float y);

// Whether some target with a hover cursor contains (x, y), edges included.
bool hover_target_contains(std::span<const SurfaceHoverTarget> targets, float x, float y);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
