// The text sink of a window's scene over the real text renderer: the texts
// and text inputs of a paint plan become glyph runs in the scene, in paint
// order, between the shapes painted around them.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "../text/text_fixture.h"
#include "gui_runtime/native_plume/generic_runtime/display_scene.h"
#include "scene_fixture.h"

namespace {

using namespace scene_test;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

// One line per scene command: its kind and, for glyph runs, the glyph count,
// the first pen position and the colour.
std::vector<std::string> commands_of(const scn::Scene& scene) {
  // Glyph runs are summarised, fills keep their shape text and every other command becomes
  // "other", so a caret or layer shows up only as a placeholder or a fill.
  std::vector<std::string> out;
  for (const auto& command : scene.commands()) {
    if (const auto* g = std::get_if<scn::DrawGlyphRun>(&command)) {
      const auto& run = g->run;
      const scn::Color colour{run.colour[0], run.colour[1], run.colour[2], run.colour[3]};
      // An empty glyph run reports -1 as its pen position instead of indexing the first glyph.
      out.push_back(fmt::format("glyphs n={} at={},{} size={} {}", run.glyphs.size(),
                                run.glyphs.empty() ? -1.0 : run.glyphs[0].x,
                                run.glyphs.empty() ? -1.0 : run.glyphs[0].y, num(run.font_size), describe(colour)));
    } else if (const auto* f = std::get_if<scn::Fill>(&command)) {
      out.push_back("fill " + describe(f->shape));
    } else {
      out.push_back("other");
    }
  }
  return out;
}

item::Text label(std::string text, PlanRect rect, Rgba colour) {
  item::Text t = text_item(std::move(text), rect);
  t.color = colour;
  return t;
}

// Every input sits in the same box at x 10..210 and y 100..124, with white text, a green "search"
// placeholder, a red caret and blue selection; state is 1 when focused and 0 otherwise.
item::TextInput input(std::string text, bool focused) {
  item::TextInput in;
  in.text = std::move(text);
  in.rect = {10, 100, 210, 124};
  in.font_size = 14.0f;
  in.text_color = kWhite;
  in.placeholder = shared_text("search");
  in.placeholder_color = kGreen;
  in.caret_color = kRed;
  in.selection_color = kBlue;
  in.state = focused ? 1u : 0u;
  return in;
}

struct Encoded {
  std::vector<std::string> commands;
  scn::SceneCounters counters;
};

// Each call starts from a fresh scene, a retained cache of capacity 4, no painters and a 400 x 300
// viewport, so results do not depend on earlier calls.
Encoded encode(gr::scene::TextRunSink& sink, std::vector<paint::PaintPrimitive> items) {
  scn::Scene scene;
  ret::RetainedSurfaceCache cache(4);
  scn::TextRunBatch batch;
  std::vector<gs::SurfaceHoverTarget> targets;
  scn::DisplayListInputs inputs{400, 300, scene, sink, nullptr, cache, batch, targets, {}};
  paint::PaintPlan plan;
  plan.items = std::move(items);
  const auto counters = scn::render_display_list(plan, inputs);
  return {commands_of(scene), counters};
}

TEST(RendererTextSink, TextsAndInputsBecomeGlyphRunsInPaintOrder) {
  auto renderer = text_test::dejavu_renderer();
  gr::RendererTextSink sink(renderer);
  // The glyph expectations need a real font, so the test stops if the bundled one did not load.
  ASSERT_TRUE(sink.has_font());

  item::FillRect body;
  body.rect = {0, 40, 100, 60};
  body.color = kBlue;
  // Glyph pens sit 14 below each box top (0 to 14, 70 to 84, 100 to 114), matching the 14-point
  // size; the focused input's text and the placeholder both start at the input's left edge, x 10.
  const auto encoded = encode(sink, {label("Play", {0, 0, 100, 20}, kWhite), body,
                                     label("Stop", {0, 70, 100, 90}, kGreen), input("kick", true),
                                     input("", false)});
  auto commands = encoded.commands;
  ASSERT_GT(commands.size(), 3u);
  // The caret only has to be a rect fill; replacing it with "caret" keeps its exact geometry out
  // of the expected list.
  EXPECT_EQ(commands[3].rfind("fill rect(", 0), 0u) << commands[3];
  commands[3] = "caret";
  const std::vector<std::string> expected = {
      "glyphs n=4 at=0,14 size=14 #ffffffff",
      "fill rect(0,40,100,60)",
      "glyphs n=4 at=0,84 size=14 #00ff00ff",
      // The focused input: its block caret at the end, then its text.
      "caret",
      "glyphs n=4 at=10,114 size=14 #ffffffff",
      // An empty unfocused input shows its placeholder only.
      "glyphs n=6 at=10,114 size=14 #00ff00ff",
  };
  EXPECT_EQ(commands, expected);
  // Both inputs count, including the empty unfocused one that shows only its placeholder.
  EXPECT_EQ(encoded.counters.scene_text_inputs, 2u);
}

TEST(RendererTextSink, WithoutAFontNothingIsDrawn) {
  // Constructed with no font, so has_font is false and the sink must draw nothing for either texts
  // or inputs.
  corvane::gui_runtime::native_plume::text_renderer::TextRenderer renderer(std::nullopt);
  gr::RendererTextSink sink(renderer);
  EXPECT_FALSE(sink.has_font());
  const auto encoded = encode(sink, {label("Play", {0, 0, 100, 20}, kWhite), input("kick", false)});
  // Joined into one string so a failure shows every command that was drawn.
  EXPECT_TRUE(encoded.commands.empty()) << fmt::format("{}", fmt::join(encoded.commands, " | "));
}

TEST(RendererTextSink, RunFieldsCarryOverWithTheirAlignment) {
  namespace tr = corvane::gui_runtime::native_plume::text_renderer;
  const struct {
    std::uint8_t byte;
    tr::TextAlign align;
  } cases[] = {{0, tr::TextAlign::Start}, {1, tr::TextAlign::Center}, {2, tr::TextAlign::End}, {9, tr::TextAlign::End}};
  for (const auto& c : cases) {
    // Every other field uses a distinct value, so each check below shows that the field is copied
    // across unchanged.
    const scn::TextRun in{.bounded = 0, .max_width = 80, .text = shared_text("x"), .x = 3, .top_y = 4,
                          .font_size = 12, .colour = 0x11223344u, .alignment = c.byte};
    const tr::TextRun out = gr::to_renderer_run(in);
    EXPECT_EQ(out.alignment, c.align) << int(c.byte);
    EXPECT_EQ(out.bounded, 0u);
    EXPECT_EQ(out.max_width, 80.0f);
    EXPECT_EQ(out.text, in.text);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.top_y, 4.0f);
    EXPECT_EQ(out.font_size, 12.0f);
    EXPECT_EQ(out.colour, 0x11223344u);
  }
}

}  // namespace
