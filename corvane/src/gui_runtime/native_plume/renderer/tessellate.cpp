/*
 * Turns scene shapes into device-space triangles for the GL renderer. shape_to_path rewrites
 * rectangles, rounded rectangles and circles as Bézier paths. flatten maps a path through an
 * affine transform and subdivides its curves into polylines within a tolerance. The polygon tests
 * and star_polygon_wedges classify a flattened outline, so the caller can pick a way to fill it.
 * append_fan_triangles and append_stroke_triangles emit flat lists holding three points per
 * triangle. No state survives between calls: each function reads its arguments and appends to
 * vectors the caller owns.
 */
#include "gui_runtime/native_plume/renderer/tessellate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace corvane::gui_runtime::native_plume::renderer {

namespace {
using scn::Point;

// Cubic control-point distance for a quarter circle.
constexpr double kArcKappa = 0.5522847498307936;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Puts the smaller coordinates first, so a rectangle given with x1 < x0 or y1 < y0 traces the same
// outline.
scn::Rect normalised(const scn::Rect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

void add_rounded_rect(scn::BezPath& path, const scn::Rect& r, double radius) {
  const double k = radius * (1.0 - kArcKappa);
  path.move_to({r.x0 + radius, r.y0});
  path.line_to({r.x1 - radius, r.y0});
  path.curve_to({r.x1 - k, r.y0}, {r.x1, r.y0 + k}, {r.x1, r.y0 + radius});
  path.line_to({r.x1, r.y1 - radius});
  path.curve_to({r.x1, r.y1 - k}, {r.x1 - k, r.y1}, {r.x1 - radius, r.y1});
  path.line_to({r.x0 + radius, r.y1});
  path.curve_to({r.x0 + k, r.y1}, {r.x0, r.y1 - k}, {r.x0, r.y1 - radius});
  path.line_to({r.x0, r.y0 + radius});
  path.curve_to({r.x0, r.y0 + k}, {r.x0 + k, r.y0}, {r.x0 + radius, r.y0});
  path.close_path();
}

// Builds the subpath in progress in current and moves each finished one into out. tolerance bounds
// every chord's deviation from its curve.
struct Flattener {
  double tolerance;
  std::vector<Polyline> out;
  Polyline current;

  void push(Point p) {
    // Skips a point equal to the previous one, so zero-length segments and degenerate curves add
    // nothing.
    if (!current.points.empty() && current.points.back() == p) return;
    current.points.push_back(p);
  }
  void finish(bool closed) {
    // A closed subpath whose last point returned to its first drops that copy, keeping Polyline's
    // no-repeat rule.
    if (closed && current.points.size() > 1 && current.points.front() == current.points.back())
      current.points.pop_back();
    current.closed = closed;
    // Empty subpaths are discarded. current is reset either way, so the next subpath starts empty.
    if (!current.points.empty()) out.push_back(std::move(current));
    current = {};
  }
  void quad(Point p0, Point p1, Point p2) {
    // A quadratic's second derivative is 2(p0-2p1+p2), so n chords stray at most dd/(4n²). Solving
    // for n against tolerance: dd 100 at tolerance 0.25 gives 10 chords, clamped to 1..1000. Only
    // t>0 is pushed, because the caller has already pushed p0.
    const double dd = std::hypot(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y);
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(dd / (4.0 * tolerance)))), 1, 1000);
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      push(lerp(lerp(p0, p1, t), lerp(p1, p2, t), t));
    }
  }
  void cubic(Point p0, Point p1, Point p2, Point p3) {
    const double d1 = std::hypot(p0.x - 2.0 * p1.x + p2.x, p0.y - 2.0 * p1.y + p2.y);
    const double d2 = std::hypot(p1.x - 2.0 * p2.x + p3.x, p1.y - 2.0 * p2.y + p3.y);
    const double m = std::max(d1, d2);
    // A cubic's second derivative is bounded by 6*max(d1,d2), so the error is at most 3m/(4n²). m
    // 300 at tolerance 0.25 gives 30 chords.
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(3.0 * m / (4.0 * tolerance)))), 1, 1000);
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
      const Point ab = lerp(a, b, t), bc = lerp(b, c, t);
      push(lerp(ab, bc, t));
    }
  }
};

// The z-component of (a-o)×(b-o): positive for a counter-clockwise turn in y-up axes, zero when
// the points are collinear.
double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

// The default x1 < x0 marks an empty box, and the first point collapses it onto that point. One
// point, or points on a line, still report empty().
void Bounds::add(Point p) {
  if (x1 < x0) {
    x0 = x1 = p.x;
    y0 = y1 = p.y;
    return;
  }
  x0 = std::min(x0, p.x);
  y0 = std::min(y0, p.y);
  x1 = std::max(x1, p.x);
  y1 = std::max(y1, p.y);
}

Bounds bounds_of(const std::vector<Point>& points) {
  Bounds b;
  for (const Point& p : points) b.add(p);
  return b;
}

scn::BezPath shape_to_path(const scn::Shape& shape) {
  scn::BezPath path;
  if (const auto* rect = std::get_if<scn::Rect>(&shape)) {
    const scn::Rect r = normalised(*rect);
    path.move_to({r.x0, r.y0});
    path.line_to({r.x1, r.y0});
    path.line_to({r.x1, r.y1});
    path.line_to({r.x0, r.y1});
    path.close_path();
  } else if (const auto* rounded = std::get_if<scn::RoundedRect>(&shape)) {
    const scn::Rect r = normalised(rounded->rect);
    // The radius is capped at half the shorter side, so a 40x10 rectangle with radius 8 uses 5. A
    // negative or NaN radius becomes 0, which gives square corners.
    double radius = std::min({rounded->radius, r.width() * 0.5, r.height() * 0.5});
    if (!(radius > 0.0)) radius = 0.0;
    add_rounded_rect(path, r, radius);
  } else if (const auto* circle = std::get_if<scn::Circle>(&shape)) {
    const double rad = std::abs(circle->radius);
    const Point c = circle->center;
    // A circle is a square rounded by its full radius, so its four corner arcs form the whole
    // outline; a negative radius is made positive.
    add_rounded_rect(path, {c.x - rad, c.y - rad, c.x + rad, c.y + rad}, rad);
  } else {
    path = std::get<scn::BezPath>(shape);
  }
  return path;
}

std::vector<Polyline> flatten(const scn::BezPath& path, const scn::Affine& m, double tolerance) {
  // A zero, negative or NaN tolerance falls back to 0.25.
  Flattener f{tolerance > 0.0 ? tolerance : 0.25, {}, {}};
  // last is the pen position, start is the current subpath's first point, and open says whether a
  // subpath is in progress.
  Point last{};
  Point start{};
  bool open = false;
  for (const scn::PathEl& el : path.elements) {
    switch (el.verb) {
      case scn::PathVerb::MoveTo: {
        // A MoveTo finishes any open subpath as unclosed.
        if (open) f.finish(false);
        const Point p = m.apply(el.p[0]);
        // One non-finite transformed point discards the whole path, including subpaths already
        // finished.
        if (!finite(p)) return {};
        f.push(p);
        last = start = p;
        open = true;
        break;
      }
      case scn::PathVerb::LineTo: {
        const Point p = m.apply(el.p[0]);
        if (!finite(p)) return {};
        // A drawing verb with no open subpath starts one at the pen. That is the old start after a
        // ClosePath, or the origin at the very beginning of the path.
        if (!open) {
          f.push(last);
          start = last;
          open = true;
        }
        f.push(p);
        last = p;
        break;
      }
      case scn::PathVerb::QuadTo: {
        const Point c = m.apply(el.p[0]), p = m.apply(el.p[1]);
        if (!finite(c) || !finite(p)) return {};
        if (!open) {
          f.push(last);
          start = last;
          open = true;
        }
        f.quad(last, c, p);
        last = p;
        break;
      }
      case scn::PathVerb::CurveTo: {
        const Point c1 = m.apply(el.p[0]), c2 = m.apply(el.p[1]), p = m.apply(el.p[2]);
        if (!finite(c1) || !finite(c2) || !finite(p)) return {};
        if (!open) {
          f.push(last);
          start = last;
          open = true;
        }
        f.cubic(last, c1, c2, p);
        last = p;
        break;
      }
      case scn::PathVerb::ClosePath:
        // ClosePath with nothing open only moves the pen back to start.
        if (open) f.finish(true);
        open = false;
        last = start;
        break;
    }
  }
  // A trailing subpath that was never closed is kept as an open polyline.
  if (open) f.finish(false);
  return std::move(f.out);
}

// Checks every corner a,b,c, wrapping around. Each real turn must share one sign. The threshold
// 1e-12*|u||v| treats near-collinear turns as straight at any scale. Going straight ahead is
// allowed, but a reversal fails. The turning angles must then sum to ±2π, which rejects outlines
// that wind twice the same way. A unit square turns π/2 four times, giving 2π. If every point is
// collinear, sign stays 0 and the result is false.
bool is_convex_polygon(const std::vector<Point>& pts) {
  const std::size_t n = pts.size();
  if (n < 3) return false;
  int sign = 0;
  double turning = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % n];
    const Point& c = pts[(i + 2) % n];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double cr = ux * vy - uy * vx;
    const double dot = ux * vx + uy * vy;
    const double scale = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (std::abs(cr) > 1e-12 * scale) {
      const int s = cr > 0.0 ? 1 : -1;
      if (sign == 0) sign = s;
      if (s != sign) return false;
    } else if (dot < 0.0) {
      return false;  // the outline doubles back on itself
    }
    turning += std::atan2(cr, dot);
  }
  // A simple convex outline turns exactly once around; a star turns twice.
  return sign != 0 && std::abs(std::abs(turning) - 2.0 * std::numbers::pi) < 1e-3;
}

namespace {

// Whether segments ab and cd meet, touching included.
bool segments_meet(Point a, Point b, Point c, Point d) {
  // A proper crossing needs each segment's endpoints strictly on opposite sides of the other.
  // Failing that, an endpoint exactly collinear with the other segment counts when it lies inside
  // that segment's bounding box.
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
    return true;
  auto on = [](Point p, Point q, Point r) {  // r on segment pq, given collinear
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  return (d1 == 0.0 && on(c, d, a)) || (d2 == 0.0 && on(c, d, b)) || (d3 == 0.0 && on(a, b, c)) ||
         (d4 == 0.0 && on(a, b, d));
}

}  // namespace

// Tests every pair of non-adjacent edges in O(n²). Edge 0 is not paired with the last edge, since
// both touch p[0]. A triangle has no such pair, so any three points return true.
bool is_simple_polygon(const std::vector<Point>& p) {
  const std::size_t n = p.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segments_meet(p[i], p[i + 1], p[j], p[(j + 1) % n])) return false;
    }
  return true;
}

// Replaces each point with the four corners of a square of half-side margin around it. The hull of
// those corners is the points' hull summed with that square. A single point with margin 1 yields
// just the four corners.
std::vector<Point> grown_convex_hull(const std::vector<Point>& points, double margin) {
  std::vector<Point> corners;
  corners.reserve(points.size() * 4);
  for (const Point& p : points) {
    // Any non-finite input point returns an empty hull.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    for (const Point d : {Point{-margin, -margin}, Point{margin, -margin}, Point{margin, margin}, Point{-margin, margin}})
      corners.push_back({p.x + d.x, p.y + d.y});
  }
  if (corners.empty()) return {};
  std::ranges::sort(corners, [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // The monotone chain: the lower hull left to right, then the upper back.
  std::vector<Point> hull(corners.size() * 2);
  std::size_t k = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0.0) --k;
    hull[k++] = corners[i];
  }
  // lower = k+1 keeps the upper pass from popping into the finished lower hull. i-- > 0 walks from
  // the second-to-last corner down to index 0, adding corners[0] again at the end.
  for (std::size_t i = corners.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0.0) --k;
    hull[k++] = corners[i];
  }
  // The final point repeats the first and is dropped.
  hull.resize(k > 0 ? k - 1 : 0);
  return hull;
}

// Checks that the polygon is star-shaped from its vertex average c, then splits the region from c
// to margin past the outline into triangles (c,u,v): one per edge and one per cut corner. On
// failure, wedges is truncated back to its size on entry.
bool star_polygon_wedges(const std::vector<Point>& p, double margin, std::vector<PolygonWedge>& wedges) {
  const std::size_t n = p.size();
  if (n < 3) return false;
  double area = 0.0;
  Point c{0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    // The shoelace sum gives twice the signed area, whose sign is the winding direction. c is the
    // plain average of the vertices.
    area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    c.x += p[i].x / static_cast<double>(n);
    c.y += p[i].y / static_cast<double>(n);
  }
  if (!(area != 0.0) || !std::isfinite(area) || !std::isfinite(c.x + c.y)) return false;
  // side flips the normals and turn tests for negative-area polygons, so one code path serves both
  // orientations.
  const double side = area > 0.0 ? 1.0 : -1.0;
  // A pixel's square reaches half its diagonal from its centre.
  constexpr double kPixelReach = 0.72;
  // Per edge from point i: its direction and outward normal ((dy, -dx)
  // points out of a polygon of positive area); the centre's distance from
  // the outline.
  std::vector<Point> dir(n), normal(n);
  double inradius = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = p[i], b = p[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // A zero-length edge, from a repeated point, rejects the polygon.
    if (!(len > 0.0)) return false;
    dir[i] = {dx / len, dy / len};
    normal[i] = {side * dy / len, -side * dx / len};
    const double inside = (a.x - c.x) * normal[i].x + (a.y - c.y) * normal[i].y;
    // Each edge's line must lie at least margin+0.25 beyond c along its outward normal; margin 1
    // needs 1.25. A NaN fails the test because it is negated.
    if (!(inside >= margin + 0.25)) return false;
    // Projects c onto the edge, clamped to its ends, to get c's distance from that edge. inradius
    // keeps the smallest such distance.
    const double along = std::clamp((c.x - a.x) * dir[i].x + (c.y - a.y) * dir[i].y, 0.0, len);
    inradius = std::min(inradius, std::hypot(a.x + dir[i].x * along - c.x, a.y + dir[i].y * along - c.y));
  }
  // Negative when inradius is under 0.72, in which case no pixel counts as wholly inside.
  const double inner_reach = inradius - kPixelReach;
  // The outline moved out by `margin`: mitred up to right angles, beyond
  // that cut square at `margin` past the corner.
  std::vector<Point> outer_in(n), outer_out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point n1 = normal[(i + n - 1) % n], n2 = normal[i], t1 = dir[(i + n - 1) % n], t2 = dir[i];
    // join is 1+cos of the angle between neighbouring normals. Dividing (n1+n2) by it puts the
    // mitre point margin out along both normals; a right angle gives join 1 and an offset of
    // √2·margin. Below 0.05 the normals are within about 18° of opposite, and the polygon is
    // rejected.
    const double join = 1.0 + n1.x * n2.x + n1.y * n2.y;
    if (join < 0.05) return false;
    // The corner is convex when the next edge heads against the previous outward normal, turning
    // into the polygon.
    const bool convex = t2.x * n1.x + t2.y * n1.y < 0.0;
    // A convex corner sharper than a right angle gets two points instead of a mitre. Each sits
    // margin out along one edge's normal and margin past the corner along that edge's line.
    if (convex && n1.x * n2.x + n1.y * n2.y < 0.0) {
      outer_in[i] = {p[i].x + margin * (n1.x + t1.x), p[i].y + margin * (n1.y + t1.y)};
      outer_out[i] = {p[i].x + margin * (n2.x - t2.x), p[i].y + margin * (n2.y - t2.y)};
    } else {
      outer_in[i] = outer_out[i] = {p[i].x + (n1.x + n2.x) / join * margin, p[i].y + (n1.y + n2.y) / join * margin};
    }
  }
  // The farthest any point of the wedge (c, u, v) lies from the centre
  // where it is not `kPixelReach` past the ray from the centre through `to`
  // (`sign` 1: on the polygon's turning side of it, -1: before it).
  auto reach_outside = [&](Point u, Point v, Point to, double sign) {
    // f scales the signed distance from line c→to by len, and k scales kPixelReach the same way.
    // The clipped part of the triangle where f < k is convex. Its farthest point from c is
    // therefore one of u, v, the points on c→u and c→v where f reaches k, or the crossing on uv.
    const double len = std::hypot(to.x - c.x, to.y - c.y), k = kPixelReach * len;
    auto f = [&](Point q) { return sign * side * cross(c, to, q); };
    auto dist = [&](Point q) { return std::hypot(q.x - c.x, q.y - c.y); };
    auto cut = [&](Point a, Point b, double fa, double fb) {  // the point of ab where f = k
      // Only called when fa and fb lie on opposite sides of k, so the divisor is nonzero.
      const double t = (k - fa) / (fb - fa);
      return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    const double fu = f(u), fv = f(v);
    double far = 0.0;
    for (const auto& [q, fq] : {std::pair{u, fu}, std::pair{v, fv}})
      far = std::max(far, fq < k ? dist(q) : dist(cut(c, q, 0.0, fq)));
    if ((fu < k) != (fv < k)) far = std::max(far, dist(cut(u, v, fu, fv)));
    return far;
  };
  // Remembers the entry size so a failure can remove everything appended here.
  const std::size_t start = wedges.size();
  bool ok = true;
  double turn = 0.0;
  for (std::size_t i = 0; i < n && ok; ++i) {
    const std::size_t j = (i + 1) % n;
    // a and b are the vertices before i and after j, so the outline holds edges a→p[i], p[i]→p[j]
    // and p[j]→b.
    const Point a = p[(i + n - 1) % n], b = p[(j + 1) % n];
    PolygonWedge w;
    w.outline = {c, a, p[i], p[j], b};
    w.inner_reach = inner_reach;
    // Edge i yields up to two wedges: the cut across corner i, from outer_in to outer_out, and the
    // edge itself, from outer_out[i] to outer_in[j].
    for (const auto& [u, v] : {std::pair{outer_in[i], outer_out[i]}, std::pair{outer_out[i], outer_in[j]}}) {
      if (u == v) continue;  // no cut at this corner
      // The wedges tile the moved outline's inside when each turns the
      // polygon's way and together they go round once.
      const double cr = cross(c, u, v);
      // A wedge that turns against the polygon's orientation, or has no area, fails. The outer
      // loop stops after this edge, and the rollback below removes what was pushed.
      if (!(cr * side > 0.0)) ok = false;
      turn += std::atan2(cr, (u.x - c.x) * (v.x - c.x) + (u.y - c.y) * (v.y - c.y));
      // Seen from the centre, the three edges' part of the polygon is the
      // sector from `a` to `b`; a triangle's outline is the whole polygon.
      w.local = n == 3 || (cross(c, a, b) * side > 0.0 && reach_outside(u, v, a, 1.0) <= inner_reach &&
                           reach_outside(u, v, b, -1.0) <= inner_reach);
      w.t[0] = c, w.t[1] = u, w.t[2] = v;
      wedges.push_back(w);
    }
  }
  // With every wedge turning the same way, a total near 2π means the moved outline goes round c
  // once. 4π or more would mean it wraps twice.
  if (!ok || !(std::abs(turn) < 3.0 * std::numbers::pi)) {
    wedges.resize(start);
    return false;
  }
  return true;
}

