/*
 * Creates and fills the GL buffers a custom shader program reads. create_custom_shader_binding
 * sizes buffers from a BindingDescriptor: the 240-byte surface block always, plus app uniforms and
 * storage when the surface supplies them. It also checks the program's `corvane_app` block against
 * the supplied bytes. write_and_bind runs per draw, copies the surface block and the surface's
 * current bytes into the entry's buffers, and binds them at kSurfaceBinding, kAppBinding and
 * kStorageBinding. Storage goes into a shader storage buffer when the platform has `storage_ssbo`;
 * otherwise it goes into a texture buffer read as R32UI texels through `storage_texels`.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/custom_shader/binding.h"

#include <fmt/format.h>

#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader {

namespace {

// A null byte vector counts as zero bytes.
std::size_t count_of(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
  return bytes ? bytes->size() : 0;
}

std::span<const std::uint8_t> view_of(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>{};
}

// Uploads `bytes`, padded, at offset 0 of a buffer of the padded size.
void upload(GLenum target, GLuint buffer, std::span<const std::uint8_t> bytes) {
  glBindBuffer(target, buffer);
  // Bytes whose count is a multiple of 4 are uploaded directly. Other counts go through a
  // zero-padded copy, so 6 bytes upload as 8, which matches the padded size the buffer was created
  // with.
  if (bytes.size() % 4 == 0) {
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
  } else {
    const std::vector<std::uint8_t> words = padded_to_words(bytes);
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(words.size()), words.data());
  }
  glBindBuffer(target, 0);
}

GlBuffer sized_buffer(GLenum target, std::size_t size) {
  GlBuffer buffer = make_buffer();
  glBindBuffer(target, buffer.get());
  // Allocates the storage without contents; write_and_bind fills it.
  glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(target, 0);
  return buffer;
}

void log_binding_failure(std::uint64_t surface_key, const CustomShaderSurface& s, const std::string& error) {
  slog::warn(kBindingTarget, "corvane custom shader bind group validation failed",
             {{"surface_key", surface_key},
              {"shader_key", s.shader_key},
              {"uniform_bytes", count_of(s.uniform_bytes)},
              {"storage_bytes", count_of(s.storage_bytes)},
              {"error", error}});
}

}  // namespace

bool BindingDescriptor::operator==(const BindingDescriptor& o) const {
  // The identity part compares GLSL sources by their text, not only by pointer.
  return uniform_byte_count == o.uniform_byte_count && storage_byte_count == o.storage_byte_count &&
         static_cast<const ShaderIdentity&>(*this) == static_cast<const ShaderIdentity&>(o);
}

BindingDescriptor binding_descriptor(const CustomShaderSurface& s) {
  BindingDescriptor d;
  static_cast<ShaderIdentity&>(d) = shader_identity(s);
  d.uniform_byte_count = count_of(s.uniform_bytes);
  d.storage_byte_count = count_of(s.storage_bytes);
  return d;
}

// Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8 and 8 stays 8.
std::size_t padded_size(std::size_t count) { return (count + 3) / 4 * 4; }

std::vector<std::uint8_t> padded_to_words(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  out.resize(padded_size(bytes.size()), 0);
  return out;
}

std::optional<BindingEntry> create_custom_shader_binding(std::uint64_t surface_key, const CustomShaderSurface& surface,
                                                         const PipelineEntry& pipeline, GpuSurfaceStats& stats) {
  // Clears errors left by earlier GL calls, so the check below reports only errors from this
  // function's calls.
  while (glGetError() != GL_NO_ERROR) {
  }
  BindingEntry entry;
  entry.descriptor = binding_descriptor(surface);
  // The platform comes from the pipeline's key, so write_and_bind takes the same storage path the
  // buffers were created for.
  entry.platform = pipeline.key.platform;
  const BindingDescriptor& d = entry.descriptor;
  std::optional<std::string> error;

  entry.surface_uniforms = sized_buffer(GL_UNIFORM_BUFFER, sizeof(SurfaceBlitParams));
  if (d.has_app_uniforms) {
    const std::size_t size = padded_size(d.uniform_byte_count);
    entry.app_uniforms = sized_buffer(GL_UNIFORM_BUFFER, size);
    const GLuint program = pipeline.program.get();
    // A program without a `corvane_app` block skips the size check.
    if (const GLuint block = glGetUniformBlockIndex(program, "corvane_app"); block != GL_INVALID_INDEX) {
      GLint wanted = 0;
      glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &wanted);
      // Compared with the padded size: 18 bytes pad to 20, so a block that needs 32 fails. The
      // message reports the unpadded 18.
      if (wanted > 0 && static_cast<std::size_t>(wanted) > size)
        error = fmt::format("the corvane_app block needs {} bytes, the surface supplies {}", wanted,
                            d.uniform_byte_count);
    }
  }
  if (d.has_storage) {
    const std::size_t size = padded_size(d.storage_byte_count);
    if (entry.platform.storage_ssbo) {
      entry.storage = sized_buffer(GL_SHADER_STORAGE_BUFFER, size);
    } else {
      // Without SSBOs, the bytes are read as 32-bit unsigned texels, one per word; padding to a
      // multiple of 4 keeps the last texel whole.
      entry.storage = sized_buffer(GL_TEXTURE_BUFFER, size);
      entry.storage_texels = make_texture();
      glBindTexture(GL_TEXTURE_BUFFER, entry.storage_texels.get());
      glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, entry.storage.get());
      glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
  }
  // An error found by the block-size check takes precedence over a GL error.
  if (const GLenum gl_error = glGetError(); !error && gl_error != GL_NO_ERROR)
    error = fmt::format("GL error 0x{:04x}", gl_error);
  if (error) {
    ++stats.gpu_surface_custom_shader_binding_failures;
    log_binding_failure(surface_key, surface, *error);
    return std::nullopt;
  }
  return entry;
}

void write_and_bind(const BindingEntry& entry, const SurfaceBlitParams& surface_block,
                    const CustomShaderSurface& surface) {
  // The surface block is rewritten in full on every call, then bound at its fixed binding point.
  glBindBuffer(GL_UNIFORM_BUFFER, entry.surface_uniforms.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(SurfaceBlitParams), &surface_block);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSurfaceBinding, entry.surface_uniforms.get());
  // Only entries created for a surface with uniform bytes have this buffer.
  if (entry.app_uniforms) {
    upload(GL_UNIFORM_BUFFER, entry.app_uniforms.get(), view_of(surface.uniform_bytes));
    glBindBufferBase(GL_UNIFORM_BUFFER, kAppBinding, entry.app_uniforms.get());
  }
  if (entry.storage) {
    if (entry.platform.storage_ssbo) {
      upload(GL_SHADER_STORAGE_BUFFER, entry.storage.get(), view_of(surface.storage_bytes));
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kStorageBinding, entry.storage.get());
    } else {
      upload(GL_TEXTURE_BUFFER, entry.storage.get(), view_of(surface.storage_bytes));
      // Binds the texel view on the texture unit numbered kStorageBinding, the unit
      // assign_bindings gives the `corvane_storage` sampler, then makes unit 0 active again.
      glActiveTexture(GL_TEXTURE0 + kStorageBinding);
      glBindTexture(GL_TEXTURE_BUFFER, entry.storage_texels.get());
      glActiveTexture(GL_TEXTURE0);
    }
  }
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface::custom_shader
