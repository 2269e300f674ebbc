// Owners of the GL objects the surface stages keep from frame to frame. Each
// deletes its object when dropped, so it must be dropped with the context
// that made it current (the window's renderer is destroyed that way).
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <utility>

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

template <void (*Delete)(GLuint)>
class GlName {
 public:
  GlName() = default;
  explicit GlName(GLuint name) : name_(name) {}
  GlName(GlName&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
  GlName& operator=(GlName&& other) noexcept {
    if (this != &other) {
      reset();
      name_ = std::exchange(other.name_, 0);
    }
    return *this;
  }
  GlName(const GlName&) = delete;
  GlName& operator=(const GlName&) = delete;
  ~GlName() { reset(); }

  GLuint get() const { return name_; }
  explicit operator bool() const { return name_ != 0; }
  void reset() {
    if (name_) Delete(name_);
    name_ = 0;
  }

 private:
  GLuint name_ = 0;
};

namespace gl_delete {
inline void buffer(GLuint n) { glDeleteBuffers(1, &n); }
inline void texture(GLuint n) { glDeleteTextures(1, &n); }
inline void program(GLuint n) { glDeleteProgram(n); }
inline void shader(GLuint n) { glDeleteShader(n); }
inline void vertex_array(GLuint n) { glDeleteVertexArrays(1, &n); }
inline void sampler(GLuint n) { glDeleteSamplers(1, &n); }
inline void framebuffer(GLuint n) { glDeleteFramebuffers(1, &n); }
}  // namespace gl_delete

using GlBuffer = GlName<&gl_delete::buffer>;
using GlTexture = GlName<&gl_delete::texture>;
using GlProgram = GlName<&gl_delete::program>;
using GlShader = GlName<&gl_delete::shader>;
using GlVertexArray = GlName<&gl_delete::vertex_array>;
using GlSampler = GlName<&gl_delete::sampler>;
using GlFramebuffer = GlName<&gl_delete::framebuffer>;

// One new name from a glGen* function, owned.
template <class Name, class Gen>
Name generate_name(Gen gen) {
  GLuint n = 0;
  gen(1, &n);
  return Name(n);
}
inline GlBuffer make_buffer() { return generate_name<GlBuffer>(glGenBuffers); }
inline GlTexture make_texture() { return generate_name<GlTexture>(glGenTextures); }
inline GlFramebuffer make_framebuffer() { return generate_name<GlFramebuffer>(glGenFramebuffers); }
inline GlVertexArray make_vertex_array() { return generate_name<GlVertexArray>(glGenVertexArrays); }

// A compiled shader, or the compiler's info log.
struct CompiledShader {
  GlShader shader;
  std::string log;  // empty on success
};
CompiledShader compile_shader(GLenum stage, const std::string& source);
// The linked program, or the linker's info log in `log`.
struct LinkedProgram {
  GlProgram program;
  std::string log;
};
LinkedProgram link_program(GLuint vertex, GLuint fragment);

// A program from two complete sources; an error text naming the failing step.
struct BuiltProgram {
  GlProgram program;
  std::string error;
};
BuiltProgram build_program(const std::string& vertex_source, const std::string& fragment_source);

// Standard alpha blending: colour by source alpha, alpha by one over.
void enable_standard_blending();

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
