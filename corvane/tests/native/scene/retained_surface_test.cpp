// The retained-surface cache (first in, first out by storage time, exact
// matches, invalidation, replacement) and custom surfaces drawn from it, from
// their painters, or as the fallback frame.

#include <gtest/gtest.h>

#include <limits>

#include "scene_fixture.h"

namespace scene_test {
namespace {

using ret::RetainedFrame;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a surface spec. A non-zero token on a lookup, or the invalidate flag on a store, removes
// all entries of that painter, as the cache cases show.
paint::SurfaceSpec spec(std::uint64_t painter, std::uint64_t argument = 0, std::uint64_t token = 0,
                        bool invalidate = false) {
  return {.painter_id = painter, .painter_argument = argument, .invalidation_token = token, .invalidate = invalidate};
}

// A frame that tells which store it came from.
RetainedFrame tagged(float tag) { return {{ret::shape::Rect{{tag, 0, tag + 1, 1}, kRed}}, {}}; }

// Reads back the tag as the first shape's x0. It holds only for frames built by tagged.
float tag_of(const RetainedFrame& f) { return std::get<ret::shape::Rect>(f.shapes[0]).rect.x0; }

// One cache step: a Store of a tagged frame, or a Find expecting a tag or a miss. Both use a
// viewport height of 600.
struct Op {
  enum Kind { Store, Find } kind;
  paint::SurfaceSpec spec;
  PlanRect rect;
  float viewport_width = 800;
  std::optional<float> found_tag = std::nullopt;  // Find: the frame expected, none for a miss
  float tag = 0;                                  // Store: the frame's tag
};

struct CacheCase {
  const char* name;
  std::size_t capacity;
  std::vector<Op> ops;
  std::vector<float> remaining;  // tags of the entries left, oldest first
};

TEST(RetainedSurfaceCache, StoresFindsEvictsInvalidatesAndReplaces) {
  // Three disjoint rects, so entries differ only where a case makes them.
  const PlanRect a{0, 0, 10, 10}, b{20, 0, 30, 10}, c{40, 0, 50, 10};
  // In the replacement case the third store, painter 1 at a with argument 2, removes the first
  // entry although its argument was 1. It is appended after painter 2's entry, leaving tags 2 and
  // 3. In the NaN case tags 3 and 4 are never stored, so A survives at capacity 2.
  const std::vector<CacheCase> cases = {
      {"a hit does not refresh: C evicts A",
       2,
       {{Op::Store, spec(1), a, 800, {}, 1},
        {Op::Store, spec(1), b, 800, {}, 2},
        {Op::Find, spec(1), a, 800, 1.0f},
        {Op::Store, spec(1), c, 800, {}, 3},
        {Op::Find, spec(1), a, 800, std::nullopt}},
       {2, 3}},
      {"same spec at two rects and at two viewport sizes are separate entries",
       8,
       {{Op::Store, spec(1), a, 800, {}, 1},
        {Op::Store, spec(1), b, 800, {}, 2},
        {Op::Store, spec(1), a, 801, {}, 3},
        {Op::Find, spec(1), a, 801, 3.0f},
        {Op::Find, spec(1), b, 800, 2.0f},
        {Op::Find, spec(1), c, 800, std::nullopt}},
       {1, 2, 3}},
      {"an invalidating lookup removes all of its painter's entries",
       8,
       {{Op::Store, spec(1), a, 800, {}, 1},
        {Op::Store, spec(2), a, 800, {}, 2},
        {Op::Store, spec(1), b, 800, {}, 3},
        {Op::Find, spec(1, 0, 5), c, 800, std::nullopt}},
       {2}},
      {"an invalidation flag removes as well, and such a frame is not stored",
       8,
       {{Op::Store, spec(1), a, 800, {}, 1},
        {Op::Store, spec(2), b, 800, {}, 2},
        {Op::Store, spec(1, 0, 0, true), c, 800, {}, 3},
        {Op::Find, spec(1), a, 800, std::nullopt}},
       {2}},
      {"a replacement ignores the painter argument",
       8,
       {{Op::Store, spec(1, 1), a, 800, {}, 1},
        {Op::Store, spec(2, 1), a, 800, {}, 2},
        {Op::Store, spec(1, 2), a, 800, {}, 3},
        {Op::Find, spec(1, 1), a, 800, std::nullopt},
        {Op::Find, spec(1, 2), a, 800, 3.0f}},
       {2, 3}},
      {"capacity 0 stores nothing", 0, {{Op::Store, spec(1), a, 800, {}, 1}, {Op::Find, spec(1), a, 800, {}}}, {}},
      {"a NaN coordinate never matches, so such a frame is not kept to push others out",
       2,
       {{Op::Store, spec(1), a, 800, {}, 1},
        {Op::Store, spec(2), b, 800, {}, 2},
        {Op::Store, spec(1), {kNaN, 0, 1, 1}, 800, {}, 3},
        {Op::Store, spec(1), c, kNaN, {}, 4},
        {Op::Find, spec(1), {kNaN, 0, 1, 1}, 800, std::nullopt},
        {Op::Find, spec(1), a, 800, 1.0f}},
       {1, 2}},
  };
  for (const CacheCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty cache of its own capacity.
    ret::RetainedSurfaceCache cache(c.capacity);
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
      SCOPED_TRACE(i);
      const Op& op = c.ops[i];
      if (op.kind == Op::Store) {
        ret::cache_retained_surface(cache, op.spec, op.rect, op.viewport_width, 600, tagged(op.tag));
        continue;
      }
      // A miss returns a null pointer.
      const RetainedFrame* found = ret::find_retained_surface(cache, op.spec, op.rect, op.viewport_width, 600);
      ASSERT_EQ(found != nullptr, op.found_tag.has_value());
      if (found) {
        EXPECT_EQ(tag_of(*found), *op.found_tag);
      }
    }
    std::vector<float> remaining;
    // Entries are read in storage order, oldest first, to compare with the expected tags.
    for (const auto& e : cache.entries) remaining.push_back(tag_of(e.frame));
    EXPECT_EQ(remaining, c.remaining);
  }
}

// A frame of one rectangle and one text.
RetainedFrame small_frame() {
  // One shape and one text, so a drawn frame adds one retained primitive and one text run to the
  // counters.
  RetainedFrame f;
  f.shapes.push_back(ret::shape::Rect{{0, 0, 5, 5}, kBlue});
  f.texts.push_back({.text = "t", .x = 1, .top_y = 1, .font_size = 12, .color = kRed});
  return f;
}

// Each case renders the same plan twice and expects the counters of both frames and the total
// painter calls.
struct DrawCase {
  const char* name;
  bool main_window;  // popups have no painters
  bool painter_gives_frame;
  std::size_t capacity;
  paint::SurfaceSpec spec;
  float second_viewport_width;
  scn::SceneCounters first;
  scn::SceneCounters second;
  int painter_calls;
};

TEST(RetainedSurfaceDrawing, CountsEveryOutcomeOverTwoFrames) {
  // A frame the painter drew: one bridge call plus the frame's one shape and one text.
  const scn::SceneCounters painted{.paint_plan_primitives = 1,
                                   .scene_text_runs = 1,
                                   .scene_custom_surfaces = 1,
                                   .retained_bridge_calls = 1,
                                   .retained_frame_primitives = 1,
                                   .retained_frame_text_runs = 1};
  // A cache hit draws the same frame with no bridge call.
  const scn::SceneCounters hit{.paint_plan_primitives = 1,
                               .scene_text_runs = 1,
                               .scene_custom_surfaces = 1,
                               .retained_cache_hits = 1,
                               .retained_frame_primitives = 1,
                               .retained_frame_text_runs = 1};
  // The fallback draws only the outline frame, hence no text run or frame primitive.
  const scn::SceneCounters fallback{.paint_plan_primitives = 1,
                                    .scene_custom_surfaces = 1,
                                    .scene_custom_surface_fallbacks = 1,
                                    .retained_bridge_calls = 1,
                                    .retained_surface_misses = 1};
  // A one-pixel resize changes the cache key, and a token or capacity 0 keeps any frame from
  // hitting. So each of those cases calls the painter twice.
  const std::vector<DrawCase> cases = {
      {"unchanged window: painted once, then a hit", true, true, 64, spec(7), 800, painted, hit, 1},
      {"a resize by one pixel paints again", true, true, 64, spec(7), 801, painted, painted, 2},
      {"no painter under the id", true, true, 64, spec(8), 800, fallback, fallback, 0},
      {"the painter gives no frame", true, false, 64, spec(7), 800, fallback, fallback, 2},
      {"an invalidation token asks the painter every frame", true, true, 64, spec(7, 0, 3), 800, painted, painted, 2},
      {"capacity 0: every frame a miss and a bridge call", true, true, 0, spec(7), 800, painted, painted, 2},
      {"popup: one bridge call, one miss and one fallback", false, true, 64, spec(7), 800, fallback, fallback, 0},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    std::vector<ret::RetainedPaintRequest> requests;
    ret::RetainedPainterMap painters;
    // Only painter 7 is registered, so spec(8) finds none. The lambda records every request it
    // gets.
    painters.register_painter(7, [&](const ret::RetainedPaintRequest& r) -> std::optional<RetainedFrame> {
      ++calls;
      requests.push_back(r);
      if (!c.painter_gives_frame) return std::nullopt;
      return small_frame();
    });
    Window window(c.capacity);
    // Without a painter map the window draws as a popup does.
    if (c.main_window) window.painters = &painters;
    paint::PaintPlan plan;
    plan.items = {item::CustomSurface{c.spec, 3, {10, 10, 60, 40}}};
    EXPECT_EQ(window.render(plan, 800, 600), c.first);
    EXPECT_EQ(window.render(plan, c.second_viewport_width, 600), c.second);
    EXPECT_EQ(calls, c.painter_calls);
    // The first request carries the spec, the item's rect and the first frame's 800 by 600
    // viewport.
    if (!requests.empty()) {
      EXPECT_EQ(requests[0].spec, c.spec);
      EXPECT_EQ(requests[0].rect, (PlanRect{10, 10, 60, 40}));
      EXPECT_EQ(requests[0].viewport_width, 800.0f);
      EXPECT_EQ(requests[0].viewport_height, 600.0f);
    }
  }
}

// An 8 by 8 document drawn into a 16 by 8 box gives scale 2 across and 1 down, with a clip of the
// document's own 8 by 8 extent.
class SquareDocument final : public corvane::gui::element::SvgDocument {
 public:
  float width() const override { return 8; }
  float height() const override { return 8; }
};

TEST(RetainedSurfaceDrawing, FramesDrawShapesUnderTextsAndSkipWhatCannotBeDrawn) {
  RetainedFrame frame;
  frame.texts.push_back({.text = "first", .x = 1, .top_y = 2, .font_size = 12, .color = kRed});
  // Of the six texts only "first" and "last" can be drawn. An empty string, a NaN x, a zero font
  // size and a bounded run of zero width are each skipped.
  frame.texts.push_back({.text = "", .x = 1, .top_y = 2, .font_size = 12});
  frame.texts.push_back({.text = "nan", .x = kNaN, .top_y = 2, .font_size = 12});
  frame.texts.push_back({.text = "no size", .x = 1, .top_y = 2, .font_size = 0});
  frame.texts.push_back({.text = "no width", .bounded = 1, .max_width = 0, .x = 1, .top_y = 2, .font_size = 12});
  frame.texts.push_back(
      {.text = "last", .bounded = 1, .max_width = 40, .x = 3, .top_y = 4, .font_size = 10, .alignment = 1});
  // A zero-radius circle and a gradient with a NaN point are skipped. The 2 by 2 image fills 4 by
  // 4 at scale 2.
  frame.shapes = {ret::shape::Circle{5, 5, 0, kRed},
                  ret::shape::Rect{{0, 0, 4, 4}, kBlue},
                  ret::shape::Circle{5, 6, 2, kRed},
                  ret::shape::GradientRect{{0, 0, 10, 10}, {0, 0}, {10, 0}, kRed, kBlue},
                  ret::shape::GradientRect{{0, 0, 10, 10}, {kNaN, 0}, {10, 0}, kRed, kBlue},
                  ret::shape::Image{image_pixels(2, 2), {0, 0, 4, 4}},
                  ret::shape::Svg{std::make_shared<const SquareDocument>(), {0, 0, 16, 8}}};

  Window window;
  ret::encode_retained_primitives(frame, window.scene, window.text);
  // Every shape precedes every text in the summary, although the texts were added to the frame
  // first.
  EXPECT_EQ(window.summary(),
            "fill #0000ffff rect(0,0,4,4) | fill #ff0000ff circle(5,6,2) | "
            "fill grad(0,0->10,0 #ff0000ff->#0000ffff) rect(0,0,10,10) | image 2x2 T[2,0,0,2,0,0] | "
            "push rect(0,0,8,8) T[2,0,0,1,0,0] | svg T[2,0,0,1,0,0] | pop | run first | run last");
  ASSERT_EQ(window.text.single_runs.size(), 2u);
  // The bounded run keeps its width, position, size and alignment unchanged.
  const scn::TextRun& last = window.text.single_runs[1];
  EXPECT_EQ(last.bounded, 1u);
  EXPECT_EQ(last.max_width, 40.0f);
  EXPECT_EQ(last.x, 3.0f);
  EXPECT_EQ(last.top_y, 4.0f);
  EXPECT_EQ(last.font_size, 10.0f);
  EXPECT_EQ(last.alignment, 1u);

  scn::SceneCounters counters;
  // The tally counts every shape and text in the frame, drawable or not: 7 shapes, 6 texts and 1
  // image.
  ret::tally_retained_frame(counters, frame);
  EXPECT_EQ(
      counters,
      (scn::SceneCounters{
          .scene_text_runs = 6, .scene_images = 1, .retained_frame_primitives = 7, .retained_frame_text_runs = 6}));

  // Without a font no text is drawn, the shapes still are.
  Window no_font;
  no_font.text.font = false;
  ret::encode_retained_primitives(frame, no_font.scene, no_font.text);
  EXPECT_TRUE(no_font.text.single_runs.empty());
  // The 7 commands are the rect, circle, gradient and image plus the svg's push, draw and pop.
  EXPECT_EQ(no_font.scene.commands().size(), 7u);
}

TEST(SceneCounters, SaturateInsteadOfWrapping) {
  scn::SceneCounters c;
  c.retained_cache_hits = std::numeric_limits<std::uint32_t>::max() - 1;
  c.scene_text_runs = std::numeric_limits<std::uint64_t>::max() - 2;
  // uint32 max - 1 plus 5 would wrap, so the sum stops at the maximum instead. The same holds for
  // the 64-bit field.
  scn::saturating_add(c.retained_cache_hits, 5);
  scn::saturating_add(c.scene_text_runs, 3);
  EXPECT_EQ(c.retained_cache_hits, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(c.scene_text_runs, std::numeric_limits<std::uint64_t>::max());
  // Below the limit the add is plain: 0 + 4 = 4.
  scn::saturating_add(c.scene_images, 4);
  EXPECT_EQ(c.scene_images, 4u);
}

}  // namespace
}  // namespace scene_test
