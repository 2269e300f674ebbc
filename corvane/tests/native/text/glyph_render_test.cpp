// Text drawn by the GL renderer on a headless EGL context: runs recorded into
// the scene by the text renderer, rasterised into the renderer's glyph atlas
// at the window's scale, and read back as pixels.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"
#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"
#include "gui_runtime/native_plume/text_renderer/freetype_face.h"
#include "text_fixture.h"
#include "../headless_gl_fixture.h"

namespace {

using namespace text_test;
using namespace corvane::gui_runtime::native_plume;
namespace scn = generic_runtime::scene;

// DejaVu Sans: capital H is 1493 of 2048 units tall with a left bearing of 201.
constexpr double kCapHeight = 1493.0 / 2048.0;
constexpr double kHBearing = 201.0 / 2048.0;
constexpr int kInk = 8;  // a channel above this is drawn text on the black base

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive pixel bounds
  bool empty() const { return x1 < x0; }
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

class GlyphRenderTest : public gl_test::HeadlessGlTest {
 protected:
  // Renders at `scale` physical pixels per logical pixel over black.
  std::vector<std::uint8_t> render(const scn::Scene& scene, int width, int height, double scale) {
    auto target = renderer::OffscreenFramebuffer::create(width, height);
    EXPECT_TRUE(target.has_value());
    if (!target) return {};
    auto report = gl_->render(scene, target->target(), {scn::Color{0, 0, 0, 1}, scn::Affine::scale(scale)});
    EXPECT_TRUE(report.has_value()) << (report ? "" : report.error());
    return target->read_pixels();
  }

  static tr::TextRun run(const std::string& text, float x, float top, float size, std::uint32_t colour) {
    return tr::TextRun{.text = std::make_shared<const std::string>(text),
                       .x = x,
                       .top_y = top,
                       .font_size = size,
                       .colour = colour};
  }

  tr::TextRenderer text_ = dejavu_renderer();
};

TEST_F(GlyphRenderTest, RunsOfTwoSizesAtScaleTwoInkOnlyTheirBoxesInTheirColour) {
  struct Case {
    float x, top, size;
  };
  const Case cases[] = {{10.0f, 8.0f, 12.0f}, {60.0f, 20.0f, 24.0f}};
  const double scale = 2.0;
  const int width = 320, height = 120;
  const std::string text = "Hxg";
  // Orange: red full, green a quarter, no blue; every ink pixel keeps that hue.
  const std::uint32_t colour = 0xff0040ffu;

  scn::Scene scene;
  std::vector<Box> allowed;
  for (const Case& c : cases) {
    text_.draw_text_run(scene, run(text, c.x, c.top, c.size, colour));
    const tr::TextLayout* layout = text_.lookup_text_layout(text, c.size);
    ASSERT_NE(layout, nullptr);
    // The run's box: pen start to advance end, one em above the baseline to
    // 0.3 em below it, in physical pixels with a pixel of antialiasing around.
    Box box;
    box.add(static_cast<int>(std::floor(c.x * scale)) - 1, static_cast<int>(std::floor((c.top - 0.1 * c.size) * scale)) - 1);
    box.add(static_cast<int>(std::ceil((c.x + layout->width) * scale)) + 1,
            static_cast<int>(std::ceil((c.top + 1.3 * c.size) * scale)) + 1);
    allowed.push_back(box);
  }
  ASSERT_EQ(scene.commands().size(), 2u);
  for (const auto& command : scene.commands()) {
    const auto* glyphs = std::get_if<scn::DrawGlyphRun>(&command);
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->transform, scn::Affine::identity());
    EXPECT_EQ(glyphs->run.glyphs.size(), 3u);
  }

  const auto pixels = render(scene, width, height, scale);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 4);
  std::vector<Box> ink(allowed.size());
  std::vector<int> brightest(allowed.size(), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      if (p[0] <= kInk && p[1] <= kInk && p[2] <= kInk) continue;
      const auto owner = std::find_if(allowed.begin(), allowed.end(), [&](const Box& b) { return b.contains(x, y); });
      ASSERT_NE(owner, allowed.end()) << "text pixel outside every run's box at (" << x << ", " << y << ")";
      const auto i = static_cast<std::size_t>(owner - allowed.begin());
      ink[i].add(x, y);
      brightest[i] = std::max<int>(brightest[i], p[0]);
      EXPECT_LE(p[2], 2) << "at (" << x << ", " << y << ")";
      EXPECT_NEAR(p[1], p[0] * 64.0 / 255.0, 3.0) << "at (" << x << ", " << y << ")";
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    ASSERT_FALSE(ink[i].empty());
    // Stems cover whole pixels: the colour itself appears.
    EXPECT_GE(brightest[i], 250);
    // The glyphs were rasterised at size x scale: the H stands on the
    // baseline at its physical cap height and starts at its bearing.
    const double baseline = (c.top + c.size) * scale;
    EXPECT_NEAR(ink[i].y0, baseline - kCapHeight * c.size * scale, 1.5);
    EXPECT_NEAR(ink[i].x0, (c.x + kHBearing * c.size) * scale, 1.5);
    // "g" descends below the baseline.
    EXPECT_GT(ink[i].y1, baseline + 0.1 * c.size * scale);
  }
}

TEST_F(GlyphRenderTest, AppendedRunsMoveWithTheirTransformAndStayInsideTheirClip) {
  scn::Scene text_scene;
  text_.draw_text_run(text_scene, run("HHHHHHHH", 0.0f, 0.0f, 16.0f, 0xffffffffu));
  scn::Scene scene;
  // Moved to (20, 10) and cut at logical x = 50.
  scene.push_layer(scn::BlendMode::Clip, 1.0f, scn::Affine::identity(), scn::Rect{0, 0, 50, 60});
  scene.append(text_scene, scn::Affine::translate(20, 10));
  scene.pop_layer();
  ASSERT_EQ(scene.commands().size(), 3u);
  const auto* glyphs = std::get_if<scn::DrawGlyphRun>(&scene.commands()[1]);
  ASSERT_NE(glyphs, nullptr);
  EXPECT_EQ(glyphs->transform, scn::Affine::translate(20, 10));

  const int width = 240, height = 120;
  const auto pixels = render(scene, width, height, 2.0);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 4);
  Box ink;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[(static_cast<std::size_t>(y) * width + x) * 4] > kInk) ink.add(x, y);
  ASSERT_FALSE(ink.empty());
  EXPECT_NEAR(ink.x0, (20.0 + kHBearing * 16.0) * 2.0, 1.5);
  EXPECT_NEAR(ink.y0, (10.0 + 16.0 - kCapHeight * 16.0) * 2.0, 1.5);
  // Eight H's would reach far beyond the clip; nothing passes its edge.
  EXPECT_EQ(ink.x1, 99);
}

TEST_F(GlyphRenderTest, AtlasKeepsGlyphsAcrossFramesAndRasterisesNewOnes) {
  // The same text drawn twice, then at a new size, renders the same pixels
  // where it is unchanged: the atlas texture is updated, never stale.
  const int width = 200, height = 60;
  auto frame = [&](float second_size) {
    scn::Scene scene;
    text_.draw_text_run(scene, run("Hxg", 4.0f, 4.0f, 14.0f, 0xff00ff00u));
    text_.draw_text_run(scene, run("Ab", 60.0f, 4.0f, second_size, 0xff00ff00u));
    return render(scene, width, height, 1.5);
  };
  const auto first = frame(14.0f);
  const auto second = frame(14.0f);
  const auto third = frame(20.0f);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first, second);
  // The left run is unchanged in the third frame; the right one grew.
  auto column_ink = [&](const std::vector<std::uint8_t>& px, int x0, int x1) {
    long sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1; ++x) sum += px[(static_cast<std::size_t>(y) * width + x) * 4 + 1];
    return sum;
  };
  EXPECT_EQ(column_ink(third, 0, 80), column_ink(first, 0, 80));
  EXPECT_GT(column_ink(third, 85, width), column_ink(first, 85, width) * 3 / 2);
}

// Text against FreeType's own rasterisation of the same glyph at the same
// sub-pixel pen position, white on black at 1x.
class GlyphCrispness : public GlyphRenderTest {};

TEST_F(GlyphCrispness, AnHAtEachQuarterPixelMatchesFreeType) {
  constexpr float kSize = 13.0f, kTop = 10.0f;
  constexpr int kWidth = 64, kHeight = 40;
  auto face = tr::FreetypeFace::open(text_.font()->blob, text_.font()->face_index);
  ASSERT_NE(face, nullptr);
  const std::uint32_t glyph = face->glyph_for(U'H');
  // The first offset puts the glyph in the atlas's first slot (x = 0 with its
  // padding); the others are shifted glyphs.
  for (const double offset : {0.0, 0.25, 0.5, 0.75}) {
    SCOPED_TRACE(offset);
    const double pen = 20.0 + offset;
    scn::Scene scene;
    text_.draw_text_run(scene, run("H", static_cast<float>(pen), kTop, kSize, 0xffffffffu));
    const auto pixels = render(scene, kWidth, kHeight, 1.0);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);

    // FreeType: the outline moved by the pen's fraction, the bitmap put at
    // the whole pixel, on the baseline.
    std::vector<int> reference(static_cast<std::size_t>(kWidth) * kHeight, 0);
    FT_Face f = face->face();
    ASSERT_EQ(FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(kSize * 64), 72, 72), 0);
    FT_Vector shift{static_cast<FT_Pos>(offset * 64), 0};
    FT_Set_Transform(f, nullptr, &shift);
    ASSERT_EQ(FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
    FT_Set_Transform(f, nullptr, nullptr);
    const FT_Bitmap& bm = f->glyph->bitmap;
    const int left = static_cast<int>(std::floor(pen)) + f->glyph->bitmap_left;
    const int top = static_cast<int>(kTop + kSize) - f->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col)
        reference[static_cast<std::size_t>(top + static_cast<int>(row)) * kWidth + left + static_cast<int>(col)] =
            bm.buffer[row * bm.pitch + col];

    double difference = 0.0, ink = 0.0, reference_ink = 0.0, contrast = 0.0, reference_contrast = 0.0;
    int inked = 0;
    const auto drawn = [&](int x, int y) { return int{pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4]}; };
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int a = drawn(x, y), b = reference[static_cast<std::size_t>(y) * kWidth + x];
        ink += a;
        reference_ink += b;
        if (x > 0) {
          contrast += std::abs(a - drawn(x - 1, y));
          reference_contrast += std::abs(b - reference[static_cast<std::size_t>(y) * kWidth + x - 1]);
        }
        if (a == 0 && b == 0) continue;
        ++inked;
        difference += std::abs(a - b);
      }
    }
    ASSERT_GT(inked, 0);
    EXPECT_LE(difference / inked, 8.0) << "mean difference on inked pixels";
    EXPECT_GE(contrast / reference_contrast, 0.95) << "edge contrast against FreeType's";
    EXPECT_GE(ink / reference_ink, 0.98) << "no ink lost at the glyph's edges";
    EXPECT_LE(ink / reference_ink, 1.02);
  }
}

TEST_F(GlyphCrispness, TheBaselineLandsOnAWholePixel) {
  // A baseline at 23.55 is drawn at 24: the H's stems end on one row, not
  // half in one and half in the next.
  scn::Scene scene;
  text_.draw_text_run(scene, run("H", 10.0f, 10.55f, 13.0f, 0xffffffffu));
  const int width = 40, height = 40;
  const auto pixels = render(scene, width, height, 1.0);
  int last_row = -1, bottom_peak = 0, above_peak = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[(static_cast<std::size_t>(y) * width + x) * 4] > kInk) last_row = y;
  ASSERT_EQ(last_row, 23);
  for (int x = 0; x < width; ++x) {
    bottom_peak = std::max<int>(bottom_peak, pixels[(23u * width + x) * 4]);
    above_peak = std::max<int>(above_peak, pixels[(22u * width + x) * 4]);
  }
  EXPECT_NEAR(bottom_peak, above_peak, 2) << "the stems' last row is as dark as the one above it";
}

}  // namespace
