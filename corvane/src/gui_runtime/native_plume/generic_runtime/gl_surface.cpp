/*
 * Handles the GL side of drawing into a GtkGLArea. create_color_target builds texture-backed
 * offscreen framebuffers. GlGpuBackend keeps one frame-sized target and an optional base frame. A
 * frame runs acquire inside the area's render signal to record GTK's framebuffer, then
 * render_scene to clear and draw, then blits between the offscreen buffers and the surface, and
 * finally present. The GL calls rely on the area's context being current, which make_current
 * arranges when called outside the render signal.
 */
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"

#include <epoxy/gl.h>

#include <algorithm>

#include <fmt/format.h>

namespace corvane::gui_runtime::native_plume::generic_runtime {

std::expected<GlColorTarget, std::string> create_color_target(PhysicalSize size) {
  GlColorTarget t;
  // Zero sizes are raised to 1 so the texture is never empty: a 0x600 request becomes 1x600.
  t.size = {std::max<std::uint32_t>(size.width, 1), std::max<std::uint32_t>(size.height, 1)};
  GLint previous = 0;
  // The previous framebuffer binding is saved and restored afterwards, so creating a target leaves
  // the caller's binding unchanged.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(t.size.width), static_cast<GLsizei>(t.size.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Nearest filtering is used; the texture is read through blits at its own size.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // If the framebuffer is incomplete, both objects are deleted before the error is returned.
    release_color_target(t);
    return std::unexpected(fmt::format("target texture framebuffer incomplete (0x{:04x})", status));
  }
  return t;
}

void release_color_target(GlColorTarget& t) {
  if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
  if (t.texture) glDeleteTextures(1, &t.texture);
  // The target is reset to zeros, so the framebuffer checks elsewhere see no target and a second
  // release does nothing.
  t = {};
}

std::expected<std::unique_ptr<GlGpuBackend>, std::string> GlGpuBackend::create(GtkGLArea* area, PhysicalSize size) {
  std::unique_ptr<GlGpuBackend> backend(new GlGpuBackend(area));
  if (!backend->make_current()) return std::unexpected(std::string("the window's GL context is not available"));
  auto target = create_color_target(size);
  if (!target) return std::unexpected(target.error());
  backend->target_ = *target;
  return backend;
}

GlGpuBackend::~GlGpuBackend() {
  if (!make_current()) return;  // the context is gone, and its objects with it
  // The renderer is released first, while its context is current, and before the targets it may
  // draw into.
  scene_renderer_ = nullptr;      // the renderer's GL objects, in their context
  release_color_target(base_frame_);
  release_color_target(target_);
}

bool GlGpuBackend::make_current() {
  // An unrealized area has no context. An error after make_current is reported through
  // gtk_gl_area_get_error rather than a return value.
  if (!gtk_widget_get_realized(GTK_WIDGET(area_))) return false;
  gtk_gl_area_make_current(area_);
  if (gtk_gl_area_get_error(area_) != nullptr) return false;
  gtk_gl_area_attach_buffers(area_);
  return true;
}

void GlGpuBackend::reconfigure(PhysicalSize size) {
  if (!make_current()) return;
  auto target = create_color_target(size);
  if (!target) return;  // keeps the old target; the next acquire reports the mismatch
  release_color_target(target_);
  target_ = *target;
}

AcquireResult GlGpuBackend::acquire() {
  if (const GError* error = gtk_gl_area_get_error(area_)) return {AcquireResult::Kind::Other, error->message};
  // Inside the render signal GTK has bound the area's framebuffer, sized to
  // the allocation in device pixels.
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  surface_framebuffer_ = static_cast<std::uint32_t>(bound);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area_));
  // The allocation is in logical pixels, multiplied by the scale factor. For example, 400x300 at
  // scale 2 gives 800x600; any mismatch with the target returns Outdated.
  const auto w = static_cast<std::uint32_t>(std::max(gtk_widget_get_allocated_width(GTK_WIDGET(area_)) * scale, 0));
  const auto h = static_cast<std::uint32_t>(std::max(gtk_widget_get_allocated_height(GTK_WIDGET(area_)) * scale, 0));
  if (PhysicalSize{w, h} != target_.size) return {AcquireResult::Kind::Outdated, {}};
  return {};
}

std::expected<void, std::string> GlGpuBackend::render_scene(SceneTarget target, PhysicalSize size,
                                                             std::uint32_t base_rgba) {
  // The surface target draws into the framebuffer recorded by acquire; any other target draws
  // offscreen.
  const std::uint32_t fb = target == SceneTarget::Surface ? surface_framebuffer_ : target_.framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  // The red channel is in the lowest byte and alpha in the top byte. For example, 0xff0000ff
  // clears to red 1, green 0, blue 0, alpha 1.
  const auto channel = [&](int shift) { return static_cast<float>((base_rgba >> shift) & 0xffu) / 255.0f; };
  glClearColor(channel(0), channel(8), channel(16), channel(24));
  glClear(GL_COLOR_BUFFER_BIT);
  if (scene_renderer_) {
    if (auto drawn = scene_renderer_(fb, size, base_rgba); !drawn) return drawn;
    // The renderer may rebind framebuffers, so fb is bound again before any later drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
  }
  // Only one pending error flag is read and reported here.
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    return std::unexpected(fmt::format("GL error 0x{:04x}", error));
  }
  return {};
}

bool GlGpuBackend::ensure_composited_base_frame(PhysicalSize size) {
  // Returns true whenever the base frame was replaced, meaning its contents must be filled again.
  // If creation fails, the base frame is left empty and true is still returned.
  const PhysicalSize wanted{std::max<std::uint32_t>(size.width, 1), std::max<std::uint32_t>(size.height, 1)};
  if (base_frame_.framebuffer && base_frame_.size == wanted) return false;
  auto created = create_color_target(wanted);
  release_color_target(base_frame_);
  if (created) base_frame_ = *created;
  return true;
}

void GlGpuBackend::blit(std::uint32_t from, std::uint32_t to, PhysicalSize size) const {
  // Both framebuffers hold the frame the same way up: no flip here.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  const auto w = static_cast<GLint>(size.width);
  const auto h = static_cast<GLint>(size.height);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Afterwards, GTK's surface framebuffer is bound for both reading and drawing again.
  glBindFramebuffer(GL_FRAMEBUFFER, surface_framebuffer_);
}

void GlGpuBackend::copy_target_into_base_frame() {
  // Does nothing when no base frame exists.
  if (base_frame_.framebuffer) blit(target_.framebuffer, base_frame_.framebuffer, target_.size);
}

void GlGpuBackend::blit_base_frame_to_surface() {
  if (base_frame_.framebuffer) blit(base_frame_.framebuffer, surface_framebuffer_, base_frame_.size);
}

void GlGpuBackend::blit_target_to_surface() { blit(target_.framebuffer, surface_framebuffer_, target_.size); }

void GlGpuBackend::present() {
  // GTK shows the area's framebuffer when the render signal returns.
  glBindFramebuffer(GL_FRAMEBUFFER, surface_framebuffer_);
  // The viewport uses the target's size, which matches the surface once acquire has succeeded.
  glViewport(0, 0, static_cast<GLsizei>(target_.size.width), static_cast<GLsizei>(target_.size.height));
}

void GlGpuBackend::discard() { glBindFramebuffer(GL_FRAMEBUFFER, surface_framebuffer_); }

std::array<std::uint8_t, 4> GlGpuBackend::read_surface_pixel(std::uint32_t x, std::uint32_t y) const {
  std::array<std::uint8_t, 4> px{};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, surface_framebuffer_);
  // GL rows count from the bottom.
  const auto gl_y = static_cast<GLint>(target_.size.height) - 1 - static_cast<GLint>(y);
  glReadPixels(static_cast<GLint>(x), gl_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
