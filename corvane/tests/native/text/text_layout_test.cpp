/*
 * Checks how lookup_text_layout lays out one line of text and how draw_text_run places and cuts
 * it, using DejaVu Sans and a small generated font. Expected advances are read separately from the
 * font's hmtx table through HmtxReader and scaled by size, so widths that were hinted or rounded
 * would fail the checks. Counters are compared per draw: a cached layout still adds its fallback,
 * missing and unsupported-shaping counts each time it is drawn.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_renderer/text_renderer.h"
#include "text_fixture.h"
#include "tiny_font.h"

namespace {

using namespace text_test;

class TextLayoutTest : public ::testing::Test {
 protected:
  tr::TextRenderer renderer = dejavu_renderer();
  // Holds its own copy of the font bytes, read apart from the renderer, for table lookups.
  HmtxReader hmtx{read_bytes(kDejaVuSans)};

  // The unhinted advance of a glyph at size s, from the font's own tables.
  double advance(std::uint32_t glyph, double s) const {
    // Font units divided by units per em, times the size. For example, 1000 units at 2000 per em
    // and size 20 gives 10.
    return static_cast<double>(hmtx.advance(glyph)) * s / hmtx.units_per_em();
  }
  std::uint32_t glyph_of(const char* ch) {
    const auto* l = renderer.lookup_text_layout(ch, 20.0f);
    // Returns 0 unless the character lays out as exactly one glyph, so 0 also means "not found".
    return l != nullptr && l->glyphs.size() == 1 ? l->glyphs[0].glyph : 0;
  }
};

TEST_F(TextLayoutTest, FixedRulesForLinesSpacesTabsAndControls) {
  const std::uint32_t question = glyph_of("?");
  ASSERT_NE(question, 0u);
  struct Case {
    const char* name;
    std::string text;
    std::size_t glyphs;
    std::size_t stops;
    // (index of a stop, expected gap to the stop before it in units of the size)
    std::vector<std::pair<std::size_t, double>> gaps;
    std::uint64_t fallback;
  };
  // Stops count the characters before the cut, plus one for offset 0. Glyphs count only drawn
  // characters, so the control characters get zero-width stops but no glyphs: 5 characters, 6
  // stops, 2 glyphs.
  const std::vector<Case> cases = {
      {"empty", "", 0, 1, {}, 0},
      {"cut at the line feed", "ab\ncd", 2, 3, {}, 0},
      {"cut at a carriage return", "ab\rcd", 2, 3, {}, 0},
      {"leading carriage return", "\rab", 0, 1, {}, 0},
      {"space", "a b", 2, 4, {{2, 0.33}}, 0},
      {"tab", "a\tb", 2, 4, {{2, 2.0}}, 0},
      {"control characters take no room", "a\x01\x7f\xc2\x85" "b", 2, 6, {{2, 0.0}, {3, 0.0}, {4, 0.0}}, 0},
      {"missing character drawn as ?", "a\xe4\xb8\x80" "b", 3, 4, {}, 1},
      {"a byte that is not UTF-8 is one replacement character", "a\xff" "b", 3, 4, {}, 0},
      {"a cut-off sequence is one replacement character", "a\xe4\xb8" "b", 3, 4, {}, 0},
  };
  const float s = 20.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* l = renderer.lookup_text_layout(c.text, s);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->glyphs.size(), c.glyphs);
    ASSERT_EQ(l->caret_stops.size(), c.stops);
    EXPECT_EQ(l->caret_stops.front(), (tr::CaretStop{0, 0.0f}));
    EXPECT_EQ(l->width, l->caret_stops.back().x);
    for (auto [index, gap] : c.gaps) {
      EXPECT_NEAR(l->caret_stops[index].x - l->caret_stops[index - 1].x, gap * s, 1e-4) << "stop " << index;
    }
    // No case counts as missing, since every unknown character is drawn as '?' or the replacement
    // character.
    EXPECT_EQ(l->fallback_glyphs, c.fallback);
    EXPECT_EQ(l->missing_glyphs, 0u);
    if (c.fallback > 0) {
      EXPECT_EQ(l->glyphs[1].glyph, question);
    }
    // The bad byte and the cut-off pair each become one replacement glyph. Its stop lands after
    // the last bad byte, at offset 3 of 4.
    if (c.text == "a\xff" "b" || c.text == "a\xe4\xb8" "b") {
      EXPECT_EQ(l->glyphs[1].glyph, glyph_of("\xef\xbf\xbd"));
      EXPECT_EQ(l->caret_stops[2].byte_offset, c.text.size() - 1);
    }
    // Stops end just after each character, in byte offsets of the whole text.
    if (c.text == "a\xe4\xb8\x80" "b") {
      EXPECT_EQ(l->caret_stops[2].byte_offset, 4u);
      EXPECT_EQ(l->caret_stops[3].byte_offset, 5u);
    }
  }
}

TEST_F(TextLayoutTest, AdvancesAreUnhintedFontUnitsScaledBySize) {
  const std::string text = "Wave_13.wav";
  for (float s : {7.0f, 13.0f, 20.0f, 31.5f}) {
    SCOPED_TRACE(s);
    const auto* l = renderer.lookup_text_layout(text, s);
    ASSERT_NE(l, nullptr);
    // All ASCII with one glyph each, so glyph i's stop ends at byte i + 1.
    ASSERT_EQ(l->glyphs.size(), text.size());
    double pen = 0.0;
    for (std::size_t i = 0; i < l->glyphs.size(); ++i) {
      EXPECT_NEAR(l->glyphs[i].x, pen, 1e-3) << "glyph " << i;
      pen += advance(l->glyphs[i].glyph, s);
      // The stop after glyph i equals the pen after adding that glyph's unhinted advance.
      EXPECT_NEAR(l->caret_stops[i + 1].x, pen, 1e-3);
      EXPECT_EQ(l->caret_stops[i + 1].byte_offset, i + 1);
    }
    EXPECT_NEAR(l->width, pen, 1e-3);
  }
}

TEST_F(TextLayoutTest, ComplexScriptsAreLaidOutAndCountedOnEveryUse) {
  struct Case {
    const char* name;
    std::string text;
    bool complex;
    std::uint64_t scalars;
  };
  // Scalars are the code points of the first line. Texts that are not complex report none.
  const std::vector<Case> cases = {
      {"Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", true, 4},
      {"Arabic with a space", "\xd8\xb3\xd9\x84 \xd8\xa7\xd9\x85", true, 5},
      {"combining accent", "e\xcc\x81", true, 2},
      {"zero-width joiner", "a\xe2\x80\x8d" "b", true, 3},
      {"only the first line is looked at", "ab\n\xd7\xa9", false, 0},
      {"Latin", "abc", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.take_counters();
    RecordingScene scene;
    const tr::TextRun run{.text = std::make_shared<const std::string>(c.text), .font_size = 14.0f};
    renderer.draw_text_run(scene, run);
    // The second draw is a layout cache hit, yet it still adds to the shaping counters; hence the
    // doubled expectations.
    renderer.draw_text_run(scene, run);
    ASSERT_EQ(scene.runs.size(), 2u);
    EXPECT_FALSE(scene.runs[0].glyphs.empty());
    const auto counters = renderer.take_counters();
    EXPECT_EQ(counters.text_layout_cache_hits, 1u);
    EXPECT_EQ(counters.text_unsupported_shaping_runs, c.complex ? 2u : 0u);
    EXPECT_EQ(counters.text_unsupported_shaping_scalars, 2 * c.scalars);
  }
}

TEST_F(TextLayoutTest, FallbackGlyphsAreCountedPerDraw) {
  RecordingScene scene;
  const tr::TextRun run{.text = std::make_shared<const std::string>("\xe4\xb8\x80\xe4\xba\x8c" "x"), .font_size = 12.0f};
  renderer.draw_text_run(scene, run);
  renderer.draw_text_run(scene, run);
  const auto counters = renderer.take_counters();
  // Two missing characters, drawn twice. They are counted again even though the second draw hits
  // the cache.
  EXPECT_EQ(counters.text_fallback_glyphs, 4u);
  EXPECT_EQ(counters.text_missing_glyphs, 0u);
  EXPECT_EQ(renderer.counters(), tr::TextCounters{}) << "taking the counters sets them to zero";
}

TEST_F(TextLayoutTest, DrawnRunPlacesGlyphsOnTheBaselineInTheRunColour) {
  RecordingScene scene;
  const tr::TextRun run{.bounded = 0,
                        .max_width = std::numeric_limits<float>::quiet_NaN(),  // ignored when unbounded
                        .text = std::make_shared<const std::string>("ab\ncd"),
                        .x = 10.5f,
                        .top_y = 4.0f,
                        .font_size = 16.0f,
                        .colour = 0x80FF4020u,
                        .alignment = tr::TextAlign::End};
  renderer.draw_text_run(scene, run);
  ASSERT_EQ(scene.runs.size(), 1u);
  const auto& out = scene.runs[0];
  const auto* l = renderer.lookup_text_layout("ab\ncd", 16.0f);
  ASSERT_EQ(out.glyphs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Unbounded, so End alignment has no effect. Each glyph sits at the run's x plus its layout x,
    // on the baseline top_y + size = 20.
    EXPECT_EQ(out.glyphs[i], (tr::GlyphPosition{l->glyphs[i].glyph, 10.5f + l->glyphs[i].x, 20.0f}));
  }
  EXPECT_EQ(out.font_size, 16.0f);
  EXPECT_EQ(out.font.blob, renderer.font()->blob);
  // The packed colour's lowest byte becomes component 0, the next byte 1, the third 2 and the top
  // byte 3.
  EXPECT_FLOAT_EQ(out.colour[0], 0x20 / 255.0f);
  EXPECT_FLOAT_EQ(out.colour[1], 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(out.colour[2], 1.0f);
  EXPECT_FLOAT_EQ(out.colour[3], 0x80 / 255.0f);
}

TEST_F(TextLayoutTest, BoundedRunsAlignWithinTheWidthAndAreCut) {
  // "\ta": a tab of 2 × s, then one glyph; s is chosen for a given layout width.
  const double a_units = hmtx.advance(glyph_of("a")) / static_cast<double>(hmtx.units_per_em());
  // The layout width of "\ta" is s × (2 + a_units); this solves that for s.
  const auto size_for = [&](double width) { return static_cast<float>(width / (2.0 + a_units)); };
  struct Case {
    double width;
    tr::TextAlign align;
    double offset;  // expected origin - x
  };
  // The offset is the free room split by alignment. A width of 40 in 100 gives 30 when centred and
  // 60 at the end, while a full 100 leaves 0 either way.
  const std::vector<Case> cases = {
      {40, tr::TextAlign::Center, 30}, {40, tr::TextAlign::Start, 0}, {40, tr::TextAlign::End, 60},
      {100, tr::TextAlign::Center, 0}, {100, tr::TextAlign::End, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const float s = size_for(c.width);
    RecordingScene scene;
    renderer.draw_text_run(scene, tr::TextRun{.bounded = 1,
                                              .max_width = 100.0f,
                                              .text = std::make_shared<const std::string>("\ta"),
                                              .x = 5.0f,
                                              .top_y = 0.0f,
                                              .font_size = s,
                                              .alignment = c.align});
    ASSERT_EQ(scene.runs.size(), 1u);
    ASSERT_EQ(scene.runs[0].glyphs.size(), 1u);
    // The only glyph is 'a', which starts after the tab's 2 × s.
    EXPECT_NEAR(scene.runs[0].glyphs[0].x, 5.0 + c.offset + 2.0 * s, 1e-3);
  }

  // A layout of 140 in a width of 100: drawn from x, glyphs starting beyond
  // x + 100 left out, one starting inside but ending outside still drawn.
  const std::string text = "abcdefghijklmnopqrst";
  const auto* probe = renderer.lookup_text_layout(text, 10.0f);
  // Width scales linearly with size, so a probe at size 10 yields the size for a layout 140 wide.
  const float s = static_cast<float>(140.0 / (probe->width / 10.0));
  const auto* l = renderer.lookup_text_layout(text, s);
  ASSERT_NEAR(l->width, 140.0f, 1e-3);
  RecordingScene scene;
  renderer.draw_text_run(scene, tr::TextRun{.bounded = 1,
                                            .max_width = 100.0f,
                                            .text = std::make_shared<const std::string>(text),
                                            .x = 5.0f,
                                            .font_size = s,
                                            .alignment = tr::TextAlign::Center});
  ASSERT_EQ(scene.runs.size(), 1u);
  const auto& drawn = scene.runs[0].glyphs;
  ASSERT_LT(drawn.size(), l->glyphs.size());
  // When the layout is wider than the bound, Center gives way and drawing starts at x.
  EXPECT_EQ(drawn.front().x, 5.0f);
  EXPECT_LE(drawn.back().x, 105.0f);
  // The first glyph left out starts beyond 100 in layout coordinates.
  EXPECT_GT(l->glyphs[drawn.size()].x, 100.0f);
  EXPECT_GT(l->caret_stops[drawn.size()].x, 100.0f) << "the last drawn glyph ends beyond the width";
}

TEST(TextLayoutWithoutQuestionMark, MissingCharactersLeaveAGapOfHalfTheSize) {
  // By the expectations below, this font has glyphs for A and B and none for '?'.
  auto blob = std::make_shared<const tr::FontBlob>(TinyFontWriter::build());
  tr::FontConfig config;
  config.font_data = {{blob, 0}};
  // An empty FontEnvironment keeps the environment variable out, so the given blob is the font
  // that gets used.
  auto renderer = tr::init_text_renderer(config, tr::FontEnvironment{});
  ASSERT_TRUE(renderer.font());
  ASSERT_EQ(renderer.font()->blob, blob);

  const auto* l = renderer.lookup_text_layout("AxB", 10.0f);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->glyphs.size(), 2u);
  EXPECT_EQ(l->glyphs[0], (tr::layout::PositionedGlyph{1, 0.0f}));
  EXPECT_EQ(l->glyphs[1], (tr::layout::PositionedGlyph{2, 11.0f}));  // 6 for "A", a gap of 5
  EXPECT_FLOAT_EQ(l->width, 14.0f);                                 // and 3 for "B"
  EXPECT_EQ(l->missing_glyphs, 1u);
  EXPECT_EQ(l->fallback_glyphs, 0u);

  RecordingScene scene;
  const tr::TextRun run{.text = std::make_shared<const std::string>("xAx"), .font_size = 10.0f};
  renderer.draw_text_run(scene, run);
  renderer.draw_text_run(scene, run);
  ASSERT_EQ(scene.runs.size(), 2u);
  // "xAx" gives a leading gap of 5, then A at 5 on the baseline at 10; the trailing gap adds no
  // glyph.
  EXPECT_EQ(scene.runs[0].glyphs, (std::vector<tr::GlyphPosition>{{1, 5.0f, 10.0f}}));
  const auto counters = renderer.take_counters();
  EXPECT_EQ(counters.text_missing_glyphs, 5u);  // one from the lookup above, two per draw
  EXPECT_EQ(counters.text_fallback_glyphs, 0u);
}

TEST(TextAlign, BytesOtherThanStartAndCenterMeanEnd) {
  EXPECT_EQ(tr::text_align_from_byte(0), tr::TextAlign::Start);
  EXPECT_EQ(tr::text_align_from_byte(1), tr::TextAlign::Center);
  EXPECT_EQ(tr::text_align_from_byte(2), tr::TextAlign::End);
  EXPECT_EQ(tr::text_align_from_byte(200), tr::TextAlign::End);
}

}  // namespace
