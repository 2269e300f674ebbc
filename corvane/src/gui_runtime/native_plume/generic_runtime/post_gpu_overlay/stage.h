// The window's post-GPU overlay stage over GL.
#pragma once

#include <functional>

#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/overlay.h"
#include "gui_runtime/native_plume/generic_runtime/seams.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay {

// The window's overlay renderer; null before the window's GL context exists.
using OverlaySource = std::function<PostGpuOverlayRenderer*()>;

class GlPostGpuOverlay final : public PostGpuOverlay {
 public:
  explicit GlPostGpuOverlay(OverlaySource overlay) : overlay_(std::move(overlay)) {}
  void draw(const FrameTarget& target, float logical_width, float logical_height,
            std::span<const PaintPrimitive> clipped, std::span<const Rect> clip_pieces,
            std::span<const PaintPrimitive> transient) override;

 private:
  OverlaySource overlay_;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::post_gpu_overlay
