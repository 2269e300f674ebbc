// The display list a window hands to its renderer: a flat, paint-ordered list
// of primitives (later items over earlier ones) and the frame's background
// colour. Widgets and the paint traversal only append to it; they never talk
// to the GPU. Shared payloads (texts, point lists, documents, pixels) are
// reference counted and never changed after creation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/element/svg.h"
#include "gui/layout_core/engine/output.h"
#include "gui/layout_core/types.h"
#include "gui/node_id.h"
#include "gui/theme/theme.h"

namespace corvane::gui::paint {

using layout_core::Point;
using layout_core::Rect;
using theme::Rgba;

using SharedText = std::shared_ptr<const std::string>;
using SharedPoints = std::shared_ptr<const std::vector<Point>>;
using SharedRects = std::shared_ptr<const std::vector<Rect>>;

// One element of a filled path: verb 0 move to p1, 1 line to p1, 2 quadratic
// through p1 to p2, 3 cubic through p1 and p2 to p3, any other value closes
// the subpath. Points a verb does not need are ignored.
struct PathElement {
  std::uint32_t verb = 0;
  Point p1;
  Point p2;
  Point p3;
  friend bool operator==(const PathElement&, const PathElement&) = default;
};
using SharedPath = std::shared_ptr<const std::vector<PathElement>>;

// 8-bit RGBA, straight alpha, rows of 4 * width bytes, top row first.
struct ImagePixels {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// What a custom-surface item asks of a retained painter: the painter, its
// argument, the invalidation token and flag, and four bytes handed on with it.
struct SurfaceSpec {
  std::uint64_t painter_id = 0;
  std::uint64_t painter_argument = 0;
  std::uint64_t invalidation_token = 0;
  bool invalidate = false;
  std::uint8_t extra[4] = {0, 0, 0, 0};
  friend bool operator==(const SurfaceSpec&, const SurfaceSpec&) = default;
};

// The request of a GPU surface (content, overlays, hover cursor, key,
// revision, rectangle) belongs to the native renderer, which defines it; the
// framework core only carries it through the list.
struct GpuSurfaceRequest;

namespace item {

struct PushClip {
  Rect rect;
  NodeId owner = 0;
};
struct PopClip {
  NodeId owner = 0;
};
struct FillRect {
  Rect rect;
  NodeId owner = 0;
  Rgba color;
};
struct FillRectSet {
  SharedRects rects;
  Rgba color;
};
struct FillPath {
  SharedPath elements;
  double transform[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  Rgba color;
  std::uint8_t fill_rule = 0;  // 0 non-zero, 1 even-odd
};
struct SvgIcon {
  element::SharedSvgDocument document;
  NodeId owner = 0;
  Rect rect;
};
struct StrokeRect {
  Rect rect;
  NodeId owner = 0;
  Rgba color;
  float width = 1.0f;
};
struct StrokeRectSet {
  SharedRects rects;
  Rgba color;
  float width = 1.0f;
};
// Fewer than 3 points or a non-finite coordinate: skipped by the renderer.
struct FillPolygon {
  SharedPoints points;
  NodeId owner = 0;
  Rgba color;
  std::size_t point_count() const { return points ? points->size() : 0; }
};
struct StrokePolygon {
  SharedPoints points;
  NodeId owner = 0;
  Rgba color;
  float width = 1.0f;
  std::size_t point_count() const { return points ? points->size() : 0; }
};
// Fewer than 2 points or a non-finite coordinate: skipped by the renderer.
struct StrokePolyline {
  SharedPoints points;
  NodeId owner = 0;
  Rgba color;
  float width = 1.0f;
  std::size_t point_count() const { return points ? points->size() : 0; }
};
struct Text {
  // When set the baseline lies `baseline_offset` below the rectangle's top,
  // otherwise one font size below it.
  bool baseline_given = false;
  float baseline_offset = 0.0f;
  SharedText text;
  NodeId owner = 0;
  Rect rect;
  float font_size = 14.0f;
  Rgba color;
  // The two text-option bytes; the second is the alignment within the
  // rectangle (0 start, 1 centre, any other value end).
  std::uint8_t option = 0;
  std::uint8_t alignment = 0;
};
struct Placeholder {
  Rect rect;
  SharedText label;  // null when none; never drawn
};
struct TextInput {
  std::string text;
  std::uint64_t cursor = 0;
  std::uint64_t anchor = 0;
  bool baseline_given = false;
  float baseline_offset = 0.0f;
  NodeId owner = 0;
  Rect rect;
  SharedText placeholder;  // null when none
  float font_size = 14.0f;
  Rgba text_color;
  Rgba placeholder_color;
  Rgba selection_color;
  Rgba caret_color;
  std::uint32_t state = 0;  // non-zero low byte while focused
};
struct Image {
  ImagePixels pixels;
  Rect rect;
  std::optional<Rect> crop;  // pixel units
};
struct GpuSurface {
  std::shared_ptr<const GpuSurfaceRequest> request;
};
struct CustomSurface {
  std::optional<SurfaceSpec> spec;
  NodeId owner = 0;
  Rect rect;
  bool unclipped = false;
};

}  // namespace item

// The variant's index is the item's tag (0..16).
using PaintPrimitive =
    std::variant<item::PushClip, item::PopClip, item::FillRect, item::FillRectSet, item::FillPath, item::SvgIcon,
                 item::StrokeRect, item::StrokeRectSet, item::FillPolygon, item::StrokePolygon,
                 item::StrokePolyline, item::Text, item::Placeholder, item::TextInput, item::Image, item::GpuSurface,
                 item::CustomSurface>;

enum class PrimitiveTag : std::uint8_t {
  PushClip = 0,
  PopClip = 1,
  FillRect = 2,
  FillRectSet = 3,
  FillPath = 4,
  SvgIcon = 5,
  StrokeRect = 6,
  StrokeRectSet = 7,
  FillPolygon = 8,
  StrokePolygon = 9,
  StrokePolyline = 10,
  Text = 11,
  Placeholder = 12,
  TextInput = 13,
  Image = 14,
  GpuSurface = 15,
  CustomSurface = 16,
};

inline PrimitiveTag tag_of(const PaintPrimitive& p) { return static_cast<PrimitiveTag>(p.index()); }

struct PaintPlan {
  std::vector<PaintPrimitive> items;
  std::uint32_t background = 0;  // packed RGBA
};

// Stores the background colour, drops every item and reserves room for
// min(5 * laid-out nodes, 1024) items (kept when the capacity is already
// there).
void reset_display_list(PaintPlan& plan, const layout_core::engine::LayoutOutput& output, std::uint32_t background);

// A 1-pixel red outline owned by the rectangle's node for every recorded
// diagnostic rectangle that is finite and not empty, in order.
void push_debug_outlines(PaintPlan& plan, const std::vector<layout_core::engine::LayoutDiagnostic>& diagnostics);

}  // namespace corvane::gui::paint
