#include "gui_runtime/native_plume/renderer/tessellate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace corvane::gui_runtime::native_plume::renderer {

namespace {
using scn::Point;

// Cubic control-point distance for a quarter circle.
constexpr double kArcKappa = 0.5522847498307936;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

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

struct Flattener {
  double tolerance;
  std::vector<Polyline> out;
  Polyline current;

  void push(Point p) {
    if (!current.points.empty() && current.points.back() == p) return;
    current.points.push_back(p);
  }
  void finish(bool closed) {
    if (closed && current.points.size() > 1 && current.points.front() == current.points.back())
      current.points.pop_back();
    current.closed = closed;
    if (!current.points.empty()) out.push_back(std::move(current));
    current = {};
  }
  void quad(Point p0, Point p1, Point p2) {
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
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(3.0 * m / (4.0 * tolerance)))), 1, 1000);
    for (int i = 1; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
      const Point ab = lerp(a, b, t), bc = lerp(b, c, t);
      push(lerp(ab, bc, t));
    }
  }
};

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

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
    double radius = std::min({rounded->radius, r.width() * 0.5, r.height() * 0.5});
    if (!(radius > 0.0)) radius = 0.0;
    add_rounded_rect(path, r, radius);
  } else if (const auto* circle = std::get_if<scn::Circle>(&shape)) {
    const double rad = std::abs(circle->radius);
    const Point c = circle->center;
    add_rounded_rect(path, {c.x - rad, c.y - rad, c.x + rad, c.y + rad}, rad);
  } else {
    path = std::get<scn::BezPath>(shape);
  }
  return path;
}

std::vector<Polyline> flatten(const scn::BezPath& path, const scn::Affine& m, double tolerance) {
  Flattener f{tolerance > 0.0 ? tolerance : 0.25, {}, {}};
  Point last{};
  Point start{};
  bool open = false;
  for (const scn::PathEl& el : path.elements) {
    switch (el.verb) {
      case scn::PathVerb::MoveTo: {
        if (open) f.finish(false);
        const Point p = m.apply(el.p[0]);
        if (!finite(p)) return {};
        f.push(p);
        last = start = p;
        open = true;
        break;
      }
      case scn::PathVerb::LineTo: {
        const Point p = m.apply(el.p[0]);
        if (!finite(p)) return {};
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
        if (open) f.finish(true);
        open = false;
        last = start;
        break;
    }
  }
  if (open) f.finish(false);
  return std::move(f.out);
}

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
  const double device_radius = half_width * m.max_scale();
  int segments = 8;
  if (device_radius > tolerance) {
    const double step = 2.0 * std::acos(std::max(1.0 - tolerance / device_radius, -1.0));
    segments = static_cast<int>(std::ceil(2.0 * std::numbers::pi / std::max(step, 1e-3)));
  }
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
  auto quad_of = [&](Point a, Point b) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0.0)) return;
    const double nx = -(b.y - a.y) / len * half_width, ny = (b.x - a.x) / len * half_width;
    segment(m.apply({a.x + nx, a.y + ny}), m.apply({b.x + nx, b.y + ny}), m.apply({a.x - nx, a.y - ny}),
            m.apply({b.x - nx, b.y - ny}));
  };
  for (const Polyline& sub : subpaths) {
    const auto& p = sub.points;
    if (p.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) quad_of(p[i], p[i + 1]);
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
  if (!(half_width > 0.0)) return;
  const std::vector<Point> rim = stroke_rim(half_width, m, tolerance);
  auto disc = [&](Point c) {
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
    for (const Point& p : {a0, b0, b1, a0, b1, a1}) triangles.push_back(p);
  };
  for_each_stroke_piece(subpaths, half_width, m, segment, disc);
}

