// Custom surfaces drawn by application painters and kept between frames.
//
// A CustomSurface item of the paint plan names a painter through its
// SurfaceSpec; the painter answers with a RetainedFrame (shapes, then texts).
// Each window keeps a RetainedSurfaceCache of frames stored with the spec,
// the surface's rectangle and the viewport size they were made for, and later
// frames reuse them until the spec asks for a refresh, the rectangle or the
// viewport size changes, or the entry is pushed out of the bounded cache.
//
// The cache is first in, first out by storage time: a hit does not refresh
// an entry. A capacity of 0 stores nothing. An invalidating spec removes all
// of its painter's entries. Storing replaces an entry of the same painter,
// rectangle and viewport size whatever its painter argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/scene/counters.h"
#include "gui_runtime/native_plume/generic_runtime/scene/text_runs.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::retained {

using gui::layout_core::Rect;
using gui::paint::SurfaceSpec;
using gui::theme::Rgba;
using scene::Scene;
using scene::SceneCounters;
using scene::TextRunSink;

namespace shape {
struct Rect {
  gui::layout_core::Rect rect;
  Rgba color;
};
struct Circle {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float radius = 0.0f;
  Rgba color;
};
// A two-stop linear gradient from `start` (start colour) to `end` (end
// colour), padded beyond both ends.
struct GradientRect {
  gui::layout_core::Rect rect;
  gui::layout_core::Point start;
  gui::layout_core::Point end;
  Rgba start_color;
  Rgba end_color;
};
struct Image {
  gui::paint::ImagePixels pixels;
  gui::layout_core::Rect rect;
};
struct Svg {
  gui::element::SharedSvgDocument document;
  gui::layout_core::Rect rect;
};
}  // namespace shape

using RetainedShape = std::variant<shape::Rect, shape::Circle, shape::GradientRect, shape::Image, shape::Svg>;

// A text run with its own string; see scene::TextRun for the fields.
struct RetainedText {
  std::string text;
  std::uint32_t bounded = 0;
  float max_width = 0.0f;
  float x = 0.0f;
  float top_y = 0.0f;
  float font_size = 0.0f;
  Rgba color;
  std::uint8_t alignment = 0;
};

// What a painter returns: all shapes are drawn under all texts.
struct RetainedFrame {
  std::vector<RetainedShape> shapes;
  std::vector<RetainedText> texts;
};

struct RetainedSurface {
  RetainedFrame frame;
  SurfaceSpec spec;
  Rect rect;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
};

struct RetainedSurfaceCache {
  explicit RetainedSurfaceCache(std::size_t capacity_limit = 0) : capacity(capacity_limit) {}
  std::deque<RetainedSurface> entries;  // oldest first
  std::size_t capacity = 0;
};

// What a painter is asked for.
struct RetainedPaintRequest {
  SurfaceSpec spec;
  Rect rect;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
};

// The painters of a window's application, by painter id. The runtime lends
// whatever a painter needs of the application while it is called.
class RetainedPainterRegistry {
 public:
  virtual ~RetainedPainterRegistry() = default;
  // The frame of the painter registered under the request's painter id;
  // none when no painter is registered there or the painter gave none.
  virtual std::optional<RetainedFrame> paint(const RetainedPaintRequest& request) = 0;
};

// A registry of plain callables.
class RetainedPainterMap final : public RetainedPainterRegistry {
 public:
  using Painter = std::function<std::optional<RetainedFrame>(const RetainedPaintRequest&)>;
  void register_painter(std::uint64_t painter_id, Painter painter);
  void unregister_painter(std::uint64_t painter_id);
  std::optional<RetainedFrame> paint(const RetainedPaintRequest& request) override;

 private:
  std::unordered_map<std::uint64_t, Painter> painters_;
};

// A spec that asks for a refresh first removes its painter's entries and
// finds nothing. The frame is lent until the cache changes.
const RetainedFrame* find_retained_surface(RetainedSurfaceCache& cache, const SurfaceSpec& spec, const Rect& rect,
                                           float viewport_width, float viewport_height);
// A frame for a rectangle or viewport size holding a NaN is not stored: it
// could never be found again.
void cache_retained_surface(RetainedSurfaceCache& cache, const SurfaceSpec& spec, const Rect& rect,
                            float viewport_width, float viewport_height, RetainedFrame frame);
// Keeps the order of the entries that stay.
void remove_painter_surfaces(RetainedSurfaceCache& cache, std::uint64_t painter_id);

// Shapes first, then (with a font loaded) each text drawn on its own.
void encode_retained_primitives(const RetainedFrame& frame, Scene& scene, TextRunSink& text);
void tally_retained_frame(SceneCounters& counters, const RetainedFrame& frame);

// What drawing one custom surface needs of its window. A popup window has no
// registry: every miss draws the fallback frame.
struct RetainedDrawContext {
  Scene& scene;
  TextRunSink& text;
  RetainedPainterRegistry* painters = nullptr;
  RetainedSurfaceCache& cache;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
};

// A custom-surface item: from the cache, else from its painter (then stored),
// else the grey fallback frame; every outcome is counted.
void draw_retained_surface(RetainedDrawContext& context, const gui::paint::item::CustomSurface& item,
                           SceneCounters& counters);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::retained
