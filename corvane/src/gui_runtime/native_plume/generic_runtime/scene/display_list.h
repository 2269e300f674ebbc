// Encoding a window's paint plan into its 2D scene: clip layers with culling,
// fills and strokes, icons and images, text batched into runs for the text
// renderer, text inputs, custom surfaces from the retained cache or their
// painters, and the hover targets of the frame's GPU surfaces (which are not
// part of the scene; they are composited over it).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "gui_runtime/native_plume/generic_runtime/retained/retained_surface.h"
#include "gui_runtime/native_plume/generic_runtime/scene/counters.h"
#include "gui_runtime/native_plume/generic_runtime/scene/text_runs.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

// The window state a plan is rendered with. `painters` is the main window's
// painter registry; popup windows pass none.
struct DisplayListInputs {
  float viewport_width = 0.0f;  // logical pixels
  float viewport_height = 0.0f;
  Scene& scene;
  TextRunSink& text;
  retained::RetainedPainterRegistry* painters = nullptr;
  retained::RetainedSurfaceCache& retained_cache;
  TextRunBatch& text_runs;
  std::vector<gpu_surface::SurfaceHoverTarget>& hover_targets;
  ElapsedTime elapsed;
};

// Resets the scene, the batch and the hover targets, then encodes the plan
// in order. Nothing fails: what cannot be drawn is skipped. A PushClip with
// an undrawable rectangle hides everything up to its matching PopClip; a
// PopClip without an open layer is ignored; layers left open at the end
// stay open (the paint traversal always closes them).
SceneCounters render_display_list(const gui::paint::PaintPlan& plan, DisplayListInputs& inputs);

// What the window knows of the pointer after a rebuild.
struct HoverRefreshState {
  std::optional<gui::layout_core::Point> pointer;  // logical
  bool pointer_held = false;                       // an element holds the pointer since a press
  bool drag_preview_shown = false;
};

// After a rebuild the new plan has no hover lines: when the pointer rests
// inside a target with a hover cursor (and no press or drag preview is in
// the way) the hover is placed again. Returns whether a hover line changed;
// the caller then marks the GPU-surface layer for redraw.
bool refresh_hover_after_rebuild(gui::paint::PaintPlan& plan, std::span<const gpu_surface::SurfaceHoverTarget> targets,
                                 const HoverRefreshState& state);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