namespace {

// Half the feather: the distance from an edge at which coverage reaches 0.
constexpr double kFeather = 0.5;
// Outside a corner, a mitre reaching further than four feathers from it
// (interior angles under about 29 degrees) would draw a faint spike beyond
// the tip: such corners are bevelled instead.
constexpr double kMinMitreDenominator = 2.0 / 16.0;
// Inside, the mitre is what keeps the inset outline half a pixel from both
// edges; it is only refused where it is numerically meaningless.
constexpr double kMinInsetDenominator = 1e-9;

Point unit_normal(Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  if (!(len > 0.0) || !std::isfinite(len)) return {0.0, 0.0};
  return {dy / len, -dx / len};
}

// The offset of a corner between edges with unit normals n1 and n2 that
// keeps both edges `w` away, or none beyond the mitre limit.
std::optional<Point> mitre(Point n1, Point n2, double w, double min_denominator = kMinMitreDenominator) {
  const double k = 1.0 + n1.x * n2.x + n1.y * n2.y;
  if (!(k >= min_denominator)) return std::nullopt;
  return Point{(n1.x + n2.x) / k * w, (n1.y + n2.y) / k * w};
}

Point add(Point a, Point b, double s = 1.0) { return {a.x + b.x * s, a.y + b.y * s}; }

void quad(std::vector<CoverageVertex>& out, CoverageVertex a, CoverageVertex b, CoverageVertex c, CoverageVertex d) {
  for (const CoverageVertex& v : {a, b, c, a, c, d}) out.push_back(v);
}

}  // namespace

namespace {

double orient(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Whether segments ab and cd meet, touching included.
bool segments_meet(Point a, Point b, Point c, Point d) {
  const double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
  if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
    return true;
  auto on = [](Point p, Point q, Point r) {  // r on segment pq, given collinear
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  return (d1 == 0.0 && on(c, d, a)) || (d2 == 0.0 && on(c, d, b)) || (d3 == 0.0 && on(a, b, c)) ||
         (d4 == 0.0 && on(a, b, d));
}

// True when no two edges of the closed outline meet except neighbours at
// their shared point.
bool is_simple(const std::vector<Point>& p) {
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segments_meet(p[i], p[i + 1], p[j], p[(j + 1) % n])) return false;
    }
  return true;
}

// Triangles of a simple polygon whose area has the sign `side`, by cutting
// off ears; false when no ear is found (numerically awkward outlines).
bool ear_clip(const std::vector<Point>& p, double side, std::vector<CoverageVertex>& triangles) {
  std::vector<std::size_t> ring(p.size());
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = i;
  const std::size_t start = triangles.size();
  while (ring.size() > 3) {
    bool cut = false;
    for (std::size_t k = 0; k < ring.size() && !cut; ++k) {
      const std::size_t ia = ring[(k + ring.size() - 1) % ring.size()], ib = ring[k], ic = ring[(k + 1) % ring.size()];
      const Point a = p[ia], b = p[ib], c = p[ic];
      const double turn = orient(a, b, c) * side;
      if (turn < 0.0) continue;  // a reflex corner
      if (turn > 0.0) {
        bool empty = true;
        for (const std::size_t q : ring) {
          if (q == ia || q == ib || q == ic) continue;
          if (orient(a, b, p[q]) * side >= 0.0 && orient(b, c, p[q]) * side >= 0.0 && orient(c, a, p[q]) * side >= 0.0) {
            empty = false;
            break;
          }
        }
        if (!empty) continue;
        for (const Point& v : {a, b, c}) triangles.push_back({v, 1.0f});
      }
      // A straight corner adds no area and is dropped.
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
      cut = true;
    }
    if (!cut) {
      triangles.resize(start);
      return false;
    }
  }
  for (const std::size_t q : ring) triangles.push_back({p[q], 1.0f});
  return true;
}

// Outlines longer than this are left to the stencil: the checks here grow
// with the square of the number of points.
constexpr std::size_t kMaxTriangulatedPoints = 128;

}  // namespace

