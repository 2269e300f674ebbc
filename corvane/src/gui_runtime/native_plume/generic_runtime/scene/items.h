// Drawing single paint items into the scene. Every drawer checks its own
// geometry and draws nothing, silently, when it cannot be drawn: a rectangle
// that is not finite or empty, a stroke width that is not finite and
// positive, a point list too short or holding a non-finite value, a path or
// transform with a non-finite value, an empty or oversized image, an SVG
// scale that is not finite. Shapes are filled non-zero with a solid colour
// under the identity transform unless said otherwise; strokes have round
// joins and round caps.
#pragma once

#include <optional>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

namespace item = gui::paint::item;
using PlanRect = gui::layout_core::Rect;
using PlanPoint = gui::layout_core::Point;

// The stroke colour and width of a custom surface nothing could be drawn for.
inline constexpr std::uint32_t kFallbackFrameColor = 0xff606060u;
// What a Placeholder is filled with.
inline constexpr std::uint32_t kPlaceholderColor = 0xff303030u;

Color color_of(gui::theme::Rgba rgba);
Rect to_scene_rect(const PlanRect& r);

// move, line per further point, close: at least 3 finite points.
std::optional<BezPath> polygon_path(const std::vector<PlanPoint>& points);
// The same without the close: at least 2 finite points.
std::optional<BezPath> polyline_path(const std::vector<PlanPoint>& points);
// The elements in order; one non-finite point a verb uses discards the whole
// path, and so does a path without any segment (only moves and closes).
std::optional<BezPath> path_from_elements(const std::vector<gui::paint::PathElement>& elements);

void fill_rect_item(Scene& scene, const PlanRect& rect, gui::theme::Rgba color);
void stroke_rect_item(Scene& scene, const PlanRect& rect, gui::theme::Rgba color, float width);
void fill_rect_set_item(Scene& scene, const item::FillRectSet& set);
void stroke_rect_set_item(Scene& scene, const item::StrokeRectSet& set);
void fill_path_item(Scene& scene, const item::FillPath& path);
void fill_polygon_item(Scene& scene, const item::FillPolygon& polygon);
void stroke_polygon_item(Scene& scene, const item::StrokePolygon& polygon);
void stroke_polyline_item(Scene& scene, const item::StrokePolyline& polyline);
// The document stretched into the rectangle on each axis and clipped to the
// document's own box.
void draw_svg_icon(Scene& scene, const gui::element::SharedSvgDocument& document, const PlanRect& rect);
// The image, or its crop (pixel units, clamped to the image), scaled into the
// destination; a cropped image is drawn inside a clip of the destination.
void draw_image_item(Scene& scene, const gui::paint::ImagePixels& pixels, const PlanRect& dest,
                     const std::optional<PlanRect>& crop);

// The rectangle stroked 1.0 wide in 0xff606060.
void draw_fallback_frame(Scene& scene, const PlanRect& rect);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
