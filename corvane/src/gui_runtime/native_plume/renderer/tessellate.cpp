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

}  // namespace corvane::gui_runtime::native_plume::renderer
