/*
 * Collects text runs into a reused batch, hands them to the text renderer in one call per flush,
 * and converts a Text item into a run.
 */
#include "gui_runtime/native_plume/generic_runtime/scene/text_runs.h"

#include <algorithm>
#include <utility>

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

void push_text_run(TextRunBatch& batch, TextRun run) {
  if (batch.inline_count < TextRunBatch::kInlineRuns) {
    batch.inline_runs[batch.inline_count++] = std::move(run);  // releases what an earlier frame left
  } else {
    batch.overflow.push_back(std::move(run));
  }
}

void flush_text_runs(Scene& scene, TextRunSink& text, TextRunBatch& batch, SceneCounters& counters) {
  if (batch.empty()) return;
  // Runs are counted before drawing, with a saturating add so the counter cannot wrap.
  saturating_add(counters.scene_text_runs, batch.size());
  text.draw_text_runs(scene, std::span<const TextRun>(batch.inline_runs.data(), batch.inline_count), batch.overflow);
  // A flush only resets the count; inline slots keep their old runs until they are overwritten, or
  // until clear_text_runs resets every slot.
  batch.inline_count = 0;
  batch.overflow.clear();
}

void clear_text_runs(TextRunBatch& batch) {
  for (TextRun& run : batch.inline_runs) run = TextRun{};
  batch.inline_count = 0;
  batch.overflow.clear();
}

TextRun text_run_from_item(const gui::paint::item::Text& text) {
  const auto& r = text.rect;
  TextRun run;
  run.bounded = 1;
  // A rectangle with x1 below x0 gives a width of 0, not a negative one.
  run.max_width = std::max(r.x1 - r.x0, 0.0f);
  run.text = text.text;
  run.x = r.x0;
  // With y0 = 10, baseline_offset = 20 and font_size = 16, top_y is 14, so the baseline lies at
  // 30; without a baseline, top_y is 10 and the baseline lies at 26.
  run.top_y = text.baseline_given ? r.y0 + text.baseline_offset - text.font_size : r.y0;
  run.font_size = text.font_size;
  run.colour = text.color.packed();
  run.alignment = text.alignment;
  return run;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
