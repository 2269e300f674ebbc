// Geometry of a single-line text input: which part of the text is visible
// (scrolled so that the end of the selection stays inside the box), where the
// selection highlight and the block caret go, and the ordered paint steps of
// one input, from the caret stops of the text renderer's layout.
//
// Cursor and anchor are character indices. A selection includes the character
// at the larger index: the caret is a block over one character cell, so the
// character under it counts as selected.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace corvane::gui_runtime::native_plume::text_edit::layout {

using text_renderer::CaretStop;
using text_renderer::TextRenderer;
using text_renderer::TextRun;

// Byte offsets into the text.
struct TextEditState {
  std::uint64_t selection_start = 0;
  std::uint64_t selection_end = 0;  // the cursor when nothing is selected
  std::uint64_t scroll_start = 0;   // first visible byte
};

struct SelectionSpan {
  float x0 = 0.0f, x1 = 0.0f;  // relative to the box's left edge, x0 <= x1
};

struct TextEditWindow {
  // Byte offsets relative to window_start; x relative to the window origin,
  // within 0..box width.
  std::vector<CaretStop> visible_caret_stops;
  std::optional<SelectionSpan> selection_span;
  float caret_x = 0.0f;  // relative to the box's left edge, within 0..box width
  std::uint64_t window_start = 0;  // the visible slice is [window_start, window_end)
  std::uint64_t window_end = 0;
};

struct SelectionBytes {
  std::uint64_t cursor_byte = 0;
  std::uint64_t start = 0;  // the selected bytes are [start, end)
  std::uint64_t end = 0;
  bool has_selection = false;
};

SelectionBytes selection_bytes(std::string_view text, std::uint64_t cursor, std::uint64_t anchor);

// Clamps each offset to the text length and moves it back to the start of the
// character it falls in.
void clamp_edit_positions(TextEditState& state, std::string_view text);

// The visible window for a box `box_width` wide; updates state.scroll_start.
TextEditWindow text_edit_window(TextRenderer& renderer, TextEditState& state, std::string_view text, float font_size,
                                float box_width);

namespace cursor_stops {
// `stops` are the layout's stops from the window's first to its last index.
std::vector<CaretStop> visible_caret_stops(std::span<const CaretStop> stops, std::uint64_t window_start,
                                           float scroll_x, float box_width);
}  // namespace cursor_stops

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Rect&) const = default;
};

// A rectangle to fill with one packed RGBA8 colour (red in the lowest byte).
struct FilledRect {
  Rect rect;
  std::uint32_t colour = 0;
  bool operator==(const FilledRect&) const = default;
};

// What drawing a text input reads from its paint item.
struct TextInputView {
  std::string text;
  std::uint64_t cursor = 0;  // character indices
  std::uint64_t anchor = 0;
  std::optional<float> baseline_offset;  // from the box top; absent: the font size
  Rect box;                               // logical pixels
  std::shared_ptr<const std::string> placeholder;  // may be null
  float font_size = 0.0f;
  std::uint32_t text_colour = 0;
  std::uint32_t placeholder_colour = 0;
  std::uint32_t selection_colour = 0;
  std::uint32_t caret_colour = 0;
  bool focused = false;
};

// The frame's animation clock, which drives the caret pulse.
struct AnimationClock {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
};

// The highlight for a span (relative to the box's left edge), clamped to the box.
std::optional<Rect> selection_rect(const TextInputView& item, float span_x0, float span_x1);

// The block caret at absolute x `caret_x`, its alpha pulsing between 0.42 and
// 0.70 of the caret colour's at 0.85 cycles per second.
std::optional<FilledRect> caret_rect(const TextInputView& item, float caret_x, AnimationClock clock);

// One paint step of a text input: a filled rectangle or a text run.
using TextInputPaint = std::variant<FilledRect, TextRun>;

// The paint steps of one input, in drawing order (selection, caret, text; for
// an empty text, placeholder then caret). Runs go to the renderer's
// draw_text_run, rectangles to the scene's rectangle fill.
std::vector<TextInputPaint> text_input_paint(TextRenderer& renderer, const TextInputView& item, AnimationClock clock);

}  // namespace corvane::gui_runtime::native_plume::text_edit::layout
