/*
 * Caches the primitive frames that registered painters produce for custom surfaces, and encodes
 * them into the scene. draw_retained_surface is the entry point. It looks up a cached frame by
 * painter, argument, rect and viewport, else asks the painter map to paint one. It then encodes
 * the result and stores it; a missing spec or a failed paint draws a fallback frame instead. A
 * spec's invalidation token or flag drops every cached frame of its painter. The cache is a queue
 * bounded by its capacity that drops its oldest insertions first, and every path adds to the scene
 * counters.
 */
#include "gui_runtime/native_plume/generic_runtime/retained/retained_surface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gui_runtime/native_plume/generic_runtime/scene/items.h"
#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::retained {

using runtime::controller::rect_is_drawable;

namespace {

// Either a nonzero token or the invalidate flag asks for a refresh.
bool asks_for_refresh(const SurfaceSpec& spec) { return spec.invalidation_token != 0 || spec.invalidate; }

// Exact comparisons: a NaN coordinate never matches.
bool same_place(const RetainedSurface& e, const Rect& rect, float vw, float vh) {
  // A rect moved by even half a unit, or a resized viewport, misses the cache.
  return e.rect.x0 == rect.x0 && e.rect.y0 == rect.y0 && e.rect.x1 == rect.x1 && e.rect.y1 == rect.y1 &&
         e.viewport_width == vw && e.viewport_height == vh;
}

bool finite(float v) { return std::isfinite(v); }

// Shapes with non-finite or non-positive geometry are skipped without a fallback. `!(v.radius >
// 0.0f)` also rejects a zero radius.
void draw_shape(Scene& out, const RetainedShape& s) {
  using scene::Affine;
  using scene::FillRule;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, shape::Rect>) {
          scene::fill_rect_item(out, v.rect, v.color);
        } else if constexpr (std::is_same_v<T, shape::Circle>) {
          if (!finite(v.center_x) || !finite(v.center_y) || !finite(v.radius) || !(v.radius > 0.0f)) return;
          out.fill(FillRule::NonZero, Affine::identity(), scene::color_of(v.color),
                   scene::Circle{{v.center_x, v.center_y}, v.radius});
        } else if constexpr (std::is_same_v<T, shape::GradientRect>) {
          if (!rect_is_drawable(v.rect) || !finite(v.start.x) || !finite(v.start.y) || !finite(v.end.x) ||
              !finite(v.end.y))
            return;
          const scene::LinearGradient gradient{
              {v.start.x, v.start.y}, {v.end.x, v.end.y}, scene::color_of(v.start_color), scene::color_of(v.end_color)};
          out.fill(FillRule::NonZero, Affine::identity(), gradient, scene::to_scene_rect(v.rect));
        } else if constexpr (std::is_same_v<T, shape::Image>) {
          scene::draw_image_item(out, v.pixels, v.rect, std::nullopt);
        } else if constexpr (std::is_same_v<T, shape::Svg>) {
          scene::draw_svg_icon(out, v.document, v.rect);
        }
      },
      s);
}

// max_width is checked only when the run is bounded. An unbounded run with a NaN max_width is
// still drawn.
bool drawable_text(const RetainedText& t) {
  if (t.text.empty() || !finite(t.x) || !finite(t.top_y)) return false;
  if (!finite(t.font_size) || !(t.font_size > 0.0f)) return false;
  if (t.bounded != 0 && (!finite(t.max_width) || !(t.max_width > 0.0f))) return false;
  return true;
}

// Each fallback frame is also counted in scene_custom_surface_fallbacks.
void draw_fallback(RetainedDrawContext& context, const Rect& rect, SceneCounters& counters) {
  scene::saturating_add(counters.scene_custom_surface_fallbacks, 1);
  scene::draw_fallback_frame(context.scene, rect);
}

}  // namespace

void RetainedPainterMap::register_painter(std::uint64_t painter_id, Painter painter) {
  // Registering an id that is already present replaces its painter.
  painters_.insert_or_assign(painter_id, std::move(painter));
}

void RetainedPainterMap::unregister_painter(std::uint64_t painter_id) { painters_.erase(painter_id); }

std::optional<RetainedFrame> RetainedPainterMap::paint(const RetainedPaintRequest& request) {
  const auto it = painters_.find(request.spec.painter_id);
  // An unknown id or an empty callable reports no frame, which the caller treats as a miss.
  if (it == painters_.end() || !it->second) return std::nullopt;
  return it->second(request);
}

const RetainedFrame* find_retained_surface(RetainedSurfaceCache& cache, const SurfaceSpec& spec, const Rect& rect,
                                           float viewport_width, float viewport_height) {
  // A refresh request drops all of this painter's frames and forces a paint. Because storing
  // checks the same condition, a spec that keeps asking is repainted on every frame and never
  // cached.
  if (asks_for_refresh(spec)) {
    remove_painter_surfaces(cache, spec.painter_id);
    return nullptr;
  }
  for (const RetainedSurface& e : cache.entries) {
    // The lookup compares the painter argument, which storing does not.
    if (e.spec.painter_id != spec.painter_id || e.spec.painter_argument != spec.painter_argument) continue;
    if (asks_for_refresh(e.spec)) continue;
    if (same_place(e, rect, viewport_width, viewport_height)) return &e.frame;
  }
  return nullptr;
}

void cache_retained_surface(RetainedSurfaceCache& cache, const SurfaceSpec& spec, const Rect& rect,
                            float viewport_width, float viewport_height, RetainedFrame frame) {
  // A capacity of 0 turns caching off and also empties the painter's old entries.
  if (asks_for_refresh(spec) || cache.capacity == 0) {
    remove_painter_surfaces(cache, spec.painter_id);
    return;  // the frame is released here
  }
  // A NaN never compares equal, so such an entry could never be found again:
  // stored every frame, it would only push the useful entries out.
  if (std::isnan(rect.x0) || std::isnan(rect.y0) || std::isnan(rect.x1) || std::isnan(rect.y1) ||
      std::isnan(viewport_width) || std::isnan(viewport_height))
    return;
  // The painter argument is not compared: a new argument replaces the frame
  // for the same place.
  std::erase_if(cache.entries, [&](const RetainedSurface& e) {
    return e.spec.painter_id == spec.painter_id && same_place(e, rect, viewport_width, viewport_height);
  });
  cache.entries.push_back(RetainedSurface{std::move(frame), spec, rect, viewport_width, viewport_height});
  while (cache.entries.size() > cache.capacity) cache.entries.pop_front();
}

void remove_painter_surfaces(RetainedSurfaceCache& cache, std::uint64_t painter_id) {
  std::erase_if(cache.entries, [&](const RetainedSurface& e) { return e.spec.painter_id == painter_id; });
}

void encode_retained_primitives(const RetainedFrame& frame, Scene& out, TextRunSink& text) {
  for (const RetainedShape& s : frame.shapes) draw_shape(out, s);
  // Without a font the texts are skipped but the shapes are still drawn.
  if (frame.texts.empty() || !text.has_font()) return;
  for (const RetainedText& t : frame.texts) {
    if (!drawable_text(t)) continue;
    scene::TextRun run;
    run.bounded = t.bounded;
    run.max_width = t.max_width;
    // Each run gets its own copy of the string, so the cached frame keeps its texts.
    run.text = std::make_shared<const std::string>(t.text);
    run.x = t.x;
    run.top_y = t.top_y;
    run.font_size = t.font_size;
    run.colour = t.color.packed();
    run.alignment = t.alignment;
    text.draw_text_run(out, run);
  }
}

// Images are counted among the shapes. Texts are counted both as retained and as scene text runs.
void tally_retained_frame(SceneCounters& counters, const RetainedFrame& frame) {
  const auto images = static_cast<std::uint64_t>(std::ranges::count_if(
      frame.shapes, [](const RetainedShape& s) { return std::holds_alternative<shape::Image>(s); }));
  scene::saturating_add(counters.retained_frame_primitives, frame.shapes.size());
  scene::saturating_add(counters.retained_frame_text_runs, frame.texts.size());
  scene::saturating_add(counters.scene_text_runs, frame.texts.size());
  scene::saturating_add(counters.scene_images, images);
}

void draw_retained_surface(RetainedDrawContext& context, const gui::paint::item::CustomSurface& item,
                           SceneCounters& counters) {
  // Every custom surface item is counted, whether it hits, misses or falls back.
  scene::saturating_add(counters.scene_custom_surfaces, 1);
  if (!item.spec) {
    draw_fallback(context, item.rect, counters);
    return;
  }
  const SurfaceSpec& spec = *item.spec;
  const float vw = context.viewport_width;
  const float vh = context.viewport_height;
  if (const RetainedFrame* hit = find_retained_surface(context.cache, spec, item.rect, vw, vh)) {
    scene::saturating_add(counters.retained_cache_hits, 1);
    tally_retained_frame(counters, *hit);
    encode_retained_primitives(*hit, context.scene, context.text);
    return;
  }
  scene::saturating_add(counters.retained_bridge_calls, 1);
  std::optional<RetainedFrame> painted;
  // Without a painter map every uncached surface becomes a miss and a fallback.
  if (context.painters) painted = context.painters->paint(RetainedPaintRequest{spec, item.rect, vw, vh});
  if (!painted) {
    scene::saturating_add(counters.retained_surface_misses, 1);
    draw_fallback(context, item.rect, counters);
    return;
  }
  tally_retained_frame(counters, *painted);
  // The frame is encoded before it is moved into the cache.
  encode_retained_primitives(*painted, context.scene, context.text);
  cache_retained_surface(context.cache, spec, item.rect, vw, vh, std::move(*painted));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::retained
