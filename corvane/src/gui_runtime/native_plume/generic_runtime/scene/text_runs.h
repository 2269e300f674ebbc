// Text waiting to be drawn: consecutive Text items of a paint plan are
// collected into runs and handed to the window's text renderer in one call
// per flush, so paint order holds (text painted before a shape is drawn
// before it) while neighbouring texts are drawn together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/scene/counters.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

// One text for the text renderer. With `bounded` the renderer aligns the run
// within `max_width` (0 start, 1 centre, any other value end; the offset is
// clamped at 0). The baseline lies at top_y + font_size. The colour is packed
// RGBA, red in the lowest byte.
struct TextRun {
  std::uint32_t bounded = 1;
  float max_width = 0.0f;
  gui::paint::SharedText text;
  float x = 0.0f;
  float top_y = 0.0f;
  float font_size = 0.0f;
  std::uint32_t colour = 0;
  std::uint8_t alignment = 0;
};

// Time since the window's runtime started (the caret blinks by it); zero when
// the clock went backwards.
struct ElapsedTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// The window's text renderer as the scene encoding uses it. The renderer
// turns texts into glyphs inside the given scene.
class TextRunSink {
 public:
  virtual ~TextRunSink() = default;
  // Whether a font is loaded (without one nothing can be drawn).
  virtual bool has_font() const = 0;
  // One flush: the runs in order, the inline part first, then the overflow.
  virtual void draw_text_runs(Scene& scene, std::span<const TextRun> inline_runs,
                              std::span<const TextRun> overflow_runs) = 0;
  // A single run drawn at once (the texts of retained frames).
  virtual void draw_text_run(Scene& scene, const TextRun& run) = 0;
  // A text input with its text, selection, placeholder and caret.
  virtual void draw_text_input(Scene& scene, const gui::paint::item::TextInput& input, ElapsedTime elapsed) = 0;
};

// The runs of one window, reused every frame: 64 inline slots, then an
// overflow list for the runs beyond the 64th.
struct TextRunBatch {
  static constexpr std::size_t kInlineRuns = 64;
  std::array<TextRun, kInlineRuns> inline_runs{};
  std::size_t inline_count = 0;
  std::vector<TextRun> overflow;

  std::size_t size() const { return inline_count + overflow.size(); }
  bool empty() const { return size() == 0; }
};

void push_text_run(TextRunBatch& batch, TextRun run);
// Hands every waiting run to the text renderer (one call) and counts them in
// `scene_text_runs`; an empty batch does nothing.
void flush_text_runs(Scene& scene, TextRunSink& text, TextRunBatch& batch, SceneCounters& counters);
void clear_text_runs(TextRunBatch& batch);

// The run of a Text item: the width of its rectangle, its left edge, and a
// top one font size above the baseline (which lies `baseline_offset` below
// the rectangle's top when given, else one font size below it).
TextRun text_run_from_item(const gui::paint::item::Text& text);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
