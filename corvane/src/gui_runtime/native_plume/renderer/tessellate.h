#pragma once
// CPU geometry for the GL renderer: shapes turned into paths, paths flattened
// into polylines, convex polygons recognised, and round-joined strokes built
// as triangles.

#include <array>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/geometry.h"

namespace corvane::gui_runtime::native_plume::renderer {

namespace scn = generic_runtime::scene;

// One flattened subpath. A closed subpath does not repeat its first point.
struct Polyline {
  std::vector<scn::Point> points;
  bool closed = false;
};

// The outline of a shape as a path (arcs as cubic curves), rectangles
// normalised so that x0 <= x1 and y0 <= y1.
scn::BezPath shape_to_path(const scn::Shape& shape);

// Flattens `path` under `transform` with at most `tolerance` of deviation in
// the transformed space. Repeated points are dropped. A path holding one
// non-finite coordinate yields no subpath at all.
std::vector<Polyline> flatten(const scn::BezPath& path, const scn::Affine& transform, double tolerance);

// True when the points form one simple convex polygon (collinear points are
// allowed), so that a triangle fan fills it exactly under either fill rule.
bool is_convex_polygon(const std::vector<scn::Point>& points);

// True when no two edges of the closed outline meet except neighbours at
// their shared point: its winding number is 0 or the same +1 or -1
// everywhere, so both fill rules fill the same area.
bool is_simple_polygon(const std::vector<scn::Point>& points);

// The convex hull of `points` grown by `margin` along both axes (its sum with
// a square of side 2 `margin`), in order around it; fewer than three points
// when the points are not finite.
std::vector<scn::Point> grown_convex_hull(const std::vector<scn::Point>& points, double margin);

// A wedge of a star-shaped polygon (below): a triangle from the polygon's
// centre to one edge, or to the cut across one corner, out to `margin`
// outside it. `outline`: the centre, then the four points of that edge and
// its two neighbours. `local`: every pixel of the wedge further than
// `inner_reach` from the centre meets only the polygon's part inside those
// three edges, so that `outline` covers as much of it as the polygon does;
// pixels within `inner_reach` of the centre lie wholly inside the polygon.
struct PolygonWedge {
  scn::Point t[3];
  std::array<scn::Point, 5> outline;
  double inner_reach = 0.0;
  bool local = false;
};

// Wedges tiling the pixels near a star-shaped polygon (device space: every
// edge faces the average of its points from well inside), out to `margin`
// outside it (mitred, or cut square across corners sharper than a right
// angle, which keeps every point within `margin` of a corner inside). The
// wedges do not overlap. False, and nothing appended, for other shapes.
bool star_polygon_wedges(const std::vector<scn::Point>& polygon, double margin, std::vector<PolygonWedge>& wedges);

// Appends a triangle fan for each subpath with at least three points (each
// subpath closed implicitly): the geometry whose winding numbers give a fill.
void append_fan_triangles(const std::vector<Polyline>& subpaths, std::vector<scn::Point>& triangles);

// Appends triangles covering the stroke of `subpaths` (in the stroke's own
// space) with round joins and round caps: a quad for each segment and a disc
// at each point, mapped through `transform`. Pieces overlap: the renderer
// takes their union's coverage and blends each pixel once. `tolerance` is in the
// transformed space.
void append_stroke_triangles(const std::vector<Polyline>& subpaths, double half_width, const scn::Affine& transform,
                             double tolerance, std::vector<scn::Point>& triangles);

struct Bounds {
  double x0 = 0.0, y0 = 0.0, x1 = -1.0, y1 = -1.0;
  bool empty() const { return !(x0 < x1 && y0 < y1); }
  void add(scn::Point p);
};
Bounds bounds_of(const std::vector<scn::Point>& points);

}  // namespace corvane::gui_runtime::native_plume::renderer
