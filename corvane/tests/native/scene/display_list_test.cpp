// The paint plan encoded into a recording scene: every case states the whole
// scene it expects (commands and text-renderer calls in paint order) and all
// the frame's counters.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "scene_fixture.h"

namespace scene_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An SVG document that reports only a fixed size, which the icon case needs to derive its scale: a
// 16 by 16 document in a 32 by 16 box scales by 2 across and 1 down. A NaN width makes the icon
// draw nothing.
class FixedSizeDocument final : public corvane::gui::element::SvgDocument {
 public:
  FixedSizeDocument(float w, float h) : w_(w), h_(h) {}
  float width() const override { return w_; }
  float height() const override { return h_; }

 private:
  float w_, h_;
};

// Wraps rects in the shared const vector that rect-set items hold. Rects are x0,y0,x1,y1 corners
// throughout these tests, so {5,5,5,9} has zero width.
paint::SharedRects rects(std::vector<PlanRect> r) {
  return std::make_shared<const std::vector<PlanRect>>(std::move(r));
}

// Wraps path elements in the shared const vector that path items hold.
paint::SharedPath path(std::vector<paint::PathElement> e) {
  return std::make_shared<const std::vector<paint::PathElement>>(std::move(e));
}

// Builds a red path fill. Rule 1 shows as "fill eo" in the summary, as the curves case shows.
item::FillPath fill_path(std::vector<paint::PathElement> e, std::uint8_t rule = 0) {
  item::FillPath p;
  p.elements = path(std::move(e));
  p.color = kRed;
  p.fill_rule = rule;
  return p;
}

// Builds an image item of w by h pixels drawn into dest. A crop selects a source region in pixel
// coordinates, and it is limited to the image as the image case's numbers show.
item::Image image(std::uint64_t w, std::uint64_t h, PlanRect dest, std::optional<PlanRect> crop = std::nullopt) {
  return {image_pixels(w, h), dest, crop};
}

// One row of the table: the plan to render, the expected summary with commands and renderer calls
// joined by " | ", and the exact counters. Counters not named in the designated initializers are
// expected at their defaults.
struct Case {
  const char* name;
  std::vector<paint::PaintPrimitive> plan;
  std::string scene;
  scn::SceneCounters counters;
};

TEST(RenderDisplayList, EncodesEachPlanIntoItsScene) {
  const PlanRect unit{0, 0, 10, 10};
  // A transform with NaN in slot 4, which is the x offset in the T[a,b,c,d,e,f] order the
  // summaries print, must keep the whole path from drawing.
  item::FillPath nan_transform = fill_path({{0, {0, 0}}, {1, {5, 5}}, {1, {0, 5}}});
  nan_transform.transform[4] = std::nan("");
  // Verbs 0 to 4 encode as M, L, Q, C and Z, and each reads only the points it needs, as the
  // expected summary of this path shows.
  item::FillPath curves = fill_path({{0, {0, 0}},
                                     {1, {10, 0}, {kNaN, kNaN}},  // points a verb does not use are ignored
                                     {2, {10, 10}, {0, 10}},
                                     {3, {0, 5}, {1, 2}, {0, 0}},
                                     {4}},
                                    1);
  // Scale 2 with offset 5,5. The summary prints it after the untouched points, so the transform
  // travels with the command rather than being applied to the path.
  const double scaled[6] = {2, 0, 0, 2, 5, 5};
  std::copy(std::begin(scaled), std::end(scaled), curves.transform);

  // Across the cases, empty rects, non-finite values, non-positive widths and too-short point
  // lists are dropped without a trace, yet every item still counts in paint_plan_primitives. Texts
  // gather into one text[n] entry that is flushed before the next shape, clip or input and at the
  // end of the plan.
  const std::vector<Case> cases = {
      {"empty plan", {}, "", {}},
      {"clip pushed and popped",
       {item::PushClip{{0, 0, 50, 40}, 1}, item::FillRect{{5, 5, 10, 10}, 2, kRed}, item::PopClip{1}},
       "push rect(0,0,50,40) | fill #ff0000ff rect(5,5,10,10) | pop",
       {.paint_plan_primitives = 3, .scene_clip_layers = 1}},
      {"empty clip culls nested pairs and text up to its pop",
       {item::PushClip{{10, 10, 10, 30}, 1}, item::PushClip{{0, 0, 50, 50}, 2}, item::FillRect{unit, 3, kRed},
        text_item("hidden"), item::PopClip{2}, item::PopClip{1}, item::FillRect{{1, 1, 2, 2}, 4, kBlue}},
       "fill #0000ffff rect(1,1,2,2)",
       {.paint_plan_primitives = 7}},
      {"non-finite clip culls, drawing resumes after its pop",
       {item::PushClip{{kNaN, 0, 10, 10}, 1}, item::StrokeRect{unit, 2, kRed, 1}, item::PopClip{1}, text_item("after")},
       "text[1]",
       {.paint_plan_primitives = 4, .scene_text_primitives = 1, .scene_text_runs = 1}},
      {"unmatched pop changes nothing",
       {item::PopClip{9}, item::FillRect{{1, 1, 2, 2}, 4, kRed}, item::PopClip{9}},
       "fill #ff0000ff rect(1,1,2,2)",
       {.paint_plan_primitives = 3}},
      {"texts flush before a shape and at the end",
       {text_item("a"), text_item("b"), item::FillRect{unit, 1, kRed}, text_item("c")},
       "text[2] | fill #ff0000ff rect(0,0,10,10) | text[1]",
       {.paint_plan_primitives = 4, .scene_text_primitives = 3, .scene_text_runs = 3}},
      {"clips flush, a culled pop does not",
       {item::PushClip{{0, 0, 10, 10}, 1}, text_item("a"), item::PushClip{{0, 0, 0, 0}, 2}, item::PopClip{2},
        text_item("b"), item::PopClip{1}},
       "push rect(0,0,10,10) | text[1] | text[1] | pop",
       {.paint_plan_primitives = 6, .scene_clip_layers = 1, .scene_text_primitives = 2, .scene_text_runs = 2}},
      {"stroke widths zero, negative and NaN draw nothing",
       {item::StrokeRect{unit, 1, kRed, 0.0f}, item::StrokeRect{unit, 1, kRed, -1.0f},
        item::StrokeRect{unit, 1, kRed, kNaN}, item::StrokeRect{{5, 5, 5, 9}, 1, kRed, 1.0f},
        item::StrokeRect{unit, 1, kRed, 0.5f}},
       "stroke w0.5 #ff0000ff rect(0,0,10,10)",
       {.paint_plan_primitives = 5}},
      {"short and non-finite point lists",
       {item::FillPolygon{points({{0, 0}, {10, 0}}), 1, kRed},
        item::StrokePolyline{points({{0, 0}, {10, 0}}), 1, kRed, 2.0f},
        item::FillPolygon{points({{0, 0}, {10, kNaN}, {0, 10}}), 1, kRed},
        item::StrokePolyline{points({{0, 0}, {kNaN, 0}}), 1, kRed, 2.0f},
        item::StrokePolygon{points({{0, 0}, {10, 0}, {0, 10}}), 1, kRed, kNaN},
        item::FillPolygon{points({{0, 0}, {10, 0}, {0, 10}}), 1, kBlue},
        item::StrokePolygon{points({{0, 0}, {10, 0}, {0, 10}}), 1, kBlue, 1.0f}},
       "stroke w2 #ff0000ff path(M0,0 L10,0) | fill #0000ffff path(M0,0 L10,0 L0,10 Z) | "
       "stroke w1 #0000ffff path(M0,0 L10,0 L0,10 Z)",
       {.paint_plan_primitives = 7}},
      {"rect sets keep only drawable rects",
       {item::FillRectSet{rects({{5, 5, 5, 9}, unit}), kRed}, item::FillRectSet{rects({{5, 5, 5, 9}}), kRed},
        item::StrokeRectSet{rects({unit}), kRed, 0.0f},
        item::StrokeRectSet{rects({unit, {20, 0, 30, 5}}), kBlue, 1.0f}},
       "fill #ff0000ff path(M0,0 L10,0 L10,10 L0,10 Z) | "
       "stroke w1 #0000ffff path(M0,0 L10,0 L10,10 L0,10 Z M20,0 L30,0 L30,5 L20,5 Z)",
       {.paint_plan_primitives = 4}},
      {"paths without segments or with non-finite values draw nothing",
       {fill_path({{0, {0, 0}}, {4}, {0, {3, 3}}}), nan_transform, fill_path({{0, {0, 0}}, {1, {kNaN, 1}}}), curves},
       "fill eo #ff0000ff path(M0,0 L10,0 Q10,10,0,10 C0,5,1,2,0,0 Z) T[2,0,0,2,5,5]",
       {.paint_plan_primitives = 4}},
      {"svg icon 16 x 16 into 32 x 16 is stretched and clipped to its box",
       {item::SvgIcon{std::make_shared<const FixedSizeDocument>(16.0f, 16.0f), 1, {10, 20, 42, 36}},
        item::SvgIcon{std::make_shared<const FixedSizeDocument>(kNaN, 16.0f), 1, {10, 20, 42, 36}},
        item::SvgIcon{nullptr, 1, {10, 20, 42, 36}}},
       "push rect(0,0,16,16) T[2,0,0,1,10,20] | svg T[2,0,0,1,10,20] | pop",
       {.paint_plan_primitives = 3}},
      {"images, crops and what cannot be drawn",
       {image(100, 50, {0, 0, 120, 80}, PlanRect{-10, 10, 60, 80}), image(10, 5, {0, 0, 20, 20}),
        image(0, 5, {0, 0, 20, 20}), image(100, 50, {0, 0, 20, 20}, PlanRect{200, 0, 300, 10}),
        image(10, 5, {0, 0, 0, 20})},
       "push rect(0,0,120,80) | image 100x50 T[2,0,0,2,0,-20] | pop | image 10x5 T[2,0,0,4,0,0]",
       {.paint_plan_primitives = 5, .scene_images = 5}},
      {"placeholder is filled grey, its label never drawn",
       {item::Placeholder{{0, 0, 4, 4}, shared_text("label")}},
       "fill #303030ff rect(0,0,4,4)",
       {.paint_plan_primitives = 1}},
      {"text input flushes and counts one run",
       {text_item("a"), item::TextInput{.text = "abc"}},
       "text[1] | input abc",
       {.paint_plan_primitives = 2, .scene_text_primitives = 1, .scene_text_inputs = 1, .scene_text_runs = 2}},
      {"custom surface without a spec draws the fallback frame",
       {item::CustomSurface{std::nullopt, 1, {2, 2, 20, 20}}},
       "stroke w1 #606060ff rect(2,2,20,20)",
       {.paint_plan_primitives = 1, .scene_custom_surfaces = 1, .scene_custom_surface_fallbacks = 1}},
      {"custom surface in a popup: a bridge call, a miss and a fallback",
       {item::CustomSurface{paint::SurfaceSpec{.painter_id = 7}, 1, {2, 2, 20, 20}}},
       "stroke w1 #606060ff rect(2,2,20,20)",
       {.paint_plan_primitives = 1,
        .scene_custom_surfaces = 1,
        .scene_custom_surface_fallbacks = 1,
        .retained_bridge_calls = 1,
        .retained_surface_misses = 1}},
      {"gpu surfaces stay out of the scene",
       {text_item("under"), item::GpuSurface{texture_surface({0, 0, 10, 10}, 1)}, item::GpuSurface{nullptr}},
       "text[1]",
       {.paint_plan_primitives = 3, .scene_text_primitives = 1, .scene_text_runs = 1, .scene_gpu_surfaces = 2}},
  };

  // Worked numbers behind two summaries. The crop {-10,10,60,80} is limited to the 100 by 50 image
  // as {0,10,60,50}; those 60 by 40 pixels fill the 120 by 80 destination at scale 2, with a y
  // offset of 0 - 2*10 = -20. The icon box {10,20,42,36} is 32 by 16, which gives
  // T[2,0,0,1,10,20].
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    // What an earlier frame left behind is reset first.
    window.scene.fill(scn::FillRule::NonZero, scn::Affine::identity(), scn::Color{}, scn::Rect{0, 0, 1, 1});
    scn::push_text_run(window.batch, scn::TextRun{.text = shared_text("stale")});
    // None of these leftovers appears in any expected summary or counter, so render must clear the
    // scene, the text batch and the hover targets before encoding.
    window.hover_targets.push_back({});
    paint::PaintPlan plan;
    plan.items = c.plan;
    // render returns the frame's counters. An example is 7 primitives in the empty-clip case,
    // where only the last fill survives.
    EXPECT_EQ(window.render(plan), c.counters);
    EXPECT_EQ(window.summary(), c.scene);
  }
}

// Seventy texts with no shape between them reach the renderer as one flush at the end. The
// expected split is 64 in the inline part and 6 in overflow, the texts stay in plan order, and the
// batch is left empty afterwards.
TEST(RenderDisplayList, SeventyTextsHold64InlineAndSixInOverflowDrawnInOrder) {
  Window window;
  paint::PaintPlan plan;
  for (int i = 0; i < 70; ++i) plan.items.emplace_back(text_item(std::to_string(i)));
  const scn::SceneCounters counters = window.render(plan);
  EXPECT_EQ(counters.scene_text_runs, 70u);
  ASSERT_EQ(window.text.flushes.size(), 1u);
  EXPECT_EQ(window.text.flush_inline_counts[0], 64u);
  ASSERT_EQ(window.text.flushes[0].size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(*window.text.flushes[0][i].text, std::to_string(i));
  EXPECT_TRUE(window.batch.empty());

  // The next frame reuses the batch: three texts, all inline again.
  plan.items.resize(3);
  window.render(plan);
  ASSERT_EQ(window.text.flushes.size(), 2u);
  EXPECT_EQ(window.text.flush_inline_counts[1], 3u);
  EXPECT_EQ(window.text.flushes[1].size(), 3u);
}

TEST(RenderDisplayList, TextRunsTakeTheirTopFromTheBaseline) {
  struct RunCase {
    bool baseline_given;
    float offset;
    PlanRect rect;
    std::uint8_t alignment;
    float top_y;
    float max_width;
  };
  // Worked cases: with a baseline, top_y is the rect's top plus the offset minus the 14 font size
  // asserted below. max_width is x1 - x0, never below 0, so 104 - 4 gives 100.
  const RunCase cases[] = {
      {false, 0.0f, {4, 10, 104, 30}, 0, 10.0f, 100.0f},
      {true, 20.0f, {4, 10, 104, 30}, 1, 16.0f, 100.0f},  // 10 + 20 - 14
      {false, 0.0f, {50, 0, 40, 10}, 7, 0.0f, 0.0f},      // a negative width gives 0
  };
  for (const RunCase& c : cases) {
    item::Text t = text_item("x", c.rect);
    t.baseline_given = c.baseline_given;
    t.baseline_offset = c.offset;
    t.alignment = c.alignment;
    // The conversion is called directly, without a window, so no batching or flushing takes part.
    const scn::TextRun run = scn::text_run_from_item(t);
    EXPECT_EQ(run.top_y, c.top_y);
    EXPECT_EQ(run.max_width, c.max_width);
    EXPECT_EQ(run.x, c.rect.x0);
    EXPECT_EQ(run.bounded, 1u);
    EXPECT_EQ(run.font_size, 14.0f);
    EXPECT_EQ(run.colour, kRed.packed());
    EXPECT_EQ(run.alignment, c.alignment);
    EXPECT_EQ(run.text, t.text);  // shared, not copied
  }
}

// The time handed to the input renderer is expected as 3 s and 250 ns, the elapsed time this
// window passes along with each drawn input.
TEST(RenderDisplayList, TextInputsGetTheElapsedTime) {
  Window window;
  paint::PaintPlan plan;
  plan.items.emplace_back(item::TextInput{.text = "abc"});
  window.render(plan);
  ASSERT_EQ(window.text.input_times.size(), 1u);
  EXPECT_EQ(window.text.input_times[0].seconds, 3u);
  EXPECT_EQ(window.text.input_times[0].nanoseconds, 250u);
}

TEST(RenderDisplayList, GpuSurfacesListTheirHoverTargetsInPlanOrder) {
  // A copy of surface 3 whose source rect is 8 wide on a 4 by 4 texture fails validation, so it
  // yields no hover target.
  auto invalid = std::make_shared<paint::GpuSurfaceRequest>(*texture_surface({0, 0, 5, 5}, 3));
  invalid->content = gs::content::Texture{image_pixels(4, 4), {0, 0, 8, 4}};  // outside the texture
  // Surface 4 is built without a cursor (last argument false). It still becomes a target because
  // it coalesces wheel events, and its entry has no cursor and its last flag set.
  auto wheel_only = std::make_shared<paint::GpuSurfaceRequest>(*texture_surface({0, 50, 5, 60}, 4, false));
  wheel_only->coalesce_wheel = true;

  paint::PaintPlan plan;
  plan.items = {item::GpuSurface{texture_surface({10, 10, 100, 40}, 1)},
                item::GpuSurface{invalid},
                item::FillRect{{0, 0, 800, 600}, 1, kRed},  // occluders do not matter here
                item::GpuSurface{texture_surface({0, 0, 5, 5}, 5, false)},
                item::GpuSurface{wheel_only},
                item::GpuSurface{texture_surface({200, 10, 300, 40}, 2)}};
  Window window;
  const scn::SceneCounters counters = window.render(plan);
  // All five surfaces count, including the invalid one and the cursorless one that gives no
  // target.
  EXPECT_EQ(counters.scene_gpu_surfaces, 5u);
  const gs::HoverCursor cursor{Rgba{255, 255, 255, 200}, 1.5f};
  // Targets come in plan order with their full rects. Surfaces that are invalid, or that have
  // neither a cursor nor wheel coalescing, give none.
  const std::vector<gs::SurfaceHoverTarget> expected = {
      {cursor, {10, 10, 100, 40}, false, false},
      {std::nullopt, {0, 50, 5, 60}, false, true},
      {cursor, {200, 10, 300, 40}, false, false},
  };
  EXPECT_EQ(window.hover_targets, expected);
}

// True when the request of a GpuSurface item carries a HoverLine overlay. std::get throws if the
// item holds another alternative.
bool has_hover_line(const paint::PaintPrimitive& p) {
  const auto& request = *std::get<item::GpuSurface>(p).request;
  return std::ranges::any_of(
      request.overlays, [](const gs::SurfaceOverlay& o) { return std::holds_alternative<gs::overlay::HoverLine>(o); });
}

TEST(RenderDisplayList, HoverIsPlacedAgainAfterARebuildUnlessAPressOrPreviewIsInTheWay) {
  struct HoverCase {
    const char* name;
    scn::HoverRefreshState state;
    bool placed;
  };
  // The line is placed only when the pointer is known, finite and inside a hover target, with no
  // element holding it and no drag preview shown. x 150 lies right of the surface's x1 of 100.
  const HoverCase cases[] = {
      {"pointer resting inside the surface", {PlanPoint{50, 20}, false, false}, true},
      {"an element holds the pointer", {PlanPoint{50, 20}, true, false}, false},
      {"a drag preview is shown", {PlanPoint{50, 20}, false, true}, false},
      {"pointer outside every target", {PlanPoint{150, 20}, false, false}, false},
      {"pointer unknown", {std::nullopt, false, false}, false},
      {"pointer not finite", {PlanPoint{kNaN, 20}, false, false}, false},
  };
  for (const HoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    paint::PaintPlan plan;
    plan.items = {item::GpuSurface{texture_surface({10, 10, 100, 40}, 1)}};
    Window window;
    window.render(plan);
    // The return value and the plan edit must agree: true exactly when the surface's request gains
    // a HoverLine.
    EXPECT_EQ(scn::refresh_hover_after_rebuild(plan, window.hover_targets, c.state), c.placed);
    EXPECT_EQ(has_hover_line(plan.items[0]), c.placed);
  }
}

}  // namespace
}  // namespace scene_test