bool append_polygon_antialiased(const std::vector<Point>& p, std::vector<CoverageVertex>& triangles) {
  const std::size_t n = p.size();
  if (n < 3 || n > kMaxTriangulatedPoints) return false;
  double area = 0.0;
  for (std::size_t i = 0; i < n; ++i) area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
  if (!(area != 0.0) || !std::isfinite(area)) return false;
  const bool convex = is_convex_polygon(p);
  if (!convex && !is_simple(p)) return false;
  // Outward normals: (dy, -dx) points out of a polygon of positive area.
  const double side = area > 0.0 ? 1.0 : -1.0;
  std::vector<Point> normals(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point u = unit_normal(p[i], p[(i + 1) % n]);
    if (u.x == 0.0 && u.y == 0.0) return false;
    normals[i] = {u.x * side, u.y * side};
  }
  // At each corner: the inset point, and the outer points where the feathers
  // of the edges ending and starting there end (one point when mitred).
  std::vector<Point> inner(n), outer_in(n), outer_out(n), outer;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& before = normals[(i + n - 1) % n];
    const auto inset = mitre(before, normals[i], kFeather, kMinInsetDenominator);
    if (!inset) return false;
    inner[i] = add(p[i], *inset, -1.0);
    if (const auto m = mitre(before, normals[i], kFeather)) {
      outer_in[i] = outer_out[i] = add(p[i], *m);
      outer.push_back(outer_in[i]);
    } else {
      outer_in[i] = add(p[i], before, kFeather);
      outer_out[i] = add(p[i], normals[i], kFeather);
      outer.push_back(outer_in[i]);
      outer.push_back(outer_out[i]);
    }
  }
  // Moving the outline by half a pixel turns some edge round where the
  // polygon is thinner than a pixel (inwards) or two parts of it come closer
  // than that (outwards); then feathers would overlap.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const double ex = p[j].x - p[i].x, ey = p[j].y - p[i].y;
    if (!((inner[j].x - inner[i].x) * ex + (inner[j].y - inner[i].y) * ey > 0.0)) return false;
    if (!((outer_in[j].x - outer_out[i].x) * ex + (outer_in[j].y - outer_out[i].y) * ey > 0.0)) return false;
  }
  // Wedges need the centre well inside every edge and inside every edge of
  // the pushed-out outline, so that they fan around it without overlapping.
  Point centre{0.0, 0.0};
  for (const Point& q : p) centre = add(centre, q, 1.0 / static_cast<double>(n));
  bool wedges = true;
  for (std::size_t i = 0; i < n && wedges; ++i)
    wedges = (centre.x - p[i].x) * normals[i].x + (centre.y - p[i].y) * normals[i].y <= -kFeather;
  for (std::size_t k = 0; k < outer.size() && wedges; ++k)
    wedges = orient(outer[k], outer[(k + 1) % outer.size()], centre) * side > 0.0;
  if (wedges) {
    // The edge term: a half minus the distance outside the line through
    // `on` with outward unit normal `u`.
    auto wedge = [&](Point a, Point b, Point u, Point on) {
      const std::array<float, 3> edge = {static_cast<float>(-u.x), static_cast<float>(-u.y),
                                         static_cast<float>(0.5 + u.x * on.x + u.y * on.y)};
      for (const Point& q : {centre, a, b}) triangles.push_back({q, 0.0f, edge});
    };
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      if (!(outer_in[i] == outer_out[i])) {
        // The bevel's coverage falls to 0 on the bevel itself.
        const Point b = unit_normal(outer_in[i], outer_out[i]);
        const Point u{b.x * side, b.y * side};
        wedge(outer_in[i], outer_out[i], u, add(outer_in[i], u, -kFeather));
      }
      wedge(outer_out[i], outer_in[j], normals[i], p[i]);
    }
    return true;
  }
  const std::size_t start = triangles.size();
  if (convex) {
    for (std::size_t i = 1; i + 1 < n; ++i)
      for (const Point& q : {inner[0], inner[i], inner[i + 1]}) triangles.push_back({q, 1.0f});
  } else if (!is_simple(inner) || !is_simple(outer) || !ear_clip(inner, side, triangles)) {
    triangles.resize(start);
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    quad(triangles, {inner[i], 1.0f}, {outer_out[i], 0.0f}, {outer_in[j], 0.0f}, {inner[j], 1.0f});
    if (!(outer_in[i] == outer_out[i]))
      for (const Point& q : {inner[i], outer_in[i], outer_out[i]}) triangles.push_back({q, q == inner[i] ? 1.0f : 0.0f});
  }
  return true;
}

void append_fill_fringe(const std::vector<Polyline>& subpaths, std::vector<CoverageVertex>& triangles) {
  std::vector<Point> normals;
  for (const Polyline& sub : subpaths) {
    const auto& p = sub.points;
    const std::size_t n = p.size();
    if (n < 3) continue;
    normals.resize(n);
    for (std::size_t i = 0; i < n; ++i) normals[i] = unit_normal(p[i], p[(i + 1) % n]);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const Point& u = normals[i];
      if (u.x == 0.0 && u.y == 0.0) continue;
      const Point square{u.x * kFeather, u.y * kFeather};
      const Point& before = normals[(i + n - 1) % n];
      const auto corner = mitre(before, u, kFeather);
      const Point start = corner.value_or(square);
      const Point end = mitre(u, normals[j], kFeather).value_or(square);
      quad(triangles, {add(p[i], start), 0.0f}, {add(p[j], end), 0.0f}, {p[j], 0.5f}, {p[i], 0.5f});
      quad(triangles, {p[i], 0.5f}, {p[j], 0.5f}, {add(p[j], end, -1.0), 0.0f}, {add(p[i], start, -1.0), 0.0f});
      if (!corner && !(before.x == 0.0 && before.y == 0.0)) {
        // A bevel across the gap the two square ends leave on the outer side
        // of a sharp corner (which side that is, the stencil decides).
        for (const double s : {1.0, -1.0})
          for (const CoverageVertex& v : {CoverageVertex{p[i], 0.5f}, CoverageVertex{add(p[i], before, kFeather * s), 0.0f},
                                          CoverageVertex{add(p[i], u, kFeather * s), 0.0f}})
            triangles.push_back(v);
      }
    }
  }
}

void append_stroke_fringe(const std::vector<Polyline>& subpaths, double half_width, const scn::Affine& m,
                          double tolerance, std::vector<CoverageVertex>& triangles) {
  if (!(half_width > 0.0)) return;
  const std::vector<Point> rim = stroke_rim(half_width, m, tolerance);
  // Only the outer half of each feather: the inner half lies inside the
  // stroke, and for strokes thinner than a pixel it would reach past the
  // opposite side.
  auto outward = [&](Point a, Point b, Point away_from) {
    Point u = unit_normal(a, b);
    if ((a.x - away_from.x) * u.x + (a.y - away_from.y) * u.y < 0.0) u = {-u.x, -u.y};
    quad(triangles, {a, 0.5f}, {b, 0.5f}, {add(b, u, kFeather), 0.0f}, {add(a, u, kFeather), 0.0f});
  };
  auto segment = [&](Point a0, Point b0, Point a1, Point b1) {
    outward(a0, b0, a1);
    outward(a1, b1, a0);
  };
  // A ring around each disc, pushed out radially so that its pieces join.
  std::vector<CoverageVertex> ring(rim.size() * 2);
  auto disc = [&](Point c) {
    const Point dc = m.apply(c);
    for (std::size_t i = 0; i < rim.size(); ++i) {
      const Point q = m.apply({c.x + rim[i].x, c.y + rim[i].y});
      const double dx = q.x - dc.x, dy = q.y - dc.y, len = std::hypot(dx, dy);
      const double s = len > 0.0 ? kFeather / len : 0.0;
      ring[2 * i] = {q, 0.5f};
      ring[2 * i + 1] = {{q.x + dx * s, q.y + dy * s}, 0.0f};
    }
    for (std::size_t i = 0; i < rim.size(); ++i) {
      const std::size_t j = (i + 1) % rim.size();
      quad(triangles, ring[2 * i], ring[2 * j], ring[2 * j + 1], ring[2 * i + 1]);
    }
  };
  for_each_stroke_piece(subpaths, half_width, m, segment, disc);
}

}  // namespace corvane::gui_runtime::native_plume::renderer
