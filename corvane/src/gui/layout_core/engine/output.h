// What one layout pass produces: rectangles, warnings, diagnostics, overflow
// records and the virtualized ranges, plus the per-window recording options.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "gui/layout_core/types.h"

namespace corvane::gui::layout_core::engine {

enum class LayoutWarningCode : std::uint8_t {
  Clamped = 0,
  Normalized = 1,
  UnsupportedPolicy = 2,
  Overflow = 3,
  ScrollClamped = 4,
  VirtualizationUnsupported = 5,
  VirtualizationClamped = 6,
  VirtualizationEmpty = 7,
  VirtualizationFallback = 8,
};

// The fixed warning messages. Consumers (such as the commit of clamped scroll
// offsets) match warnings by code, the messages are for people.
namespace warning_text {
inline constexpr std::string_view kMinWidthNonFinite = "min width was non-finite and was clamped";
inline constexpr std::string_view kMaxWidthNonFinite = "max width was non-finite and was clamped";
inline constexpr std::string_view kMinHeightNonFinite = "min height was non-finite and was clamped";
inline constexpr std::string_view kMaxHeightNonFinite = "max height was non-finite and was clamped";
inline constexpr std::string_view kNegativeMinWidth = "negative minimum width was clamped";
inline constexpr std::string_view kNegativeMinHeight = "negative minimum height was clamped";
inline constexpr std::string_view kWidthContradictory = "width constraints were contradictory and were normalized";
inline constexpr std::string_view kHeightContradictory = "height constraints were contradictory and were normalized";
inline constexpr std::string_view kNonFiniteSize = "non-finite size was clamped";
inline constexpr std::string_view kNegativeSize = "negative size was clamped";
inline constexpr std::string_view kWrapPolicyUnsupported =
    "overflow wrap policy is unsupported for Row/Column; use ContainerKind::Wrap";
inline constexpr std::string_view kNodeOverflowed = "node overflowed available space";
inline constexpr std::string_view kDelegatedToScroll = "linear container overflowed and delegated to scroll policy";
inline constexpr std::string_view kScrollClamped = "scroll offset was out of bounds and was clamped";
inline constexpr std::string_view kVirtualizationNeedsContainer = "virtualization requires a container child";
inline constexpr std::string_view kVirtualizationAxis = "virtualization supports Row/Horizontal and Column/Vertical only";
inline constexpr std::string_view kOverscanClamped = "virtualization overscan was non-finite or negative and was clamped";
inline constexpr std::string_view kWindowClamped = "virtualization window bounds were clamped";
inline constexpr std::string_view kWindowEmpty = "virtualization window was empty after alignment resolution";
inline constexpr std::string_view kSpansInvalid = "virtualization spans were invalid and full layout fallback was used";
inline constexpr std::string_view kWindowMismatch = "virtualization window sizes did not match materialized children";
}  // namespace warning_text

struct LayoutWarning {
  std::string_view message;  // one of warning_text (static storage)
  std::uint64_t node = 0;
  LayoutWarningCode code = LayoutWarningCode::Clamped;
  friend bool operator==(const LayoutWarning&, const LayoutWarning&) = default;
};

enum class DiagnosticKind : std::uint8_t {
  NodeRect = 0,        // a node's final snapped rect (record_node_rects)
  MeasuredRect = 1,    // the rect cut to the measured size (record_measured_rects)
  ContentBox = 2,      // the rect less padding (record_content_boxes)
  MarginBox = 3,       // a placed child's rect grown by its margins (record_margin_boxes)
  OverflowRect = 4,    // the rect of an overflowed node (record_overflow_rects)
  ScrollViewport = 5,  // a scroll container's viewport
  VirtualWindow = 6,   // the band holding the materialized children
  VirtualSpacer = 7,   // an empty band before or after them
};

struct LayoutDiagnostic {
  std::uint64_t node = 0;
  Rect rect;
  DiagnosticKind kind = DiagnosticKind::NodeRect;
  friend bool operator==(const LayoutDiagnostic&, const LayoutDiagnostic&) = default;
};

struct NodeOverflow {
  bool overflow_x = false;
  bool overflow_y = false;
  OverflowPolicy policy = OverflowPolicy::Shrink;
  friend bool operator==(const NodeOverflow&, const NodeOverflow&) = default;
};

// The six per-window recording flags. Kinds 0 to 4 need `diagnostics` and
// their own flag; kinds 5 to 7 need only `diagnostics`.
struct LayoutOptions {
  bool diagnostics = false;
  bool record_node_rects = false;
  bool record_measured_rects = false;
  bool record_content_boxes = false;
  bool record_margin_boxes = false;
  bool record_overflow_rects = false;

  // What a window with the layout-debug flag uses.
  static constexpr LayoutOptions debug_layout() { return {true, true, false, false, false, false}; }
  friend bool operator==(const LayoutOptions&, const LayoutOptions&) = default;
};

// Stored under a virtualized scroll container's id; read by the paint pass.
struct VirtualizedRange {
  std::uint64_t item_count = 0;
  std::uint64_t first_index = 0;
  std::uint64_t end_index = 0;  // exclusive
  std::uint64_t items_before = 0;
  std::uint64_t items_after = 0;
  float visible_start = 0.0f;  // the clamped offset on the axis
  float visible_end = 0.0f;    // offset + viewport extent
  // The band and the total along the content's box (its rectangle less its
  // padding), where the children's spans are measured.
  float window_start = 0.0f;
  float window_end = 0.0f;
  float total_extent = 0.0f;
  MainAxisAlignment main_alignment = MainAxisAlignment::Start;
  friend bool operator==(const VirtualizedRange&, const VirtualizedRange&) = default;
};

// What a scroll container's pass showed: the viewport the content moves in
// (the container's content box less the content's margins), how far it can
// move, and the clamped offset it was placed at. The offset commit, the
// scrollbar and the thumb drag read this record, so that they measure the
// same viewport as the layout and never store an offset it cannot show.
struct ScrollView {
  Rect viewport;
  float range_x = 0.0f;
  float range_y = 0.0f;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  friend bool operator==(const ScrollView&, const ScrollView&) = default;
};

// Owned by the window; emptied at the start of every root pass and read by hit
// testing, painting, scrolling and focus until the next one.
struct LayoutOutput {
  std::vector<LayoutWarning> warnings;
  std::vector<LayoutDiagnostic> diagnostics;
  // The snapped rectangle of every node laid out, in node-id order; a node
  // laid out twice keeps the last one.
  std::map<std::uint64_t, Rect> rects;
  std::map<std::uint64_t, NodeOverflow> overflows;
  std::set<std::uint64_t> overflowed;
  std::map<std::uint64_t, VirtualizedRange> virtualized;
  std::map<std::uint64_t, ScrollView> scroll_views;
  std::uint64_t measure_count = 0;  // measurements computed (cache misses)
  std::uint64_t layout_count = 0;   // layout_node calls

  void clear();
  const Rect* rect_of(std::uint64_t node) const;
  const ScrollView* scroll_view_of(std::uint64_t node) const;
};

}  // namespace corvane::gui::layout_core::engine
