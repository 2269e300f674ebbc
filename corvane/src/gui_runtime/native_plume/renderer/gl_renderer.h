#pragma once
// OpenGL 3.3 core renderer of the 2D vector scene. It needs a current GL
// context (GtkGLArea's, or a headless EGL one) on every call, including
// creation and destruction, and draws into a framebuffer the caller names.
//
// Drawing: the scene is rendered into a framebuffer of the renderer's own
// (colour and stencil, single-sampled unless asked otherwise) and copied into
// the target. Edges are antialiased by coverage computed per pixel, not by
// multisampling. Sharp-cornered rectangles on the pixel grid's axes, filled
// or thinly stroked, are quads shaded by the exact area of each pixel they
// cover; other rectangles, rounded rectangles and circles are quads shaded by
// their signed distance. Fills of paths (non-zero or even-odd) and strokes of
// paths are triangulated on the CPU; the exact area of every pixel each
// triangle covers is summed into a float coverage buffer (by orientation for
// fills, so the sum is the winding number's integral over the pixel; the
// overlapping pieces of a stroke add up and are clamped to their union),
// and a cover quad then blends each pixel once with the coverage the rule
// gives: both sides of every edge, polygon corners and slivers thinner than
// a pixel are shaded by their covered area. Consecutive ones that do not
// meet share the same two draws. Clips by
// axis-aligned rectangles are applied as coverage in the shader (so they
// cost no state change and keep antialiased edges at fractional positions);
// other clip shapes go through the stencil, with aliased edges unless the
// framebuffer is multisampled, and nest up to 15 deep (deeper
// ones fall back to their bounding boxes and are reported). A layer's alpha
// multiplies the alpha of everything drawn inside it, which equals group
// opacity as long as the layer's contents do not overlap. A clip shape's
// non-zero windings are counted modulo 16 in the stencil. Images and rasterised SVG documents
// are premultiplied textures, kept while their pixels or document live and
// are drawn at least every 600 renders. Glyph runs are quads over one
// single-channel glyph atlas per renderer (so per window), rasterised at the
// run's size times its on-screen scale and at the quarter-pixel phase of the
// pen, placed on whole device pixels and drawn texel for pixel as coverage
// times colour.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace corvane::gui_runtime::native_plume::renderer {

namespace scn = generic_runtime::scene;

struct GlRendererOptions {
  // Samples of the scene framebuffer; more than 1 adds multisampling to the
  // coverage antialiasing (edges of shape clips, which the stencil draws
  // aliased, gain from it). Lowered to what the driver offers.
  int samples = 1;
  // Largest deviation of flattened curves from the true curve, in pixels.
  double tolerance = 0.2;
};

struct RenderTarget {
  std::uint32_t framebuffer = 0;  // GL framebuffer object name; must be complete
  int width = 0;                  // in physical pixels
  int height = 0;
};

struct RenderParams {
  scn::Color base_color;                         // what the frame is cleared to
  scn::Affine root_transform = scn::Affine::identity();  // applied to the whole scene (the scale factor)
};

struct RenderReport {
  // Images and SVG rasters not drawn because a side exceeds the GL texture
  // size limit, or because their pixel array is shorter than width x height.
  std::uint32_t images_skipped = 0;
  // SVG documents librsvg failed to draw, or not parsed by `parse_svg`.
  std::uint32_t svg_failures = 0;
  // Non-rectangular clips nested deeper than the stencil holds, applied as
  // their bounding boxes instead.
  std::uint32_t clips_approximated = 0;
  std::uint32_t draw_calls = 0;
  // The glyph atlas was emptied before this frame because the previous one
  // needed more glyphs than fit (some of its glyphs were left out): the
  // window should draw that content once more.
  bool glyph_atlas_emptied = false;
};

class GlRenderer {
 public:
  // Compiles the shaders and creates the buffers in the current context.
  static std::expected<std::unique_ptr<GlRenderer>, std::string> create(const GlRendererOptions& options = {});
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Clears the target to the base colour and draws the scene over it. The
  // viewport is set to the target's size; scene y grows downwards. On return
  // the target framebuffer is bound to GL_FRAMEBUFFER, blending, stencil and
  // scissor tests are off, and no program or vertex array is bound.
  std::expected<RenderReport, std::string> render(const scn::Scene& scene, const RenderTarget& target,
                                                  const RenderParams& params);

  int max_texture_size() const;
  int samples() const;
  // Textures kept for images and SVG rasters.
  std::size_t cached_textures() const;

 private:
  struct Impl;
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::gui_runtime::native_plume::renderer
