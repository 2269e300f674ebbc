/*
 * Checks the text renderer's two caches through draw_text_run and its counters: atoms keyed by
 * text alone, and layouts keyed by text and size, both evicted least recently used first. Each
 * fixture test draws into a RecordingScene, then reads counters(), or take_counters() which also
 * zeroes them, along with atom_count() and layout_count(). The expected counts imply room for 4096
 * atoms and 2048 layouts. Several cases rely on a draw moving an existing entry to the most recent
 * place.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_renderer/text_renderer.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a run with only text and size set. Every other field keeps TextRun's default, which these
// tests treat as a drawable run.
tr::TextRun run_of(std::string text, float size = 12.0f) {
  return tr::TextRun{.text = std::make_shared<const std::string>(std::move(text)), .font_size = size};
}

class TextCacheTest : public ::testing::Test {
 protected:
  tr::TextRenderer renderer = dejavu_renderer();
  RecordingScene scene;

  void draw(const std::string& text, float size = 12.0f) { renderer.draw_text_run(scene, run_of(text, size)); }
};

TEST_F(TextCacheTest, InvalidRunsAreDroppedWithoutCacheActivity) {
  struct Case {
    const char* name;
    tr::TextRun run;
  };
  const auto text = std::make_shared<const std::string>("Kick");
  const std::vector<Case> cases = {
      {"size 0", {.text = text, .font_size = 0.0f}},
      {"negative size", {.text = text, .font_size = -12.0f}},
      {"NaN size", {.text = text, .font_size = kNaN}},
      {"infinite size", {.text = text, .font_size = kInf}},
      {"x not finite", {.text = text, .x = kNaN, .font_size = 12.0f}},
      {"top not finite", {.text = text, .top_y = -kInf, .font_size = 12.0f}},
      {"bounded, width 0", {.bounded = 1, .max_width = 0.0f, .text = text, .font_size = 12.0f}},
      {"bounded, width NaN", {.bounded = 1, .max_width = kNaN, .text = text, .font_size = 12.0f}},
      {"bounded, width infinite", {.bounded = 1, .max_width = kInf, .text = text, .font_size = 12.0f}},
      {"empty text", {.text = std::make_shared<const std::string>(""), .font_size = 12.0f}},
      {"no text", {.text = nullptr, .font_size = 12.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.draw_text_run(scene, c.run);
    EXPECT_TRUE(scene.runs.empty());
    // Counters are never taken between cases, so matching a default TextCounters after each case
    // shows that no earlier case touched any counter either.
    EXPECT_EQ(renderer.counters(), tr::TextCounters{});
    EXPECT_EQ(renderer.atom_count(), 0u);
    EXPECT_EQ(renderer.layout_count(), 0u);
  }
}

TEST_F(TextCacheTest, HitsAndMissesAndDistinctSizes) {
  draw("Snare");
  draw("Snare");
  // The same text at another size is an atom hit but a new layout. Worked: the atoms go miss, hit,
  // hit, miss (2 and 2); the layouts go miss, hit, miss, miss (3 and 1).
  draw("Snare", 12.000001f);
  draw("Hat", 12.000001f);
  const auto c = renderer.take_counters();
  EXPECT_EQ(c.text_atom_cache_misses, 2u);
  EXPECT_EQ(c.text_atom_cache_hits, 2u);
  EXPECT_EQ(c.text_layout_cache_misses, 3u) << "12.0 and 12.000001 are two layouts";
  EXPECT_EQ(c.text_layout_cache_hits, 1u);
  EXPECT_EQ(renderer.atom_count(), 2u);
  EXPECT_EQ(renderer.layout_count(), 3u);
  EXPECT_EQ(scene.runs.size(), 4u);
}

TEST_F(TextCacheTest, LeastRecentlyUsedTextsAreEvicted) {
  for (int i = 0; i < 4096; ++i) draw("t" + std::to_string(i));
  draw("t0");  // t0 becomes the most recently used
  // Because t0 was just refreshed, t1 is now the least recent atom, so it is the one this new text
  // pushes out.
  draw("t4096");
  auto c = renderer.take_counters();
  EXPECT_EQ(c.text_atom_cache_misses, 4097u);
  EXPECT_EQ(c.text_atom_cache_evictions, 1u);
  EXPECT_EQ(renderer.atom_count(), tr::TextRenderer::kMaxAtoms);
  EXPECT_EQ(renderer.layout_count(), tr::TextRenderer::kMaxLayouts);
  // t0's layout went at the 2049th new text, so its second use laid it out again.
  EXPECT_EQ(c.text_layout_cache_misses, 4098u);
  // 4098 layout misses into 2048 slots leave 2050 evictions. The misses are the first 4096 texts,
  // the redraw of t0 and t4096.
  EXPECT_EQ(c.text_layout_cache_evictions, 4098u - 2048u);

  draw("t0");
  EXPECT_EQ(renderer.take_counters().text_atom_cache_hits, 1u);
  draw("t1");  // the evicted one
  c = renderer.take_counters();
  EXPECT_EQ(c.text_atom_cache_misses, 1u);
  EXPECT_EQ(c.text_atom_cache_evictions, 1u);
}

TEST_F(TextCacheTest, FirstOf4097DistinctTextsIsEvicted) {
  for (int i = 0; i <= 4096; ++i) draw("s" + std::to_string(i));
  EXPECT_EQ(renderer.take_counters().text_atom_cache_evictions, 1u);
  draw("s0");
  EXPECT_EQ(renderer.take_counters().text_atom_cache_misses, 1u);
}

TEST_F(TextCacheTest, CachesStayBoundedUnderRepeatedUse) {
  // Many uses of a few hot texts between streams of new ones leave stale
  // queue entries behind; the limits and the least-recent order must hold.
  for (int round = 0; round < 6; ++round) {
    for (int k = 0; k < 3000; ++k) {
      draw("hot" + std::to_string(k % 3));
      // Hot texts come back every third draw, so they stay recent. Meanwhile each round adds 1500
      // new cold texts, 9000 in all.
      if (k % 2 == 0) draw("cold" + std::to_string(round * 3000 + k));
      ASSERT_LE(renderer.layout_count(), tr::TextRenderer::kMaxLayouts);
      ASSERT_LE(renderer.atom_count(), tr::TextRenderer::kMaxAtoms);
    }
  }
  renderer.take_counters();
  for (int k = 0; k < 3; ++k) draw("hot" + std::to_string(k));
  const auto c = renderer.take_counters();
  EXPECT_EQ(c.text_atom_cache_hits, 3u);
  EXPECT_EQ(c.text_layout_cache_hits, 3u);

  // A full turnover of new texts evicts the hot ones too.
  for (int k = 0; k < 4096; ++k) draw("new" + std::to_string(k));
  // Zeroes the counters so the next take sees only the redraw of hot0.
  renderer.take_counters();
  draw("hot0");
  const auto after = renderer.take_counters();
  EXPECT_EQ(after.text_atom_cache_misses, 1u);
  EXPECT_EQ(after.text_layout_cache_misses, 1u);
}


TEST(TextCacheOrder, ALayoutAddedWhenTheOrderQueueIsLongIsStillEvicted) {
  // 100 layouts, then enough uses of one of them to bring the order queue to
  // its compaction length just before a new text arrives. The new layout must
  // keep its place in the order and go once 2048 newer texts have been drawn.
  for (int hits = 3995; hits <= 3999; ++hits) {
    // Sweeping five counts of w0 uses shifts where the queue's compaction falls relative to the
    // arrival of late.
    SCOPED_TRACE(hits);
    auto renderer = dejavu_renderer();
    RecordingScene scene;
    for (int i = 0; i < 100; ++i) renderer.draw_text_run(scene, run_of("w" + std::to_string(i)));
    for (int i = 0; i < hits; ++i) renderer.draw_text_run(scene, run_of("w0"));
    renderer.draw_text_run(scene, run_of("late"));
    for (int i = 0; i < 2048; ++i) renderer.draw_text_run(scene, run_of("n" + std::to_string(i)));
    renderer.take_counters();
    renderer.draw_text_run(scene, run_of("late"));
    // A fresh renderer for each count. After 2048 newer layouts, late must have gone, so redrawing
    // it is exactly one layout miss.
    EXPECT_EQ(renderer.take_counters().text_layout_cache_misses, 1u);
    EXPECT_LE(renderer.layout_count(), tr::TextRenderer::kMaxLayouts);
  }
}

}  // namespace
