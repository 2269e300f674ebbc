#pragma once
// Double-precision 2D geometry of the vector scene: points, affine transforms
// and the shapes a scene can fill, stroke or clip with.

#include <cmath>
#include <variant>
#include <vector>

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// x' = a*x + c*y + e, y' = b*x + d*y + f (column-major coefficient order, the
// order in which a paint plan stores its six transform values).
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  static constexpr Affine identity() { return {}; }
  static constexpr Affine scale(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
  static constexpr Affine scale(double s) { return scale(s, s); }
  static constexpr Affine translate(double tx, double ty) { return {1.0, 0.0, 0.0, 1.0, tx, ty}; }

  constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // Applies only the linear part (for vectors).
  constexpr Point apply_vector(Point v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  constexpr double determinant() const { return a * d - b * c; }
  // True when the transform keeps axis-aligned rectangles axis-aligned
  // (scales, mirrors and translations only).
  constexpr bool is_axis_aligned() const { return b == 0.0 && c == 0.0; }
  bool is_finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
  }
  // The inverse, or the identity when the transform is singular (callers
  // check `determinant()` first when that matters).
  Affine inverse() const {
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det)) return identity();
    const double inv = 1.0 / det;
    return {d * inv, -b * inv, -c * inv, a * inv, (c * f - d * e) * inv, (b * e - a * f) * inv};
  }
  // Smallest and largest factor by which the transform stretches a length.
  double min_scale() const;
  double max_scale() const;

  friend constexpr Affine operator*(const Affine& l, const Affine& r) {
    return {l.a * r.a + l.c * r.b,       l.b * r.a + l.d * r.b,       l.a * r.c + l.c * r.d,
            l.b * r.c + l.d * r.d,       l.a * r.e + l.c * r.f + l.e, l.b * r.e + l.d * r.f + l.f};
  }
  friend bool operator==(const Affine&, const Affine&) = default;
};

struct Rect {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  constexpr double width() const { return x1 - x0; }
  constexpr double height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A rectangle with one corner radius for all four corners; the radius is
// clamped to half the shorter side when drawn.
struct RoundedRect {
  Rect rect;
  double radius = 0.0;
};

struct Circle {
  Point center;
  double radius = 0.0;
};

enum class PathVerb { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };

// One path element; the points the verb does not use are ignored.
struct PathEl {
  PathVerb verb = PathVerb::MoveTo;
  Point p[3] = {};
};

struct BezPath {
  std::vector<PathEl> elements;

  void move_to(Point p) { elements.push_back({PathVerb::MoveTo, {p, {}, {}}}); }
  void line_to(Point p) { elements.push_back({PathVerb::LineTo, {p, {}, {}}}); }
  void quad_to(Point c, Point p) { elements.push_back({PathVerb::QuadTo, {c, p, {}}}); }
  void curve_to(Point c1, Point c2, Point p) { elements.push_back({PathVerb::CurveTo, {c1, c2, p}}); }
  void close_path() { elements.push_back({PathVerb::ClosePath, {}}); }
  bool empty() const { return elements.empty(); }
};

using Shape = std::variant<Rect, RoundedRect, Circle, BezPath>;

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
