/*
 * Forwards each frame's overlay primitives to the window's overlay renderer, packing the frame
 * target and logical size into an OverlayTarget.
 */
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/stage.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay {

void GlPostGpuOverlay::draw(const FrameTarget& target, float logical_width, float logical_height,
                            std::span<const PaintPrimitive> clipped, std::span<const Rect> clip_pieces,
                            std::span<const PaintPrimitive> transient) {
  PostGpuOverlayRenderer* overlay = overlay_ ? overlay_() : nullptr;
  // The draw is skipped when no renderer exists yet or when the target is framebuffer 0.
  if (overlay == nullptr || target.framebuffer == 0) return;
  overlay->draw({target.framebuffer, target.size.width, target.size.height, {logical_width, logical_height}},
                clipped, clip_pieces, transient);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay
