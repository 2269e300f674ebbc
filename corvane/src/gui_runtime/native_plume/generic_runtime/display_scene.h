// The window's real view on screen: its paint plan encoded into the 2D scene
// (with the text renderer drawing the texts and text inputs into it), and the
// vector renderer drawing that scene into the window's frames.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/overlay.h"
#include "gui_runtime/native_plume/generic_runtime/scene/display_list.h"
#include "gui_runtime/native_plume/generic_runtime/scene_texture.h"
#include "gui_runtime/native_plume/text_edit/layout.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

text_renderer::TextRun to_renderer_run(const scene::TextRun& run);
text_edit::layout::TextInputView text_input_view(const gui::paint::item::TextInput& input);

// The scene encoding's text sink over the window's text renderer: runs become
// glyph runs in the scene, in the order they are handed over; a text input
// draws its selection and caret as filled rectangles and its texts as runs.
class RendererTextSink final : public scene::TextRunSink {
 public:
  explicit RendererTextSink(text_renderer::TextRenderer& renderer) : renderer_(renderer) {}

  bool has_font() const override { return renderer_.font().has_value(); }
  void draw_text_runs(scene::Scene& scene, std::span<const scene::TextRun> inline_runs,
                      std::span<const scene::TextRun> overflow_runs) override;
  void draw_text_run(scene::Scene& scene, const scene::TextRun& run) override;
  void draw_text_input(scene::Scene& scene, const gui::paint::item::TextInput& input,
                       scene::ElapsedTime elapsed) override;

 private:
  text_renderer::TextRenderer& renderer_;
};

// The GL programs a window draws with besides its vector renderer, made in
// its context with that renderer and released with it.
struct WindowGpuPrograms {
  std::unique_ptr<gpu_surface::GpuSurfaceRenderer> surfaces;
  std::unique_ptr<post_gpu_overlay::PostGpuOverlayRenderer> overlay;
};

// Builds them in the current context.
std::expected<std::shared_ptr<WindowGpuPrograms>, std::string> create_window_gpu_programs();

// What a window's scene builder and its vector renderer share. Lives as long
// as the longer of the two (the renderer outlives the stages at shutdown).
struct DisplayScene {
  DisplayScene(text_renderer::TextRenderer renderer, std::size_t retained_capacity);
  DisplayScene(const DisplayScene&) = delete;
  DisplayScene& operator=(const DisplayScene&) = delete;

  text_renderer::TextRenderer text;
  RendererTextSink sink{text};
  scene::Scene base;
  scene::Scene scaled;
  float scaled_scale = 1.0f;
  bool scaled_valid = false;
  const GenericRuntimeWindow* window = nullptr;  // its effective scale is drawn at
  retained::RetainedSurfaceCache retained_cache;
  scene::TextRunBatch text_runs;
  std::vector<gpu_surface::SurfaceHoverTarget> hover_targets;
  scene::SceneCounters counters;
  // The hover, press and drag-preview highlights of the current present.
  gui::paint::PaintPlan transient;
  std::weak_ptr<WindowGpuPrograms> gpu;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  // The scaled scene when it was built for the window's scale, else the base
  // scene drawn at that scale.
  SceneToDraw scene_to_draw() const;
};

// The paint plan the window's controller last painted; null when it has none.
using PaintPlanSource = std::function<const gui::paint::PaintPlan*()>;
// Paints the window's interaction overlays into a plan.
using OverlayPainter = std::function<void(gui::paint::PaintPlan&)>;

class DisplaySceneBuilder final : public SceneBuilder {
 public:
  DisplaySceneBuilder(std::shared_ptr<DisplayScene> display, PaintPlanSource plan, OverlayPainter overlays = {});

  void encode_scene() override;
  void build_scaled_scene(float scale) override;
  // Painted into the frame's transient list; the post-GPU overlay draws them.
  std::size_t paint_transient_overlays() override;
  std::span<const gui::paint::PaintPrimitive> transient_overlays() const override { return display_->transient.items; }
  void refresh_hover_targets() override;
  scene::SceneCounters scene_counters() const override { return display_->counters; }
  bool has_gpu_surfaces() const override { return display_->counters.scene_gpu_surfaces > 0; }
  std::span<const gpu_surface::SurfaceHoverTarget> hover_targets() const override { return display_->hover_targets; }

 private:
  std::shared_ptr<DisplayScene> display_;
  PaintPlanSource plan_;
  OverlayPainter overlays_;
};

// Plugs the display scene into a run: the GTK window system with the vector
// renderer drawing it, and the main window's scene builder and text slot over
// the controller's paint plan. Also installs the SVG parser of the icons and
// the text input's painter.
void install_display_scene(NativeRunnerConfig& config);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
