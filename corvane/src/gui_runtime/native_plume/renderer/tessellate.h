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

// Appends a triangle fan for each subpath with at least three points (each
// subpath closed implicitly): the geometry whose winding numbers give a fill.
void append_fan_triangles(const std::vector<Polyline>& subpaths, std::vector<scn::Point>& triangles);

// Appends triangles covering the stroke of `subpaths` (in the stroke's own
// space) with round joins and round caps: a quad for each segment and a disc
// at each point, mapped through `transform`. Pieces overlap, so the caller
// must merge them (stencil) to blend each pixel once. `tolerance` is in the
// transformed space.
void append_stroke_triangles(const std::vector<Polyline>& subpaths, double half_width, const scn::Affine& transform,
                             double tolerance, std::vector<scn::Point>& triangles);

// Edge antialiasing without multisampling. Every edge gets a feather one
// device pixel wide centred on it, along which the coverage carried by the
// vertices falls linearly to zero, so a pixel whose centre lies at distance
// d outside an edge gets 0.5 - d: what a box filter gives along a straight
// edge. Coordinates are device pixels.
struct CoverageVertex {
  scn::Point p;
  float coverage = 1.0f;
  // A linear term edge[0] x + edge[1] y + edge[2] in device pixels, the same
  // at the three vertices of a triangle, added to the interpolated coverage
  // (the sum clamped to 0..1): a half plus the distance inside one edge.
  std::array<float, 3> edge = {0.0f, 0.0f, 0.0f};
};

// Triangles filling one simple polygon (device space; no two edges cross or
// touch) with antialiased edges, so that it needs no stencil, out to the
// outline pushed out by half a pixel (mitred at corners, bevelled outside
// corners sharper than the mitre limit). When every edge faces the average
// of the points, as in convex and star shapes, one wedge per edge reaches
// from there to the edge and takes its coverage from the distance to it
// (the edge term); otherwise the polygon inset by half a pixel is cut into
// ears at full coverage, and a strip from the inset outline (coverage 1) to
// the pushed-out one (coverage 0) runs along every edge. Each
// pixel centre lies in at most one triangle. False, and nothing appended,
// when the outline crosses itself, is thinner than a pixel somewhere, comes
// closer to itself than a pixel or has too many points: such polygons take
// the stencil path.
bool append_polygon_antialiased(const std::vector<scn::Point>& polygon, std::vector<CoverageVertex>& triangles);

// Triangles of a feather straddling every edge of the subpaths (closed
// implicitly, as a fill's are): coverage 0.5 on the edge and 0 half a pixel
// to either side, mitred at corners up to the mitre limit and bevelled
// beyond it. Drawn only where the stencil says the pixel is outside the
// fill, it gives the outside half of the edge's antialiasing.
void append_fill_fringe(const std::vector<Polyline>& subpaths, std::vector<CoverageVertex>& triangles);

// The same feather around every piece `append_stroke_triangles` builds (both
// sides of each segment's quad, the rim of each disc), in that order: the
// stroke's outline is somewhere among them, and the stencil keeps the part
// outside the stroke and blends each pixel there once.
void append_stroke_fringe(const std::vector<Polyline>& subpaths, double half_width, const scn::Affine& transform,
                          double tolerance, std::vector<CoverageVertex>& triangles);

struct Bounds {
  double x0 = 0.0, y0 = 0.0, x1 = -1.0, y1 = -1.0;
  bool empty() const { return !(x0 < x1 && y0 < y1); }
  void add(scn::Point p);
};
Bounds bounds_of(const std::vector<scn::Point>& points);

}  // namespace corvane::gui_runtime::native_plume::renderer
