// GPU surface compositing and the post-GPU overlay without a GPU: the overlay
// lanes, the uniform block's bytes, the scissors of visible pieces, the
// frame preparation, and the overlay's vertices in its 5 x 7 font.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "../scene/scene_fixture.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/stage.h"
#include "gui_runtime/native_plume/generic_runtime/post_gpu_overlay/vertices.h"

namespace scene_test {
namespace {

namespace ov = gr::post_gpu_overlay;
// NaN is fed in wherever a ratio, width or coordinate has to be rejected or replaced.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The defaults are a red line of width 2. The hover line is blue with width 1, and the range is
// green at alpha 128.
gs::SurfaceOverlay line(float ratio, float width = 2.0f, Rgba c = kRed) { return gs::overlay::Line{ratio, c, width}; }
gs::SurfaceOverlay hover(float ratio) { return gs::overlay::HoverLine{ratio, Rgba{0, 0, 255, 255}, 1.0f}; }
gs::SurfaceOverlay range(float a, float b) { return gs::overlay::Range{a, b, Rgba{0, 255, 0, 128}}; }

// There are eight lanes. A ratio of -1 marks a lane as off, and a range is stored as its low end
// with the negative high end as its width.
TEST(SurfaceCompositing, PackOverlayLanes) {
  struct Case {
    const char* name;
    std::vector<gs::SurfaceOverlay> overlays;
    std::size_t lane;
    float ratio;
    float width;
  };
  // The hover line is listed first, followed by seven lines at 0, 0.1 and so on up to 0.6.
  std::vector<gs::SurfaceOverlay> seven = {hover(0.9f)};
  for (int i = 0; i < 7; ++i) seven.push_back(line(0.1f * static_cast<float>(i)));
  // An eighth line at 0.75 takes lane 7, which leaves no lane for the hover line.
  std::vector<gs::SurfaceOverlay> eight = seven;
  eight.push_back(line(0.75f));
  const std::vector<Case> cases = {
      {"seven others: the hover line takes lane 7", seven, 7, 0.9f, 1.0f},
      {"eight others: the hover line is dropped", eight, 7, 0.75f, 2.0f},
      {"a NaN ratio is off", {line(kNaN)}, 0, -1.0f, 2.0f},
      {"a ratio is clamped", {line(1.5f)}, 0, 1.0f, 2.0f},
      {"width 0 gives 1", {line(0.5f, 0.0f)}, 0, 0.5f, 1.0f},
      {"a NaN width gives 1", {line(0.5f, kNaN)}, 0, 0.5f, 1.0f},
      {"a range 0.8 to 0.2", {range(0.8f, 0.2f)}, 0, 0.2f, -0.8f},
      {"a range with a NaN end is off", {range(0.2f, kNaN)}, 0, -1.0f, 1.0f},
      {"an unused lane", {line(0.5f)}, 1, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gs::OverlayLanes lanes = gs::pack_overlay_lanes(c.overlays);
    EXPECT_FLOAT_EQ(lanes.ratios[c.lane], c.ratio);
    EXPECT_FLOAT_EQ(lanes.widths[c.lane], c.width);
  }
  const gs::OverlayLanes unused = gs::pack_overlay_lanes({});
  // An unused lane has colour (1, 1, 1, 0), so it is fully transparent.
  EXPECT_EQ(unused.colors[3], (std::array<float, 4>{1, 1, 1, 0}));
  const gs::OverlayLanes ranged = gs::pack_overlay_lanes(std::vector<gs::SurfaceOverlay>{range(0, 1)});
  // Colour channels are scaled to 0..1, so alpha 128 becomes 128 / 255.
  EXPECT_EQ(ranged.colors[0], (std::array<float, 4>{0, 1, 0, 128 / 255.0f}));
}

// memcpy reads the float at a byte offset without breaking aliasing rules.
float float_at(const gs::SurfaceBlitParams& p, std::size_t offset) {
  float v = 0;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&p) + offset, sizeof v);
  return v;
}

TEST(SurfaceCompositing, BlitParamsBytes) {
  paint::GpuSurfaceRequest request;
  // At scale 1.25 the rect (10, 20) to (110, 60) becomes dest (12.5, 25) with size 125 x 50.
  request.rect = {10, 20, 110, 60};
  request.overlays = {line(0.25f, 3.0f, Rgba{255, 0, 0, 255}), line(0.5f), line(0.5f), line(0.5f),
                      line(0.5f),                           range(0.1f, 0.3f)};
  // The source (2, 4) to (10, 12) gives x 2, y 4 and size 8 x 8.
  const gs::SurfaceBlitParams p = gs::build_surface_blit_params(request, {2, 4, 10, 12}, 1.25f, 800, kNaN);
  // The layout is 48 bytes of dest, source, target size and padding. Then come 8 ratios at 48 and
  // 8 widths at 80, both 32 bytes, and 8 colours of 16 bytes at 112, for 240 bytes in total.
  ASSERT_EQ(sizeof p, 240u);
  struct Case {
    std::size_t offset;
    float value;
  };
  const Case cases[] = {
      {0, 12.5f},   {4, 25.0f},   {8, 125.0f}, {12, 50.0f},  // dest at scale 1.25
      {16, 2.0f},   {20, 4.0f},   {24, 8.0f},  {28, 8.0f},   // source x, y, width, height
      {32, 800.0f}, {36, 1.0f},                              // a NaN target side gives 1
      {40, 0.0f},   {44, 0.0f},                              // padding
      {48, 0.25f},  {48 + 4 * 5, 0.1f},                      // lane 0, lane 5 (vec4 1, component 1)
      {80, 3.0f},   {80 + 4 * 5, -0.3f},                     // widths
      {112, 1.0f},  {112 + 12, 1.0f},  {112 + 16 * 5 + 12, 128 / 255.0f},  // colours
      {112 + 16 * 7 + 12, 0.0f},                                         // the last lane unused
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(float_at(p, c.offset), c.value) << "offset " << c.offset;
  // A target side below 1 is raised to 1.
  EXPECT_FLOAT_EQ(gs::usable_target_side(0.5f), 1.0f);
}

// Scissors are in physical pixels, and y is flipped to height - y1 * scale. For example, the piece
// from y 20 to 40 at scale 1 gives y 60 and height 20.
TEST(SurfaceCompositing, PieceScissors) {
  struct Case {
    const char* name;
    PlanRect piece;
    float scale;
    std::optional<gs::GlScissor> scissor;
  };
  // A 200 x 100 target; GL rows count from the bottom.
  const std::vector<Case> cases = {
      {"inside", {10, 20, 50, 40}, 1.0f, gs::GlScissor{10, 60, 40, 20}},
      {"at scale 2", {10, 20, 50, 40}, 2.0f, gs::GlScissor{20, 20, 80, 40}},
      {"past the right and bottom edges", {150, 80, 260, 130}, 1.0f, gs::GlScissor{150, 0, 50, 20}},
      {"a negative x0 ends at the piece's right edge", {-10, 0, 30, 10}, 1.0f, gs::GlScissor{0, 90, 30, 10}},
      {"a negative y0 ends at the piece's bottom edge", {0, -5, 10, 5}, 1.0f, gs::GlScissor{0, 95, 10, 5}},
      {"left of the target gives none", {-20, 0, -5, 10}, 1.0f, std::nullopt},
      {"a 0.3 px piece gives 1 px", {5, 5, 5.3f, 6}, 1.0f, gs::GlScissor{5, 94, 1, 1}},
      {"fully outside gives none", {210, 0, 220, 10}, 1.0f, std::nullopt},
      {"below the target gives none", {0, 100, 10, 120}, 1.0f, std::nullopt},
      {"the flip at the bottom edge", {0, 90, 10, 100}, 1.0f, gs::GlScissor{0, 0, 10, 10}},
      {"an empty piece gives none", {5, 5, 5, 9}, 1.0f, std::nullopt},
      {"a NaN coordinate gives none", {kNaN, 0, 10, 10}, 1.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases show that pieces running past the right or bottom edge are clamped, for example
    // 260 to 200, which gives width 50. A piece less than one pixel wide still gets 1 px.
    EXPECT_EQ(gs::piece_scissor(c.piece, c.scale, 200, 100), c.scissor);
  }
}

TEST(SurfaceCompositing, FramePreparationFindsTheOverlayStartAndPieces) {
  const PlanRect rect{0, 0, 100, 100};
  struct Case {
    const char* name;
    std::vector<paint::PaintPrimitive> items;
    std::optional<std::size_t> start;
    bool overlay_after;
    std::size_t pieces;
  };
  const std::vector<Case> cases = {
      {"no surface", {item::FillRect{rect, 1, kRed}}, std::nullopt, false, 0},
      {"a polygon after the surface needs no overlay",
       {item::GpuSurface{texture_surface(rect, 1)}, item::FillPolygon{points({{0, 0}, {9, 0}, {9, 9}}), 1, kRed}},
       1,
       false,
       1},
      {"a text after the surface",
       {item::FillRect{rect, 1, kRed}, item::GpuSurface{texture_surface(rect, 1)}, text_item("a")},
       2,
       true,
       1},
      {"an opaque fill in the middle cuts four pieces",
       {item::GpuSurface{texture_surface(rect, 1)}, item::FillRect{{40, 40, 60, 60}, 1, kRed}},
       1,
       true,
       4},
      {"an invalid surface gives no pieces but still ends the surfaces",
       {item::GpuSurface{texture_surface(rect, 1)},
        item::GpuSurface{std::make_shared<paint::GpuSurfaceRequest>()},
        item::StrokeRect{rect, 1, kRed, 1}},
       2,
       true,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::GpuSurfaceFrame frame;
    // The vector is filled in advance to show that preparation replaces the pieces rather than
    // appending to them.
    frame.visible_pieces.resize(7);  // replaced
    gs::prepare_gpu_surface_frame(c.items, frame);
    EXPECT_EQ(frame.overlay_start, c.start);
    EXPECT_EQ(frame.overlay_after_surfaces, c.overlay_after);
    EXPECT_EQ(frame.visible_pieces.size(), c.pieces);
  }
}

// The squares of a vertex list, one per six vertices, back in logical pixels.
std::vector<PlanRect> squares(const std::vector<ov::OverlayVertex>& v, ov::OverlaySize size) {
  // Vertex 0 is the top-left corner and vertex 5 the bottom-right, as in the order checked in
  // QuadsAndStrokeBars. x = (cx + 1) / 2 * width, so cx -0.5 at width 200 gives 50.
  std::vector<PlanRect> out;
  for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
    const auto x = [&](float cx) { return (cx + 1.0f) * 0.5f * size.width; };
    const auto y = [&](float cy) { return (1.0f - cy) * 0.5f * size.height; };
    out.push_back({x(v[i].x), y(v[i].y), x(v[i + 5].x), y(v[i + 5].y)});
  }
  return out;
}

// Sizes must match exactly. Each edge may differ by 1e-3, to allow for the float round trip
// through clip space.
void expect_squares(const std::vector<PlanRect>& got, const std::vector<PlanRect>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x0, want[i].x0, 1e-3);
    EXPECT_NEAR(got[i].y0, want[i].y0, 1e-3);
    EXPECT_NEAR(got[i].x1, want[i].x1, 1e-3);
    EXPECT_NEAR(got[i].y1, want[i].y1, 1e-3);
  }
}

TEST(PostGpuOverlay, QuadsAndStrokeBars) {
  const ov::OverlaySize size{200, 100};
  std::vector<ov::OverlayVertex> v;
  // In a 200 x 100 target, x from 50 to 150 maps to clip-space x from -0.5 to 0.5, and y from 25
  // to 75 maps to y from 0.5 to -0.5. Alpha 51 is 0.2.
  ov::push_overlay_quad(v, size, {50, 25, 150, 75}, Rgba{255, 0, 0, 51});
  ASSERT_EQ(v.size(), 6u);
  // The vertices are top-left, top-right and bottom-left, then bottom-left, top-right and
  // bottom-right.
  const float expected[6][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
    EXPECT_FLOAT_EQ(v[i].a, 0.2f);
    EXPECT_FLOAT_EQ(v[i].r, 1.0f);
  }
  struct Skip {
    const char* name;
    PlanRect rect;
    Rgba color;
    ov::OverlaySize size;
  };
  // Each of these inputs must add no vertices.
  const Skip skips[] = {
      {"alpha 0", {0, 0, 10, 10}, Rgba{1, 2, 3, 0}, size},
      {"outside the target", {200, 0, 210, 10}, kRed, size},
      {"empty", {5, 5, 5, 10}, kRed, size},
      {"no target size", {0, 0, 10, 10}, kRed, {0, 100}},
  };
  for (const Skip& s : skips) {
    std::vector<ov::OverlayVertex> none;
    ov::push_overlay_quad(none, s.size, s.rect, s.color);
    EXPECT_TRUE(none.empty()) << s.name;
  }
  // The four bars of a stroke overlap at the corners; a NaN width counts as 1.
  const auto bars = ov::stroke_bars({0, 0, 10, 20}, 2);
  EXPECT_EQ(bars[0], (PlanRect{0, 0, 10, 2}));
  EXPECT_EQ(bars[1], (PlanRect{0, 18, 10, 20}));
  EXPECT_EQ(bars[2], (PlanRect{0, 0, 2, 20}));
  EXPECT_EQ(bars[3], (PlanRect{8, 0, 10, 20}));
  EXPECT_EQ(ov::stroke_bars({0, 0, 10, 20}, kNaN)[0], (PlanRect{0, 0, 10, 1}));
}

TEST(PostGpuOverlay, TextInTheFiveBySevenFont) {
  const ov::OverlaySize size{400, 100};
  // "ab-1.0" at 14 px: v = 2, advance 12, left aligned at x 10, centred in
  // a 30 px tall rectangle (top 10 + (30 - 14) / 2 = 18).
  item::Text t = text_item("ab-1.0", {10, 10, 200, 40});
  std::vector<ov::OverlayVertex> v;
  ov::append_overlay_text(v, size, t, t.rect);
  std::size_t expected_squares = 0;
  // The count uses the uppercase glyphs, so the lowercase text is expected to be drawn with them.
  // Each set bit of a glyph row is one square.
  for (char c : std::string("AB-1.0")) {
    const auto rows = ov::overlay_glyph(static_cast<char32_t>(c));
    ASSERT_TRUE(rows.has_value()) << c;
    for (std::uint8_t row : *rows) expected_squares += static_cast<std::size_t>(std::popcount(row));
  }
  const std::vector<PlanRect> sq = squares(v, size);
  ASSERT_EQ(sq.size(), expected_squares);
  // A's top row 0x0e: columns 1..3 at x 12, 14, 16.
  EXPECT_NEAR(sq[0].x0, 12.0f, 1e-3);
  EXPECT_NEAR(sq[0].y0, 18.0f, 1e-3);
  EXPECT_NEAR(sq[0].x1 - sq[0].x0, 2.0f, 1e-3);
  // The last glyph, 0, starts at 10 + 5 * 12; its bottom row 0x0e ends at 18 + 14.
  EXPECT_NEAR(sq.back().x0, 10.0f + 60.0f + 3 * 2.0f, 1e-3);
  EXPECT_NEAR(sq.back().y1, 32.0f, 1e-3);

  struct Case {
    const char* name;
    std::string text;
    float font_size;
    PlanRect rect;
    std::uint8_t alignment;
    std::size_t squares;
    float first_x0;  // of the first square, when any
  };
  // The advance is 6 * v: 12 at 14 px and 6 at 7 px. Centring puts '-' at (100 - 12) / 2 = 44, and
  // end alignment at 100 - 12 = 88.
  const std::vector<Case> cases = {
      {"'#' is a blank cell that still advances", "#-", 7, {0, 0, 100, 20}, 0, 4, 6.0f},
      {"70 px gives v = 3", "-", 70, {0, 0, 100, 30}, 0, 4, 0.0f},
      {"4 px gives v = 1", "-", 4, {0, 0, 100, 30}, 0, 4, 0.0f},
      {"narrower than one advance draws nothing", "-", 14, {0, 0, 11, 30}, 0, 0, 0},
      {"only what fits is drawn", "---", 14, {0, 0, 25, 30}, 0, 8, 0.0f},
      {"centred", "-", 14, {0, 0, 100, 30}, 1, 4, 44.0f},
      {"end aligned", "-", 14, {0, 0, 100, 30}, 2, 4, 88.0f},
      {"a zero font size draws nothing", "-", 0, {0, 0, 100, 30}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item::Text text = text_item(c.text, c.rect);
    text.font_size = c.font_size;
    text.alignment = c.alignment;
    std::vector<ov::OverlayVertex> out;
    ov::append_overlay_text(out, size, text, text.rect);
    const std::vector<PlanRect> got = squares(out, size);
    ASSERT_EQ(got.size(), c.squares);
    if (!got.empty()) EXPECT_NEAR(got[0].x0, c.first_x0, 1e-3);
    // A square's side equals v.
    if (c.font_size == 70) EXPECT_NEAR(got[0].x1 - got[0].x0, 3.0f, 1e-3);
    if (c.font_size == 4) EXPECT_NEAR(got[0].x1 - got[0].x0, 1.0f, 1e-3);
  }
}

TEST(PostGpuOverlay, ClippedAndTransientAppends) {
  const ov::OverlaySize size{200, 100};
  // The two pieces are the top and bottom halves of the surface.
  const std::vector<PlanRect> pieces = {{0, 0, 100, 50}, {0, 50, 100, 100}};
  const std::vector<paint::PaintPrimitive> after = {
      item::FillRect{{20, 20, 80, 80}, 1, Rgba{0, 0, 0, 239}},  // drawn once per piece, cut to it
      item::FillRect{{20, 20, 80, 80}, 1, Rgba{0, 0, 0, 240}},  // opaque: cut out of the surface instead
  };
  std::vector<ov::OverlayVertex> v;
  ov::append_clipped_overlay_primitives(after, size, pieces, v);
  // The translucent fill is cut to each piece, giving 20..50 and 50..80. The opaque fill adds
  // nothing.
  expect_squares(squares(v, size), {{20, 20, 80, 50}, {20, 50, 80, 80}});

  // A centred label cut by a piece edge is re-centred in what is visible.
  item::Text label = text_item("-", {50, 0, 150, 30});
  label.alignment = 1;
  std::vector<ov::OverlayVertex> cut;
  const std::vector<PlanRect> left_piece = {{0, 0, 100, 100}};
  ov::append_clipped_overlay_primitives(std::vector<paint::PaintPrimitive>{label}, size, left_piece, cut);
  ASSERT_FALSE(cut.empty());
  // Only 50..100 of the label is visible. The glyph's advance of 12 is centred in those 50 px, so
  // it starts at 50 + 19 = 69.
  EXPECT_NEAR(squares(cut, size)[0].x0, 50.0f + (50.0f - 12.0f) * 0.5f, 1e-3);

  // Transient items lie above the clipped ones; nothing at all encodes nothing.
  const std::vector<paint::PaintPrimitive> transient = {item::StrokeRect{{0, 0, 10, 10}, 1, kRed, 1}};
  std::vector<ov::OverlayVertex> frame;
  ov::build_overlay_vertices(frame, size, after, pieces, transient);
  // This is 12 vertices from the fill cut to the two pieces, plus 24 from the stroke's four bars.
  EXPECT_EQ(frame.size(), 12u + 24u);
  // The last vertex is red, which comes from the transient stroke; transient items are appended
  // after the clipped ones.
  EXPECT_FLOAT_EQ(frame.back().r, 1.0f);
  // Without pieces or transient items the vector ends up empty, so each build clears what the
  // vector held before.
  ov::build_overlay_vertices(frame, size, after, {}, {});
  EXPECT_TRUE(frame.empty());
  ov::build_overlay_vertices(frame, size, {}, pieces, {});
  EXPECT_TRUE(frame.empty());

  // Sizes grow in powers of two: 1 vertex gives 32 bytes, 40 give 1024 and 60 give 2048.
  EXPECT_EQ(ov::overlay_buffer_bytes(1), 32u);
  EXPECT_EQ(ov::overlay_buffer_bytes(60), 2048u);
  EXPECT_EQ(ov::overlay_buffer_bytes(40), 1024u);
}

}  // namespace
}  // namespace scene_test
