// Records of the Corvane layout engine that the element-tree conversion fills
// and the engine reads: rectangles, constraints, the per-child placement, the
// container's own layout fields and the alignment, overflow and virtualization
// settings. Everything is in f32 logical pixels. Plain data, no behaviour.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace corvane::gui::layout_core {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Tolerance for every "unchanged" or "equal" comparison of lengths.
inline constexpr float kLayoutEpsilon = 1.1920929e-7f;

// (x0, y0, x1, y1): left, top, right, bottom. A point lies inside when
// x0 <= x <= x1 and y0 <= y <= y1.
struct Rect {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;

  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Point&, const Point&) = default;
};

// Padding of a container or margins of a child, in this order.
struct Edges {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  friend bool operator==(const Edges&, const Edges&) = default;
};

// A node's own size limits. A maximum of +inf means unbounded. Values may be
// anything (NaN, negative, contradictory) until the engine sanitizes them.
struct LayoutConstraints {
  float min_width = 0.0f;
  float max_width = kInfinity;
  float min_height = 0.0f;
  float max_height = kInfinity;

  // {0, +inf, 0, +inf}: what the conversion gives every child.
  static constexpr LayoutConstraints unbounded() { return {}; }
  friend bool operator==(const LayoutConstraints&, const LayoutConstraints&) = default;
};

enum class CrossAxisAlignment : std::uint8_t { Start = 0, Center = 1, End = 2, Stretch = 3 };

enum class MainAxisAlignment : std::uint8_t {
  Start = 0,
  Center = 1,
  End = 2,
  SpaceBetween = 3,
  SpaceAround = 4,
  SpaceEvenly = 5,
};

// What a linear container does when its children overflow its main extent.
enum class OverflowPolicy : std::uint8_t {
  Shrink = 0,  // reduce main sizes toward the children's minimums
  Scroll = 1,  // keep the sizes; scroll containers carry this policy
  Wrap = 2,    // unsupported for Row/Column: warned, then as Shrink
  Fit = 3,     // shrink, then scale all main sizes by one common factor
};

// Kind codes of the engine; 3, 4, 5 and 9 are unused.
enum class ContainerKind : std::uint8_t {
  Row = 0,
  Column = 1,
  Stack = 2,
  Grid = 6,
  Scroll = 7,
  Wrap = 8,
  Layer = 10,
};

enum class VirtualizationAxis : std::uint8_t { Horizontal = 0, Vertical = 1 };

// Present only on virtualizable scroll containers.
struct VirtualizationConfig {
  float overscan = 0.0f;
  bool enabled = true;
  VirtualizationAxis axis = VirtualizationAxis::Vertical;
  friend bool operator==(const VirtualizationConfig&, const VirtualizationConfig&) = default;
};

// Size along the parent's main axis.
struct MainLength {
  enum class Kind : std::uint8_t { Fixed = 0, Fill = 1, Fraction = 2, Auto = 3 };
  Kind kind = Kind::Fill;
  // Fixed: pixels; Fill: weight; Fraction: share of the available extent (taken
  // in 0..1); unused for Auto.
  float value = 1.0f;

  static constexpr MainLength fixed(float px) { return {Kind::Fixed, px}; }
  static constexpr MainLength fill(float weight) { return {Kind::Fill, weight}; }
  static constexpr MainLength fraction(float share) { return {Kind::Fraction, share}; }
  static constexpr MainLength automatic() { return {Kind::Auto, 0.0f}; }
  friend bool operator==(const MainLength&, const MainLength&) = default;
};

// Size across the parent's main axis.
struct CrossLength {
  enum class Kind : std::uint8_t { Fixed = 0, Fill = 1, Auto = 2 };
  Kind kind = Kind::Fill;
  float value = 0.0f;  // Fixed only

  static constexpr CrossLength fixed(float px) { return {Kind::Fixed, px}; }
  static constexpr CrossLength fill() { return {Kind::Fill, 0.0f}; }
  static constexpr CrossLength automatic() { return {Kind::Auto, 0.0f}; }
  friend bool operator==(const CrossLength&, const CrossLength&) = default;
};

// How a parent sizes and places one child. Main and cross are relative to the
// parent. Default-constructed it is the default placement: Fill on both
// lengths (main weight 1), unbounded constraints, no margins, not shrinkable,
// no own alignment.
struct ChildPlacement {
  CrossLength cross = CrossLength::fill();
  MainLength main = MainLength::fill(1.0f);
  LayoutConstraints constraints = LayoutConstraints::unbounded();
  Edges margins;
  // Lets overflow shrinking reduce a Fixed main size.
  bool shrinkable = false;
  // When absent the container's cross_alignment applies.
  std::optional<CrossAxisAlignment> align_self;

  friend bool operator==(const ChildPlacement&, const ChildPlacement&) = default;
};

struct GridSpacing {
  float column = 0.0f;
  float row = 0.0f;
  friend bool operator==(const GridSpacing&, const GridSpacing&) = default;
};

struct WrapSpacing {
  float item = 0.0f;
  float line = 0.0f;
  friend bool operator==(const WrapSpacing&, const WrapSpacing&) = default;
};

// A container's own layout fields. The defaults are those the element
// conversion uses for a plain container.
struct ContainerLayout {
  ContainerKind kind = ContainerKind::Column;
  Edges padding;  // the content box is the node's rectangle less this
  float spacing = 0.0f;  // gap between neighbours of a Row or Column
  // For children without their own alignment; Stack and Grid use it as the
  // horizontal alignment.
  CrossAxisAlignment cross_alignment = CrossAxisAlignment::Stretch;
  // Grid uses it as the vertical alignment inside a cell (Center, End).
  MainAxisAlignment main_alignment = MainAxisAlignment::Start;
  OverflowPolicy overflow = OverflowPolicy::Shrink;
  std::uint64_t grid_columns = 1;  // 0 is treated as 1
  GridSpacing grid_spacing;
  WrapSpacing wrap_spacing;
  Point layer_offset;  // relative to the content box's top-left corner
  Size layer_size;
  std::optional<VirtualizationConfig> virtualization;

  friend bool operator==(const ContainerLayout&, const ContainerLayout&) = default;
};

// Main extents a Row (horizontal pair) or Column (vertical pair) knows without
// measuring: the total with margins and gaps, and the common item extent when
// all items are equal and no child has a main-axis margin.
struct LinearExtents {
  std::optional<float> horizontal_total;
  std::optional<float> vertical_total;
  std::optional<float> horizontal_uniform;
  std::optional<float> vertical_uniform;

  std::optional<float> total(bool horizontal) const { return horizontal ? horizontal_total : vertical_total; }
  std::optional<float> uniform(bool horizontal) const {
    return horizontal ? horizontal_uniform : vertical_uniform;
  }
  friend bool operator==(const LinearExtents&, const LinearExtents&) = default;
};

}  // namespace corvane::gui::layout_core
