/*
 * Compiles and links a custom shader program from one GLSL source and checks it against what its
 * surface supplies. Both stages compile the same source behind a generated preamble, which picks
 * the GLSL version, defines a stage macro and renames that stage's entry point to `main`. A
 * compile failure, a link failure, or a program that declares `corvane_app` or `corvane_storage`
 * without the matching bytes increments a stats counter, is logged and gives nothing. Otherwise
 * the program's blocks are assigned the fixed binding points that write_and_bind uses, and the
 * program is returned with its key.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/pipeline.h"

#include <fmt/format.h>

#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader {

bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  // Equal pointers, including two nulls, match at once; a single null never matches a present
  // text.
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool ShaderIdentity::operator==(const ShaderIdentity& o) const {
  return shader_key == o.shader_key && vertex_entry_point == o.vertex_entry_point &&
         fragment_entry_point == o.fragment_entry_point && has_app_uniforms == o.has_app_uniforms &&
         has_storage == o.has_storage && same_text(glsl_source, o.glsl_source);
}

ShaderIdentity shader_identity(const CustomShaderSurface& surface) {
  ShaderIdentity id;
  id.shader_key = surface.shader_key;
  id.vertex_entry_point = surface.vertex_entry_point;
  // An absent fragment entry point is stored as an empty string.
  id.fragment_entry_point = surface.fragment_entry_point.value_or(std::string());
  id.glsl_source = surface.glsl_source;
  // A null vector and an empty vector both count as no bytes.
  id.has_app_uniforms = surface.uniform_bytes && !surface.uniform_bytes->empty();
  id.has_storage = surface.storage_bytes && !surface.storage_bytes->empty();
  return id;
}

bool CustomShaderKey::operator==(const CustomShaderKey& o) const {
  // The key adds the surface key and the platform to the shader's identity.
  return surface_key == o.surface_key && platform == o.platform &&
         static_cast<const ShaderIdentity&>(*this) == static_cast<const ShaderIdentity&>(o);
}

CustomShaderKey build_custom_shader_key(std::uint64_t surface_key, const CustomShaderSurface& surface,
                                        ShaderPlatform platform) {
  CustomShaderKey key;
  static_cast<ShaderIdentity&>(key) = shader_identity(surface);
  key.surface_key = surface_key;
  key.platform = platform;
  return key;
}

std::string shader_preamble(bool vertex_stage, std::string_view entry_point, ShaderPlatform platform,
                            bool has_storage) {
  // For example, the vertex stage with entry "vs_main" on a platform without GLSL 4.30 gets
  // "#version 330 core", then "#define CORVANE_VERTEX 1" and "#define vs_main main".
  std::string out = platform.glsl_430 ? "#version 430 core\n" : "#version 330 core\n";
  out += vertex_stage ? "#define CORVANE_VERTEX 1\n" : "#define CORVANE_FRAGMENT 1\n";
  out += fmt::format("#define {} main\n", entry_point);
  // The SSBO macro is defined only when the surface has storage bytes and the platform supports
  // SSBOs.
  if (has_storage && platform.storage_ssbo) out += "#define CORVANE_STORAGE_SSBO 1\n";
  // Makes compiler messages count lines from the first line of the application's source, not the
  // preamble.
  out += "#line 1\n";
  return out;
}

namespace {

void log_module_failure(const CustomShaderKey& key, const std::string& error) {
  slog::warn(kPipelineTarget, "corvane custom shader GLSL module validation failed",
             {{"surface_key", key.surface_key}, {"shader_key", key.shader_key}, {"error", error}});
}

void log_pipeline_failure(const CustomShaderKey& key, const std::string& error) {
  slog::warn(kPipelineTarget, "corvane custom shader render pipeline validation failed",
             {{"surface_key", key.surface_key},
              {"shader_key", key.shader_key},
              {"vertex_entry_point", key.vertex_entry_point},
              {"fragment_entry_point", key.fragment_entry_point},
              {"error", error}});
}

// A binding the program declares that the key supplies no bytes for.
std::optional<std::string> undeclared_binding(GLuint program, const CustomShaderKey& key) {
  if (!key.has_app_uniforms && glGetUniformBlockIndex(program, "corvane_app") != GL_INVALID_INDEX)
    return "the shader declares corvane_app but the surface supplies no uniform bytes";
  if (!key.has_storage) {
    // Storage is looked for as a shader storage block or as a sampler uniform, matching the
    // platform's storage path.
    const bool declared = key.platform.storage_ssbo
                              ? glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, "corvane_storage") !=
                                    GL_INVALID_INDEX
                              : glGetUniformLocation(program, "corvane_storage") != -1;
    if (declared) return "the shader declares corvane_storage but the surface supplies no storage bytes";
  }
  return std::nullopt;
}

void assign_bindings(GLuint program, const CustomShaderKey& key) {
  if (const GLuint block = glGetUniformBlockIndex(program, "corvane_surface"); block != GL_INVALID_INDEX)
    glUniformBlockBinding(program, block, kSurfaceBinding);
  if (const GLuint block = glGetUniformBlockIndex(program, "corvane_app"); block != GL_INVALID_INDEX)
    glUniformBlockBinding(program, block, kAppBinding);
  if (!key.has_storage) return;
  if (key.platform.storage_ssbo) {
    const GLuint block = glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, "corvane_storage");
    if (block != GL_INVALID_INDEX) glShaderStorageBlockBinding(program, block, kStorageBinding);
  } else if (const GLint sampler = glGetUniformLocation(program, "corvane_storage"); sampler != -1) {
    // glUniform1i applies to the program in use, so the program is bound for the call and then
    // unbound.
    glUseProgram(program);
    glUniform1i(sampler, static_cast<GLint>(kStorageBinding));
    glUseProgram(0);
  }
}

}  // namespace

std::optional<PipelineEntry> create_custom_shader_pipeline(const CustomShaderKey& key, GpuSurfaceStats& stats) {
  // A missing source counts as an empty one.
  const std::string& source = key.glsl_source ? *key.glsl_source : std::string();
  CompiledShader vs =
      compile_shader(GL_VERTEX_SHADER, shader_preamble(true, key.vertex_entry_point, key.platform, key.has_storage) +
                                           source);
  // The fragment stage is compiled only when the vertex stage succeeded, so the log names the
  // first stage that failed.
  CompiledShader fs = vs.shader ? compile_shader(GL_FRAGMENT_SHADER,
                                                 shader_preamble(false, key.fragment_entry_point, key.platform,
                                                                 key.has_storage) +
                                                     source)
                                : CompiledShader{};
  if (!vs.shader || !fs.shader) {
    ++stats.gpu_surface_custom_shader_shader_module_failures;
    log_module_failure(key, !vs.shader ? "vertex stage: " + vs.log : "fragment stage: " + fs.log);
    return std::nullopt;
  }
  LinkedProgram linked = link_program(vs.shader.get(), fs.shader.get());
  std::optional<std::string> error;
  // A linked program still fails if it declares a binding that the key supplies no bytes for.
  if (!linked.program) error = linked.log;
  else error = undeclared_binding(linked.program.get(), key);
  if (error) {
    ++stats.gpu_surface_custom_shader_pipeline_failures;
    log_pipeline_failure(key, *error);
    return std::nullopt;
  }
  // Bindings are assigned only after every check has passed.
  assign_bindings(linked.program.get(), key);
  return PipelineEntry{key, std::move(linked.program)};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader
