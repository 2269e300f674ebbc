/*
 * Sets up an OpenGL 3.3 core context on EGL's surfaceless Mesa platform, plus an offscreen RGBA8
 * framebuffer backed by a renderbuffer, for drawing and reading back pixels.
 * HeadlessGlContext::create probes for the platform, initialises the display, binds desktop GL and
 * makes the new context current on the calling thread. OffscreenFramebuffer issues plain GL calls
 * against whatever context is current, so a context must be current for its creation, read_pixels
 * and destruction. The context's destructor releases only the context and leaves the display
 * initialised. read_pixels flips GL's bottom-up rows into top-down order.
 */
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <fmt/format.h>

namespace corvane::gui_runtime::native_plume::renderer {

std::expected<std::unique_ptr<HeadlessGlContext>, std::string> HeadlessGlContext::create() {
  // Client extensions are queried with EGL_NO_DISPLAY. A null result means the client extension
  // string is unsupported, and it is reported the same way as a missing surfaceless platform.
  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client_extensions || !std::strstr(client_extensions, "EGL_MESA_platform_surfaceless"))
    return std::unexpected(std::string("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"));
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return std::unexpected(std::string("EGL surfaceless display is not available"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor))
    return std::unexpected(fmt::format("EGL initialisation failed (0x{:x})", eglGetError()));
  // Failures below leave the display initialised: it is shared process-wide.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    return std::unexpected(std::string("EGL cannot bind the desktop OpenGL API"));
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  // With EGL_KHR_no_config_context the context is created without a config. Otherwise the first
  // config that can render OpenGL is taken, since drawing goes to framebuffer objects and never to
  // an EGL surface.
  EGLConfig config = EGL_NO_CONFIG_KHR;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context")) {
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
      return std::unexpected(std::string("EGL offers no OpenGL configuration"));
    }
  }
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    // The error is read at once, before any later EGL call can replace it.
    const EGLint error = eglGetError();
    return std::unexpected(fmt::format("EGL could not create an OpenGL 3.3 core context (0x{:x})", error));
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // Read before eglDestroyContext, which would otherwise overwrite the error that explains the
    // failure.
    const EGLint error = eglGetError();
    eglDestroyContext(display, context);
    return std::unexpected(fmt::format("EGL could not make the context current (0x{:x})", error));
  }
  return std::unique_ptr<HeadlessGlContext>(new HeadlessGlContext(display, context));
}

HeadlessGlContext::~HeadlessGlContext() {
  // Unbinds the calling thread's current context first, so the thread is not left with a destroyed
  // context current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  // The display is one per process and platform, shared by every context on
  // it: terminating it here would pull it from under other contexts.
}

// Returns false when EGL refuses the bind, for example when the context is already current on
// another thread.
bool HeadlessGlContext::make_current() {
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

std::string HeadlessGlContext::renderer_name() const {
  // glGetString yields null without a current context, so the result falls back to an empty
  // string.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

std::expected<OffscreenFramebuffer, std::string> OffscreenFramebuffer::create(int width, int height) {
  // Zero or negative sizes fail before any GL object exists; 0x600 reports "offscreen size 0x600
  // is empty".
  if (width <= 0 || height <= 0) return std::unexpected(fmt::format("offscreen size {}x{} is empty", width, height));
  GLuint rb = 0, fb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  // Only the renderbuffer is unbound. On success the new framebuffer stays bound to
  // GL_FRAMEBUFFER, so later draws land in it.
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
    return std::unexpected(fmt::format("offscreen framebuffer is incomplete (status 0x{:x})", status));
  }
  // Both names pass to the returned object. The move constructor zeroes its source, so exactly one
  // destructor deletes them.
  return OffscreenFramebuffer(fb, rb, width, height);
}

OffscreenFramebuffer::OffscreenFramebuffer(OffscreenFramebuffer&& other) noexcept
    : framebuffer_(other.framebuffer_), renderbuffer_(other.renderbuffer_), width_(other.width_),
      height_(other.height_) {
  // Zero names mark a moved-from object, whose destructor then deletes nothing.
  other.framebuffer_ = 0;
  other.renderbuffer_ = 0;
}

OffscreenFramebuffer::~OffscreenFramebuffer() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
}

std::vector<std::uint8_t> OffscreenFramebuffer::read_pixels() const {
  // Rows are width*4 bytes and PACK_ALIGNMENT 4 adds no padding; 100x50 needs 20000 bytes.
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  // GL rows run bottom-up; hand them back in the scene's top-down order.
  std::vector<std::uint8_t> top_down(bottom_up.size());
  // Row y of the result is GL row height-1-y; with height 3, rows 0, 1 and 2 take GL rows 2, 1 and
  // 0.
  for (int y = 0; y < height_; ++y)
    std::memcpy(top_down.data() + row * static_cast<std::size_t>(y),
                bottom_up.data() + row * static_cast<std::size_t>(height_ - 1 - y), row);
  return top_down;
}

}  // namespace corvane::gui_runtime::native_plume::renderer
