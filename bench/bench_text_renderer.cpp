// Text runs of a sample list: a frame of 60 file names drawn through the text
// renderer while the caches are warm (every lookup a hit), a stream of new
// names that keeps the caches evicting, and rasterising a frame's glyphs into
// a fresh atlas. A warm frame must cost far less than laying its text out.
// Glyph quads at fractional pen positions (each glyph at the quarter-pixel
// phase it lands on): a 40-glyph run per frame with the atlas warm (goal:
// within 1.2x of whole-pixel rasterisation), and the first frame of a
// 2,000-glyph page into a cold atlas. A keystroke into a focused text input
// holding 1 MB (the text is laid out again whole each time; the caches' byte
// budget keeps the memory bounded): time per keystroke, and the resident
// memory growth over 50 keystrokes after the paste (goal: under 150 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <fstream>

#include "gui_runtime/native_plume/text_edit/layout.h"
#include "gui_runtime/native_plume/text_renderer/glyph_atlas.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace {

namespace tr = corvane::gui_runtime::native_plume::text_renderer;

struct NullScene : tr::GlyphRunSink {
  std::size_t glyphs = 0;
  std::vector<tr::GlyphRun> kept;
  bool keep = false;
  void draw_glyph_run(tr::GlyphRun run) override {
    glyphs += run.glyphs.size();
    if (keep) kept.push_back(std::move(run));
  }
};

tr::TextRenderer renderer() {
  ::setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  return tr::init_text_renderer(tr::FontConfig{});
}

std::vector<tr::TextRun> frame(int first) {
  std::vector<tr::TextRun> runs;
  for (int i = 0; i < 60; ++i) {
    runs.push_back(tr::TextRun{.bounded = 1,
                               .max_width = 400.0f,
                               .text = std::make_shared<const std::string>("Drums/Kicks/kick_heavy_room_" +
                                                                           std::to_string(first + i) + ".wav"),
                               .x = 8.0f,
                               .top_y = 24.0f * static_cast<float>(i),
                               .font_size = 13.0f,
                               .colour = 0xffe0e0e0u});
  }
  return runs;
}

void BM_WarmFrame(benchmark::State& state) {
  auto r = renderer();
  NullScene scene;
  const auto runs = frame(0);
  for (const auto& run : runs) r.draw_text_run(scene, run);
  for (auto _ : state) {
    for (const auto& run : runs) r.draw_text_run(scene, run);
  }
  benchmark::DoNotOptimize(scene.glyphs);
}
BENCHMARK(BM_WarmFrame);

void BM_NewTextEveryFrame(benchmark::State& state) {
  auto r = renderer();
  NullScene scene;
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto runs = frame(next);
    next += 60;
    state.ResumeTiming();
    for (const auto& run : runs) r.draw_text_run(scene, run);
  }
  benchmark::DoNotOptimize(scene.glyphs);
}
BENCHMARK(BM_NewTextEveryFrame);

void BM_RasteriseFrameIntoFreshAtlas(benchmark::State& state) {
  auto r = renderer();
  NullScene scene;
  scene.keep = true;
  for (const auto& run : frame(0)) r.draw_text_run(scene, run);
  std::vector<tr::GlyphQuad> quads;
  for (auto _ : state) {
    tr::GlyphAtlas atlas;
    quads.clear();
    for (const auto& run : scene.kept) atlas.append_quads(run, 1.5f, quads);
    benchmark::DoNotOptimize(atlas.pixels().data());
  }
}
BENCHMARK(BM_RasteriseFrameIntoFreshAtlas);

// 40 glyphs: a file name of 40 characters, its run starting at a fractional x.
std::vector<tr::GlyphRun> glyph_runs(tr::TextRenderer& r, int lines, float x) {
  NullScene scene;
  scene.keep = true;
  for (int i = 0; i < lines; ++i) {
    const std::string text = "Loops/Breaks/amen_break_170bpm_" + std::to_string(1000 + i) + ".wav";
    r.draw_text_run(scene, tr::TextRun{.text = std::make_shared<const std::string>(text.substr(0, 40)),
                                       .x = x,
                                       .top_y = 17.3f * static_cast<float>(i),
                                       .font_size = 13.0f,
                                       .colour = 0xffe0e0e0u});
  }
  return std::move(scene.kept);
}

void BM_GlyphQuads_WarmRun40(benchmark::State& state) {
  auto r = renderer();
  const auto runs = glyph_runs(r, 1, 8.37f);
  tr::GlyphAtlas atlas;
  std::vector<tr::GlyphQuad> quads;
  atlas.append_quads(runs[0], 1.0f, quads);
  for (auto _ : state) {
    quads.clear();
    atlas.append_quads(runs[0], 1.0f, quads);
    benchmark::DoNotOptimize(quads.data());
  }
  state.counters["glyphs"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_GlyphQuads_WarmRun40);

void BM_GlyphQuads_ColdPage2000(benchmark::State& state) {
  auto r = renderer();
  const auto runs = glyph_runs(r, 50, 8.37f);
  std::vector<tr::GlyphQuad> quads;
  for (auto _ : state) {
    tr::GlyphAtlas atlas;
    quads.clear();
    for (const auto& run : runs) atlas.append_quads(run, 1.0f, quads);
    benchmark::DoNotOptimize(atlas.pixels().data());
  }
  state.counters["glyphs"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_GlyphQuads_ColdPage2000)->Unit(benchmark::kMillisecond);

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void BM_KeystrokeIntoA1MbText(benchmark::State& state) {
  namespace te = corvane::gui_runtime::native_plume::text_edit::layout;
  auto r = renderer();
  te::TextInputView item;
  item.text = std::string(1 << 20, 'a');
  item.box = {0, 0, 300, 24};
  item.font_size = 13.0f;
  item.focused = true;
  std::uint64_t characters = item.text.size();
  item.cursor = item.anchor = characters;
  benchmark::DoNotOptimize(te::text_input_paint(r, item, {}));
  const std::size_t before = resident_bytes();
  std::size_t keystrokes = 0;
  for (auto _ : state) {
    item.text.push_back(static_cast<char>('b' + keystrokes++ % 20));
    item.cursor = item.anchor = ++characters;
    benchmark::DoNotOptimize(te::text_input_paint(r, item, {}));
  }
  const std::size_t after = resident_bytes();
  state.counters["rss_growth_MB"] = static_cast<double>(after > before ? after - before : 0) / (1 << 20);
  state.counters["cached_MB"] = static_cast<double>(r.atom_bytes() + r.layout_bytes()) / (1 << 20);
}
BENCHMARK(BM_KeystrokeIntoA1MbText)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
