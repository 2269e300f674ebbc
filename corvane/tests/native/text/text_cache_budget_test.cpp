// The text caches are held to a byte budget besides their entry counts: long
// texts push the oldest entries out, and a text larger than the whole budget
// is laid out for its use and not kept.
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_edit/layout.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"
#include "text_fixture.h"

namespace {

using namespace text_test;
namespace te = corvane::gui_runtime::native_plume::text_edit::layout;

tr::TextRun run_of(std::string text, float size = 12.0f) {
  return tr::TextRun{.text = std::make_shared<const std::string>(std::move(text)), .font_size = size};
}

std::size_t cached_bytes(const tr::TextRenderer& r) { return r.atom_bytes() + r.layout_bytes(); }

// Resident set size of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(TextCacheBudget, LongTextsEvictTheOldestEntriesFirst) {
  auto renderer = dejavu_renderer();
  RecordingScene scene;
  constexpr std::size_t kBudget = 1 << 20;
  renderer.set_cache_byte_budget(kBudget);
  renderer.draw_text_run(scene, run_of("short"));
  // 4 KiB texts cost about 100 KiB each laid out: some ten fit.
  for (int i = 0; i < 40; ++i) {
    renderer.draw_text_run(scene, run_of(std::string(4096, static_cast<char>('a' + i % 26)) + std::to_string(i)));
    ASSERT_LE(cached_bytes(renderer), kBudget);
  }
  EXPECT_GT(cached_bytes(renderer), kBudget / 2) << "the budget is used, not emptied";
  const auto c = renderer.take_counters();
  EXPECT_GT(c.text_layout_cache_evictions, 20u);
  EXPECT_GT(c.text_atom_cache_evictions, 0u);
  EXPECT_EQ(scene.runs.size(), 41u);

  // The newest text stays; the first one has gone.
  renderer.draw_text_run(scene, run_of(std::string(4096, static_cast<char>('a' + 39 % 26)) + "39"));
  renderer.draw_text_run(scene, run_of("short"));
  const auto after = renderer.take_counters();
  EXPECT_EQ(after.text_layout_cache_hits, 1u);
  EXPECT_EQ(after.text_layout_cache_misses, 1u);

  // A smaller budget trims at once.
  renderer.set_cache_byte_budget(kBudget / 4);
  EXPECT_LE(cached_bytes(renderer), kBudget / 4);
}

TEST(TextCacheBudget, ATextLargerThanTheBudgetIsDrawnButNotKept) {
  auto renderer = dejavu_renderer();
  RecordingScene scene;
  renderer.set_cache_byte_budget(256 << 10);
  renderer.draw_text_run(scene, run_of("Kick"));
  const std::size_t before = cached_bytes(renderer);
  const std::string huge(64 << 10, 'x');  // 1.5 MiB laid out
  for (int i = 0; i < 2; ++i) {
    renderer.draw_text_run(scene, run_of(huge));
    ASSERT_EQ(scene.runs.size(), 2u + i);
    EXPECT_EQ(scene.runs.back().glyphs.size(), huge.size());
    EXPECT_EQ(cached_bytes(renderer), before) << "neither its atom nor its layout stays";
  }
  // The lookup's result stays usable until the next lookup.
  const tr::TextLayout* layout = renderer.lookup_text_layout(huge, 12.0f);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->caret_stops.size(), huge.size() + 1);
  renderer.take_counters();
  renderer.draw_text_run(scene, run_of("Kick"));
  EXPECT_EQ(renderer.take_counters().text_layout_cache_hits, 1u) << "the small entry was not pushed out";
  EXPECT_EQ(renderer.atom_count(), 1u);
  EXPECT_EQ(renderer.layout_count(), 1u);
}

// A 1 MB paste into a focused text input, then typed characters: each
// keystroke is a new 1 MB text with a 24 MB layout, so eight of them would
// hold 200 MB without the budget. (Each keystroke lays the whole text out
// again, about a second under the sanitizers: eight keep the test short.)
TEST(TextCacheBudget, TypingIntoALongTextKeepsMemoryBounded) {
  auto renderer = dejavu_renderer();
  te::TextInputView item;
  item.text = std::string(1 << 20, 'a');
  item.box = {0, 0, 300, 24};
  item.font_size = 13.0f;
  item.focused = true;
  item.text_colour = item.caret_colour = 0xFF000000u;
  std::size_t characters = item.text.size();
  item.cursor = item.anchor = characters;
  (void)te::text_input_paint(renderer, item, {});
  const std::size_t rss_before = resident_bytes();
  for (int i = 0; i < 8; ++i) {
    item.text.push_back(static_cast<char>('b' + i % 20));
    item.cursor = item.anchor = ++characters;
    const auto steps = te::text_input_paint(renderer, item, {});
    ASSERT_FALSE(steps.empty());
    ASSERT_LE(cached_bytes(renderer), tr::TextRenderer::kCacheByteBudget);
  }
  const std::size_t growth = resident_bytes() - std::min(resident_bytes(), rss_before);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's quarantine holds freed blocks; only the counters count here.
  (void)growth;
#else
  EXPECT_LT(growth, std::size_t{150} << 20);
#endif
}

}  // namespace
