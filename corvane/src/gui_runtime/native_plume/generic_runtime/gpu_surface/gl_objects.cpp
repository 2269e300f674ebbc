/*
 * Turns GLSL text into GL shader and program objects and reports failures as text. compile_shader
 * and link_program each return either an owned object or the info log, and reset the object on
 * failure, so callers test the object alone. build_program runs the vertex stage, the fragment
 * stage and the link in that order. It stops at the first failure and puts the name of the failing
 * step before its log.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"

#include <vector>

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace {

std::string info_log(GLuint object, bool program) {
  GLint length = 0;
  if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // A length of zero means there is no log; keeping at least one byte leaves data() a valid
  // NUL-filled string.
  std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  if (program) glGetProgramInfoLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
  else glGetShaderInfoLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
  // Copies up to the first NUL; the loop below then trims trailing newlines and NULs.
  std::string out(text.data());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\0')) out.pop_back();
  return out;
}

}  // namespace

CompiledShader compile_shader(GLenum stage, const std::string& source) {
  CompiledShader out;
  out.shader = GlShader(glCreateShader(stage));
  const char* text = source.c_str();
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(out.shader.get(), 1, &text, &length);
  glCompileShader(out.shader.get());
  GLint ok = GL_FALSE;
  glGetShaderiv(out.shader.get(), GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    out.log = info_log(out.shader.get(), false);
    if (out.log.empty()) out.log = "the shader did not compile";
    // Deleting the failed shader leaves a null owner, which is how callers detect failure.
    out.shader.reset();
  }
  return out;
}

LinkedProgram link_program(GLuint vertex, GLuint fragment) {
  LinkedProgram out;
  out.program = GlProgram(glCreateProgram());
  glAttachShader(out.program.get(), vertex);
  glAttachShader(out.program.get(), fragment);
  glLinkProgram(out.program.get());
  // Detaching after the link leaves the linked program intact, so the shader owners can delete
  // their objects on their own.
  glDetachShader(out.program.get(), vertex);
  glDetachShader(out.program.get(), fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(out.program.get(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    out.log = info_log(out.program.get(), true);
    if (out.log.empty()) out.log = "the program did not link";
    out.program.reset();
  }
  return out;
}

BuiltProgram build_program(const std::string& vertex_source, const std::string& fragment_source) {
  BuiltProgram out;
  CompiledShader vs = compile_shader(GL_VERTEX_SHADER, vertex_source);
  if (!vs.shader) {
    out.error = "vertex shader: " + vs.log;
    return out;
  }
  // Reached only when the vertex stage compiled, so the error names just the first failing stage.
  CompiledShader fs = compile_shader(GL_FRAGMENT_SHADER, fragment_source);
  if (!fs.shader) {
    out.error = "fragment shader: " + fs.log;
    return out;
  }
  LinkedProgram linked = link_program(vs.shader.get(), fs.shader.get());
  if (!linked.program) {
    out.error = "link: " + linked.log;
    return out;
  }
  out.program = std::move(linked.program);
  return out;
}

void enable_standard_blending() {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Colour is src*a + dst*(1-a); alpha is a + dst_a*(1-a), so a source alpha of 0.5 over 1.0 stays
  // 1.0.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
