// Custom shader surfaces: the buffers a program reads. The surface block (240
// bytes) always; the application's uniform bytes and its storage bytes when
// it supplies some. Byte counts that are not a multiple of 4 are padded with
// zeros to the next multiple; the descriptor compares the counts as given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/pipeline.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader {

inline constexpr std::string_view kBindingTarget =
    "corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader::binding";

// What a binding entry was built for.
struct BindingDescriptor : ShaderIdentity {
  std::size_t uniform_byte_count = 0;
  std::size_t storage_byte_count = 0;
  bool operator==(const BindingDescriptor& o) const;
};

BindingDescriptor binding_descriptor(const CustomShaderSurface& surface);

// `bytes` followed by zeros up to the next multiple of 4.
std::vector<std::uint8_t> padded_to_words(std::span<const std::uint8_t> bytes);
std::size_t padded_size(std::size_t count);

struct BindingEntry {
  BindingDescriptor descriptor;
  ShaderPlatform platform;
  GlBuffer surface_uniforms;
  GlBuffer app_uniforms;      // when the surface has uniform bytes
  GlBuffer storage;           // when it has storage bytes
  GlTexture storage_texels;   // the texel-buffer view of `storage` without GL 4.3
};

// Creates the buffers. A GL error, or a `corvane_app` block larger than the
// bytes supplied, counts a binding failure and is logged; nothing then.
std::optional<BindingEntry> create_custom_shader_binding(std::uint64_t surface_key, const CustomShaderSurface& surface,
                                                         const PipelineEntry& pipeline, GpuSurfaceStats& stats);

// Writes this frame's bytes into the entry's buffers and binds them.
void write_and_bind(const BindingEntry& entry, const SurfaceBlitParams& surface_block,
                    const CustomShaderSurface& surface);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader
