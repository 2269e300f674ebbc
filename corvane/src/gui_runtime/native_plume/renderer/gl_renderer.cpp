#include "gui_runtime/native_plume/renderer/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/svg_document.h"
#include "gui_runtime/native_plume/renderer/tessellate.h"
#include "gui_runtime/native_plume/text_renderer/glyph_atlas.h"

namespace corvane::gui_runtime::native_plume::renderer {

namespace {

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_local;
layout(location = 2) in vec4 a_shape;
layout(location = 3) in vec4 a_clip;
layout(location = 4) in vec2 a_param;
layout(location = 5) in vec4 a_color0;
layout(location = 6) in vec4 a_color1;
layout(location = 7) in vec4 a_outline0;
layout(location = 8) in vec4 a_outline1;
layout(location = 9) in vec3 a_line0;
layout(location = 10) in vec3 a_line1;
layout(location = 11) in vec3 a_line2;
uniform vec2 u_viewport;
out vec2 v_local;
out float v_t;
flat out vec4 v_shape;
flat out vec4 v_clip;
flat out float v_kind;
flat out vec4 v_color0;
flat out vec4 v_color1;
flat out vec4 v_outline0;
flat out vec4 v_outline1;
flat out vec3 v_line0;
flat out vec3 v_line1;
flat out vec3 v_line2;
void main() {
  v_local = a_local;
  v_t = a_param.x;
  v_kind = a_param.y;
  v_shape = a_shape;
  v_clip = a_clip;
  v_color0 = a_color0;
  v_color1 = a_color1;
  v_outline0 = a_outline0;
  v_outline1 = a_outline1;
  v_line0 = a_line0;
  v_line1 = a_line1;
  v_line2 = a_line2;
  // Scene y grows downwards, GL's upwards: the only flip of the pipeline.
  gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

// Variants of one fragment shader, so that a software rasteriser, which runs
// every branch, only pays for what a draw needs: 0 flat (coverage from the
// geometry: the first local coordinate, which edge feathers ramp down to 0,
// plus the linear edge term the shape carries, clamped),
// 1 rounded box by signed distance (kind 1 filled, 2 stroked, 4 filled in
// colour 0 under a stroke in colour 1), 2 premultiplied texture, 3 glyph
// coverage from the single-channel atlas (texel coordinates, so quads stay
// valid when the atlas grows mid-frame) times a straight colour, 4 sharp-
// cornered box on the pixel grid's axes (the same kinds) whose coverage is
// the exact area of the pixel it overlaps, clip included: the shape is the
// device rectangle in `v_shape` and the local coordinates are the stroke's
// half widths in device pixels; 5 the exact area of the pixel a triangle
// covers (the triangle in `v_shape` and `v_clip.xy`, its weight in
// `v_clip.z`), summed into the coverage buffer; 6 the cover of a shape whose
// triangles were summed, coverage from channel `u_channel` of that buffer
// under the shape's rule; 7 a simple polygon by the exact area of the pixel
// inside it, summed over the edges of an outline that covers the pixel as
// the polygon does, so that each pixel is blended once: kind 1 a wedge with
// a local outline of five points in `v_shape` and `v_outline0..1` (then the
// squared distance within which pixels are wholly inside), and the lines of
// its three edges, (normal, offset) giving the distance inside; 2 the
// whole polygon, `v_shape.y` points from `v_shape.x` on in `u_points`.
constexpr const char* kFragmentShader = R"(
in vec2 v_local;
in float v_t;
flat in vec4 v_shape;
flat in vec4 v_clip;
flat in float v_kind;
flat in vec4 v_color0;
flat in vec4 v_color1;
flat in vec4 v_outline0;
flat in vec4 v_outline1;
flat in vec3 v_line0;
flat in vec3 v_line1;
flat in vec3 v_line2;
uniform sampler2D u_texture;
uniform vec2 u_viewport;
uniform int u_channel;
uniform samplerBuffer u_points;
out vec4 o_color;
vec4 premultiplied(vec4 c) { return vec4(c.rgb * c.a, c.a); }
// The part of the pixel lo..hi inside the box (x0, y0, x1, y1); none when
// the box is turned inside out.
float area(vec2 lo, vec2 hi, vec4 box) {
  vec2 overlap = clamp(min(hi, box.zw) - max(lo, box.xy), 0.0, 1.0);
  return overlap.x * overlap.y;
}
// Signed distance of the origin from the line a -> b, on the side the
// triangle's orientation (the sign of cross(b - a, c - a)) calls inside.
float edge_distance(vec2 a, vec2 b) {
  vec2 d = b - a;
  return (d.y * a.x - d.x * a.y) / max(length(d), 1e-12);
}
// The integral of h(t) = clamp(t + 0.5, 0, 1) from -0.5 to y.
float clamped_integral(float y) { return y <= -0.5 ? 0.0 : y < 0.5 ? 0.5 * (y + 0.5) * (y + 0.5) : y; }
// The signed area between the edge a -> b and the pixel square's bottom
// (y = -0.5), within the square: summed over a closed outline it is the area
// of the outline's part inside the square.
float edge_area(vec2 a, vec2 b) {
  float lo = clamp(min(a.x, b.x), -0.5, 0.5), hi = clamp(max(a.x, b.x), -0.5, 0.5);
  float width = hi - lo;
  if (width <= 0.0) return 0.0;
  float slope = (b.y - a.y) / (b.x - a.x);
  float yl = a.y + (lo - a.x) * slope, yr = a.y + (hi - a.x) * slope;
  float mean = abs(yr - yl) > 1e-4 ? (clamped_integral(yr) - clamped_integral(yl)) / (yr - yl)
                                   : clamp(0.5 * (yl + yr) + 0.5, 0.0, 1.0);
  return (b.x > a.x ? width : -width) * mean;
}
void main() {
  vec2 device = vec2(gl_FragCoord.x, u_viewport.y - gl_FragCoord.y);
  vec2 overlap = clamp(min(device + 0.5, v_clip.zw) - max(device - 0.5, v_clip.xy), 0.0, 1.0);
  float clip_coverage = overlap.x * overlap.y;
#if VARIANT == 5
  // Relative to the pixel's centre, the pixel square is -0.5..0.5.
  vec2 t0 = v_shape.xy - device, t1 = v_shape.zw - device, t2 = v_clip.xy - device;
  vec2 e1 = t1 - t0, e2 = t2 - t0;
  float orient = e1.x * e2.y - e1.y * e2.x < 0.0 ? -1.0 : 1.0;
  // The centre's distance inside each edge: past half the pixel's diagonal
  // the square is wholly inside or wholly outside.
  vec3 inside = orient * vec3(edge_distance(t0, t1), edge_distance(t1, t2), edge_distance(t2, t0));
  float covered;
  if (min(inside.x, min(inside.y, inside.z)) >= 0.7072) {
    covered = 1.0;
  } else if (min(inside.x, min(inside.y, inside.z)) <= -0.7072) {
    covered = 0.0;
  } else {
    covered = abs(edge_area(t0, t1) + edge_area(t1, t2) + edge_area(t2, t0));
  }
  // Into every channel: the colour mask picks the op's.
  o_color = vec4(min(covered, 1.0) * v_clip.z);
#elif VARIANT == 6
  float sum = texelFetch(u_texture, ivec2(gl_FragCoord.xy), 0)[u_channel];
  float coverage;
  if (v_kind < 0.5) {
    coverage = min(sum, 1.0);  // a stroke: the union of its pieces
  } else if (v_kind < 1.5) {
    coverage = min(abs(sum), 1.0);  // non-zero winding
  } else {
    float f = mod(abs(sum), 2.0);  // even-odd
    coverage = f <= 1.0 ? f : 2.0 - f;
  }
  o_color = premultiplied(mix(v_color0, v_color1, clamp(v_t, 0.0, 1.0))) * (clamp(coverage, 0.0, 1.0) * clip_coverage);
#elif VARIANT == 7
  // Loops rather than branches: a software rasteriser skips a loop whose
  // lanes are all done, but runs both sides of a branch.
  bool local = v_kind < 1.5;
  vec2 c = v_shape.xy - device;
  // Wholly inside: near the centre, or well inside the three edges.
  vec3 inside = vec3(dot(v_line0.xy, device), dot(v_line1.xy, device), dot(v_line2.xy, device)) +
                vec3(v_line0.z, v_line1.z, v_line2.z);
  bool whole = dot(c, c) <= v_outline1.z || min(inside.x, min(inside.y, inside.z)) >= 0.7072;
  float sum = local ? 1.0 : 0.0;
  for (int once = local && !whole ? 0 : 1; once < 1; ++once) {
    vec2 p0 = v_shape.zw - device, p1 = v_outline0.xy - device, p2 = v_outline0.zw - device;
    vec2 p3 = v_outline1.xy - device;
    sum = edge_area(c, p0) + edge_area(p0, p1) + edge_area(p1, p2) + edge_area(p2, p3) + edge_area(p3, c);
  }
  int first = int(v_shape.x), count = v_kind > 1.5 ? int(v_shape.y) : 0;
  for (int k = 0; k < count; ++k) {
    vec2 a = texelFetch(u_points, first + (k == 0 ? count : k) - 1).xy - device;
    vec2 b = texelFetch(u_points, first + k).xy - device;
    sum += edge_area(a, b);
  }
  float coverage = min(abs(sum), 1.0);
  o_color = premultiplied(mix(v_color0, v_color1, clamp(v_t, 0.0, 1.0))) * (coverage * clip_coverage);
#elif VARIANT == 2
  o_color = textureLod(u_texture, v_local, 0.0) * (v_color0.a * clip_coverage);
#elif VARIANT == 3
  // Texel for pixel: quads sit on whole device pixels.
  ivec2 texel = clamp(ivec2(floor(v_local)), ivec2(0), textureSize(u_texture, 0) - 1);
  float coverage = texelFetch(u_texture, texel, 0).r;
  o_color = premultiplied(v_color0) * (coverage * clip_coverage);
#else
  vec4 paint = premultiplied(mix(v_color0, v_color1, clamp(v_t, 0.0, 1.0)));
#if VARIANT == 0
  o_color = paint * (clamp(v_local.x + dot(v_shape.xy, device) + v_shape.z, 0.0, 1.0) * clip_coverage);
#elif VARIANT == 4
  vec2 lo = max(device - 0.5, v_clip.xy), hi = min(device + 0.5, v_clip.zw);
  float fill = area(lo, hi, v_shape);
  float stroke = area(lo, hi, v_shape + vec4(-v_local, v_local)) - area(lo, hi, v_shape + vec4(v_local, -v_local));
  if (v_kind > 3.5) {
    vec4 s = premultiplied(v_color1) * stroke;
    o_color = s + premultiplied(v_color0) * fill * (1.0 - s.a);
  } else {
    o_color = paint * (v_kind > 1.5 ? stroke : fill);
  }
#else
  vec2 q = abs(v_local) - v_shape.xy + v_shape.z;
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - v_shape.z;
  // Pixel size along the distance gradient, from the smooth derivatives of
  // the local position (the distance itself has kinks on the medial axes).
  vec2 side = vec2(v_local.x < 0.0 ? -1.0 : 1.0, v_local.y < 0.0 ? -1.0 : 1.0);
  vec2 g = max(q.x, q.y) > 0.0 ? normalize(max(q, 0.0)) : (q.x > q.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
  g *= side;
  float pixel = max(length(vec2(dot(g, dFdx(v_local)), dot(g, dFdy(v_local)))), 1e-6);
  float fill = clamp(0.5 - d / pixel, 0.0, 1.0);
  float stroke = clamp(0.5 - (abs(d) - v_shape.w) / pixel, 0.0, 1.0);
  if (v_kind > 3.5) {
    vec4 s = premultiplied(v_color1) * stroke;
    o_color = (s + premultiplied(v_color0) * fill * (1.0 - s.a)) * clip_coverage;
  } else {
    o_color = paint * ((v_kind > 1.5 ? stroke : fill) * clip_coverage);
  }
#endif
#endif
}
)";

struct Vertex {
  float x, y;
  float lx, ly;
  float half_w, half_h, radius, stroke;
  float cx0, cy0, cx1, cy1;
  float t, kind;
  std::uint8_t c0[4];
  std::uint8_t c1[4];
};
static_assert(sizeof(Vertex) == 64);
// The polygon shader's vertices, in a buffer of their own so that the others
// stay small.
struct PolygonVertex {
  Vertex v;
  float outline[8];  // a wedge's local outline: see the fragment shader
  float lines[9];
};
static_assert(sizeof(PolygonVertex) == 132);

constexpr float kKindFlat = 0.0f, kKindFill = 1.0f, kKindStroke = 2.0f, kKindTexture = 3.0f, kKindFillStroke = 4.0f;
constexpr int kProgramFlat = 0, kProgramBox = 1, kProgramTexture = 2, kProgramGlyph = 3, kProgramAxisBox = 4,
              kProgramArea = 5, kProgramAreaCover = 6, kProgramPolygon = 7;
constexpr int kProgramCount = 8;
// Simple polygons up to this many points are drawn by the polygon shader,
// one draw for consecutive ones; each pixel near one loops over its edges, so
// longer outlines go through the coverage buffer.
constexpr std::size_t kMaxShaderPolygonPoints = 64;
// The polygon shader's kinds.
constexpr float kPolygonLocal = 1.0f, kPolygonWhole = 2.0f;
// How a summed coverage becomes a pixel's coverage (the cover's kind).
constexpr float kAreaStroke = 0.0f, kAreaNonZero = 1.0f, kAreaEvenOdd = 2.0f;
// Strokes of sharp-cornered boxes up to this half width in device pixels are
// drawn with square outer corners by the exact-area shader: their true
// corners are rounded by that half width, which changes a corner pixel's
// coverage by at most (1 - pi / 4) / 4, about 0.05. Wider ones take the
// signed-distance shader.
constexpr double kMaxSquareCornerHalfWidth = 0.5;
// Stencil bits: the high nibble holds how many nested shape clips a pixel is
// inside; the low nibble is scratch for one clip shape's winding numbers, and
// every clip's cover pass leaves it zero again.
constexpr int kMaxStencilClips = 15;
constexpr std::uint64_t kTextureIdleFrames = 600;

struct ClipRect {
  float x0, y0, x1, y1;
  bool empty() const { return !(x0 < x1 && y0 < y1); }
};
constexpr ClipRect kNoClip{-1e7f, -1e7f, 1e7f, 1e7f};

ClipRect intersect(const ClipRect& a, const ClipRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

enum class OpKind { Draw, AreaFill, ClipPush, ClipPop };
struct Op {
  OpKind kind = OpKind::Draw;
  int level = 0;
  scn::FillRule rule = scn::FillRule::NonZero;
  GLuint texture = 0;
  int program = kProgramFlat;
  int first = 0, count = 0;
  int cover_first = 0, cover_count = 0;
  int box[4] = {};  // AreaFill: the device pixels its cover touches, x0 y0 x1 y1
};

std::uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// A brush resolved for one draw: straight colours with the layer alpha
// applied, and for gradients the map from device position to the parameter.
struct Paint {
  std::uint8_t c0[4] = {};
  std::uint8_t c1[4] = {};
  bool gradient = false;
  scn::Affine device_to_user;
  scn::Point start;
  double dx = 0.0, dy = 0.0, inv_len2 = 0.0;

  float t_at(scn::Point device) const {
    if (!gradient) return 0.0f;
    const scn::Point u = device_to_user.apply(device);
    return static_cast<float>(((u.x - start.x) * dx + (u.y - start.y) * dy) * inv_len2);
  }
};

void set_color(std::uint8_t out[4], const scn::Color& c, float alpha) {
  out[0] = to_byte(c.r);
  out[1] = to_byte(c.g);
  out[2] = to_byte(c.b);
  out[3] = to_byte(c.a * alpha);
}

bool make_paint(const scn::Brush& brush, const scn::Affine& m, float alpha, Paint& paint) {
  if (const auto* color = std::get_if<scn::Color>(&brush)) {
    set_color(paint.c0, *color, alpha);
    set_color(paint.c1, *color, alpha);
    return true;
  }
  const auto& g = std::get<scn::LinearGradient>(brush);
  set_color(paint.c0, g.start_color, alpha);
  set_color(paint.c1, g.end_color, alpha);
  const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
  const double len2 = dx * dx + dy * dy;
  if (!std::isfinite(g.start.x) || !std::isfinite(g.start.y) || !std::isfinite(len2)) return false;
  if (len2 == 0.0) {
    // No direction to spread along: padding gives the end colour everywhere.
    std::copy(paint.c1, paint.c1 + 4, paint.c0);
    return true;
  }
  if (m.determinant() == 0.0) return false;
  paint.gradient = true;
  paint.device_to_user = m.inverse();
  paint.start = g.start;
  paint.dx = dx;
  paint.dy = dy;
  paint.inv_len2 = 1.0 / len2;
  return true;
}

scn::Rect normalised(const scn::Rect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

bool finite_rect(const scn::Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// A rectangle, rounded rectangle or circle as a box with rounded corners,
// centred on its centre; none for paths and for non-finite geometry.
struct BoxGeometry {
  scn::Point center;
  double half_w = 0.0, half_h = 0.0, radius = 0.0;
};

std::optional<BoxGeometry> box_geometry(const scn::Shape& shape) {
  if (const auto* circle = std::get_if<scn::Circle>(&shape)) {
    const double r = std::abs(circle->radius);
    if (!std::isfinite(r) || !std::isfinite(circle->center.x) || !std::isfinite(circle->center.y)) return std::nullopt;
    return BoxGeometry{circle->center, r, r, r};
  }
  const scn::Rect* rect = std::get_if<scn::Rect>(&shape);
  double radius = 0.0;
  if (const auto* rounded = std::get_if<scn::RoundedRect>(&shape)) {
    rect = &rounded->rect;
    radius = rounded->radius;
  }
  if (!rect || !finite_rect(*rect) || !std::isfinite(radius)) return std::nullopt;
  const scn::Rect r = normalised(*rect);
  const double half_w = r.width() * 0.5, half_h = r.height() * 0.5;
  if (!std::isfinite(half_w) || !std::isfinite(half_h)) return std::nullopt;
  return BoxGeometry{{r.x0 + half_w, r.y0 + half_h}, half_w, half_h, std::clamp(radius, 0.0, std::min(half_w, half_h))};
}

std::expected<GLuint, std::string> compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    return std::unexpected(fmt::format("vector renderer shader failed to compile: {}", log));
  }
  return shader;
}

struct TextureEntry {
  GLuint texture = 0;
  std::weak_ptr<const void> owner;
  std::uint64_t width = 0, height = 0;
  std::uint64_t last_used = 0;
};

using SvgKey = std::tuple<const void*, std::uint32_t, std::uint32_t>;

}  // namespace

struct GlRenderer::Impl {
  GlRendererOptions options;
  int samples = 1;
  int max_texture = 0;
  int max_renderbuffer = 0;
  GLuint programs[kProgramCount] = {};
  GLuint vao = 0, vbo = 0, ebo = 0;
  std::size_t vbo_capacity = 0, ebo_capacity = 0;
  GLuint polygon_vao = 0, polygon_vbo = 0;  // the element buffer is `ebo`
  std::size_t polygon_vbo_capacity = 0;
  std::vector<PolygonVertex> polygon_vertices;

  GLuint fbo = 0, color_rb = 0, stencil_rb = 0;
  int fbo_width = 0, fbo_height = 0;
  // Summed exact coverage of stencil-free fills and strokes: one float per
  // pixel, zero outside the op being drawn.
  // Four channels, so that four consecutive ops sum their coverage in one
  // binding of that buffer and draw their covers in one binding of the scene's
  // (a software rasteriser pays for every switch between the two).
  GLuint area_fbo = 0, area_texture = 0;
  static constexpr int kAreaChannels = 4;
  int area_dirty[kAreaChannels][4] = {};  // per channel, the box its last op left, cleared before the next
  GLint cover_channel_location = -1;
  // The points of the frame's shader polygons (x, y each), read by the
  // polygon shader from a buffer texture on texture unit 1.
  std::vector<float> polygon_points;
  std::vector<PolygonWedge> polygon_wedges;  // scratch, device space
  GLuint polygon_buffer = 0, polygon_texture = 0;
  std::size_t polygon_capacity = 0;
  std::uint64_t frame = 0;
  std::unordered_map<const void*, TextureEntry> images;
  std::map<SvgKey, TextureEntry> svgs;
  // Glyph coverage of every run drawn, at the scale it is drawn at.
  text_renderer::GlyphAtlas atlas;
  GLuint atlas_texture = 0;
  std::uint32_t atlas_texture_width = 0, atlas_texture_height = 0;
  std::vector<text_renderer::GlyphQuad> glyph_quads;

  // Per render.
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<Op> ops;
  std::vector<scn::Point> scratch;
  std::vector<std::uint8_t> upload;
  RenderReport report;
  scn::Affine root;

  struct Layer {
    enum Kind { Rect, Stencil, Culled } kind = Culled;
    ClipRect previous_clip = kNoClip;
    float previous_alpha = 1.0f;
    int cover_first = 0, cover_count = 0;
  };
  std::vector<Layer> layers;
  ClipRect clip = kNoClip;
  int level = 0;
  float alpha = 1.0f;
  int culled = 0;

  ~Impl() {
    for (auto& [key, entry] : images) glDeleteTextures(1, &entry.texture);
    for (auto& [key, entry] : svgs) glDeleteTextures(1, &entry.texture);
    if (atlas_texture) glDeleteTextures(1, &atlas_texture);
    if (polygon_texture) glDeleteTextures(1, &polygon_texture);
    if (polygon_buffer) glDeleteBuffers(1, &polygon_buffer);
    release_framebuffer();
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (polygon_vbo) glDeleteBuffers(1, &polygon_vbo);
    if (polygon_vao) glDeleteVertexArrays(1, &polygon_vao);
    for (GLuint program : programs)
      if (program) glDeleteProgram(program);
  }

  void release_framebuffer() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color_rb) glDeleteRenderbuffers(1, &color_rb);
    if (stencil_rb) glDeleteRenderbuffers(1, &stencil_rb);
    if (area_fbo) glDeleteFramebuffers(1, &area_fbo);
    if (area_texture) glDeleteTextures(1, &area_texture);
    fbo = color_rb = stencil_rb = area_fbo = area_texture = 0;
    fbo_width = fbo_height = 0;
  }

  std::expected<void, std::string> ensure_framebuffer(int width, int height) {
    if (fbo && fbo_width == width && fbo_height == height) return {};
    release_framebuffer();
    glGenRenderbuffers(1, &color_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, color_rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &stencil_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil_rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_rb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_rb);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      release_framebuffer();
      return std::unexpected(fmt::format("vector renderer scene framebuffer is incomplete (status 0x{:x})", status));
    }
    glGenTextures(1, &area_texture);
    glBindTexture(GL_TEXTURE_2D, area_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &area_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, area_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, area_texture, 0);
    const GLenum area_status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (area_status != GL_FRAMEBUFFER_COMPLETE) {
      release_framebuffer();
      return std::unexpected(
          fmt::format("vector renderer coverage framebuffer is incomplete (status 0x{:x})", area_status));
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fbo_width = width;
    fbo_height = height;
    return {};
  }

  // ---- encoding -----------------------------------------------------------

  Vertex vertex(scn::Point device, const Paint& paint, float kind) const {
    Vertex v{};
    v.lx = 1.0f;  // full coverage for flat geometry
    v.x = static_cast<float>(device.x);
    v.y = static_cast<float>(device.y);
    v.cx0 = clip.x0;
    v.cy0 = clip.y0;
    v.cx1 = clip.x1;
    v.cy1 = clip.y1;
    v.t = paint.t_at(device);
    v.kind = kind;
    std::copy(paint.c0, paint.c0 + 4, v.c0);
    std::copy(paint.c1, paint.c1 + 4, v.c1);
    return v;
  }

  void push_draw(int first, int count, int program, GLuint texture) {
    if (count <= 0) return;
    flush_group();
    if (!ops.empty()) {
      Op& last = ops.back();
      if (last.kind == OpKind::Draw && last.level == level && last.program == program && last.texture == texture &&
          last.first + last.count == first) {
        last.count += count;
        return;
      }
    }
    Op op;
    op.kind = OpKind::Draw;
    op.level = level;
    op.texture = texture;
    op.program = program;
    op.first = first;
    op.count = count;
    ops.push_back(op);
  }

  // A quad over a rounded box centred at `center` (in the shape's space)
  // shaded by its signed distance; `stroke_half` > 0 outlines it instead.
  void box(const scn::Affine& m, scn::Point center, double half_w, double half_h, double radius, double stroke_half,
           const Paint& paint, float kind) {
    if (radius == 0.0 && m.is_axis_aligned() && half_w > 0.0 && half_h > 0.0 &&
        std::max(std::abs(m.a), std::abs(m.d)) * stroke_half <= kMaxSquareCornerHalfWidth) {
      axis_box(m, center, half_w, half_h, stroke_half, paint, kind);
      return;
    }
    const double min_scale = m.min_scale();
    if (!(min_scale > 0.0) || !std::isfinite(min_scale)) return;
    const double margin = 1.0 / min_scale;
    const double ex = half_w + stroke_half + margin, ey = half_h + stroke_half + margin;
    if (!std::isfinite(ex) || !std::isfinite(ey)) return;
    const scn::Point local[4] = {{-ex, -ey}, {ex, -ey}, {ex, ey}, {-ex, ey}};
    scn::Point device[4];
    for (int i = 0; i < 4; ++i) device[i] = m.apply({center.x + local[i].x, center.y + local[i].y});
    box_quad(device, local, {half_w, half_h, radius, stroke_half}, paint, kind, kProgramBox);
  }

  // A quad of a box shader: corners in device space, the local coordinates
  // and the shape parameters they carry.
  void box_quad(const scn::Point (&device)[4], const scn::Point (&local)[4], const std::array<double, 4>& shape,
                const Paint& paint, float kind, int program) {
    const int first = quad_indices();
    for (int i = 0; i < 4; ++i) {
      Vertex v = vertex(device[i], paint, kind);
      v.lx = static_cast<float>(local[i].x);
      v.ly = static_cast<float>(local[i].y);
      v.half_w = static_cast<float>(shape[0]);
      v.half_h = static_cast<float>(shape[1]);
      v.radius = static_cast<float>(shape[2]);
      v.stroke = static_cast<float>(shape[3]);
      vertices.push_back(v);
    }
    push_draw(first, 6, program, 0);
  }

  // A sharp-cornered box under a transform that keeps it on the pixel grid's
  // axes: a quad over the pixels it touches inside the clip, shaded by exact
  // pixel area.
  void axis_box(const scn::Affine& m, scn::Point center, double half_w, double half_h, double stroke_half,
                const Paint& paint, float kind) {
    const scn::Point a = m.apply({center.x - half_w, center.y - half_h});
    const scn::Point b = m.apply({center.x + half_w, center.y + half_h});
    const double hx = stroke_half * std::abs(m.a), hy = stroke_half * std::abs(m.d);
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    // Pixels whose centres lie half a pixel or more outside get nothing.
    const double qx0 = std::max(x0 - hx, double(clip.x0)) - 0.5, qy0 = std::max(y0 - hy, double(clip.y0)) - 0.5;
    const double qx1 = std::min(x1 + hx, double(clip.x1)) + 0.5, qy1 = std::min(y1 + hy, double(clip.y1)) + 0.5;
    if (!(qx0 < qx1 && qy0 < qy1) || !std::isfinite(qx0 + qy0 + qx1 + qy1)) return;
    const scn::Point corners[4] = {{qx0, qy0}, {qx1, qy0}, {qx1, qy1}, {qx0, qy1}};
    const scn::Point half_widths[4] = {{hx, hy}, {hx, hy}, {hx, hy}, {hx, hy}};
    box_quad(corners, half_widths, {x0, y0, x1, y1}, paint, kind, kProgramAxisBox);
  }

  // Indices of the two triangles of the next four vertices; returns the
  // position of the first index.
  int quad_indices() {
    flush_group();  // so that quads drawn one after another stay one draw
    const int first = static_cast<int>(indices.size());
    const auto base = static_cast<std::uint32_t>(vertices.size());
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return first;
  }

  // The add_ functions append vertices and their indices (to `out`, the
  // frame's index list unless a pending group collects them) and return the
  // position of the first index.
  int add_flat(const std::vector<scn::Point>& triangles, const Paint& paint) {
    return add_flat(triangles, paint, indices);
  }
  int add_flat(const std::vector<scn::Point>& triangles, const Paint& paint, std::vector<std::uint32_t>& out) {
    const int first = static_cast<int>(out.size());
    for (const scn::Point& p : triangles) {
      out.push_back(static_cast<std::uint32_t>(vertices.size()));
      vertices.push_back(vertex(p, paint, kKindFlat));
    }
    return first;
  }

  // Two triangles over `b` grown by a pixel, for the cover passes.
  int add_cover(Bounds b, const Paint& paint, std::vector<std::uint32_t>& out) {
    b.x0 -= 1.0;
    b.y0 -= 1.0;
    b.x1 += 1.0;
    b.y1 += 1.0;
    scratch.clear();
    for (const scn::Point p : {scn::Point{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y0}, {b.x1, b.y1},
                               {b.x0, b.y1}})
      scratch.push_back(p);
    return add_flat(scratch, paint, out);
  }
  int add_cover(Bounds b, const Paint& paint) { return add_cover(b, paint, indices); }

  // The triangles in `out` for the area pass: each one grown by three
  // quarters of a pixel (past half a pixel's diagonal) so that every pixel it
  // touches is shaded, carrying the triangle itself and its weight: its
  // orientation for a fill (the sum is the winding number's integral over
  // the pixel), 1 for a stroke's pieces.
  void add_area_triangles(const std::vector<scn::Point>& triangles, bool oriented, std::vector<std::uint32_t>& out) {
    constexpr double kGrow = 0.75;
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
      const scn::Point t[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
      const double cross = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
      if (!(std::abs(cross) > 1e-12) || !std::isfinite(cross)) continue;
      const double o = cross > 0.0 ? 1.0 : -1.0;
      scn::Point normal[3];  // outward, of the edge from vertex k to k + 1
      for (int k = 0; k < 3; ++k) {
        const scn::Point a = t[k], b = t[(k + 1) % 3];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        normal[k] = {o * dy / len, -o * dx / len};
      }
      scn::Point grown[6];
      int count = 3;
      for (int k = 0; k < 3; ++k) {
        const scn::Point n1 = normal[(k + 2) % 3], n2 = normal[k];
        const double join = 1.0 + n1.x * n2.x + n1.y * n2.y;
        if (join < 0.05) {
          count = 0;  // a needle: its bounds instead
          break;
        }
        grown[k] = {t[k].x + kGrow * (n1.x + n2.x) / join, t[k].y + kGrow * (n1.y + n2.y) / join};
      }
      if (count == 0) {
        const Bounds b = bounds_of({t[0], t[1], t[2]});
        const double x0 = b.x0 - kGrow, y0 = b.y0 - kGrow, x1 = b.x1 + kGrow, y1 = b.y1 + kGrow;
        grown[0] = {x0, y0}, grown[1] = {x1, y0}, grown[2] = {x1, y1};
        grown[3] = {x0, y0}, grown[4] = {x1, y1}, grown[5] = {x0, y1};
        count = 6;
      }
      for (int k = 0; k < count; ++k) {
        out.push_back(static_cast<std::uint32_t>(vertices.size()));
        Vertex v{};
        v.x = static_cast<float>(grown[k].x);
        v.y = static_cast<float>(grown[k].y);
        v.half_w = static_cast<float>(t[0].x);
        v.half_h = static_cast<float>(t[0].y);
        v.radius = static_cast<float>(t[1].x);
        v.stroke = static_cast<float>(t[1].y);
        v.cx0 = static_cast<float>(t[2].x);
        v.cy0 = static_cast<float>(t[2].y);
        v.cx1 = static_cast<float>(oriented ? o : 1.0);
        vertices.push_back(v);
      }
    }
  }

  // Consecutive fills and strokes under the same rule and clip level whose
  // areas (cover quads included) do not meet touch disjoint pixels, so
  // summing all their coverage, then drawing all their covers gives what
  // drawing them one by one gives, in two draws instead of two each. A
  // software rasteriser pays for every change of state between draws.
  struct AreaGroup {
    std::vector<std::uint32_t> triangles, cover;
    std::vector<Bounds> areas;
    Bounds box;
    float rule = kAreaNonZero;
    int level = 0;
  };
  static constexpr std::size_t kMaxGroupedFills = 64;
  AreaGroup group;

  // The triangles in `scratch` (device space) drawn with exact pixel
  // coverage on both sides of every edge.
  void group_area_fill(float rule, const Paint& paint) {
    const Bounds shape = bounds_of(scratch);
    if (!(shape.x0 <= shape.x1 && shape.y0 <= shape.y1)) return;
    const Bounds area{shape.x0 - 1.0, shape.y0 - 1.0, shape.x1 + 1.0, shape.y1 + 1.0};
    auto meets = [&](const Bounds& o) { return area.x0 < o.x1 && o.x0 < area.x1 && area.y0 < o.y1 && o.y0 < area.y1; };
    if (!group.areas.empty() && (group.rule != rule || group.level != level ||
                                 group.areas.size() >= kMaxGroupedFills || std::ranges::any_of(group.areas, meets)))
      flush_group();
    if (group.areas.empty()) {
      flush_group();
      group.rule = rule;
      group.level = level;
      group.box = area;
    }
    group.areas.push_back(area);
    group.box.add({area.x0, area.y0});
    group.box.add({area.x1, area.y1});
    add_area_triangles(scratch, rule != kAreaStroke, group.triangles);
    const int cover_first = static_cast<int>(group.cover.size());
    add_cover(shape, paint, group.cover);
    for (std::size_t i = static_cast<std::size_t>(cover_first); i < group.cover.size(); ++i)
      vertices[group.cover[i]].kind = rule;
  }

  // Emits the pending group as one op; called before anything else adds
  // indices or ops.
  void flush_group() {
    if (group.areas.empty()) return;
    Op op;
    op.kind = OpKind::AreaFill;
    op.level = group.level;
    auto move = [&](std::vector<std::uint32_t>& from, int& first, int& count) {
      first = static_cast<int>(indices.size());
      count = static_cast<int>(from.size());
      indices.insert(indices.end(), from.begin(), from.end());
      from.clear();
    };
    move(group.triangles, op.first, op.count);
    move(group.cover, op.cover_first, op.cover_count);
    op.box[0] = static_cast<int>(std::floor(group.box.x0));
    op.box[1] = static_cast<int>(std::floor(group.box.y0));
    op.box[2] = static_cast<int>(std::ceil(group.box.x1));
    op.box[3] = static_cast<int>(std::ceil(group.box.y1));
    group.areas.clear();
    if (op.count > 0) ops.push_back(op);
  }

  // A simple polygon (device space) as the polygon shader's geometry: the
  // pixels it touches, each one shaded by the area inside it. A star shape is
  // drawn as wedges from its centre, whose pixels need only the nearest
  // edges, or none inside; other polygons by their hull, whose pixels sum all
  // the edges. False, and nothing added, when it is not simple or too long.
  bool shader_polygon(const std::vector<scn::Point>& p, const Paint& paint) {
    const std::size_t n = p.size();
    if (n < 3 || n > kMaxShaderPolygonPoints) return false;
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i) area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    if (!(area != 0.0) || !std::isfinite(area)) return false;
    polygon_wedges.clear();
    // A pixel whose square meets the polygon has its centre within half its
    // diagonal of it; a little more keeps rounding out.
    if (!star_polygon_wedges(p, 0.75, polygon_wedges)) {
      if (!is_convex_polygon(p) && !is_simple_polygon(p)) return false;
      // The hull holds every centre within half a pixel of the polygon along
      // both axes.
      const std::vector<scn::Point> hull = grown_convex_hull(p, 0.5 + 1.0 / 64.0);
      if (hull.size() < 3) return false;
      for (std::size_t k = 1; k + 1 < hull.size(); ++k) polygon_wedges.push_back({{hull[0], hull[k], hull[k + 1]}});
    }
    flush_group();
    const auto first_point = static_cast<float>(polygon_points.size() / 2);
    for (const scn::Point& q : p) {
      polygon_points.push_back(static_cast<float>(q.x));
      polygon_points.push_back(static_cast<float>(q.y));
    }
    const int first = static_cast<int>(indices.size());
    const float orientation = area > 0.0 ? 1.0f : -1.0f;
    std::uint32_t fan_centre = 0, fan_end = 0;
    for (const PolygonWedge& w : polygon_wedges) {
      // Flat values come from a triangle's last vertex.
      PolygonVertex pv{vertex(w.t[2], paint, w.local ? kPolygonLocal : kPolygonWhole), {}};
      Vertex& v = pv.v;
      if (w.local) {
        const auto& o = w.outline;
        v.half_w = static_cast<float>(o[0].x), v.half_h = static_cast<float>(o[0].y);
        v.radius = static_cast<float>(o[1].x), v.stroke = static_cast<float>(o[1].y);
        for (int k = 0; k < 3; ++k) {
          pv.outline[2 * k] = static_cast<float>(o[k + 2].x);
          pv.outline[2 * k + 1] = static_cast<float>(o[k + 2].y);
        }
        pv.outline[6] = w.inner_reach > 0.0 ? static_cast<float>(w.inner_reach * w.inner_reach) : -1.0f;
        for (int k = 0; k < 3; ++k) {
          const scn::Point a = o[k + 1], b = o[k + 2];
          const double len = std::hypot(b.x - a.x, b.y - a.y);
          const double mx = -orientation * (b.y - a.y) / len, my = orientation * (b.x - a.x) / len;
          pv.lines[3 * k] = static_cast<float>(mx);
          pv.lines[3 * k + 1] = static_cast<float>(my);
          pv.lines[3 * k + 2] = static_cast<float>(-(mx * a.x + my * a.y));
        }
      } else {
        v.half_w = first_point;
        v.half_h = static_cast<float>(n);
      }
      // Wedges and hull triangles fan around their first point, and each
      // one starts where the one before ended: that corner is shared unless
      // it was the last, whose flat values were the triangle's.
      auto emit = [&](scn::Point q) {
        v.x = static_cast<float>(q.x);
        v.y = static_cast<float>(q.y);
        v.t = paint.t_at(q);
        polygon_vertices.push_back(pv);
        return static_cast<std::uint32_t>(polygon_vertices.size() - 1);
      };
      const bool follows = &w != polygon_wedges.data() && w.t[0] == (&w - 1)->t[0] && w.t[1] == (&w - 1)->t[2];
      const std::uint32_t centre = follows ? fan_centre : emit(w.t[0]);
      const std::uint32_t start = follows ? fan_end : emit(w.t[1]);
      fan_centre = centre;
      fan_end = emit(w.t[2]);
      indices.insert(indices.end(), {centre, start, fan_end});
    }
    push_draw(first, static_cast<int>(indices.size()) - first, kProgramPolygon, 0);
    return true;
  }

  void fill_subpaths(std::vector<Polyline> subpaths, scn::FillRule rule, const Paint& paint) {
    std::erase_if(subpaths, [](const Polyline& p) { return p.points.size() < 3; });
    if (subpaths.empty()) return;
    if (subpaths.size() == 1 && shader_polygon(subpaths.front().points, paint)) return;
    scratch.clear();
    append_fan_triangles(subpaths, scratch);
    if (scratch.empty()) return;
    group_area_fill(rule == scn::FillRule::EvenOdd ? kAreaEvenOdd : kAreaNonZero, paint);
  }

  // The triangles in `scratch` as the stencil pass of a clip, and a cover
  // quad over their bounds.
  const Op& push_clip_stencil(scn::FillRule rule) {
    flush_group();
    const Bounds b = bounds_of(scratch);
    const Paint paint;
    Op op;
    op.kind = OpKind::ClipPush;
    op.level = level;
    op.rule = rule;
    op.count = static_cast<int>(scratch.size());
    op.first = add_flat(scratch, paint);
    op.cover_first = add_cover(b, paint);
    op.cover_count = 6;
    ops.push_back(op);
    return ops.back();
  }

  void encode_fill(const scn::Fill& cmd) {
    const scn::Affine m = root * cmd.transform;
    if (!m.is_finite() || m.determinant() == 0.0) return;
    Paint paint;
    if (!make_paint(cmd.brush, m, alpha, paint)) return;
    if (!std::holds_alternative<scn::BezPath>(cmd.shape)) {
      if (const auto g = box_geometry(cmd.shape); g && g->half_w > 0.0 && g->half_h > 0.0)
        box(m, g->center, g->half_w, g->half_h, g->radius, 0.0, paint, kKindFill);
    } else {
      fill_subpaths(flatten(std::get<scn::BezPath>(cmd.shape), m, options.tolerance), cmd.rule, paint);
    }
  }

  void encode_stroke(const scn::Stroke& cmd) {
    const double half = cmd.style.width * 0.5;
    if (!(half > 0.0) || !std::isfinite(half)) return;
    const scn::Affine m = root * cmd.transform;
    if (!m.is_finite() || m.determinant() == 0.0) return;
    Paint paint;
    if (!make_paint(cmd.brush, m, alpha, paint)) return;
    if (!std::holds_alternative<scn::BezPath>(cmd.shape)) {
      if (const auto g = box_geometry(cmd.shape))
        box(m, g->center, g->half_w, g->half_h, g->radius, half, paint, kKindStroke);
    } else {
      const double scale = m.max_scale();
      const auto subpaths =
          flatten(std::get<scn::BezPath>(cmd.shape), scn::Affine::identity(), options.tolerance / scale);
      scratch.clear();
      append_stroke_triangles(subpaths, half, m, options.tolerance, scratch);
      if (!scratch.empty()) group_area_fill(kAreaStroke, paint);
    }
  }

  // A textured quad over (0, 0)..(w, h) of the transform's source space.
  void textured_quad(const scn::Affine& m, double w, double h, GLuint texture) {
    Paint paint;
    paint.c0[0] = paint.c0[1] = paint.c0[2] = 255;
    paint.c0[3] = to_byte(alpha);
    double x0 = 0.0, y0 = 0.0, x1 = w, y1 = h;
    if (m.is_axis_aligned()) {
      // Only the part inside the clip rectangle (and a pixel around it) is
      // worth shading: an image cropped by a clip costs what it shows.
      const scn::Affine inverse = m.inverse();
      const scn::Point a = inverse.apply({clip.x0 - 1.0, clip.y0 - 1.0});
      const scn::Point b = inverse.apply({clip.x1 + 1.0, clip.y1 + 1.0});
      x0 = std::max(x0, std::min(a.x, b.x));
      y0 = std::max(y0, std::min(a.y, b.y));
      x1 = std::min(x1, std::max(a.x, b.x));
      y1 = std::min(y1, std::max(a.y, b.y));
      if (!(x0 < x1 && y0 < y1)) return;
    }
    const scn::Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const int first = quad_indices();
    for (const scn::Point& corner : corners) {
      Vertex v = vertex(m.apply(corner), paint, kKindTexture);
      v.lx = static_cast<float>(corner.x / w);
      v.ly = static_cast<float>(corner.y / h);
      vertices.push_back(v);
    }
    push_draw(first, 6, kProgramTexture, texture);
  }

  GLuint new_texture(std::uint64_t width, std::uint64_t height, GLenum format, const std::uint8_t* data) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, format,
                 GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
  }

  GLuint image_texture(const scn::ImageData& image) {
    const void* key = image.bytes.get();
    if (auto it = images.find(key); it != images.end()) {
      TextureEntry& entry = it->second;
      if (!entry.owner.expired() && entry.width == image.width && entry.height == image.height) {
        entry.last_used = frame;
        return entry.texture;
      }
      glDeleteTextures(1, &entry.texture);
      images.erase(it);
    }
    const std::vector<std::uint8_t>& src = *image.bytes;
    const std::size_t bytes = static_cast<std::size_t>(image.width * image.height * 4);
    upload.resize(bytes);
    for (std::size_t i = 0; i < bytes; i += 4) {
      const unsigned a = src[i + 3];
      upload[i + 0] = static_cast<std::uint8_t>((src[i + 0] * a + 127) / 255);
      upload[i + 1] = static_cast<std::uint8_t>((src[i + 1] * a + 127) / 255);
      upload[i + 2] = static_cast<std::uint8_t>((src[i + 2] * a + 127) / 255);
      upload[i + 3] = static_cast<std::uint8_t>(a);
    }
    TextureEntry entry;
    entry.texture = new_texture(image.width, image.height, GL_RGBA, upload.data());
    entry.owner = image.bytes;
    entry.width = image.width;
    entry.height = image.height;
    entry.last_used = frame;
    images.emplace(key, entry);
    return entry.texture;
  }

  void encode_image(const scn::DrawImage& cmd) {
    const scn::ImageData& image = cmd.image;
    if (!image.bytes || image.width == 0 || image.height == 0) return;
    const auto limit = static_cast<std::uint64_t>(max_texture);
    if (image.width > limit || image.height > limit ||
        image.bytes->size() / 4 / image.width < image.height) {
      ++report.images_skipped;
      return;
    }
    const scn::Affine m = root * cmd.transform;
    if (!m.is_finite() || m.determinant() == 0.0) return;
    textured_quad(m, static_cast<double>(image.width), static_cast<double>(image.height), image_texture(image));
  }

  void encode_svg(const scn::DrawSvg& cmd) {
    if (!cmd.document) return;
    const auto* document = dynamic_cast<const scn::SvgDocument*>(cmd.document.get());
    if (!document) {
      ++report.svg_failures;  // parsed by something other than parse_svg
      return;
    }
    const double w = document->width(), h = document->height();
    if (!(w > 0.0 && h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return;
    const scn::Affine m = root * cmd.transform;
    if (!m.is_finite() || m.determinant() == 0.0) return;
    const double pw = std::round(w * std::hypot(m.a, m.b));
    const double ph = std::round(h * std::hypot(m.c, m.d));
    if (!std::isfinite(pw) || !std::isfinite(ph)) return;
    if (pw > max_texture || ph > max_texture) {
      ++report.images_skipped;
      return;
    }
    const auto raster_w = static_cast<std::uint32_t>(std::max(pw, 1.0));
    const auto raster_h = static_cast<std::uint32_t>(std::max(ph, 1.0));
    const SvgKey key{cmd.document.get(), raster_w, raster_h};
    GLuint texture = 0;
    if (auto it = svgs.find(key); it != svgs.end()) {
      if (!it->second.owner.expired()) {
        it->second.last_used = frame;
        texture = it->second.texture;
      } else {
        glDeleteTextures(1, &it->second.texture);
        svgs.erase(it);
      }
    }
    if (!texture) {
      auto pixels = document->rasterize(raster_w, raster_h);
      if (!pixels) {
        ++report.svg_failures;
        return;
      }
      TextureEntry entry;
      entry.texture = new_texture(raster_w, raster_h, GL_BGRA, pixels->data());
      entry.owner = cmd.document;
      entry.width = raster_w;
      entry.height = raster_h;
      entry.last_used = frame;
      svgs.emplace(key, entry);
      texture = entry.texture;
    }
    textured_quad(m, w, h, texture);
  }

  // One quad per inked glyph, sampling the atlas at texel coordinates. The
  // atlas rasterises at the run's size times the scale the run is drawn at,
  // so glyphs are sharp at any window scale.
  void encode_glyph_run(const scn::DrawGlyphRun& cmd) {
    const scn::Affine m = root * cmd.transform;
    if (!m.is_finite() || m.determinant() == 0.0 || cmd.run.glyphs.empty()) return;
    const auto scale = static_cast<float>(m.max_scale());
    glyph_quads.clear();
    // Under a plain scale and translation the quads are placed on the device
    // grid; otherwise the translation is not one the grid can follow.
    const bool grid = m.is_axis_aligned() && m.a > 0.0 && m.a == m.d;
    atlas.append_quads(cmd.run, scale, glyph_quads, grid ? static_cast<float>(m.e) : 0.0f,
                       grid ? static_cast<float>(m.f) : 0.0f);
    if (glyph_quads.empty()) return;
    if (!atlas_texture) glGenTextures(1, &atlas_texture);
    for (const text_renderer::GlyphQuad& q : glyph_quads) {
      Paint paint;
      set_color(paint.c0, scn::Color{q.colour[0], q.colour[1], q.colour[2], q.colour[3]}, alpha);
      std::copy(paint.c0, paint.c0 + 4, paint.c1);
      const scn::Point corners[4] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
      const float u0 = static_cast<float>(q.atlas.x), v0 = static_cast<float>(q.atlas.y);
      const float u1 = u0 + static_cast<float>(q.atlas.width), v1 = v0 + static_cast<float>(q.atlas.height);
      const float texels[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      const int first = quad_indices();
      for (int i = 0; i < 4; ++i) {
        Vertex v = vertex(m.apply(corners[i]), paint, kKindTexture);
        v.lx = texels[i][0];
        v.ly = texels[i][1];
        vertices.push_back(v);
      }
      push_draw(first, 6, kProgramGlyph, atlas_texture);
    }
  }

  // Brings the atlas texture up to date with what this frame rasterised.
  void upload_atlas() {
    if (!atlas_texture) return;
    const auto dirty = atlas.take_dirty_region();
    const bool resized = atlas_texture_width != atlas.width() || atlas_texture_height != atlas.height();
    if (!dirty && !resized) return;
    glBindTexture(GL_TEXTURE_2D, atlas_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(atlas.width()));
    if (resized) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, static_cast<GLsizei>(atlas.width()), static_cast<GLsizei>(atlas.height()),
                   0, GL_RED, GL_UNSIGNED_BYTE, atlas.pixels().data());
      atlas_texture_width = atlas.width();
      atlas_texture_height = atlas.height();
    } else {
      const std::uint8_t* first = atlas.pixels().data() + static_cast<std::size_t>(dirty->y) * atlas.width() + dirty->x;
      glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(dirty->x), static_cast<GLint>(dirty->y),
                      static_cast<GLsizei>(dirty->width), static_cast<GLsizei>(dirty->height), GL_RED,
                      GL_UNSIGNED_BYTE, first);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  void push_layer(const scn::PushLayer& cmd) {
    Layer layer;
    layer.previous_clip = clip;
    layer.previous_alpha = alpha;
    const float layer_alpha = std::isfinite(cmd.alpha) ? std::clamp(cmd.alpha, 0.0f, 1.0f) : 0.0f;
    const scn::Affine m = root * cmd.transform;
    if (culled > 0 || !(layer_alpha > 0.0f) || !m.is_finite()) {
      ++culled;
      layers.push_back(layer);
      return;
    }
    const scn::Rect* rect = std::get_if<scn::Rect>(&cmd.clip);
    if (const auto* rounded = std::get_if<scn::RoundedRect>(&cmd.clip); rounded && !(rounded->radius > 0.0))
      rect = &rounded->rect;
    if (rect && m.is_axis_aligned()) {
      if (!finite_rect(*rect)) {
        ++culled;
        layers.push_back(layer);
        return;
      }
      const scn::Point a = m.apply({rect->x0, rect->y0}), b = m.apply({rect->x1, rect->y1});
      const ClipRect device{static_cast<float>(std::min(a.x, b.x)), static_cast<float>(std::min(a.y, b.y)),
                            static_cast<float>(std::max(a.x, b.x)), static_cast<float>(std::max(a.y, b.y))};
      const ClipRect next = intersect(clip, device);
      if (next.empty()) {
        ++culled;
        layers.push_back(layer);
        return;
      }
      layer.kind = Layer::Rect;
      layers.push_back(layer);
      clip = next;
      alpha *= layer_alpha;
      return;
    }
    auto subpaths = flatten(shape_to_path(cmd.clip), m, options.tolerance);
    scratch.clear();
    append_fan_triangles(subpaths, scratch);
    const Bounds b = bounds_of(scratch);
    const ClipRect box{static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                       static_cast<float>(b.y1)};
    if (scratch.empty() || b.empty() || intersect(clip, box).empty()) {
      ++culled;
      layers.push_back(layer);
      return;
    }
    if (level >= kMaxStencilClips) {
      ++report.clips_approximated;
      layer.kind = Layer::Rect;
      layers.push_back(layer);
      clip = intersect(clip, box);
      alpha *= layer_alpha;
      return;
    }
    const Op& op = push_clip_stencil(cmd.clip_rule);
    layer.kind = Layer::Stencil;
    layer.cover_first = op.cover_first;
    layer.cover_count = op.cover_count;
    layers.push_back(layer);
    ++level;
    alpha *= layer_alpha;
  }

  void pop_layer() {
    if (layers.empty()) return;
    const Layer layer = layers.back();
    layers.pop_back();
    switch (layer.kind) {
      case Layer::Culled:
        --culled;
        return;
      case Layer::Stencil: {
        flush_group();
        Op op;
        op.kind = OpKind::ClipPop;
        op.level = level;
        op.cover_first = layer.cover_first;
        op.cover_count = layer.cover_count;
        ops.push_back(op);
        --level;
        break;
      }
      case Layer::Rect:
        break;
    }
    clip = layer.previous_clip;
    alpha = layer.previous_alpha;
  }

  // A solid fill of a rectangle or rounded rectangle directly followed by a
  // solid stroke of the same shape under the same transform (a bordered
  // box) becomes one quad: the shader composites the stroke over the fill,
  // which gives what the two draws would give, source-over being associative.
  bool fill_and_stroke(const scn::Fill& fill, const scn::Stroke& stroke) {
    const auto* fill_color = std::get_if<scn::Color>(&fill.brush);
    const auto* stroke_color = std::get_if<scn::Color>(&stroke.brush);
    if (!fill_color || !stroke_color || !(fill.transform == stroke.transform)) return false;
    if (const auto* a = std::get_if<scn::Rect>(&fill.shape)) {
      const auto* b = std::get_if<scn::Rect>(&stroke.shape);
      if (!b || !(*a == *b)) return false;
    } else if (const auto* ra = std::get_if<scn::RoundedRect>(&fill.shape)) {
      const auto* rb = std::get_if<scn::RoundedRect>(&stroke.shape);
      if (!rb || !(ra->rect == rb->rect) || !(ra->radius == rb->radius)) return false;
    } else {
      return false;
    }
    const double half = stroke.style.width * 0.5;
    const auto g = box_geometry(fill.shape);
    if (!(half > 0.0) || !std::isfinite(half) || !g || !(g->half_w > 0.0 && g->half_h > 0.0)) return false;
    const scn::Affine m = root * fill.transform;
    if (!m.is_finite() || m.determinant() == 0.0) return false;
    Paint paint;
    set_color(paint.c0, *fill_color, alpha);
    set_color(paint.c1, *stroke_color, alpha);
    box(m, g->center, g->half_w, g->half_h, g->radius, half, paint, kKindFillStroke);
    return true;
  }

  void encode(const scn::Scene& scene) {
    const auto& commands = scene.commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const scn::SceneCommand& command = commands[i];
      if (const auto* push = std::get_if<scn::PushLayer>(&command)) {
        push_layer(*push);
        continue;
      }
      if (std::holds_alternative<scn::PopLayer>(command)) {
        pop_layer();
        continue;
      }
      if (culled > 0) continue;
      if (const auto* fill = std::get_if<scn::Fill>(&command)) {
        if (i + 1 < commands.size()) {
          const auto* stroke = std::get_if<scn::Stroke>(&commands[i + 1]);
          if (stroke && fill_and_stroke(*fill, *stroke)) {
            ++i;
            continue;
          }
        }
        encode_fill(*fill);
      } else if (const auto* stroke = std::get_if<scn::Stroke>(&command)) {
        encode_stroke(*stroke);
      } else if (const auto* image = std::get_if<scn::DrawImage>(&command)) {
        encode_image(*image);
      } else if (const auto* svg = std::get_if<scn::DrawSvg>(&command)) {
        encode_svg(*svg);
      } else if (const auto* glyphs = std::get_if<scn::DrawGlyphRun>(&command)) {
        encode_glyph_run(*glyphs);
      }
    }
    flush_group();
  }

  // ---- execution ----------------------------------------------------------

  // With the range of vertices a draw uses: without it a software driver
  // fetches and transforms every vertex of the buffer for every draw.
  void draw(int first, int count) {
    const auto begin = indices.begin() + first;
    const auto [low, high] = std::minmax_element(begin, begin + count);
    glDrawRangeElements(GL_TRIANGLES, *low, *high, count, GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint32_t)));
    ++report.draw_calls;
  }

  GLuint current_program = 0;
  void use_program(int index) {
    if (current_program == programs[index]) return;
    current_program = programs[index];
    glUseProgram(current_program);
  }

  // The bound buffer keeps its storage between frames: a fresh allocation
  // per frame costs a software rasteriser more than the copy itself.
  template <class T>
  static void upload_buffer(GLenum target, const std::vector<T>& data, std::size_t& capacity) {
    const std::size_t bytes = data.size() * sizeof(T);
    if (bytes > capacity) {
      capacity = std::max(bytes, capacity * 2);
      glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data.data());
  }

  void upload_polygon_points() {
    if (!polygon_buffer) glGenBuffers(1, &polygon_buffer);
    if (!polygon_texture) glGenTextures(1, &polygon_texture);
    glBindBuffer(GL_TEXTURE_BUFFER, polygon_buffer);
    upload_buffer(GL_TEXTURE_BUFFER, polygon_points, polygon_capacity);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, polygon_texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RG32F, polygon_buffer);
    glActiveTexture(GL_TEXTURE0);
  }

  // Zeroes what the last op of `channel` left in the area buffer (bound),
  // under that channel's colour mask.
  void clear_area_box(int channel) {
    int* box = area_dirty[channel];
    const int x0 = std::max(box[0], 0), y0 = std::max(box[1], 0);
    const int x1 = std::min(box[2], fbo_width), y1 = std::min(box[3], fbo_height);
    std::fill(box, box + 4, 0);
    if (!(x0 < x1 && y0 < y1)) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, fbo_height - y1, x1 - x0, y1 - y0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  void mask_channel(int channel) {
    glColorMask(channel == 0, channel == 1, channel == 2, channel == 3);
  }

  // Up to four consecutive area ops: each one's coverage summed into its
  // own channel of the area buffer, then their covers in order.
  void execute_area_ops(const Op* batch, int count) {
    glBindFramebuffer(GL_FRAMEBUFFER, area_fbo);
    glDisable(GL_STENCIL_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_ONE, GL_ONE);
    use_program(kProgramArea);
    for (int c = 0; c < count; ++c) {
      mask_channel(c);
      clear_area_box(c);
      draw(batch[c].first, batch[c].count);
      std::copy(batch[c].box, batch[c].box + 4, area_dirty[c]);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    use_program(kProgramAreaCover);
    glBindTexture(GL_TEXTURE_2D, area_texture);
    for (int c = 0; c < count; ++c) {
      const Op& op = batch[c];
      if (op.level > 0) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, op.level << 4, 0xF0);
        glStencilMask(0x00);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      } else {
        glDisable(GL_STENCIL_TEST);
      }
      glUniform1i(cover_channel_location, c);
      draw(op.cover_first, op.cover_count);
    }
  }

  void stencil_winding_pass(const Op& op) {
    use_program(kProgramFlat);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    if (op.rule == scn::FillRule::EvenOdd) {
      glStencilFunc(GL_EQUAL, op.level << 4, 0xF0);
      glStencilMask(0x01);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
      glStencilFunc(GL_EQUAL, op.level << 4, 0xF0);
      glStencilMask(0x0F);
      glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
      glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    }
    draw(op.first, op.count);
  }

  void execute(const Op& op) {
    switch (op.kind) {
      case OpKind::Draw:
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (op.level == 0) {
          glDisable(GL_STENCIL_TEST);
        } else {
          glEnable(GL_STENCIL_TEST);
          glStencilFunc(GL_EQUAL, op.level << 4, 0xF0);
          glStencilMask(0x00);
          glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        }
        use_program(op.program);
        glBindTexture(GL_TEXTURE_2D, op.texture);
        if (op.program == kProgramPolygon) glBindVertexArray(polygon_vao);
        draw(op.first, op.count);
        if (op.program == kProgramPolygon) glBindVertexArray(vao);
        break;
      case OpKind::AreaFill:
        execute_area_ops(&op, 1);
        break;
      case OpKind::ClipPush:
        stencil_winding_pass(op);
        // Pixels inside the new clip move one clip level up.
        glStencilFunc(GL_NOTEQUAL, (op.level + 1) << 4, 0x0F);
        glStencilMask(0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        draw(op.cover_first, op.cover_count);
        break;
      case OpKind::ClipPop:
        use_program(kProgramFlat);
        // Pixels at the popped level move back down.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_LESS, (op.level - 1) << 4, 0xF0);
        glStencilMask(0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        draw(op.cover_first, op.cover_count);
        break;
    }
  }

  void evict_textures() {
    auto stale = [&](const TextureEntry& e) { return e.owner.expired() || frame - e.last_used > kTextureIdleFrames; };
    for (auto it = images.begin(); it != images.end();) {
      if (stale(it->second)) {
        glDeleteTextures(1, &it->second.texture);
        it = images.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = svgs.begin(); it != svgs.end();) {
      if (stale(it->second)) {
        glDeleteTextures(1, &it->second.texture);
        it = svgs.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::expected<RenderReport, std::string> render(const scn::Scene& scene, const RenderTarget& target,
                                                  const RenderParams& params) {
    if (target.width <= 0 || target.height <= 0)
      return std::unexpected(fmt::format("render target size {}x{} is empty", target.width, target.height));
    if (target.width > max_renderbuffer || target.height > max_renderbuffer)
      return std::unexpected(fmt::format("render target size {}x{} exceeds the GL limit of {}", target.width,
                                         target.height, max_renderbuffer));
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
      return std::unexpected(
          fmt::format("render target framebuffer {} is incomplete (status 0x{:x})", target.framebuffer, status));
    if (auto made = ensure_framebuffer(target.width, target.height); !made) return std::unexpected(made.error());

    ++frame;
    report = {};
    vertices.clear();
    indices.clear();
    polygon_points.clear();
    polygon_vertices.clear();
    ops.clear();
    layers.clear();
    clip = kNoClip;
    level = 0;
    alpha = 1.0f;
    culled = 0;
    root = params.root_transform.is_finite() ? params.root_transform : scn::Affine::identity();
    report.glyph_atlas_emptied = atlas.begin_frame();
    encode(scene);
    upload_atlas();

    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_MULTISAMPLE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    const scn::Color& base = params.base_color;
    const float a = std::clamp(base.a, 0.0f, 1.0f);
    glClearColor(base.r * a, base.g * a, base.b * a, a);
    glClearStencil(0);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    // Depth is never used, but clearing it with the stencil lets the driver
    // clear the packed depth-stencil buffer whole instead of masking it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    if (!ops.empty()) {
      for (GLuint program : programs) {
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "u_viewport"), static_cast<float>(target.width),
                    static_cast<float>(target.height));
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        glUniform1i(glGetUniformLocation(program, "u_points"), 1);
      }
      current_program = programs[kProgramCount - 1];  // the last one the loop used
      glActiveTexture(GL_TEXTURE0);
      glBindVertexArray(vao);
      glBindBuffer(GL_ARRAY_BUFFER, vbo);
      upload_buffer(GL_ARRAY_BUFFER, vertices, vbo_capacity);
      upload_buffer(GL_ELEMENT_ARRAY_BUFFER, indices, ebo_capacity);
      if (!polygon_vertices.empty()) {
        upload_polygon_points();
        glBindBuffer(GL_ARRAY_BUFFER, polygon_vbo);
        upload_buffer(GL_ARRAY_BUFFER, polygon_vertices, polygon_vbo_capacity);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
      }
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      for (std::size_t i = 0; i < ops.size();) {
        std::size_t run = 0;
        while (run < kAreaChannels && i + run < ops.size() && ops[i + run].kind == OpKind::AreaFill) ++run;
        if (run > 0) {
          execute_area_ops(&ops[i], static_cast<int>(run));
          i += run;
        } else {
          execute(ops[i++]);
        }
      }
      glBindTexture(GL_TEXTURE_2D, 0);
      if (!polygon_points.empty()) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
      }
      glBindFramebuffer(GL_FRAMEBUFFER, area_fbo);
      for (int c = 0; c < kAreaChannels; ++c) {
        mask_channel(c);
        clear_area_box(c);
      }
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glBindVertexArray(0);
      glUseProgram(0);
    }
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);

    evict_textures();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
      return std::unexpected(fmt::format("OpenGL error 0x{:x} while rendering the scene", error));
    return report;
  }
};

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GlRenderer::~GlRenderer() = default;

