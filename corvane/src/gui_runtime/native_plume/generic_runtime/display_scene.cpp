/*
 * Connects each native window to a vector scene encoded from its controller's paint plan.
 * install_display_scene installs the SVG and text box seams once per process, then wraps the
 * configure hooks so that every window and popup gets a DisplayScene, entered in a shared
 * registry. Each also gets a scene builder, a GPU surface stage, an overlay stage and a text
 * stage, all reading the plan through the controller. When the window system later builds that
 * window's renderer, the factory finds the scene by window handle and creates the GPU programs,
 * which the renderer owns and the scene reaches only through a weak pointer. scene_to_draw then
 * picks the base scene or a pre-scaled copy of it for each frame.
 */
#include "gui_runtime/native_plume/generic_runtime/display_scene.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <variant>

#include "gui/element/svg.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/stage.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/stage.h"
#include "gui_runtime/native_plume/generic_runtime/scene/svg_document.h"
#include "gui_runtime/native_plume/widgets/text_box.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

namespace te = text_edit::layout;

// Copies the run field by field; only the alignment byte needs converting, into the renderer's
// enum.
text_renderer::TextRun to_renderer_run(const scene::TextRun& run) {
  text_renderer::TextRun out;
  out.bounded = run.bounded;
  out.max_width = run.max_width;
  out.text = run.text;
  out.x = run.x;
  out.top_y = run.top_y;
  out.font_size = run.font_size;
  out.colour = run.colour;
  out.alignment = text_renderer::text_align_from_byte(run.alignment);
  return out;
}

te::TextInputView text_input_view(const gui::paint::item::TextInput& input) {
  te::TextInputView view;
  view.text = input.text;
  view.cursor = input.cursor;
  view.anchor = input.anchor;
  // Without a given baseline, the view keeps its default offset.
  if (input.baseline_given) view.baseline_offset = input.baseline_offset;
  view.box = {input.rect.x0, input.rect.y0, input.rect.x1, input.rect.y1};
  view.placeholder = input.placeholder;
  view.font_size = input.font_size;
  view.text_colour = input.text_color.packed();
  view.placeholder_colour = input.placeholder_color.packed();
  view.selection_colour = input.selection_color.packed();
  view.caret_colour = input.caret_color.packed();
  // Only the low byte of state carries focus; any nonzero value there means focused.
  view.focused = (input.state & 0xffu) != 0;
  return view;
}

void RendererTextSink::draw_text_runs(scene::Scene& scene, std::span<const scene::TextRun> inline_runs,
                                      std::span<const scene::TextRun> overflow_runs) {
  // Inline runs are drawn first, so overflow runs paint over them where the two overlap.
  for (const auto& run : inline_runs) renderer_.draw_text_run(scene, to_renderer_run(run));
  for (const auto& run : overflow_runs) renderer_.draw_text_run(scene, to_renderer_run(run));
}

void RendererTextSink::draw_text_run(scene::Scene& scene, const scene::TextRun& run) {
  renderer_.draw_text_run(scene, to_renderer_run(run));
}

void RendererTextSink::draw_text_input(scene::Scene& scene, const gui::paint::item::TextInput& input,
                                       scene::ElapsedTime elapsed) {
  const te::AnimationClock clock{elapsed.seconds, elapsed.nanoseconds};
  // Steps are applied in the order they are returned. A filled rectangle goes straight into the
  // scene; any other step is a text run handed to the renderer.
  for (auto& step : te::text_input_paint(renderer_, text_input_view(input), clock)) {
    if (const auto* rect = std::get_if<te::FilledRect>(&step)) {
      scene.fill(scene::FillRule::NonZero, scene::Affine::identity(), scene::Color::from_packed(rect->colour),
                 scene::Rect{rect->rect.x0, rect->rect.y0, rect->rect.x1, rect->rect.y1});
    } else {
      renderer_.draw_text_run(scene, std::get<te::TextRun>(step));
    }
  }
}

DisplayScene::DisplayScene(text_renderer::TextRenderer renderer, std::size_t retained_capacity)
    : text(std::move(renderer)), retained_cache(retained_capacity) {}

SceneToDraw DisplayScene::scene_to_draw() const {
  // With no window, or a scale that is not finite or not positive, the scene is drawn at 1.
  float want = window ? window->scale_factor : 1.0f;
  if (!std::isfinite(want) || want <= 0.0f) want = 1.0f;
  // A pre-scaled copy is used only when it is valid and was built for exactly this scale, and it
  // is then drawn at 1. For example, a window at 2 with scaled_scale 2 gets {&scaled, 1}; anything
  // else gets {&base, want}.
  if (want != 1.0f && scaled_valid && scaled_scale == want) return {&scaled, 1.0f};
  return {&base, want};
}

DisplaySceneBuilder::DisplaySceneBuilder(std::shared_ptr<DisplayScene> display, PaintPlanSource plan,
                                         OverlayPainter overlays)
    : display_(std::move(display)), plan_(std::move(plan)), overlays_(std::move(overlays)) {}

std::size_t DisplaySceneBuilder::paint_transient_overlays() {
  // Cleared on each call so that overlays from earlier frames do not pile up; the returned count
  // is this frame's items only.
  display_->transient.items.clear();
  if (overlays_) overlays_(display_->transient);
  return display_->transient.items.size();
}

void DisplaySceneBuilder::refresh_hover_targets() {
  const gui::paint::PaintPlan* plan = plan_ ? plan_() : nullptr;
  // Without a plan, the hover targets keep their previous contents.
  if (plan == nullptr) return;
  gpu_surface::collect_surface_hover_targets(plan->items, display_->hover_targets);
}

// The surface renderer is created first, and whichever renderer fails first returns its error.
std::expected<std::shared_ptr<WindowGpuPrograms>, std::string> create_window_gpu_programs() {
  auto programs = std::make_shared<WindowGpuPrograms>();
  auto surfaces = gpu_surface::GpuSurfaceRenderer::create();
  if (!surfaces) return std::unexpected(surfaces.error());
  auto overlay = post_gpu_overlay::PostGpuOverlayRenderer::create();
  if (!overlay) return std::unexpected(overlay.error());
  programs->surfaces = std::move(*surfaces);
  programs->overlay = std::move(*overlay);
  return programs;
}

void DisplaySceneBuilder::encode_scene() {
  DisplayScene& d = *display_;
  // Any new encode makes the scaled copy stale, so build_scaled_scene has to run again after this.
  d.scaled_valid = false;
  const gui::paint::PaintPlan* plan = plan_ ? plan_() : nullptr;
  // With no plan, the base scene is emptied and the counters are zeroed.
  if (plan == nullptr) {
    d.base.reset();
    d.counters = {};
    return;
  }
  const auto since = std::chrono::steady_clock::now() - d.started;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  scene::ElapsedTime elapsed;
  // Elapsed time stays at its default unless it is positive. For example, 2,500,000,000 ns splits
  // into 2 s and 500,000,000 ns.
  if (nanos > 0) {
    elapsed.seconds = static_cast<std::uint64_t>(nanos / 1'000'000'000);
    elapsed.nanoseconds = static_cast<std::uint32_t>(nanos % 1'000'000'000);
  }
  float width = 0.0f, height = 0.0f;
  if (d.window && d.window->window) {
    // The size is in logical units, physical pixels divided by scale. For example, 1600x1200 at a
    // scale of 2 gives 800x600, and a scale of 0 or less counts as 1. Without a native window both
    // stay 0.
    const PhysicalSize inner = d.window->window->inner_size();
    const float scale = d.window->scale_factor > 0.0f ? d.window->scale_factor : 1.0f;
    width = static_cast<float>(inner.width) / scale;
    height = static_cast<float>(inner.height) / scale;
  }
  scene::DisplayListInputs inputs{width,         height,        d.base,          d.sink, nullptr, d.retained_cache,
                                  d.text_runs,   d.hover_targets, elapsed};
  d.counters = scene::render_display_list(*plan, inputs);
}

void DisplaySceneBuilder::build_scaled_scene(float scale) {
  DisplayScene& d = *display_;
  d.scaled.reset();
  // A bad scale leaves the copy empty and invalid, so scene_to_draw falls back to the base scene.
  d.scaled_valid = std::isfinite(scale) && scale > 0.0f;
  if (!d.scaled_valid) return;
  // Replays the whole base scene under one scale transform, so scaled must be rebuilt after each
  // encode.
  d.scaled.append(d.base, scene::Affine::scale(scale));
  d.scaled_scale = scale;
}

namespace {

class DisplayTextSlot final : public TextRendererSlot {
 public:
  explicit DisplayTextSlot(std::shared_ptr<DisplayScene> display) : display_(std::move(display)) {}
  // Discards the counters so that the next take covers only the coming frame.
  void reset_frame_counters() override { (void)display_->text.take_counters(); }
  text_renderer::TextCounters take_frame_counters() override { return display_->text.take_counters(); }

 private:
  std::shared_ptr<DisplayScene> display_;
};

// The display scenes of a run's windows, found by window handle when the
// window's renderer is built.
struct DisplayRegistry {
  std::vector<std::weak_ptr<DisplayScene>> scenes;

  std::shared_ptr<DisplayScene> find(NativeWindowHandle handle) {
    // Expired entries are pruned on each lookup. The first live scene whose window id matches the
    // handle wins.
    std::erase_if(scenes, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : scenes) {
      auto scene = weak.lock();
      if (scene && scene->window && scene->window->window_id == handle) return scene;
    }
    return nullptr;
  }
};

void plug_display_scene(GenericRuntimeWindow& window, DisplayRegistry& registry) {
  // Each window gets its own text renderer and a retained cache sized from its own options.
  auto display = std::make_shared<DisplayScene>(text_renderer::init_text_renderer(window.options.fonts),
                                                static_cast<std::size_t>(window.options.retained_surface_capacity));
  display->window = &window;
  registry.scenes.push_back(display);
  WindowControllerPort* controller = window.controller.get();
  // The controller pointer is captured raw; a window without a controller yields a null plan, and
  // its overlays are skipped.
  const auto plan = [controller] { return controller ? controller->painted_plan() : nullptr; };
  window.stages.scene = std::make_unique<DisplaySceneBuilder>(display, plan, [controller](gui::paint::PaintPlan& out) {
    if (controller) controller->paint_interaction_overlays(out);
  });
  // The GPU stages hold the scene weakly and reach the renderers through its weak gpu pointer.
  // They get null until the renderer factory has stored the programs, or after the programs are
  // released.
  std::weak_ptr<DisplayScene> weak = display;
  window.stages.gpu_surfaces = std::make_unique<gpu_surface::GlGpuSurfaceStage>(
      plan, [weak]() -> gpu_surface::GpuSurfaceRenderer* {
        auto d = weak.lock();
        auto programs = d ? d->gpu.lock() : nullptr;
        return programs ? programs->surfaces.get() : nullptr;
      });
  window.stages.post_gpu_overlay =
      std::make_unique<post_gpu_overlay::GlPostGpuOverlay>([weak]() -> post_gpu_overlay::PostGpuOverlayRenderer* {
        auto d = weak.lock();
        auto programs = d ? d->gpu.lock() : nullptr;
        return programs ? programs->overlay.get() : nullptr;
      });
  window.stages.text = std::make_unique<DisplayTextSlot>(display);
}

}  // namespace

void install_display_scene(NativeRunnerConfig& config) {
  static std::once_flag seams_installed;
  // call_once keeps the seams to a single install however many runs are configured.
  std::call_once(seams_installed, [] {
    gui::element::install_svg_parser(&scene::parse_svg_text);
    widgets::install_text_box_painter();
  });

  // Filled in by the configure hooks, which run before each window (and so
  // its renderer) is created.
  auto registry = std::make_shared<DisplayRegistry>();
  auto system = std::make_unique<GtkWindowSystem>();
  system->set_window_renderer_factory(
      [registry](NativeWindowHandle handle) -> std::expected<GlSceneRenderer, std::string> {
        // When no scene matches the handle, the renderer is still built and draws an empty
        // SceneToDraw.
        std::shared_ptr<DisplayScene> found = registry->find(handle);
        std::weak_ptr<DisplayScene> display = found;
        auto scene_renderer = vector_renderer_factory([display]() -> SceneToDraw {
          auto scene = display.lock();
          return scene ? scene->scene_to_draw() : SceneToDraw{};
        })();
        // A failed scene renderer returns before any GPU programs are created.
        if (!scene_renderer) return scene_renderer;
        auto programs = create_window_gpu_programs();
        if (!programs) return std::unexpected(programs.error());
        // The scene keeps only a weak reference; the capture below is the owning one.
        if (found) found->gpu = *programs;
        // The programs live as long as the scene renderer, which the window's
        // back end releases with its context current.
        return GlSceneRenderer([programs = *programs, draw = std::move(*scene_renderer)](
                                   std::uint32_t framebuffer, PhysicalSize size, std::uint32_t base_rgba) {
          // The programs are captured only to keep them alive; drawing itself goes through the
          // scene renderer alone.
          return draw(framebuffer, size, base_rgba);
        });
      });
  config.window_system = std::move(system);
  // Our scene is plugged in before the hook that was already installed runs, and that hook is
  // still called, so both take effect.
  config.configure_window = [registry, previous = std::move(config.configure_window)](GenericRuntimeWindow& window) {
    plug_display_scene(window, *registry);
    if (previous) previous(window);
  };
  config.configure_popup_window = [registry, previous = std::move(config.configure_popup_window)](
                                      GenericRuntimeWindow& window) {
    // Popups get the same scene and stages as normal windows, through their own hook.
    plug_display_scene(window, *registry);
    if (previous) previous(window);
  };
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
