/*
 * Walks a paint plan in order through a private Encoder that turns each primitive into commands on
 * the window's 2D scene. Text items are not drawn at once: they are queued as runs and the queue
 * is flushed before any other item, clip push or clip pop, so text keeps its place in paint order.
 * The Encoder counts the clip layers it has opened and also keeps a culled depth: while that depth
 * is above zero, everything up to the matching pop is dropped and not counted. Custom surfaces are
 * drawn through a retained draw context built from the same inputs. A separate function places a
 * GPU-surface hover again after a rebuild.
 */
#include "gui_runtime/native_plume/generic_runtime/scene/display_list.h"

#include <cmath>

#include "gui_runtime/native_plume/generic_runtime/scene/items.h"
#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

namespace {

using gui::paint::PaintPrimitive;
using runtime::controller::rect_is_drawable;

class Encoder {
 public:
  // The retained context holds references into `in`, so the Encoder must not outlive the inputs it
  // was built from.
  Encoder(DisplayListInputs& in, SceneCounters& counters)
      : in_(in), counters_(counters), retained_{in.scene,          in.text,           in.painters,
                                                in.retained_cache, in.viewport_width, in.viewport_height} {}

  void encode(const PaintPrimitive& p) {
    if (const auto* push = std::get_if<item::PushClip>(&p)) return push_clip(*push);
    if (std::holds_alternative<item::PopClip>(p)) return pop_clip();
    // Clip pushes and pops are handled above this check, so clips nested inside a culled one still
    // move the culled depth and stay balanced.
    if (culled_depth_ > 0) return;  // inside a culled clip: no flush, no counter
    if (const auto* text = std::get_if<item::Text>(&p)) {
      saturating_add(counters_.scene_text_primitives, 1);
      push_text_run(in_.text_runs, text_run_from_item(*text));
      return;
    }
    flush();  // text painted before this item stays under it
    std::visit([this](const auto& v) { draw(v); }, p);
  }

  void flush() { flush_text_runs(in_.scene, in_.text, in_.text_runs, counters_); }

 private:
  void push_clip(const item::PushClip& clip) {
    flush();
    // A clip nested in a culled clip is culled too, even when its own rectangle is drawable, so
    // each PopClip unwinds exactly one level. For example, push(bad), push(good), pop, pop moves
    // the culled depth 1, 2, 1, 0 and pushes no scene layer.
    if (culled_depth_ > 0 || !rect_is_drawable(clip.rect)) {
      ++culled_depth_;
      return;
    }
    ++open_layers_;
    saturating_add(counters_.scene_clip_layers, 1);
    in_.scene.push_layer(BlendMode::Clip, 1.0f, Affine::identity(), to_scene_rect(clip.rect), FillRule::NonZero);
  }

  // A pop with no culled depth and no open layer does nothing, so an unbalanced plan never pops a
  // scene layer this Encoder did not push.
  void pop_clip() {
    if (culled_depth_ > 0) {
      --culled_depth_;
    } else if (open_layers_ > 0) {
      --open_layers_;
      // Text queued inside the clip is flushed while the clip layer is still open, so that text
      // stays clipped.
      flush();
      in_.scene.pop_layer();
    }
  }

  void draw(const item::PushClip&) {}
  void draw(const item::PopClip&) {}
  void draw(const item::Text&) {}
  void draw(const item::FillRect& v) { fill_rect_item(in_.scene, v.rect, v.color); }
  void draw(const item::FillRectSet& v) { fill_rect_set_item(in_.scene, v); }
  void draw(const item::FillPath& v) { fill_path_item(in_.scene, v); }
  void draw(const item::SvgIcon& v) { draw_svg_icon(in_.scene, v.document, v.rect); }
  void draw(const item::StrokeRect& v) { stroke_rect_item(in_.scene, v.rect, v.color, v.width); }
  void draw(const item::StrokeRectSet& v) { stroke_rect_set_item(in_.scene, v); }
  void draw(const item::FillPolygon& v) { fill_polygon_item(in_.scene, v); }
  void draw(const item::StrokePolygon& v) { stroke_polygon_item(in_.scene, v); }
  void draw(const item::StrokePolyline& v) { stroke_polyline_item(in_.scene, v); }
  void draw(const item::Placeholder& v) {
    fill_rect_item(in_.scene, v.rect, gui::theme::Rgba::from_packed(kPlaceholderColor));
  }
  // A text input is drawn directly rather than joining the batch, and it counts as one text run of
  // its own.
  void draw(const item::TextInput& v) {
    saturating_add(counters_.scene_text_inputs, 1);
    in_.text.draw_text_input(in_.scene, v, in_.elapsed);
    saturating_add(counters_.scene_text_runs, 1);
  }
  void draw(const item::Image& v) {
    saturating_add(counters_.scene_images, 1);
    draw_image_item(in_.scene, v.pixels, v.rect, v.crop);
  }
  void draw(const item::GpuSurface& v) {
    saturating_add(counters_.scene_gpu_surfaces, 1);
    // Nothing is drawn into the scene here. Only the hover target of a surface that has a request
    // is collected.
    if (!v.request) return;
    if (auto target = gpu_surface::surface_hover_target(*v.request)) in_.hover_targets.push_back(*target);
  }
  void draw(const item::CustomSurface& v) { retained::draw_retained_surface(retained_, v, counters_); }

  DisplayListInputs& in_;
  SceneCounters& counters_;
  retained::RetainedDrawContext retained_;
  std::uint64_t open_layers_ = 0;
  std::uint64_t culled_depth_ = 0;
};

}  // namespace

SceneCounters render_display_list(const gui::paint::PaintPlan& plan, DisplayListInputs& inputs) {
  inputs.scene.reset();
  clear_text_runs(inputs.text_runs);
  inputs.hover_targets.clear();
  SceneCounters counters;
  // This counts every plan item, including clip markers and items dropped inside culled clips.
  counters.paint_plan_primitives = plan.items.size();
  Encoder encoder(inputs, counters);
  for (const PaintPrimitive& p : plan.items) encoder.encode(p);
  // Draws the text queued after the last non-text item, which nothing else would flush.
  encoder.flush();
  return counters;
}

bool refresh_hover_after_rebuild(gui::paint::PaintPlan& plan, std::span<const gpu_surface::SurfaceHoverTarget> targets,
                                 const HoverRefreshState& state) {
  // There is nothing to refresh without a known pointer, with a press or drag preview in progress,
  // or with no targets.
  if (!state.pointer || state.pointer_held || state.drag_preview_shown || targets.empty()) return false;
  const auto [x, y] = *state.pointer;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (!gpu_surface::hover_target_contains(targets, x, y)) return false;
  return gpu_surface::update_hover(plan, x, y);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
