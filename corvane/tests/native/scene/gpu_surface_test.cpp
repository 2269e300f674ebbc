// GPU surface requests without a GPU: validation, the occluders that cut a
// surface and the visible pieces they leave, hover targets, and the hover
// cursor line.

#include <gtest/gtest.h>

#include <limits>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using gs::GpuSurfaceErrorCode;

TEST(SubtractRects, LeavesPiecesInOrder) {
  struct Case {
    const char* name;
    std::vector<PlanRect> occluders;
    std::vector<PlanRect> pieces;
  };
  // Pieces come out as the band above the occluder, the band below, then the left and right parts
  // of the middle band, each covering only what remains. An occluder over an edge simply omits
  // that piece.
  const PlanRect surface{0, 0, 100, 100};
  const std::vector<Case> cases = {
      {"nothing over it", {}, {surface}},
      {"a middle occluder leaves top, bottom, left and right",
       {{40, 40, 60, 60}},
       {{0, 0, 100, 40}, {0, 60, 100, 100}, {0, 40, 40, 60}, {60, 40, 100, 60}}},
      {"an occluder over the left edge", {{-10, 20, 30, 80}}, {{0, 0, 100, 20}, {0, 80, 100, 100}, {30, 20, 100, 80}}},
      {"full cover leaves no piece", {{-5, -5, 105, 105}, {10, 10, 20, 20}}, {}},
      {"a disjoint or empty occluder changes nothing", {{200, 0, 300, 100}, {50, 50, 50, 60}}, {surface}},
      {"a NaN coordinate gives way to the piece's", {{kNaN, 50, kNaN, 100}}, {{0, 0, 100, 50}}},
      {"pieces split again by a later occluder", {{0, 50, 100, 100}, {0, 0, 50, 50}}, {{50, 0, 100, 50}}},
  };
  // In the NaN case the occluder's x0 and x1 take the piece's 0 and 100, so it removes
  // {0,50,100,100} and the top half is left. In the last case the first occluder leaves
  // {0,0,100,50}, and the second then cuts it down to its right half.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gs::subtract_rects(surface, c.occluders), c.pieces);
  }
}

TEST(SurfaceOccluders, OnlyOpaqueFillRectsCutTheSurface) {
  const PlanRect surface{0, 0, 100, 100};
  // Builds colours that differ only in alpha. 240 and above count as opaque, 239 does not.
  const auto opaque = [](std::uint8_t a) { return Rgba{10, 20, 30, a}; };
  // Only FillRect and FillRectSet cut, and only at that alpha. Polygons, strokes and later GPU
  // surfaces never do, however opaque.
  const std::vector<paint::PaintPrimitive> later = {
      item::FillRect{{40, 40, 60, 60}, 1, opaque(240)},
      item::FillRect{{10, 10, 20, 20}, 1, opaque(239)},  // translucent: drawn again by the overlay
      item::FillPolygon{points({{0, 0}, {100, 0}, {100, 100}}), 1, opaque(255)},
      item::StrokeRect{{0, 0, 100, 100}, 1, opaque(255), 4},
      item::FillRectSet{std::make_shared<const std::vector<PlanRect>>(
                            std::vector<PlanRect>{{90, -10, 120, 10}, {200, 200, 300, 300}}),
                        opaque(255)},
      item::FillRectSet{std::make_shared<const std::vector<PlanRect>>(std::vector<PlanRect>{{0, 0, 5, 5}}),
                        opaque(100)},
      item::FillRect{{kNaN, 95, kInf, 200}, 1, opaque(255)},  // gives way to the surface's edges
      item::GpuSurface{texture_surface({0, 0, 100, 100}, 9)},
  };
  // Occluders come back in plan order, clipped to the surface: {90,-10,120,10} becomes
  // {90,0,100,10}, and the set's far rect is dropped. {kNaN,95,kInf,200} takes the surface's 0 and
  // 100 for its bad edges, giving {0,95,100,100}.
  const std::vector<PlanRect> expected = {{40, 40, 60, 60}, {90, 0, 100, 10}, {0, 95, 100, 100}};
  EXPECT_EQ(gs::collect_surface_occluders(surface, later), expected);
}

TEST(SurfaceHoverTargets, OnePerVisiblePieceAndNoneUnderFullCover) {
  const PlanRect rect{0, 0, 100, 100};
  struct Case {
    const char* name;
    std::vector<paint::PaintPrimitive> after;
    std::vector<PlanRect> pieces;
  };
  const std::vector<Case> cases = {
      {"alpha 239 does not cut", {item::FillRect{{40, 40, 60, 60}, 1, Rgba{0, 0, 0, 239}}}, {rect}},
      {"alpha 240 in the middle gives four pieces",
       {item::FillRect{{40, 40, 60, 60}, 1, Rgba{0, 0, 0, 240}}},
       {{0, 0, 100, 40}, {0, 60, 100, 100}, {0, 40, 40, 60}, {60, 40, 100, 60}}},
      {"full cover: no target", {item::FillRect{{-1, -1, 101, 101}, 1, kRed}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The surface comes first, so every item after it may occlude it.
    std::vector<paint::PaintPrimitive> items = {item::GpuSurface{texture_surface(rect, 1)}};
    items.insert(items.end(), c.after.begin(), c.after.end());
    std::vector<gs::SurfaceHoverTarget> targets(3);  // replaced, not appended to
    // Each visible piece becomes its own target carrying the surface's cursor. Full cover leaves
    // the vector empty.
    gs::collect_surface_hover_targets(items, targets);
    std::vector<PlanRect> pieces;
    for (const auto& t : targets) {
      EXPECT_TRUE(t.hover_cursor.has_value());
      pieces.push_back(t.rect);
    }
    EXPECT_EQ(pieces, c.pieces);
  }
}

// Builds a summary with one level per entry of pair_counts. Levels get buckets 1, 2, 4 and so on
// and hold that many zero pairs, so {8, 4} gives 8 pairs at bucket 1 and 4 pairs at bucket 2.
std::shared_ptr<gs::GpuSignalSummary> summary(std::uint64_t frames, std::uint64_t lanes,
                                              std::vector<std::size_t> pair_counts) {
  auto s = std::make_shared<gs::GpuSignalSummary>();
  s->frames = frames;
  s->lanes = lanes;
  std::uint64_t bucket = 1;
  for (std::size_t n : pair_counts) {
    s->levels.push_back(
        {bucket, std::make_shared<const std::vector<std::pair<float, float>>>(n, std::pair<float, float>{0, 0})});
    bucket *= 2;
  }
  return s;
}

// A raw signal of `samples` zero floats, with the frame count, lane count and range start and end
// passed through.
gs::content::RawSignal raw(std::size_t samples, std::uint64_t frames, std::uint64_t lanes, float start = 0,
                           float end = 10) {
  return {std::make_shared<const std::vector<float>>(samples, 0.0f), frames, lanes, start, end};
}

// Wraps a summary with the frame and lane counts the content claims. A mismatch with the summary's
// own counts is what the shape check catches.
gs::content::SignalSummary summarised(std::shared_ptr<gs::GpuSignalSummary> s, std::uint64_t frames,
                                      std::uint64_t lanes, std::optional<gs::GainPreview> gain = std::nullopt,
                                      float start = 0, float end = 10) {
  return {gain, std::move(s), frames, lanes, start, end};
}

// A missing source leaves glsl_source unset, while an empty string is stored. The validator tells
// those two apart.
gs::content::CustomShader shader(std::string key, std::string vertex, std::optional<std::string> fragment,
                                 std::optional<std::string> source, std::uint32_t vertices) {
  auto s = std::make_shared<gs::content::CustomShaderSurface>();
  s->shader_key = std::move(key);
  s->vertex_entry_point = std::move(vertex);
  s->fragment_entry_point = std::move(fragment);
  if (source) s->glsl_source = std::make_shared<const std::string>(*source);
  s->vertex_count = vertices;
  return {s};
}

TEST(ValidateGpuSurface, GivesTheFirstFailingCheck) {
  struct Case {
    const char* name;
    gs::GpuSurfaceContent content;
    std::optional<GpuSurfaceErrorCode> error;
  };
  gs::GainPreview bad_gain;
  // A single NaN field is enough for the gain preview check to fail.
  bad_gain.fade_out_mute = kNaN;
  // Each row names the first error expected. Checks run in a fixed order, so a row built to break
  // one rule passes all those before it. Worked numbers: the source {-3e38,0,3e38,2} is 6e38 wide,
  // beyond float range, so it counts as non-finite. raw(1,4,2) has 1 sample for 2 lanes. A level
  // of 3 pairs over 2 lanes is not a whole multiple.
  const std::vector<Case> cases = {
      {"texture", gs::content::Texture{image_pixels(4, 2), {0, 0, 4, 2}}, std::nullopt},
      {"texture 0 wide", gs::content::Texture{image_pixels(0, 2), {0, 0, 4, 2}}, GpuSurfaceErrorCode::EmptyTexture},
      {"source NaN", gs::content::Texture{image_pixels(4, 2), {kNaN, 0, 4, 2}},
       GpuSurfaceErrorCode::NonFiniteSourceRect},
      {"source extent overflows", gs::content::Texture{image_pixels(4, 2), {-3e38f, 0, 3e38f, 2}},
       GpuSurfaceErrorCode::NonFiniteSourceRect},
      {"source empty", gs::content::Texture{image_pixels(4, 2), {2, 0, 2, 2}}, GpuSurfaceErrorCode::EmptySourceRect},
      {"source outside", gs::content::Texture{image_pixels(4, 2), {0, 0, 4, 3}},
       GpuSurfaceErrorCode::SourceRectOutsideTexture},
      {"raw signal", raw(8, 4, 2), std::nullopt},
      {"raw without lanes", raw(8, 4, 0), GpuSurfaceErrorCode::ZeroLanes},
      {"raw fewer samples than lanes", raw(1, 4, 2), GpuSurfaceErrorCode::NoSignalFrames},
      {"raw with no frames", raw(8, 0, 2), GpuSurfaceErrorCode::NoSignalFrames},
      {"raw with an empty range", raw(8, 4, 2, 5, 5), GpuSurfaceErrorCode::InvalidFrameRange},
      {"raw with a NaN range", raw(8, 4, 2, kNaN, 5), GpuSurfaceErrorCode::InvalidFrameRange},
      {"summary", summarised(summary(4, 2, {8, 4}), 4, 2), std::nullopt},
      {"summary without lanes", summarised(summary(4, 0, {8}), 4, 0), GpuSurfaceErrorCode::ZeroLanes},
      {"summary shape differs", summarised(summary(4, 2, {8}), 5, 2), GpuSurfaceErrorCode::SummaryShapeMismatch},
      {"summary missing", summarised(nullptr, 4, 2), GpuSurfaceErrorCode::SummaryShapeMismatch},
      {"summary without levels", summarised(summary(4, 2, {}), 4, 2), GpuSurfaceErrorCode::SummaryWithoutLevels},
      {"summary level not a multiple of lanes", summarised(summary(4, 2, {8, 3}), 4, 2),
       GpuSurfaceErrorCode::InvalidSummaryLevel},
      {"summary gain preview NaN", summarised(summary(4, 2, {8}), 4, 2, bad_gain),
       GpuSurfaceErrorCode::NonFiniteGainPreview},
      {"summary of no frames (checked after the levels)", summarised(summary(0, 2, {2}), 0, 2),
       GpuSurfaceErrorCode::NoSignalFrames},
      {"summary range", summarised(summary(4, 2, {8}), 4, 2, std::nullopt, 9, 3),
       GpuSurfaceErrorCode::InvalidFrameRange},
      {"shader", shader("k", "vs", "fs", "src", 6), std::nullopt},
      {"shader without source or fragment is left to the frame loop", shader("k", "vs", std::nullopt, std::nullopt, 6),
       std::nullopt},
      {"shader key empty", shader("", "vs", "fs", "src", 6), GpuSurfaceErrorCode::EmptyShaderKey},
      {"vertex entry empty", shader("k", "", "fs", "src", 6), GpuSurfaceErrorCode::EmptyVertexEntryPoint},
      {"fragment entry empty", shader("k", "vs", "", "src", 6), GpuSurfaceErrorCode::EmptyFragmentEntryPoint},
      {"fragment missing with a source", shader("k", "vs", std::nullopt, "src", 6),
       GpuSurfaceErrorCode::MissingFragmentEntryPoint},
      {"source empty", shader("k", "vs", "fs", "", 6), GpuSurfaceErrorCode::EmptyShaderSource},
      {"no vertices", shader("k", "vs", "fs", "src", 0), GpuSurfaceErrorCode::ZeroVertexCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = gs::validate_gpu_surface(c.content);
    // Success or failure must match the table before any error code is compared.
    ASSERT_EQ(result.has_value(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(result.error().code, *c.error);
    }
  }
  // With levels of 8, 4 and 3 pairs, the third is the first not divisible by 2 lanes, so the error
  // names level index 2 and its pair count 3.
  const auto level = gs::validate_gpu_surface(summarised(summary(4, 2, {8, 4, 3}), 4, 2));
  ASSERT_FALSE(level.has_value());
  EXPECT_EQ(level.error().level_index, 2u);
  EXPECT_EQ(level.error().pair_count, 3u);
}

// Copies only the HoverLine overlays of a request, keeping their order.
std::vector<gs::SurfaceOverlay> hover_lines(const paint::GpuSurfaceRequest& r) {
  std::vector<gs::SurfaceOverlay> out;
  for (const auto& o : r.overlays)
    if (std::holds_alternative<gs::overlay::HoverLine>(o)) out.push_back(o);
  return out;
}

TEST(HoverOverlay, FollowsThePointerAndKeepsOtherOverlays) {
  // The surface spans x 100 to 200, so x 150 maps to the ratio (150 - 100) / 100 = 0.5.
  paint::GpuSurfaceRequest r = *texture_surface({100, 0, 200, 50}, 1);
  const gs::overlay::Line marker{0.25f, kRed, 2.0f};
  // Two old hover lines sit among other overlays. One update must remove both, keep the marker and
  // range in order, and append a single new line.
  r.overlays = {marker, gs::overlay::HoverLine{0.9f, kRed, 1}, gs::overlay::Range{0.1f, 0.2f, kBlue},
                gs::overlay::HoverLine{0.8f, kRed, 1}};
  const Rgba cursor_color{255, 255, 255, 200};

  EXPECT_TRUE(gs::update_hover_overlay(r, 150, 10));
  const std::vector<gs::SurfaceOverlay> after = {marker, gs::overlay::Range{0.1f, 0.2f, kBlue},
                                                 gs::overlay::HoverLine{0.5f, cursor_color, 1.5f}};
  EXPECT_EQ(r.overlays, after);
  EXPECT_FALSE(gs::update_hover_overlay(r, 150, 40));  // same x: nothing to redraw
  EXPECT_TRUE(gs::update_hover_overlay(r, 500, 10));   // clamped to the right edge
  EXPECT_EQ(std::get<gs::overlay::HoverLine>(r.overlays.back()).ratio, 1.0f);
  EXPECT_TRUE(gs::update_hover_overlay(r, kNaN, 10));  // an unusable point removes the line
  EXPECT_TRUE(hover_lines(r).empty());
  // With no line left and no usable point there is nothing to change, so both calls report false.
  EXPECT_FALSE(gs::update_hover_overlay(r, kNaN, 10));
  EXPECT_FALSE(gs::clear_hover_overlays(r));

  // Without a cursor the update returns false and leaves the marker and range as they are.
  r.hover_cursor.reset();
  EXPECT_FALSE(gs::update_hover_overlay(r, 150, 10));  // no cursor: untouched
  EXPECT_EQ(r.overlays.size(), 2u);
}

TEST(HoverOverlay, TopmostSurfaceUnderThePointerTakesTheLine) {
  paint::PaintPlan plan;
  auto bottom = texture_surface({0, 0, 100, 100}, 1);
  auto top = texture_surface({50, 0, 150, 100}, 2);
  auto invalid = std::make_shared<paint::GpuSurfaceRequest>(*texture_surface({0, 0, 200, 100}, 3));
  invalid->content = gs::content::Texture{image_pixels(0, 0), {}};
  // Surface 2 is invalid and surface 3 has no cursor, so neither can take the line, though both
  // reach x 200.
  plan.items = {item::GpuSurface{bottom}, item::GpuSurface{top}, item::GpuSurface{invalid},
                item::GpuSurface{texture_surface({0, 0, 200, 100}, 4, false)}};

  EXPECT_EQ(gs::find_gpu_surface_at(plan.items, 100, 100), 1u);  // right and bottom edges count as inside
  EXPECT_EQ(gs::find_gpu_surface_at(plan.items, 20, 50), 0u);
  // x 180 lies only inside the invalid and cursorless surfaces.
  EXPECT_EQ(gs::find_gpu_surface_at(plan.items, 180, 50), std::nullopt);
  EXPECT_EQ(gs::find_gpu_surface_at(plan.items, kNaN, 50), std::nullopt);

  // Reads the current request pointer of item i, which update_hover may have replaced.
  const auto request = [&](std::size_t i) { return std::get<item::GpuSurface>(plan.items[i]).request; };
  // At (75,10) both valid surfaces contain the point, and the later one, index 1, is on top.
  EXPECT_TRUE(gs::update_hover(plan, 75, 10));
  EXPECT_TRUE(hover_lines(*request(0)).empty());
  EXPECT_EQ(hover_lines(*request(1)).size(), 1u);
  EXPECT_TRUE(hover_lines(*bottom).empty() && hover_lines(*top).empty());  // shared requests are not edited
  EXPECT_FALSE(gs::update_hover(plan, 75, 90));                            // same x
  EXPECT_TRUE(gs::update_hover(plan, 20, 10));                             // moves to the bottom surface
  EXPECT_EQ(hover_lines(*request(0)).size(), 1u);
  EXPECT_TRUE(hover_lines(*request(1)).empty());
  EXPECT_TRUE(gs::update_hover(plan, 180, 10));  // over no surface: the line goes
  EXPECT_TRUE(hover_lines(*request(0)).empty());
  EXPECT_FALSE(gs::update_hover(plan, 180, 10));
}

}  // namespace
}  // namespace scene_test
