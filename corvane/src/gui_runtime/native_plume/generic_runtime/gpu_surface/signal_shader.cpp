/*
 * Builds the signal surface program by compiling one embedded GLSL text twice, once for each
 * stage. Each copy gets a generated preamble that chooses the GLSL version and storage path, marks
 * the stage, and renames the chosen entry function to main. After linking, the uniform block and
 * the storage sampler are set to fixed binding points, so later draws only need to bind buffers.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_shader.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace {

constexpr const char* kSource =
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_shader.glsl.inc"
    ;

std::string preamble(const custom_shader::ShaderPlatform& platform, const char* stage, const char* entry) {
  // The storage block needs GL 4.3; texel buffers work from 3.3.
  const bool ssbo = platform.storage_ssbo && platform.glsl_430;
  // Both flags must hold for the storage block path; otherwise the text is compiled as 3.3 and
  // reads from the texel buffer.
  std::string head = ssbo ? "#version 430 core\n#define CORVANE_STORAGE_SSBO 1\n" : "#version 330 core\n";
  head += std::string("#define ") + stage + " 1\n";
  // For the body's fragment stage this adds "#define CORVANE_FRAGMENT 1" and "#define fs_main
  // main".
  head += std::string("#define ") + entry + " main\n";
  return head;
}

}  // namespace

const char* signal_shader_source() { return kSource; }

BuiltProgram build_signal_program(custom_shader::ShaderPlatform platform, SignalFragmentEntry entry) {
  const char* fragment_entry = entry == SignalFragmentEntry::Body ? "fs_main" : "fs_gain_probe";
  BuiltProgram built = build_program(preamble(platform, "CORVANE_VERTEX", "vs_main") + kSource,
                                     preamble(platform, "CORVANE_FRAGMENT", fragment_entry) + kSource);
  if (!built.program) {
    built.error = "the signal surface shader failed: " + built.error;
    return built;
  }
  const GLuint program = built.program.get();
  // A block or uniform that the linker left out is skipped, not treated as an error.
  if (const GLuint block = glGetUniformBlockIndex(program, "Params"); block != GL_INVALID_INDEX)
    glUniformBlockBinding(program, block, kSignalParamsBinding);
  if (const GLint location = glGetUniformLocation(program, "summary_values"); location >= 0) {
    // glUniform1i acts on the program in use, so the program is made current briefly and then
    // released.
    glUseProgram(program);
    glUniform1i(location, static_cast<GLint>(kSignalStorageBinding));
    glUseProgram(0);
  }
  return built;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