// Fans each subpath from its first point, skipping only exactly collinear triples. A 5-point
// subpath gives up to 3 triangles, or 9 points.
void append_fan_triangles(const std::vector<Polyline>& subpaths, std::vector<Point>& triangles) {
  for (const Polyline& sub : subpaths) {
    const auto& p = sub.points;
    if (p.size() < 3) continue;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      if (cross(p[0], p[i], p[i + 1]) == 0.0) continue;
      triangles.push_back(p[0]);
      triangles.push_back(p[i]);
      triangles.push_back(p[i + 1]);
    }
  }
}

namespace {

// The rim of a stroke's round joins and caps: a polygon around the origin of
// the stroke's space with enough sides for `tolerance` in device space.
std::vector<Point> stroke_rim(double half_width, const scn::Affine& m, double tolerance) {
  // device_radius is the half width's largest size after transforming. A chord over angle step
  // strays r(1-cos(step/2)) from the circle, so step = 2·acos(1-tol/r). Half width 10, scale 1 and
  // tolerance 0.25 give step≈0.448 and ceil(14.02) = 15 segments.
  const double device_radius = half_width * m.max_scale();
  int segments = 8;
  if (device_radius > tolerance) {
    const double step = 2.0 * std::acos(std::max(1.0 - tolerance / device_radius, -1.0));
    segments = static_cast<int>(std::ceil(2.0 * std::numbers::pi / std::max(step, 1e-3)));
  }
  // Clamped to 8..256 sides, so even a thin stroke gets at least an octagon.
  segments = std::clamp(segments, 8, 256);
  std::vector<Point> rim(static_cast<std::size_t>(segments));
  for (int i = 0; i < segments; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / segments;
    // Rim points sit slightly outside the radius so that the polygon's
    // chords, not its corners, touch the true circle on average.
    const double r = half_width / std::cos(std::numbers::pi / segments * 0.5);
    rim[static_cast<std::size_t>(i)] = {std::cos(angle) * r, std::sin(angle) * r};
  }
  return rim;
}

// The pieces of a round-joined, round-capped stroke: `segment(a0, b0, a1,
// b1)` with the device corners of every segment's quad (a0 and b0 on one
// side, a1 and b1 on the other), then `disc(p)` for every point.
template <typename Segment, typename Disc>
void for_each_stroke_piece(const std::vector<Polyline>& subpaths, double half_width, const scn::Affine& m,
                           Segment&& segment, Disc&& disc) {
  // Offsets the segment by half_width along its perpendicular in stroke space before mapping, so
  // the width stays in stroke units under non-uniform scale. Zero-length and NaN segments are
  // skipped.
  auto quad_of = [&](Point a, Point b) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0.0)) return;
    const double nx = -(b.y - a.y) / len * half_width, ny = (b.x - a.x) / len * half_width;
    segment(m.apply({a.x + nx, a.y + ny}), m.apply({b.x + nx, b.y + ny}), m.apply({a.x - nx, a.y - ny}),
            m.apply({b.x - nx, b.y - ny}));
  };
  for (const Polyline& sub : subpaths) {
    const auto& p = sub.points;
    // One-point subpaths yield neither quads nor discs, so a lone point draws nothing.
    if (p.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) quad_of(p[i], p[i + 1]);
    // A closed subpath also gets its closing edge, except with two points, where that edge would
    // retrace the only segment.
    if (sub.closed && p.size() > 2) quad_of(p.back(), p.front());
  }
  for (const Polyline& sub : subpaths) {
    if (sub.points.size() < 2) continue;
    for (const Point& q : sub.points) disc(q);
  }
}

}  // namespace

