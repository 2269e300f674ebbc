/*
 * Converts paint-plan items into fills, strokes, images and SVG layers on the vector scene. Each
 * function checks its input first: drawable rectangles, positive finite stroke widths, finite
 * points and transforms, and image sizes in range. On any failure it returns without touching the
 * scene, so a bad item simply does not appear. Point lists and rectangle lists each become a
 * single BezPath, and path elements are mapped from numeric verbs. Images and SVG icons are placed
 * with an affine that maps their own extent onto the destination rectangle, and a clip layer keeps
 * the result inside that rectangle.
 */
#include "gui_runtime/native_plume/generic_runtime/scene/items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

using runtime::controller::rect_is_drawable;

namespace {

// NaN and infinity fail the finiteness check. Zero and negative widths leave nothing to stroke.
bool positive_width(float w) { return std::isfinite(w) && w > 0.0f; }

bool finite_point(const PlanPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Point to_scene_point(const PlanPoint& p) { return {p.x, p.y}; }

StrokeStyle stroke_style(float width) { return StrokeStyle{static_cast<double>(width)}; }

// All rectangles are traced in the same corner order, so every subpath of a set has the same
// direction.
void append_rect_subpath(BezPath& path, const PlanRect& r) {
  path.move_to({r.x0, r.y0});
  path.line_to({r.x1, r.y0});
  path.line_to({r.x1, r.y1});
  path.line_to({r.x0, r.y1});
  path.close_path();
}

// One path of every drawable rectangle of the list, or none when none is.
std::optional<BezPath> rect_set_path(const gui::paint::SharedRects& rects) {
  if (!rects) return std::nullopt;
  BezPath path;
  for (const PlanRect& r : *rects)
    if (rect_is_drawable(r)) append_rect_subpath(path, r);
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<BezPath> points_path(const std::vector<PlanPoint>& points, std::size_t min_points, bool close) {
  // Polygons pass 3 and polylines pass 2. A single non-finite point drops the whole shape, not
  // just that point.
  if (points.size() < min_points) return std::nullopt;
  for (const PlanPoint& p : points)
    if (!finite_point(p)) return std::nullopt;
  BezPath path;
  path.move_to(to_scene_point(points.front()));
  for (std::size_t i = 1; i < points.size(); ++i) path.line_to(to_scene_point(points[i]));
  if (close) path.close_path();
  return path;
}

std::optional<BezPath> points_path(const gui::paint::SharedPoints& points, std::size_t min_points, bool close) {
  if (!points) return std::nullopt;
  return points_path(*points, min_points, close);
}

// A document dimension as a scale divisor: at least 2^-23, NaN included.
double document_extent(float v) {
  // The minimum is the float epsilon. A width of 0 or less becomes about 1.19e-7, so a 24-pixel
  // rectangle gives a scale of about 2.0e8 rather than infinity or a division by zero.
  constexpr float kMin = 1.1920929e-7f;
  return static_cast<double>(std::isnan(v) || v < kMin ? kMin : v);
}

}  // namespace

Color color_of(gui::theme::Rgba rgba) { return Color::from_packed(rgba.packed()); }

Rect to_scene_rect(const PlanRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

std::optional<BezPath> polygon_path(const std::vector<PlanPoint>& points) { return points_path(points, 3, true); }

std::optional<BezPath> polyline_path(const std::vector<PlanPoint>& points) { return points_path(points, 2, false); }

// Verbs 0 to 3 are move, line, quadratic and cubic, and any other value closes the subpath. Any
// non-finite point used by a verb rejects the whole path.
std::optional<BezPath> path_from_elements(const std::vector<gui::paint::PathElement>& elements) {
  BezPath path;
  bool has_segment = false;
  for (const gui::paint::PathElement& e : elements) {
    switch (e.verb) {
      case 0:
        if (!finite_point(e.p1)) return std::nullopt;
        path.move_to(to_scene_point(e.p1));
        break;
      case 1:
        if (!finite_point(e.p1)) return std::nullopt;
        path.line_to(to_scene_point(e.p1));
        has_segment = true;
        break;
      case 2:
        if (!finite_point(e.p1) || !finite_point(e.p2)) return std::nullopt;
        path.quad_to(to_scene_point(e.p1), to_scene_point(e.p2));
        has_segment = true;
        break;
      case 3:
        if (!finite_point(e.p1) || !finite_point(e.p2) || !finite_point(e.p3)) return std::nullopt;
        path.curve_to(to_scene_point(e.p1), to_scene_point(e.p2), to_scene_point(e.p3));
        has_segment = true;
        break;
      default:
        path.close_path();
        break;
    }
  }
  // A path of only moves and closes has no segment to fill, so it is dropped.
  if (!has_segment) return std::nullopt;
  return path;
}

void fill_rect_item(Scene& scene, const PlanRect& rect, gui::theme::Rgba color) {
  if (!rect_is_drawable(rect)) return;
  scene.fill(FillRule::NonZero, Affine::identity(), color_of(color), to_scene_rect(rect));
}

void stroke_rect_item(Scene& scene, const PlanRect& rect, gui::theme::Rgba color, float width) {
  if (!rect_is_drawable(rect) || !positive_width(width)) return;
  scene.stroke(stroke_style(width), Affine::identity(), color_of(color), to_scene_rect(rect));
}

void fill_rect_set_item(Scene& scene, const item::FillRectSet& set) {
  if (auto path = rect_set_path(set.rects))
    scene.fill(FillRule::NonZero, Affine::identity(), color_of(set.color), std::move(*path));
}

void stroke_rect_set_item(Scene& scene, const item::StrokeRectSet& set) {
  if (!positive_width(set.width)) return;
  if (auto path = rect_set_path(set.rects))
    scene.stroke(stroke_style(set.width), Affine::identity(), color_of(set.color), std::move(*path));
}

void fill_path_item(Scene& scene, const item::FillPath& path) {
  const double* t = path.transform;
  // The six values are read in the Affine field order a, b, c, d, e, f.
  const Affine transform{t[0], t[1], t[2], t[3], t[4], t[5]};
  if (!transform.is_finite() || !path.elements) return;
  auto built = path_from_elements(*path.elements);
  if (!built) return;
  // Only the value 1 selects even-odd. Every other value falls back to nonzero.
  const FillRule rule = path.fill_rule == 1 ? FillRule::EvenOdd : FillRule::NonZero;
  scene.fill(rule, transform, color_of(path.color), std::move(*built));
}

void fill_polygon_item(Scene& scene, const item::FillPolygon& polygon) {
  if (auto path = points_path(polygon.points, 3, true))
    scene.fill(FillRule::NonZero, Affine::identity(), color_of(polygon.color), std::move(*path));
}

void stroke_polygon_item(Scene& scene, const item::StrokePolygon& polygon) {
  if (!positive_width(polygon.width)) return;
  if (auto path = points_path(polygon.points, 3, true))
    scene.stroke(stroke_style(polygon.width), Affine::identity(), color_of(polygon.color), std::move(*path));
}

void stroke_polyline_item(Scene& scene, const item::StrokePolyline& polyline) {
  if (!positive_width(polyline.width)) return;
  if (auto path = points_path(polyline.points, 2, false))
    scene.stroke(stroke_style(polyline.width), Affine::identity(), color_of(polyline.color), std::move(*path));
}

void draw_svg_icon(Scene& scene, const gui::element::SharedSvgDocument& document, const PlanRect& rect) {
  if (!document || !rect_is_drawable(rect)) return;
  const float raw_w = document->width();
  const float raw_h = document->height();
  if (!std::isfinite(raw_w) || !std::isfinite(raw_h)) return;
  const double doc_w = document_extent(raw_w);
  const double doc_h = document_extent(raw_h);
  // Example: a 100×50 document drawn into the rectangle (10,10)-(34,22) gives sx = 24/100 = 0.24
  // and sy = 12/50 = 0.24.
  const double sx = (static_cast<double>(rect.x1) - rect.x0) / doc_w;
  const double sy = (static_cast<double>(rect.y1) - rect.y0) / doc_h;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;
  const Affine transform{sx, 0.0, 0.0, sy, rect.x0, rect.y0};
  const Scene imported = import_svg(document);
  // The clip is the document box in document units under the same transform, so drawing beyond the
  // document's box is cut off at the destination rectangle.
  scene.push_layer(BlendMode::Clip, 1.0f, transform, Rect{0.0, 0.0, doc_w, doc_h});
  scene.append(imported, transform);
  scene.pop_layer();
}

void draw_image_item(Scene& scene, const gui::paint::ImagePixels& pixels, const PlanRect& dest,
                     const std::optional<PlanRect>& crop) {
  // Each side must fit in 32 bits, and an empty image is skipped.
  constexpr std::uint64_t kMaxSide = 4294967295u;
  if (pixels.width == 0 || pixels.height == 0 || pixels.width > kMaxSide || pixels.height > kMaxSide) return;
  if (!rect_is_drawable(dest)) return;
  const double width = static_cast<double>(pixels.width);
  const double height = static_cast<double>(pixels.height);
  Rect source{0.0, 0.0, width, height};
  if (crop) {
    if (!rect_is_drawable(*crop)) return;
    // Clamped to the image; NaN takes the bound.
    source.x0 = std::isnan(crop->x0) ? 0.0 : std::max<double>(crop->x0, 0.0);
    source.y0 = std::isnan(crop->y0) ? 0.0 : std::max<double>(crop->y0, 0.0);
    source.x1 = std::isnan(crop->x1) ? width : std::min<double>(crop->x1, width);
    source.y1 = std::isnan(crop->y1) ? height : std::min<double>(crop->y1, height);
    // A crop lying wholly outside the image leaves an empty source, and nothing is drawn.
    if (!(source.x0 < source.x1 && source.y0 < source.y1)) return;
  }
  const double sx = (static_cast<double>(dest.x1) - dest.x0) / source.width();
  const double sy = (static_cast<double>(dest.y1) - dest.y0) / source.height();
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;
  // The offset maps source.x0 onto dest.x0. Example: source x from 50 to 150 into dest from 0 to
  // 200 gives sx = 2 and e = 0 - 50*2 = -100, so x = 50 lands at 0 and x = 150 lands at 200.
  const Affine transform{sx, 0.0, 0.0, sy, dest.x0 - source.x0 * sx, dest.y0 - source.y0 * sy};
  // Uncropped, the whole image maps exactly onto dest, so no clip is needed. Cropped, the rest of
  // the image would spill past dest, hence the clip layer below.
  if (!crop) {
    scene.draw_image(pixels, transform);
    return;
  }
  scene.push_layer(BlendMode::Clip, 1.0f, Affine::identity(), to_scene_rect(dest));
  scene.draw_image(pixels, transform);
  scene.pop_layer();
}

void draw_fallback_frame(Scene& scene, const PlanRect& rect) {
  // A 1-pixel outline, so it follows the same rectangle check as any stroked rectangle.
  stroke_rect_item(scene, rect, gui::theme::Rgba::from_packed(kFallbackFrameColor), 1.0f);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
