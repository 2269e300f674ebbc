// The operations of the Corvane layout engine. Layout never fails: every size
// and limit is sanitized with a warning in the pass output, rectangles are
// snapped to whole logical pixels, and long scroll content is virtualized
// around the visible window (falling back to a full layout, with a warning,
// whenever the inputs do not allow it).
//
// Entry point: `layout_root`. The other operations are the steps it is made
// of; they are public so that neighbours (scroll handling, paint) and tests
// can use them with a `LayoutPass` of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "gui/layout_core/engine/layout_tree.h"
#include "gui/layout_core/engine/output.h"
#include "gui/layout_core/engine/state.h"
#include "gui/layout_core/types.h"

namespace corvane::gui::layout_core::engine {

// ---- Root pass ------------------------------------------------------------

// One root pass: resets the per-pass state, measures the root, lays it out in
// the viewport snapped to whole pixels, then retains the caches to what the
// pass used and empties the diagnostics filter.
void layout_root(LayoutEngine& engine, LayoutNode root, Rect viewport, const ScrollOffsets& scroll_offsets,
                 LayoutOptions options, LayoutOutput& output);

// Lays out one node and its subtree in `rect` (snapped here).
void layout_node(LayoutNode node, Rect rect, LayoutPass& pass);

// floor of the origin, rounded (half away from zero) extents of the unsnapped
// rectangle, NaN or negative extents as 0.
Rect snap_rect(Rect rect);

// ---- Constraints (sanitizing with warnings) ------------------------------

LayoutConstraints clamp_constraints(LayoutPass& pass, std::uint64_t node, LayoutConstraints constraints);
float clamp_size(LayoutPass& pass, std::uint64_t node, LayoutConstraints constraints, float value, bool horizontal);
// The same corrections as clamp_constraints without any warning.
LayoutConstraints sanitize_constraints(LayoutConstraints constraints);

// ---- Warnings and diagnostics --------------------------------------------

void push_layout_warning(LayoutPass& pass, std::uint64_t node, LayoutWarningCode code, std::string_view message);
bool diagnostic_allowed(const LayoutPass& pass, std::uint64_t node);
void record_diagnostic(LayoutPass& pass, std::uint64_t node, Rect rect, DiagnosticKind kind);
void record_node_rect_diagnostics(LayoutPass& pass, std::uint64_t node, Rect rect);
// Kind 3: the rect grown by the margins.
void record_rect_diagnostic(LayoutPass& pass, std::uint64_t node, Rect rect, Edges margins);
void record_node_overflow(LayoutPass& pass, std::uint64_t node, OverflowPolicy policy, bool overflow_x,
                          bool overflow_y);

// ---- Measure cache and measurement ---------------------------------------

std::optional<Size> lookup_measure_cache(LayoutPass& pass, const MeasureKey& key);
void store_measure(LayoutPass& pass, const MeasureKey& key, Size size);
// End of pass: keep only the retained entries the pass used.
void retain_measure_cache(LayoutEngine& engine);

Size measure_node_cached(LayoutNode node, LayoutConstraints constraints, LayoutPass& pass);
// Containers only, through measure_node_cached; `constraints` are sanitized.
Size measure_node(LayoutNode container, LayoutConstraints constraints, LayoutPass& pass);
Size measure_wrap(LayoutNode container, LayoutConstraints inner, LayoutPass& pass);
Size measure_linear_children(bool horizontal, ChildList children, LayoutConstraints inner, float spacing,
                             LayoutPass& pass);

// ---- Linear sizing --------------------------------------------------------

struct LinearItem {
  LayoutNode node;
  Size measured;       // (0, 0) where the operation did not measure
  float base = 0.0f;   // main size before fill shares
  float share = 0.0f;  // fill share, 0 until distribute_fill_space
  // The share when above 0, else the base.
  float effective() const { return share > 0.0f ? share : base; }
};

// Children first..end (exclusive, clipped to the child count), measured.
std::vector<LinearItem> size_linear_children(LayoutNode container, std::size_t first, std::size_t end,
                                             float available, bool horizontal, LayoutPass& pass);
// All children, measuring only Auto children that need it (scroll metrics).
std::vector<LinearItem> collect_main_sizes(LayoutNode container, LayoutPass& pass, bool horizontal, float available);
void distribute_fill_space(bool horizontal, float remaining, float total_weight, std::span<LinearItem> items,
                           std::vector<std::size_t>& scratch);
// Reduces `sizes` (one per item) toward the items' minimums; returns the
// excess left (0 or below when everything fitted).
float shrink_overflow(bool horizontal, float available, std::span<const LinearItem> items, std::span<float> sizes,
                      float extra);

// ---- Linear containers ----------------------------------------------------

struct MainAxisDistribution {
  float leading = 0.0f;
  float gap = 0.0f;
  friend bool operator==(const MainAxisDistribution&, const MainAxisDistribution&) = default;
};
MainAxisDistribution distribute_main_axis(MainAxisAlignment alignment, float available, float used, float gap,
                                          std::size_t count);
void apply_linear_overflow_policy(LayoutPass& pass, OverflowPolicy policy, std::uint64_t node, bool horizontal,
                                  float available, float gaps_total, std::span<const LinearItem> items,
                                  std::span<float> sizes);
void layout_linear_container(LayoutNode container, Rect content_box, bool horizontal, LayoutPass& pass);

// ---- Stack, grid, wrap, layer --------------------------------------------

void layout_stack(LayoutNode container, Rect content_box, LayoutPass& pass);
void layout_grid(LayoutNode container, Rect content_box, LayoutPass& pass);
void layout_wrap(LayoutNode container, Rect content_box, LayoutPass& pass);
void layout_layer(LayoutNode container, Rect content_box, LayoutPass& pass);

// ---- Scroll containers ----------------------------------------------------

void layout_scroll_container(LayoutNode scroll, Rect content_box, LayoutPass& pass);

struct ScrollbarGeometry {
  Rect track;
  Rect thumb;
  float range = 0.0f;
  friend bool operator==(const ScrollbarGeometry&, const ScrollbarGeometry&) = default;
};
// The vertical scrollbar of a scroll container from where the last pass placed
// it and its content; none when it does not scroll vertically.
std::optional<ScrollbarGeometry> vertical_scrollbar_geometry(std::uint64_t scroll_node, std::uint64_t content_node,
                                                             const LayoutOutput& output);

// ---- Virtualization -------------------------------------------------------

// The retained entry under `key`, marked used by this pass; null on a miss.
const MetricsCacheEntry* lookup_metrics_cache(LayoutPass& pass, const MetricsKey& key);
// Stores freshly computed metrics, judging their validity once here, so that
// a pass that hits the cache knows it without walking the spans.
const MetricsCacheEntry& store_metrics_cache(LayoutPass& pass, const MetricsKey& key,
                                             std::shared_ptr<const std::vector<std::uint64_t>> subtree_ids,
                                             SharedScrollMetrics metrics);
// Whether metrics can place `child_count` children: counts match, every
// value finite, spans not inverted. Walks every span.
bool metrics_valid(const ScrollMetrics& metrics, std::size_t child_count);
// End of pass: keep only the retained entries the pass used.
void retain_metrics_cache(LayoutEngine& engine);
void set_materialized_window(LayoutPass& pass, std::uint64_t node, MaterializedWindow window);
void clear_materialized_window(LayoutPass& pass, std::uint64_t node);
void clear_materialized_windows(LayoutEngine& engine);

VirtualRange compute_visible_range(const ScrollMetrics& metrics, float offset, float viewport_extent, float overscan);
void record_virtual_window_diagnostics(LayoutPass& pass, std::uint64_t scroll_node, Rect rect, bool horizontal,
                                       float window_start, float window_end);
ScrollMetrics compute_scroll_metrics(LayoutNode container, LayoutConstraints available, VirtualizationAxis axis,
                                     LayoutPass& pass);
// True when it laid the content out itself; false means the caller lays the
// content out fully.
bool virtualize_container_children(LayoutNode scroll, LayoutNode content, Rect content_rect, Rect viewport_rect,
                                   float offset_x, float offset_y, LayoutPass& pass);

}  // namespace corvane::gui::layout_core::engine
