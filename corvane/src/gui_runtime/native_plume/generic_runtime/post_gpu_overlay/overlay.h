// The post-GPU overlay on GL: one program, one vertex buffer that grows in
// powers of two and never shrinks, and one draw over the frame target after
// the GPU surfaces were composited.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/gl_objects.h"
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/vertices.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay {

// Where the overlay is drawn: a framebuffer object, its size in pixels, and
// the logical size clip space spans (the pixel size over the scale factor).
struct OverlayTarget {
  std::uint32_t framebuffer = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  OverlaySize logical;
};

struct OverlayDrawReport {
  std::size_t vertices = 0;
  bool pass_encoded = false;
  bool buffer_grown = false;
};

class PostGpuOverlayRenderer {
 public:
  // Builds the program in the current context.
  static std::expected<std::unique_ptr<PostGpuOverlayRenderer>, std::string> create();
  ~PostGpuOverlayRenderer();

  OverlayDrawReport draw(const OverlayTarget& target, std::span<const PaintPrimitive> clipped,
                         std::span<const Rect> clip_pieces, std::span<const PaintPrimitive> transient);

  std::size_t buffer_bytes() const { return buffer_bytes_; }
  std::span<const OverlayVertex> last_vertices() const { return vertices_; }

 private:
  PostGpuOverlayRenderer() = default;
  gpu_surface::GlProgram program_;
  gpu_surface::GlVertexArray vertex_array_;
  gpu_surface::GlBuffer buffer_;
  std::size_t buffer_bytes_ = 0;
  std::vector<OverlayVertex> vertices_;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay
