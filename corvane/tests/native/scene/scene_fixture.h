// Shared pieces of the scene encoding tests: a text renderer that records
// what it is handed (and where in the scene), a window's encoding state, and
// a compact text form of a recorded scene so a table can state a whole
// expected scene in one line.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"
#include "gui_runtime/native_plume/generic_runtime/retained/retained_surface.h"
#include "gui_runtime/native_plume/generic_runtime/scene/counters.h"
#include "gui_runtime/native_plume/generic_runtime/scene/display_list.h"
#include "gui_runtime/native_plume/generic_runtime/scene/text_runs.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace scene_test {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace scn = gr::scene;
namespace gs = gr::gpu_surface;
namespace ret = gr::retained;
namespace paint = corvane::gui::paint;
namespace item = corvane::gui::paint::item;
using PlanRect = corvane::gui::layout_core::Rect;
using PlanPoint = corvane::gui::layout_core::Point;
using Rgba = corvane::gui::theme::Rgba;

// Shared colours for the tests; kRed is also the default colour of text_item, image_pixels and the
// texture in texture_surface.
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};

// fmt's "{}" gives the shortest form that reads back to the same double, so 100.0 prints as "100"
// and 0.5 as "0.5", which keeps expected scene strings short.
inline std::string num(double v) { return fmt::format("{}", v); }

// Each float channel is scaled by 255, rounded to nearest and printed as two lowercase hex digits
// in r, g, b, a order, e.g. {1, 0, 0, 1} gives "#ff0000ff" and 0.5 gives lround(127.5) = 128,
// "80".
inline std::string describe(const scn::Color& c) {
  const auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// A solid colour prints as its colour; any other brush is read as a LinearGradient, and std::get
// throws if the brush holds some other alternative.
inline std::string describe(const scn::Brush& b) {
  if (const auto* c = std::get_if<scn::Color>(&b)) return describe(*c);
  const auto& g = std::get<scn::LinearGradient>(b);
  return fmt::format("grad({},{}->{},{} {}->{})", num(g.start.x), num(g.start.y), num(g.end.x), num(g.end.y),
                     describe(g.start_color), describe(g.end_color));
}

// Rects print their corners, circles their centre and radius, rounded rects only their radius;
// anything else is taken as a BezPath and printed as letters, e.g. "path(M0,0 L40,0 Z)".
inline std::string describe(const scn::Shape& s) {
  if (const auto* r = std::get_if<scn::Rect>(&s))
    return fmt::format("rect({},{},{},{})", num(r->x0), num(r->y0), num(r->x1), num(r->y1));
  if (const auto* c = std::get_if<scn::Circle>(&s))
    return fmt::format("circle({},{},{})", num(c->center.x), num(c->center.y), num(c->radius));
  if (const auto* rr = std::get_if<scn::RoundedRect>(&s)) return fmt::format("rrect r={}", num(rr->radius));
  std::string out = "path(";
  // The separator starts empty and becomes a space after the first element, so elements are
  // space-separated with no leading space.
  const char* sep = "";
  for (const scn::PathEl& e : std::get<scn::BezPath>(s).elements) {
    out += sep;
    sep = " ";
    switch (e.verb) {
      case scn::PathVerb::MoveTo:
        out += fmt::format("M{},{}", num(e.p[0].x), num(e.p[0].y));
        break;
      case scn::PathVerb::LineTo:
        out += fmt::format("L{},{}", num(e.p[0].x), num(e.p[0].y));
        break;
      case scn::PathVerb::QuadTo:
        out += fmt::format("Q{},{},{},{}", num(e.p[0].x), num(e.p[0].y), num(e.p[1].x), num(e.p[1].y));
        break;
      case scn::PathVerb::CurveTo:
        out += fmt::format("C{},{},{},{},{},{}", num(e.p[0].x), num(e.p[0].y), num(e.p[1].x), num(e.p[1].y),
                           num(e.p[2].x), num(e.p[2].y));
        break;
      case scn::PathVerb::ClosePath:
        out += "Z";
        break;
    }
  }
  return out + ")";
}

// " T[a,b,c,d,e,f]" unless the identity.
inline std::string describe(const scn::Affine& t) {
  // The identity prints nothing, so untransformed commands stay short; the comparison is exact, so
  // a transform that differs only by rounding still prints.
  if (t == scn::Affine::identity()) return "";
  return fmt::format(" T[{},{},{},{},{},{}]", num(t.a), num(t.b), num(t.c), num(t.d), num(t.e), num(t.f));
}

// Gives one token string per command kind, e.g. "push rect(0,0,10,10) eo" for a clip layer or
// "fill #ff0000ff rect(0,0,10,10)" for a nonzero fill.
inline std::string describe(const scn::SceneCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        // A clip-blend layer prints plain "push"; any other blend adds " normal", and an even-odd
        // clip rule adds " eo" after the clip shape.
        if constexpr (std::is_same_v<T, scn::PushLayer>)
          return fmt::format("push{} {}{}{}", c.blend == scn::BlendMode::Clip ? "" : " normal", describe(c.clip),
                             c.clip_rule == scn::FillRule::EvenOdd ? " eo" : "", describe(c.transform));
        if constexpr (std::is_same_v<T, scn::PopLayer>) return "pop";
        if constexpr (std::is_same_v<T, scn::Fill>)
          return fmt::format("fill{} {} {}{}", c.rule == scn::FillRule::EvenOdd ? " eo" : "", describe(c.brush),
                             describe(c.shape), describe(c.transform));
        if constexpr (std::is_same_v<T, scn::Stroke>)
          return fmt::format("stroke w{} {} {}{}", num(c.style.width), describe(c.brush), describe(c.shape),
                             describe(c.transform));
        // Images are identified only by their pixel size, SVGs only by their transform and glyph
        // runs by their glyph count, so texture contents and glyph ids never reach the summary.
        if constexpr (std::is_same_v<T, scn::DrawImage>)
          return fmt::format("image {}x{}{}", c.image.width, c.image.height, describe(c.transform));
        if constexpr (std::is_same_v<T, scn::DrawSvg>) return fmt::format("svg{}", describe(c.transform));
        if constexpr (std::is_same_v<T, scn::DrawGlyphRun>)
          return fmt::format("glyphs {}{}", c.run.glyphs.size(), describe(c.transform));
      },
      command);
}

// What the recording text renderer saw, with the number of scene commands
// recorded before it (so its place in paint order shows).
struct TextEvent {
  // The number of commands already in the scene when the event happened; describe(scene, text)
  // prints the event just before the command at that index.
  std::size_t at = 0;
  std::string text;
};

class RecordingText final : public scn::TextRunSink {
 public:
  // Returned by has_font, so a test can turn this off to act as a window with no font.
  bool font = true;
  std::vector<TextEvent> events;
  std::vector<std::vector<scn::TextRun>> flushes;  // inline then overflow runs of each flush
  // For each flush, how many of the leading runs in the matching flushes entry were inline; the
  // rest were overflow runs.
  std::vector<std::size_t> flush_inline_counts;
  std::vector<scn::TextRun> single_runs;
  std::vector<scn::ElapsedTime> input_times;

  bool has_font() const override { return font; }
  void draw_text_runs(scn::Scene& scene, std::span<const scn::TextRun> inline_runs,
                      std::span<const scn::TextRun> overflow_runs) override {
    // Inline runs come first, then overflow runs, and the event shows the total, e.g. 2 inline
    // plus 1 overflow records "text[3]".
    std::vector<scn::TextRun> all(inline_runs.begin(), inline_runs.end());
    all.insert(all.end(), overflow_runs.begin(), overflow_runs.end());
    events.push_back({scene.commands().size(), fmt::format("text[{}]", all.size())});
    flushes.push_back(std::move(all));
    flush_inline_counts.push_back(inline_runs.size());
  }
  void draw_text_run(scn::Scene& scene, const scn::TextRun& run) override {
    // Dereferences run.text, so each single run handed here needs non-null text.
    events.push_back({scene.commands().size(), "run " + *run.text});
    single_runs.push_back(run);
  }
  void draw_text_input(scn::Scene& scene, const item::TextInput& input, scn::ElapsedTime elapsed) override {
    events.push_back({scene.commands().size(), "input " + input.text});
    input_times.push_back(elapsed);
  }
};

// The scene and the text events in paint order, separated by " | ".
inline std::string describe(const scn::Scene& scene, const RecordingText& text) {
  std::string out;
  std::size_t next_event = 0;
  const auto add = [&](const std::string& s) {
    if (!out.empty()) out += " | ";
    out += s;
  };
  const auto& commands = scene.commands();
  // The loop runs up to and including commands.size(), so events recorded after the last command
  // (at == size) still print at the end; events sharing an index print in recorded order before
  // that command, and this relies on events having nondecreasing at values.
  for (std::size_t i = 0; i <= commands.size(); ++i) {
    while (next_event < text.events.size() && text.events[next_event].at == i) add(text.events[next_event++].text);
    if (i < commands.size()) add(describe(commands[i]));
  }
  return out;
}

// One window's encoding state.
struct Window {
  // The capacity goes to the retained surface cache; tests that need eviction can pass a smaller
  // one.
  explicit Window(std::size_t cache_capacity = 64) : cache(cache_capacity) {}
  scn::Scene scene;
  RecordingText text;
  ret::RetainedSurfaceCache cache;
  scn::TextRunBatch batch;
  std::vector<gs::SurfaceHoverTarget> hover_targets;
  ret::RetainedPainterRegistry* painters = nullptr;  // none: a popup window

  // Hands this window's scene, recorder, cache, batch, hover targets and painters to
  // render_display_list with the given viewport size, 800 x 600 unless set, and returns its
  // counters.
  scn::SceneCounters render(const paint::PaintPlan& plan, float width = 800.0f, float height = 600.0f) {
    scn::DisplayListInputs in{width, height, scene, text, painters, cache, batch, hover_targets, {3, 250}};
    return scn::render_display_list(plan, in);
  }
  std::string summary() const { return describe(scene, text); }
};

inline paint::SharedText shared_text(std::string s) { return std::make_shared<const std::string>(std::move(s)); }
inline paint::SharedPoints points(std::vector<PlanPoint> p) {
  return std::make_shared<const std::vector<PlanPoint>>(std::move(p));
}

// A red 14-point text in a 100 x 20 box at the origin unless a rect is given.
inline item::Text text_item(std::string s, PlanRect rect = {0, 0, 100, 20}) {
  item::Text t;
  t.text = shared_text(std::move(s));
  t.rect = rect;
  t.font_size = 14.0f;
  t.color = kRed;
  return t;
}

inline paint::ImagePixels image_pixels(std::uint64_t width, std::uint64_t height, Rgba fill = kRed) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  // Packs width * height RGBA pixels, 4 bytes each, all the same colour; a zero width or height
  // gives an empty buffer.
  for (std::uint64_t i = 0; i < width * height; ++i) bytes->insert(bytes->end(), {fill.r, fill.g, fill.b, fill.a});
  return {std::move(bytes), width, height};
}

// A valid GPU surface request showing a 4 x 4 texture.
inline std::shared_ptr<const paint::GpuSurfaceRequest> texture_surface(PlanRect rect, std::uint64_t key,
                                                                       bool hover_cursor = true) {
  auto r = std::make_shared<paint::GpuSurfaceRequest>();
  // The texture is a 4 x 4 red image, and its source rect covers the whole image.
  r->content = gs::content::Texture{image_pixels(4, 4), {0, 0, 4, 4}};
  // A request without a hover cursor lets tests check surfaces that give no hover target.
  if (hover_cursor) r->hover_cursor = gs::HoverCursor{Rgba{255, 255, 255, 200}, 1.5f};
  r->surface_key = key;
  r->rect = rect;
  return r;
}

// Lets gtest print counters by name in failure messages instead of as raw bytes.
inline void PrintTo(const scn::SceneCounters& c, std::ostream* os) {
  *os << fmt::format(
      "{{plan {} clips {} texts {} inputs {} runs {} images {} gpu {} custom {} fallbacks {} bridge {} hits {} "
      "misses {} frame_prims {} frame_texts {}}}",
      c.paint_plan_primitives, c.scene_clip_layers, c.scene_text_primitives, c.scene_text_inputs, c.scene_text_runs,
      c.scene_images, c.scene_gpu_surfaces, c.scene_custom_surfaces, c.scene_custom_surface_fallbacks,
      c.retained_bridge_calls, c.retained_cache_hits, c.retained_surface_misses, c.retained_frame_primitives,
      c.retained_frame_text_runs);
}

}  // namespace scene_test

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {
// gtest finds PrintTo by argument-dependent lookup in the type's own namespace, so this forwarder
// is what makes failures on SceneCounters use the readable form.
inline void PrintTo(const SceneCounters& c, std::ostream* os) { scene_test::PrintTo(c, os); }
}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
