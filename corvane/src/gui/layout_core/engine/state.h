// The state a window keeps for its layout engine between passes (caches,
// scratch storage, the diagnostics filter), the scroll metrics of virtualized
// content, and the context handed to every step of one pass.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "gui/layout_core/engine/output.h"
#include "gui/layout_core/types.h"
#include "gui/node_map.h"

namespace corvane::gui::layout_core::engine {

// Key of the measure cache. Floats compare by bit pattern (0.0 and -0.0
// differ). A leaf's declared size is part of the key, so a widget that reports
// a new size under the same id is measured again; containers leave it (0, 0).
struct MeasureKey {
  std::uint64_t node = 0;
  LayoutConstraints constraints;
  std::uint64_t signature = 0;
  Size intrinsic;

  friend bool operator==(const MeasureKey& a, const MeasureKey& b);
};

struct MeasureKeyHash {
  std::size_t operator()(const MeasureKey& key) const;
};

// Entries of a pass are found by the key's hash: its low bits place it, its
// high bits are the tag.
struct MeasureSlots {
  std::size_t home(const MeasureKey& key, std::size_t mask) const { return MeasureKeyHash{}(key) & mask; }
  std::uint32_t tag(const MeasureKey& key) const { return static_cast<std::uint32_t>(MeasureKeyHash{}(key) >> 32); }
};

// A pass fills the cache with one entry per measured node, a hundred thousand
// for a long list, and clears it at the next pass: a flat map keeps its
// buffers where a node-based one allocated and freed every entry each time.
using MeasureCache = gui::SlotMap<MeasureKey, Size, MeasureSlots>;

// Key of the scroll metrics cache; floats compare by bit pattern.
struct MetricsKey {
  std::uint64_t node = 0;
  LayoutConstraints constraints;  // (0, content width, 0, content height)
  VirtualizationAxis axis = VirtualizationAxis::Vertical;
  std::uint64_t child_count = 0;
  std::uint64_t signature = 0;

  friend bool operator==(const MetricsKey& a, const MetricsKey& b);
};

struct MetricsKeyHash {
  std::size_t operator()(const MetricsKey& key) const;
};

// Item k occupies leading_offset + k * stride .. + item_extent on the axis.
struct UniformMetrics {
  std::uint64_t item_count = 0;
  float item_extent = 0.0f;
  float stride = 0.0f;  // item extent plus the effective gap
  float total_extent = 0.0f;
  float leading_offset = 0.0f;
  float gap = 0.0f;
  friend bool operator==(const UniformMetrics&, const UniformMetrics&) = default;
};

struct Span {
  float start = 0.0f;
  float end = 0.0f;
  friend bool operator==(const Span&, const Span&) = default;
};

// One span and one size per item, ascending along the axis from the content
// start.
struct VariableMetrics {
  std::vector<Span> spans;
  std::vector<float> sizes;
  float total_extent = 0.0f;
  float leading_offset = 0.0f;
  float gap = 0.0f;
  friend bool operator==(const VariableMetrics&, const VariableMetrics&) = default;
};

using ScrollMetrics = std::variant<UniformMetrics, VariableMetrics>;
using SharedScrollMetrics = std::shared_ptr<const ScrollMetrics>;

// The window of items to materialize: first..end (exclusive) and the band
// [start, end_position] along the axis.
struct VirtualRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  float start = 0.0f;
  float end_position = 0.0f;
  bool clamped = false;
  friend bool operator==(const VirtualRange&, const VirtualRange&) = default;
};

// Registered for a content container while the virtualization lays it out;
// its linear pass then places only children first..end.
struct MaterializedWindow {
  SharedScrollMetrics metrics;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  float leading_space = 0.0f;
};

struct MetricsCacheEntry {
  std::shared_ptr<const std::vector<std::uint64_t>> subtree_ids;
  SharedScrollMetrics metrics;
  // `metrics_valid` of the metrics for the key's child count, judged when
  // they were stored (the metrics are never changed afterwards).
  bool valid = false;
};

// Per-window engine state, kept between passes. The main window and every
// popup have their own.
struct LayoutEngine {
  MeasureCache current_measures;   // entries used in the running pass
  MeasureCache retained_measures;  // entries carried from earlier passes
  // Filled only while diagnostics and record_measured_rects are on.
  std::unordered_map<std::uint64_t, Size> measured_sizes;
  std::unordered_set<MetricsKey, MetricsKeyHash> used_metrics_keys;
  std::unordered_map<MetricsKey, MetricsCacheEntry, MetricsKeyHash> retained_metrics;
  std::unordered_map<std::uint64_t, MaterializedWindow> materialized;
  // Scratch storage reused by every pass.
  std::vector<float> scratch_sizes;
  std::vector<std::size_t> scratch_indices;
  // When diagnostics are on and this is not empty, only these nodes are
  // recorded. Emptied at the end of every root pass.
  std::unordered_set<std::uint64_t> diagnostics_filter;
};

struct ScrollOffset {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const ScrollOffset&, const ScrollOffset&) = default;
};

// Held by the window controller: node id -> offset; (0, 0) when absent.
using ScrollOffsets = std::unordered_map<std::uint64_t, ScrollOffset>;

ScrollOffset scroll_offset_of(const ScrollOffsets& offsets, std::uint64_t node);

// The context of one root pass, handed by reference to every step.
struct LayoutPass {
  LayoutEngine& engine;
  const ScrollOffsets& scroll_offsets;
  LayoutOutput& output;
  // Only set when diagnostics are on and the filter is not empty.
  const std::unordered_set<std::uint64_t>* diagnostics_filter = nullptr;
  LayoutOptions options;
};

}  // namespace corvane::gui::layout_core::engine
