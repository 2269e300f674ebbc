// Custom shader surfaces: the program an application's GLSL source is built
// into. The source carries no `#version` line; each stage is compiled with a
// preamble that names the stage, maps the stage's entry point onto `main` and
// says whether storage comes as a shader storage block (GL 4.3) or as a
// texel buffer. The bindings are found by name: uniform block
// `corvane_surface` at 0, `corvane_app` at 1, storage `corvane_storage` at 2.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader {

inline constexpr std::string_view kPipelineTarget =
    "corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader::pipeline";

inline constexpr GLuint kSurfaceBinding = 0;
inline constexpr GLuint kAppBinding = 1;
inline constexpr GLuint kStorageBinding = 2;

using content::CustomShaderSurface;

// How the context gives storage to shaders.
struct ShaderPlatform {
  bool glsl_430 = false;      // the context has GL 4.3: `#version 430 core`
  bool storage_ssbo = false;  // storage as a shader storage block, else a usamplerBuffer
  friend bool operator==(const ShaderPlatform&, const ShaderPlatform&) = default;
};

// Texts compare by value; the shared source usually is the same object.
bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b);

// The shader a surface names and the optional bindings it asks for, as the
// pipeline and the binding caches both compare them.
struct ShaderIdentity {
  std::string shader_key;
  std::string vertex_entry_point;
  std::string fragment_entry_point;
  std::shared_ptr<const std::string> glsl_source;
  bool has_app_uniforms = false;
  bool has_storage = false;
  bool operator==(const ShaderIdentity& o) const;
};

ShaderIdentity shader_identity(const CustomShaderSurface& surface);

// What a pipeline entry was built from; any difference rebuilds it.
struct CustomShaderKey : ShaderIdentity {
  std::uint64_t surface_key = 0;
  ShaderPlatform platform;
  bool operator==(const CustomShaderKey& o) const;
};

CustomShaderKey build_custom_shader_key(std::uint64_t surface_key, const CustomShaderSurface& surface,
                                        ShaderPlatform platform);

// The lines put before the source of one stage.
std::string shader_preamble(bool vertex_stage, std::string_view entry_point, ShaderPlatform platform,
                            bool has_storage);

struct PipelineEntry {
  CustomShaderKey key;
  GlProgram program;
};

// Compiles both stages and links them. A compile error counts a module
// failure, a link error or a binding the key lacks a pipeline failure; each
// is logged. Nothing on failure.
std::optional<PipelineEntry> create_custom_shader_pipeline(const CustomShaderKey& key, GpuSurfaceStats& stats);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader
