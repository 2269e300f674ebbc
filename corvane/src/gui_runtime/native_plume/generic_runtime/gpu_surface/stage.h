// The window's GPU-surface stage over GL: what a paint-plan refresh finds out
// about the plan's surfaces (where the post-GPU overlay starts, whether it has
// anything to redraw, the surfaces' visible pieces), and the per-frame draw
// through the window's `GpuSurfaceRenderer`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/seams.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

struct GpuSurfaceFrame {
  // Just after the last GPU surface item; none without surfaces.
  std::optional<std::size_t> overlay_start;
  // A fill, stroke or text follows the last surface.
  bool overlay_after_surfaces = false;
  // The pieces of every drawable, valid surface left free by the opaque
  // fills painted after it.
  std::vector<Rect> visible_pieces;
};

void prepare_gpu_surface_frame(std::span<const PaintPrimitive> items, GpuSurfaceFrame& frame);

using PlanSource = std::function<const gui::paint::PaintPlan*()>;
// The window's renderer; null before the window's GL context exists.
using RendererSource = std::function<GpuSurfaceRenderer*()>;

class GlGpuSurfaceStage final : public GpuSurfaceStage {
 public:
  GlGpuSurfaceStage(PlanSource plan, RendererSource renderer)
      : plan_(std::move(plan)), renderer_(std::move(renderer)) {}

  void prepare_frame() override;
  bool overlay_after_surfaces() const override { return frame_.overlay_after_surfaces; }
  std::size_t visible_pieces() const override { return frame_.visible_pieces.size(); }
  std::span<const PaintPrimitive> primitives_after_surfaces() const override;
  std::span<const Rect> clip_pieces() const override { return frame_.visible_pieces; }
  GpuSurfaceStats render_surfaces(const FrameTarget& target) override;

 private:
  PlanSource plan_;
  RendererSource renderer_;
  GpuSurfaceFrame frame_;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
