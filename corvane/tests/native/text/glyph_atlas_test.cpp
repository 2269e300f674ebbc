/*
 * Checks the glyph atlas, which turns recorded glyph runs into quads that point at rectangles of a
 * one-byte-per-pixel buffer. Each glyph is rasterised once per physical size (font size times
 * scale) and quarter-pixel pen phase. take_dirty_region reports the area changed since the last
 * call. The atlas grows while keeping its packed pixels, and when a frame's glyphs overflow it,
 * the next begin_frame empties it. The fixture records runs through a DejaVu renderer, and a tiny
 * built-in font checks exact pixel coverage and padding.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_renderer/glyph_atlas.h"
#include "text_fixture.h"
#include "tiny_font.h"

namespace {

using namespace text_test;

class GlyphAtlasTest : public ::testing::Test {
 protected:
  tr::TextRenderer renderer = dejavu_renderer();

  // Draws one run into a recording scene and returns the single recorded glyph run. If nothing was
  // recorded, it returns an empty run so the calling test can carry on after the failed
  // expectation.
  tr::GlyphRun run_of(const std::string& text, float size, float x = 0.0f, float top = 0.0f) {
    RecordingScene scene;
    renderer.draw_text_run(scene, tr::TextRun{.text = std::make_shared<const std::string>(text),
                                              .x = x,
                                              .top_y = top,
                                              .font_size = size,
                                              .colour = 0xff00ff00u});
    EXPECT_EQ(scene.runs.size(), 1u);
    return scene.runs.empty() ? tr::GlyphRun{} : scene.runs[0];
  }

  // Sums the atlas bytes inside a rectangle, with the buffer stored row-major at width bytes per
  // row. A sum of zero means no ink.
  static std::uint64_t ink(const tr::GlyphAtlas& atlas, const tr::AtlasRect& r) {
    std::uint64_t sum = 0;
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
      for (std::uint32_t x = r.x; x < r.x + r.width; ++x) sum += atlas.pixels()[y * atlas.width() + x];
    }
    return sum;
  }
};

TEST_F(GlyphAtlasTest, EachGlyphIsRasterisedOncePerPhysicalSizeAndPhase) {
  tr::GlyphAtlas atlas;
  std::vector<tr::GlyphQuad> quads;
  // Pen positions on whole pixels share one rasterisation; a pen 0.1 px off
  // a whole pixel is drawn at the nearest quarter, which is the whole pixel.
  for (float x : {0.0f, 1.0f, 7.0f, 3.1f, 4.9f}) atlas.append_quads(run_of("a", 12.0f, x), 1.0f, quads);
  EXPECT_EQ(quads.size(), 5u);
  EXPECT_EQ(atlas.rasterised_count(), 1u);
  // 0.25, 2.5 and 0.75 are three new phases. 5.26 rounds to 5.25, the same phase as 0.25.
  for (float x : {0.25f, 2.5f, 0.75f, 5.26f}) atlas.append_quads(run_of("a", 12.0f, x), 1.0f, quads);
  EXPECT_EQ(atlas.rasterised_count(), 4u) << "three more phases";
  // Size 6 at scale 2 is 12 physical pixels, the key already rasterised at size 12, scale 1.
  atlas.append_quads(run_of("a", 6.0f), 2.0f, quads);  // the same 12 physical pixels
  EXPECT_EQ(atlas.rasterised_count(), 4u);
  // Size 12 at scale 2 is 24 physical pixels, a new key.
  atlas.append_quads(run_of("a", 12.0f), 2.0f, quads);
  EXPECT_EQ(atlas.rasterised_count(), 5u);
  // A size differing only in its last float bits is still a new entry, so sizes are not rounded
  // into the key.
  atlas.append_quads(run_of("a", 12.000001f), 1.0f, quads);
  EXPECT_EQ(atlas.rasterised_count(), 6u);
  // Every rasterised glyph has been packed, so the two counts agree.
  EXPECT_EQ(atlas.glyph_count(), 6u);

  // Glyphs without ink (a space has no glyph at all; a no-break space maps to
  // an empty outline) give no quad but are remembered.
  quads.clear();
  atlas.append_quads(run_of("\xc2\xa0", 12.0f), 1.0f, quads);
  atlas.append_quads(run_of("\xc2\xa0", 12.0f), 1.0f, quads);
  EXPECT_TRUE(quads.empty());
  // The second no-break space hits the remembered empty entry, so the count rises only once, from
  // 6 to 7.
  EXPECT_EQ(atlas.rasterised_count(), 7u);
}

TEST_F(GlyphAtlasTest, QuadsCoverInkedAtlasPixelsAtTheGlyphPositions) {
  tr::GlyphAtlas atlas;
  std::vector<tr::GlyphQuad> quads;
  // With top 5 and size 20, the baseline checked below is at 5 + 20 = 25.
  const auto run = run_of("Hg", 20.0f, 10.0f, 5.0f);
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    quads.clear();
    atlas.append_quads(run, scale, quads);
    ASSERT_EQ(quads.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& q = quads[i];
      EXPECT_GT(ink(atlas, q.atlas), 0u);
      // Quad extents are in logical units: the atlas rectangle's size divided by the scale.
      EXPECT_FLOAT_EQ(q.x1 - q.x0, q.atlas.width / scale);
      EXPECT_FLOAT_EQ(q.y1 - q.y0, q.atlas.height / scale);
      EXPECT_NEAR(q.x0, run.glyphs[i].x, 2.0f) << "ink starts near the pen";
      EXPECT_EQ(q.colour, run.colour);
    }
    // "H" sits on the baseline (y 25); "g" descends below it.
    EXPECT_NEAR(quads[0].y1, 25.0f, 1.0f);
    EXPECT_LT(quads[0].y0, 25.0f - 12.0f);
    EXPECT_GT(quads[1].y1, 27.0f);
  }
  // Two glyphs at two scales give four rasterisations.
  EXPECT_EQ(atlas.rasterised_count(), 4u);

  std::vector<tr::GlyphQuad> none;
  // A zero, negative or NaN scale produces no quads.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) atlas.append_quads(run, bad, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(GlyphAtlasTest, DirtyRegionCoversNewGlyphsOnly) {
  tr::GlyphAtlas atlas;
  // A fresh atlas has nothing dirty, and taking the region clears it, as the second call below
  // shows.
  EXPECT_FALSE(atlas.take_dirty_region());
  std::vector<tr::GlyphQuad> quads;
  atlas.append_quads(run_of("xyz", 16.0f), 1.0f, quads);
  const auto dirty = atlas.take_dirty_region();
  ASSERT_TRUE(dirty);
  for (const auto& q : quads) {
    EXPECT_GE(q.atlas.x, dirty->x);
    EXPECT_GE(q.atlas.y, dirty->y);
    EXPECT_LE(q.atlas.x + q.atlas.width, dirty->x + dirty->width);
    EXPECT_LE(q.atlas.y + q.atlas.height, dirty->y + dirty->height);
  }
  EXPECT_FALSE(atlas.take_dirty_region());
  atlas.append_quads(run_of("xyz", 16.0f), 1.0f, quads);
  EXPECT_FALSE(atlas.take_dirty_region()) << "nothing new was rasterised";
}

TEST_F(GlyphAtlasTest, GrowsKeepingItsGlyphsAndNeverOverlapsThem) {
  // This atlas starts 32 pixels wide; the test expects it to end wider and square.
  tr::GlyphAtlas atlas(32, 512);
  std::vector<tr::GlyphQuad> first;
  atlas.append_quads(run_of("A", 18.0f), 1.0f, first);
  ASSERT_EQ(first.size(), 1u);
  const std::uint64_t first_ink = ink(atlas, first[0].atlas);

  std::vector<tr::GlyphQuad> quads;
  const std::string many = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (float size : {18.0f, 22.0f, 26.0f}) atlas.append_quads(run_of(many, size), 1.0f, quads);
  EXPECT_GT(atlas.width(), 32u);
  EXPECT_EQ(atlas.width(), atlas.height());
  EXPECT_EQ(atlas.pixels().size(), std::size_t{atlas.width()} * atlas.height());
  // The first glyph's rectangle holds the same ink after growth, so growing copies the old pixels
  // to the same coordinates.
  EXPECT_EQ(ink(atlas, first[0].atlas), first_ink) << "growing keeps what was packed";
  EXPECT_EQ(quads.size(), 3 * many.size());
  // After growth, the whole atlas is reported dirty.
  EXPECT_EQ(atlas.take_dirty_region(), (tr::AtlasRect{0, 0, atlas.width(), atlas.height()}));

  // Repeated letters share a rectangle, so duplicates are dropped before checking that every pair
  // is disjoint and lies inside the atlas.
  std::vector<tr::AtlasRect> rects;
  for (const auto& q : quads) {
    if (std::find(rects.begin(), rects.end(), q.atlas) == rects.end()) rects.push_back(q.atlas);
  }
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& a = rects[i];
    EXPECT_LE(a.x + a.width, atlas.width());
    EXPECT_LE(a.y + a.height, atlas.height());
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const auto& b = rects[j];
      const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

// Twenty-six capitals at 24 px do not all fit in a 64 × 64 atlas. Some quads are dropped, and the
// next begin_frame returns true, having cleared every glyph, zeroed the pixels and marked the
// whole atlas dirty.
TEST_F(GlyphAtlasTest, OverflowEmptiesTheAtlasAtTheNextFrame) {
  tr::GlyphAtlas atlas(64, 64);
  std::vector<tr::GlyphQuad> quads;
  EXPECT_FALSE(atlas.begin_frame());
  const std::string many = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  atlas.append_quads(run_of(many, 24.0f), 1.0f, quads);
  EXPECT_LT(quads.size(), many.size()) << "not everything fits";
  EXPECT_GT(quads.size(), 0u);
  const auto packed = atlas.glyph_count();

  EXPECT_TRUE(atlas.begin_frame());
  EXPECT_EQ(atlas.glyph_count(), 0u);
  EXPECT_EQ(atlas.take_dirty_region(), (tr::AtlasRect{0, 0, 64, 64}));
  EXPECT_TRUE(std::ranges::all_of(atlas.pixels(), [](std::uint8_t v) { return v == 0; }));

  quads.clear();
  atlas.append_quads(run_of("Z", 24.0f), 1.0f, quads);
  EXPECT_EQ(quads.size(), 1u) << "a glyph left out before is drawn after the reset";
  EXPECT_FALSE(atlas.begin_frame());
  // Only one glyph is packed after the reset, fewer than before it.
  EXPECT_LT(atlas.glyph_count(), packed);

  // A glyph that could never fit is not drawn and does not empty the atlas.
  quads.clear();
  // A 200 px glyph cannot fit a 64-pixel atlas at all. It is dropped without marking an overflow,
  // so begin_frame stays false.
  atlas.append_quads(run_of("W", 200.0f), 1.0f, quads);
  EXPECT_TRUE(quads.empty());
  EXPECT_FALSE(atlas.begin_frame());
}


TEST(GlyphAtlasExact, ASquareGlyphFillsItsPixelsExactly) {
  // "A" of the tiny font is a 600 × 700 unit square: 6 × 7 pixels at 10 per
  // em, 12 × 14 at scale 2, sitting on the baseline at the pen; the quad
  // takes in one empty texel on every side.
  tr::LoadedFont font{std::make_shared<const tr::FontBlob>(TinyFontWriter::build()), 0};
  // The glyph entry is glyph id 1 with its pen at x 3 and baseline y 20. For example, at scale 2
  // the quad runs from x 2.5 to 9.5 and from y 12.5 to 20.5.
  const tr::GlyphRun run{.font = font, .font_size = 10.0f, .colour = {1, 0, 0, 1}, .glyphs = {{1, 3.0f, 20.0f}}};
  tr::GlyphAtlas atlas;
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    std::vector<tr::GlyphQuad> quads;
    atlas.append_quads(run, scale, quads);
    ASSERT_EQ(quads.size(), 1u);
    const auto& q = quads[0];
    EXPECT_EQ(q.atlas.width, static_cast<std::uint32_t>(6 * scale) + 2);
    EXPECT_EQ(q.atlas.height, static_cast<std::uint32_t>(7 * scale) + 2);
    EXPECT_FLOAT_EQ(q.x0, 3.0f - 1.0f / scale);
    EXPECT_FLOAT_EQ(q.x1, 9.0f + 1.0f / scale);
    EXPECT_FLOAT_EQ(q.y0, 13.0f - 1.0f / scale);
    EXPECT_FLOAT_EQ(q.y1, 20.0f + 1.0f / scale);
    for (std::uint32_t y = q.atlas.y; y < q.atlas.y + q.atlas.height; ++y) {
      for (std::uint32_t x = q.atlas.x; x < q.atlas.x + q.atlas.width; ++x) {
        const bool margin = x == q.atlas.x || y == q.atlas.y || x + 1 == q.atlas.x + q.atlas.width ||
                            y + 1 == q.atlas.y + q.atlas.height;
        // The square's edges fall on whole pixels, so every interior texel is fully covered (255)
        // and only the one-texel padding is 0.
        ASSERT_EQ(atlas.pixels()[y * atlas.width() + x], margin ? 0 : 255) << x << "," << y;
      }
    }
  }
}

}  // namespace
