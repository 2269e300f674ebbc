/*
 * Compiles a flat-colour GL program and draws the overlay's triangles into a framebuffer. create
 * builds the program and a vertex array in the current context. Each call to draw rebuilds the
 * vertex list from the primitives and uploads it into a buffer that is recreated only when it is
 * too small. It then sets the GL state the pass needs, issues one draw and unbinds what it bound.
 */
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/overlay.h"

#include <cstddef>

namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay {

namespace {

// Positions arrive already in clip space, so the vertex shader passes them through with no
// transform.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
out vec4 vertex_color;
void main() {
  gl_Position = vec4(position, 0.0, 1.0);
  vertex_color = color;
}
)";

constexpr const char* kFragment = R"(#version 330 core
in vec4 vertex_color;
out vec4 frag_color;
void main() { frag_color = vertex_color; }
)";

}  // namespace

std::expected<std::unique_ptr<PostGpuOverlayRenderer>, std::string> PostGpuOverlayRenderer::create() {
  // Plain new is used because the default constructor is private and std::make_unique cannot reach
  // it.
  std::unique_ptr<PostGpuOverlayRenderer> r(new PostGpuOverlayRenderer());
  gpu_surface::BuiltProgram built = gpu_surface::build_program(kVertex, kFragment);
  // A failed build yields no renderer, and the error text carries the builder's message.
  if (!built.program) return std::unexpected("the post-GPU overlay shader failed: " + built.error);
  r->program_ = std::move(built.program);
  r->vertex_array_ = gpu_surface::make_vertex_array();
  return r;
}

PostGpuOverlayRenderer::~PostGpuOverlayRenderer() = default;

OverlayDrawReport PostGpuOverlayRenderer::draw(const OverlayTarget& target, std::span<const PaintPrimitive> clipped,
                                               std::span<const Rect> clip_pieces,
                                               std::span<const PaintPrimitive> transient) {
  OverlayDrawReport report;
  build_overlay_vertices(vertices_, target.logical, clipped, clip_pieces, transient);
  report.vertices = vertices_.size();
  // With nothing to draw, GL state is left untouched and pass_encoded stays false.
  if (vertices_.empty()) return report;

  glBindVertexArray(vertex_array_.get());
  const std::size_t wanted = overlay_buffer_bytes(vertices_.size());
  // A buffer is made on first use or when the data outgrows it; overlay_buffer_bytes gives a power
  // of two, so buffer_bytes_ only ever grows.
  if (!buffer_ || wanted > buffer_bytes_) {
    buffer_ = gpu_surface::make_buffer();
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(wanted), nullptr, GL_DYNAMIC_DRAW);
    buffer_bytes_ = wanted;
    report.buffer_grown = true;
    // Attribute pointers are set only here, with the new buffer bound, because the vertex array
    // records which buffer each attribute reads; reusing that buffer keeps them valid.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, r)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
  }
  // Only the used prefix is uploaded; later bytes keep old data that the draw count never reaches.
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(OverlayVertex)),
                  vertices_.data());

  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  // Depth, stencil, scissor, culling and sRGB conversion are switched off so that none of them
  // discards or alters the overlay's pixels.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  gpu_surface::enable_standard_blending();
  glUseProgram(program_.get());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  // Program, blending and bindings are reset afterwards so later GL work starts from a neutral
  // state.
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  report.pass_encoded = true;
  return report;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay
