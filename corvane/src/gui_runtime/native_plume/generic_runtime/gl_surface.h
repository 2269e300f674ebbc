// The GPU side of a window on OpenGL: the GL area's framebuffer is the
// surface; the scene is rendered into an RGBA8 target texture of the surface
// size and copied onto it, or through a composited base frame while transient
// overlays are shown. Every call needs the window's context current: GTK
// makes it current in the render signal; elsewhere `make_current` does.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/seams.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// Renders the window's scene into the framebuffer of this size, which has
// been cleared to the base colour (packed RGBA). Supplied by the 2D renderer.
using GlSceneRenderer = std::function<std::expected<void, std::string>(std::uint32_t framebuffer, PhysicalSize size,
                                                                       std::uint32_t base_rgba)>;
// Creates a window's 2D renderer; a shader that does not compile or link is
// an error.
using GlRendererFactory = std::function<std::expected<GlSceneRenderer, std::string>()>;

// An RGBA8 colour texture with a framebuffer around it.
struct GlColorTarget {
  std::uint32_t texture = 0;
  std::uint32_t framebuffer = 0;
  PhysicalSize size;
};

class GlGpuBackend final : public GpuBackend {
 public:
  // Creates the target texture at `size` in the area's context.
  static std::expected<std::unique_ptr<GlGpuBackend>, std::string> create(GtkGLArea* area, PhysicalSize size);
  ~GlGpuBackend() override;

  void set_scene_renderer(GlSceneRenderer renderer) { scene_renderer_ = std::move(renderer); }

  PhysicalSize configured_size() const override { return target_.size; }
  void reconfigure(PhysicalSize size) override;
  AcquireResult acquire() override;
  std::expected<void, std::string> render_scene(SceneTarget target, PhysicalSize size, std::uint32_t base_rgba) override;
  bool ensure_composited_base_frame(PhysicalSize size) override;
  void copy_target_into_base_frame() override;
  void blit_base_frame_to_surface() override;
  void blit_target_to_surface() override;
  std::uint32_t surface_framebuffer() const override { return surface_framebuffer_; }
  std::uint32_t base_frame_framebuffer() const override { return base_frame_.framebuffer; }
  void present() override;
  void discard() override;

  // Makes the area's context current and binds its framebuffer.
  bool make_current();
  // The RGBA bytes of one pixel of the surface, (0, 0) being the top-left
  // corner. Only inside the render handling, after the present.
  std::array<std::uint8_t, 4> read_surface_pixel(std::uint32_t x, std::uint32_t y) const;

 private:
  explicit GlGpuBackend(GtkGLArea* area) : area_(area) {}
  void blit(std::uint32_t from, std::uint32_t to, PhysicalSize size) const;

  GtkGLArea* area_;
  GlColorTarget target_;
  GlColorTarget base_frame_;
  std::uint32_t surface_framebuffer_ = 0;  // the area's, read at acquire
  GlSceneRenderer scene_renderer_;
};

// Creates an RGBA8 texture and its framebuffer; an error text when the
// framebuffer is incomplete.
std::expected<GlColorTarget, std::string> create_color_target(PhysicalSize size);
void release_color_target(GlColorTarget& target);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