std::expected<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create(const GlRendererOptions& options) {
  if (epoxy_gl_version() < 33)
    return std::unexpected(fmt::format("OpenGL 3.3 is required, the context offers {}.{}", epoxy_gl_version() / 10,
                                       epoxy_gl_version() % 10));
  while (glGetError() != GL_NO_ERROR) {
  }
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (!(impl->options.tolerance > 0.0) || !std::isfinite(impl->options.tolerance)) impl->options.tolerance = 0.2;
  GLint max_samples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  impl->samples = std::clamp(options.samples, 1, std::max(max_samples, 1));
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &impl->max_texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &impl->max_renderbuffer);

  auto vs = compile(GL_VERTEX_SHADER, kVertexShader);
  if (!vs) return std::unexpected(vs.error());
  for (int variant = 0; variant < kProgramCount; ++variant) {
    const std::string source = fmt::format("#version 330 core\n#define VARIANT {}\n{}", variant, kFragmentShader);
    auto fs = compile(GL_FRAGMENT_SHADER, source.c_str());
    if (!fs) {
      glDeleteShader(*vs);
      return std::unexpected(fs.error());
    }
    const GLuint program = glCreateProgram();
    impl->programs[variant] = program;
    glAttachShader(program, *vs);
    glAttachShader(program, *fs);
    glLinkProgram(program);
    glDeleteShader(*fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[2048] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      glDeleteShader(*vs);
      return std::unexpected(fmt::format("vector renderer shaders failed to link: {}", log));
    }
  }
  glDeleteShader(*vs);
  impl->cover_channel_location = glGetUniformLocation(impl->programs[kProgramAreaCover], "u_channel");

  glGenVertexArrays(1, &impl->vao);
  glGenBuffers(1, &impl->vbo);
  glGenBuffers(1, &impl->ebo);
  glBindVertexArray(impl->vao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ebo);  // part of the vertex array's state
  auto vertex_layout = [](std::size_t size) {
    const auto stride = static_cast<GLsizei>(size);
    auto attribute = [&](GLuint index, GLint count, GLenum type, GLboolean normalised, std::size_t offset) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, count, type, normalised, stride, reinterpret_cast<const void*>(offset));
    };
    attribute(0, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, x));
    attribute(1, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, lx));
    attribute(2, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, half_w));
    attribute(3, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, cx0));
    attribute(4, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, t));
    attribute(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, c0));
    attribute(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, c1));
    if (size == sizeof(PolygonVertex)) {
      attribute(7, 4, GL_FLOAT, GL_FALSE, offsetof(PolygonVertex, outline));
      attribute(8, 4, GL_FLOAT, GL_FALSE, offsetof(PolygonVertex, outline) + 4 * sizeof(float));
      for (GLuint k = 0; k < 3; ++k)
        attribute(9 + k, 3, GL_FLOAT, GL_FALSE, offsetof(PolygonVertex, lines) + 3 * k * sizeof(float));
    }
  };
  vertex_layout(sizeof(Vertex));
  glGenVertexArrays(1, &impl->polygon_vao);
  glGenBuffers(1, &impl->polygon_vbo);
  glBindVertexArray(impl->polygon_vao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->polygon_vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ebo);
  vertex_layout(sizeof(PolygonVertex));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR)
    return std::unexpected(fmt::format("OpenGL error 0x{:x} while creating the vector renderer", error));
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

std::expected<RenderReport, std::string> GlRenderer::render(const scn::Scene& scene, const RenderTarget& target,
                                                            const RenderParams& params) {
  return impl_->render(scene, target, params);
}

int GlRenderer::max_texture_size() const { return impl_->max_texture; }
int GlRenderer::samples() const { return impl_->samples; }
std::size_t GlRenderer::cached_textures() const { return impl_->images.size() + impl_->svgs.size(); }

}  // namespace corvane::gui_runtime::native_plume::renderer
