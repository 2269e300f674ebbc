/*
 * Works out, each time the paint plan is prepared, three things: where the items painted after the
 * last GPU surface begin, whether any of them fill, stroke or draw text, and which pieces of each
 * drawable, valid surface no later item covers. The stage keeps those results in `frame_` for the
 * window to query and hands each frame's draw to the renderer. The plan and renderer are fetched
 * through callbacks on every call, so either may be absent. `primitives_after_surfaces` and
 * `clip_pieces` show only what the last `prepare_frame` found.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/stage.h"

#include <variant>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace item = gui::paint::item;

// All three results are reset first, so a plan without surfaces leaves nothing from the last one.
// The backward scan sets `overlay_start` one past the last surface: with surfaces at 2 and 5 of 8
// items it is 6.
void prepare_gpu_surface_frame(std::span<const PaintPrimitive> items, GpuSurfaceFrame& frame) {
  frame.overlay_start.reset();
  frame.overlay_after_surfaces = false;
  frame.visible_pieces.clear();
  for (std::size_t i = items.size(); i-- > 0;) {
    if (std::holds_alternative<item::GpuSurface>(items[i])) {
      frame.overlay_start = i + 1;
      break;
    }
  }
  if (!frame.overlay_start) return;
  // Only these five kinds set the flag; items of any other kind after the last surface leave it
  // false.
  for (const PaintPrimitive& p : items.subspan(*frame.overlay_start)) {
    if (std::holds_alternative<item::FillRect>(p) || std::holds_alternative<item::FillRectSet>(p) ||
        std::holds_alternative<item::StrokeRect>(p) || std::holds_alternative<item::StrokeRectSet>(p) ||
        std::holds_alternative<item::Text>(p)) {
      frame.overlay_after_surfaces = true;
      break;
    }
  }
  // Every surface lies before `overlay_start`. Only the items after each surface are passed as
  // possible occluders, since earlier items are painted under it.
  for (std::size_t i = 0; i < *frame.overlay_start; ++i) {
    const auto* s = std::get_if<item::GpuSurface>(&items[i]);
    if (s == nullptr || !s->request) continue;
    const GpuSurfaceRequest& r = *s->request;
    if (!runtime::controller::rect_is_drawable(r.rect) || !validate_gpu_surface(r.content)) continue;
    const std::vector<Rect> occluders = collect_surface_occluders(r.rect, items.subspan(i + 1));
    for (const Rect& piece : subtract_rects(r.rect, occluders)) frame.visible_pieces.push_back(piece);
  }
}

void GlGpuSurfaceStage::prepare_frame() {
  const gui::paint::PaintPlan* plan = plan_ ? plan_() : nullptr;
  prepare_gpu_surface_frame(plan ? std::span<const PaintPrimitive>(plan->items) : std::span<const PaintPrimitive>{},
                            frame_);
}

std::span<const PaintPrimitive> GlGpuSurfaceStage::primitives_after_surfaces() const {
  const gui::paint::PaintPlan* plan = plan_ ? plan_() : nullptr;
  // The bound check keeps `subspan` in range if the plan has fewer items than when `prepare_frame`
  // ran; in that case nothing is returned.
  if (plan == nullptr || !frame_.overlay_start || *frame_.overlay_start > plan->items.size()) return {};
  return std::span<const PaintPrimitive>(plan->items).subspan(*frame_.overlay_start);
}

GpuSurfaceStats GlGpuSurfaceStage::render_surfaces(const FrameTarget& target) {
  GpuSurfaceRenderer* renderer = renderer_ ? renderer_() : nullptr;
  const gui::paint::PaintPlan* plan = plan_ ? plan_() : nullptr;
  // Framebuffer 0 is never drawn into: it is not the frame's target.
  if (renderer == nullptr || plan == nullptr || target.framebuffer == 0) return {};
  // The whole item list is passed, not only the pieces found by `prepare_frame`.
  return renderer->render_gpu_surfaces({target.framebuffer, target.size.width, target.size.height, target.scale},
                                       plan->items);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
