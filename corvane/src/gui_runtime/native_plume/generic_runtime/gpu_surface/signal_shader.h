// The signal surface shader: its GLSL text and the programs made from it.
// One source serves both storage paths: the bound summary level is a shader
// storage block where the context has GL 4.3, else a texture buffer of RG32F
// texels, one per (min, max) pair.
#pragma once

#include <cstdint>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/pipeline.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

// Binding points of the signal program.
inline constexpr GLuint kSignalParamsBinding = 0;   // uniform block `Params`
inline constexpr GLuint kSignalStorageBinding = 1;  // storage block, or texture unit of the texel buffer

// The GLSL text without its version line.
const char* signal_shader_source();

// Which fragment entry becomes `main`: the body, or the test probe that
// writes `preview_gain_at_position(local.x)` into the red channel.
enum class SignalFragmentEntry : std::uint8_t { Body, GainProbe };

// Compiles and links the program in the current context, its uniform block
// and storage bound to the points above; the error names the failing step.
BuiltProgram build_signal_program(custom_shader::ShaderPlatform platform,
                                  SignalFragmentEntry entry = SignalFragmentEntry::Body);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
