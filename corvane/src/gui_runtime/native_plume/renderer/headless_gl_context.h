#pragma once
// An OpenGL 3.3 core context without any window or display server (EGL on
// Mesa's surfaceless platform), and an offscreen framebuffer to render into
// and read back. Used to render scenes where no window exists.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/renderer/gl_renderer.h"

namespace corvane::gui_runtime::native_plume::renderer {

class HeadlessGlContext {
 public:
  // Creates the context and makes it current on the calling thread.
  static std::expected<std::unique_ptr<HeadlessGlContext>, std::string> create();
  ~HeadlessGlContext();
  HeadlessGlContext(const HeadlessGlContext&) = delete;
  HeadlessGlContext& operator=(const HeadlessGlContext&) = delete;

  bool make_current();
  // The GL_RENDERER string, for diagnostics.
  std::string renderer_name() const;

 private:
  HeadlessGlContext(void* display, void* context) : display_(display), context_(context) {}
  void* display_;
  void* context_;
};

// A single-sampled RGBA8 framebuffer object in the current context.
class OffscreenFramebuffer {
 public:
  static std::expected<OffscreenFramebuffer, std::string> create(int width, int height);
  OffscreenFramebuffer(OffscreenFramebuffer&& other) noexcept;
  OffscreenFramebuffer& operator=(OffscreenFramebuffer&&) = delete;
  ~OffscreenFramebuffer();

  RenderTarget target() const { return {framebuffer_, width_, height_}; }
  // The pixels as RGBA bytes with the top row first (the scene's orientation).
  std::vector<std::uint8_t> read_pixels() const;

 private:
  OffscreenFramebuffer(std::uint32_t fb, std::uint32_t rb, int w, int h)
      : framebuffer_(fb), renderbuffer_(rb), width_(w), height_(h) {}
  std::uint32_t framebuffer_;
  std::uint32_t renderbuffer_;
  int width_;
  int height_;
};

}  // namespace corvane::gui_runtime::native_plume::renderer