void append_stroke_triangles(const std::vector<Polyline>& subpaths, double half_width, const scn::Affine& m,
                             double tolerance, std::vector<Point>& triangles) {
  // A zero, negative or NaN half_width appends nothing.
  if (!(half_width > 0.0)) return;
  const std::vector<Point> rim = stroke_rim(half_width, m, tolerance);
  auto disc = [&](Point c) {
    // The rim offsets are added to c in stroke space, mapped, and fanned from the mapped centre.
    // That is one triangle per rim side; 15 sides give 45 points per disc.
    const Point dc = m.apply(c);
    for (std::size_t i = 0; i < rim.size(); ++i) {
      const Point& a = rim[i];
      const Point& b = rim[(i + 1) % rim.size()];
      triangles.push_back(dc);
      triangles.push_back(m.apply({c.x + a.x, c.y + a.y}));
      triangles.push_back(m.apply({c.x + b.x, c.y + b.y}));
    }
  };
  auto segment = [&](Point a0, Point b0, Point a1, Point b1) {
    // Splits the quad along the a0–b1 diagonal into triangles a0,b0,b1 and a0,b1,a1, six points
    // per segment.
    for (const Point& p : {a0, b0, b1, a0, b1, a1}) triangles.push_back(p);
  };
  for_each_stroke_piece(subpaths, half_width, m, segment, disc);
}

}  // namespace corvane::gui_runtime::native_plume::renderer
