/*
 * Works out what a single-line text input shows and paints. selection_bytes turns character
 * indices into byte offsets. text_edit_window uses the renderer's caret stops to choose a scroll
 * that keeps the selection end inside the box, then finds the visible byte range and the caret and
 * highlight x. text_input_paint turns that result into highlight, caret and text-run steps.
 * Positions in TextEditState are byte offsets snapped to character starts, while the view's cursor
 * and anchor are characters; the scroll is recomputed from zero on every paint.
 */
#include "gui_runtime/native_plume/text_edit/layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui_runtime/native_plume/text_renderer/utf8_walk.h"
#include "support/saturating.h"

namespace corvane::gui_runtime::native_plume::text_edit::layout {

namespace {

using text_renderer::Utf8Walk;

bool is_positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// Negative positions count as the run's start.
float at_least_zero(float x) { return x < 0.0f ? 0.0f : x; }

// Byte offset of character `index` (the text length past the last character).
std::uint64_t byte_of_character(std::string_view text, std::uint64_t index) {
  // Example: for "aé" (é is two bytes), index 1 gives 1 and index 2 gives 3, the text length.
  std::uint64_t k = 0;
  for (Utf8Walk w(text); !w.done(); w.next()) {
    if (k == index) return w.offset();
    ++k;
  }
  return text.size();
}

std::uint64_t character_start(std::string_view text, std::uint64_t offset) {
  // Offsets at or past the end clamp to the length; otherwise the last character start not after
  // the offset is kept, so byte 2 of "aé" goes back to 1.
  if (offset >= text.size()) return text.size();
  std::uint64_t start = 0;
  for (Utf8Walk w(text); !w.done(); w.next()) {
    if (w.offset() > offset) break;
    start = w.offset();
  }
  return start;
}

// The x of the stop at byte `b`, else of the last finite stop before it, else 0.
float x_at(std::span<const CaretStop> stops, std::uint64_t b) {
  std::optional<float> before;
  for (const auto& s : stops) {
    // An exact finite match wins; otherwise the last finite stop at or before `b` in iteration
    // order is used, so an offset inside a character takes that character's start x.
    if (s.byte_offset == b && std::isfinite(s.x)) return at_least_zero(s.x);
    if (s.byte_offset <= b && std::isfinite(s.x)) before = at_least_zero(s.x);
  }
  return before.value_or(0.0f);
}

float clamp_finite(float v, float lo, float hi) {
  // Non-finite values go to the lower bound instead of through std::clamp.
  if (!std::isfinite(v)) return lo;
  return std::clamp(v, lo, hi);
}

}  // namespace

SelectionBytes selection_bytes(std::string_view text, std::uint64_t cursor, std::uint64_t anchor) {
  const std::uint64_t n = text_renderer::character_count(text);
  // Indices past the end are clamped to the character count first.
  const std::uint64_t c = std::min(cursor, n), a = std::min(anchor, n);
  SelectionBytes out;
  out.has_selection = c != a;
  out.cursor_byte = byte_of_character(text, c);
  out.start = byte_of_character(text, std::min(c, a));
  // The end is one character past the larger index, so the character under the block caret is
  // included: cursor 1 and anchor 3 in "abcd" select bytes 1 to 4, which is "bcd". At the last
  // index the +1 is capped at n, so the range ends at the text length.
  out.end = out.has_selection ? byte_of_character(text, std::min(std::max(c, a) + 1, n)) : out.cursor_byte;
  return out;
}

void clamp_edit_positions(TextEditState& state, std::string_view text) {
  state.selection_start = character_start(text, state.selection_start);
  state.selection_end = character_start(text, state.selection_end);
  state.scroll_start = character_start(text, state.scroll_start);
}

namespace cursor_stops {
std::vector<CaretStop> visible_caret_stops(std::span<const CaretStop> stops, std::uint64_t window_start,
                                           float scroll_x, float box_width) {
  std::vector<CaretStop> out;
  out.reserve(stops.size());
  for (const auto& s : stops) {
    // Offsets before the window start count as 0; x is shifted by the scroll and clamped to the
    // box, and non-finite results are placed at 0.
    const std::uint64_t rel = s.byte_offset > window_start ? s.byte_offset - window_start : 0;
    const float x = at_least_zero(s.x) - scroll_x;
    out.push_back({rel, std::isfinite(x) ? std::clamp(x, 0.0f, box_width) : 0.0f});
  }
  return out;
}
}  // namespace cursor_stops

TextEditWindow text_edit_window(TextRenderer& renderer, TextEditState& state, std::string_view text, float font_size,
                                float box_width) {
  clamp_edit_positions(state, text);
  // The margin scales with the font but stays between 4 and 12: 16 px text gives 5.6, 40 px gives
  // 12, and an unusable font size gives 4.
  const float margin = std::clamp(is_positive_finite(font_size) ? 0.35f * font_size : 0.35f, 4.0f, 12.0f);
  const float usable = is_positive_finite(box_width) ? box_width : 1.0f;

  std::vector<CaretStop> fallback_stops;
  std::span<const CaretStop> stops;
  const text_renderer::TextLayout* layout = nullptr;
  // Without a usable font size or a font, the only stop is the text end at x 0, so nothing
  // scrolls.
  if (is_positive_finite(font_size) && renderer.font()) layout = renderer.lookup_text_layout(text, font_size);
  if (layout != nullptr) {
    stops = layout->caret_stops;
  } else {
    fallback_stops.push_back({text.size(), 0.0f});
    stops = fallback_stops;
  }

  const float w = x_at(stops, state.selection_end);
  float v = x_at(stops, state.scroll_start);
  // The selection end is kept at least a margin from either edge. Example: with a box of 100, a
  // margin of 6, the end at 150 and the scroll at 0, 150 > 94, so the scroll moves to 56. With the
  // end at 10 and the scroll at 20, -10 < 6, so the scroll moves back to 4.
  if (w - v > usable - margin) {
    v = std::max(w - (usable - margin), 0.0f);
  } else if (w - v < margin) {
    v = std::max(w - margin, 0.0f);
  }

  // Snap the scroll position back to a character boundary.
  std::uint64_t scroll = 0;
  // The scroll becomes the last stop at or left of v, so u is at most v and the left edge always
  // falls on a character start.
  if (!stops.empty() && std::isfinite(v) && v >= at_least_zero(stops.front().x)) {
    for (const auto& s : stops) {
      if (!std::isfinite(s.x) || at_least_zero(s.x) > v) break;
      scroll = s.byte_offset;
    }
  }
  state.scroll_start = scroll;
  const float u = x_at(stops, scroll);

  // g is the stop where the window begins; if the scroll byte has no stop, the last stop is used.
  std::size_t g = stops.size() - 1;
  for (std::size_t k = 0; k < stops.size(); ++k) {
    if (stops[k].byte_offset == scroll) {
      g = k;
      break;
    }
  }
  std::size_t i = g;
  // The window grows while the next stop lies within the usable width measured from u.
  while (i + 1 < stops.size()) {
    const float d = at_least_zero(stops[i + 1].x) - u;
    if (std::isfinite(d) && d <= usable) {
      ++i;
      continue;
    }
    // Even a box narrower than one character shows that character.
    if (i == g && std::isfinite(d)) i = g + 1;
    break;
  }

  TextEditWindow out;
  out.window_start = stops[g].byte_offset;
  out.window_end = stops[i].byte_offset;
  // Passes the stops from g to i inclusive, rebased to the window start and to u.
  out.visible_caret_stops = cursor_stops::visible_caret_stops(stops.subspan(g, i - g + 1), out.window_start, u, usable);
  // Measured from the snapped scroll u rather than v, then held inside the box.
  out.caret_x = clamp_finite(w - u, 0.0f, usable);
  const std::uint64_t lo = std::min(state.selection_start, state.selection_end);
  const std::uint64_t hi = std::max(state.selection_start, state.selection_end);
  // A highlight is made only for a non-empty byte range; its ends go through the same stop lookup
  // as the caret.
  if (lo < hi) {
    const float a = clamp_finite(x_at(stops, lo) - u, 0.0f, usable);
    const float b = clamp_finite(x_at(stops, hi) - u, 0.0f, usable);
    out.selection_span = SelectionSpan{std::min(a, b), std::max(a, b)};
  }
  return out;
}

std::optional<Rect> selection_rect(const TextInputView& item, float span_x0, float span_x1) {
  if (!std::isfinite(span_x0) || !std::isfinite(span_x1) || !(span_x0 < span_x1)) return std::nullopt;
  const Rect& b = item.box;
  // Span ends are box-relative, so the box's left edge is added and the result is clamped into the
  // box horizontally; the full box height is used.
  const Rect r{std::clamp(b.x0 + span_x0, b.x0, b.x1), b.y0, std::clamp(b.x0 + span_x1, b.x0, b.x1), b.y1};
  if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) return std::nullopt;
  return r;
}

namespace {

bool box_drawable(const Rect& b) {
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1) &&
         std::isfinite(b.x1 - b.x0) && std::isfinite(b.y1 - b.y0) && b.x0 < b.x1 && b.y0 < b.y1;
}

}  // namespace

std::optional<FilledRect> caret_rect(const TextInputView& item, float caret_x, AnimationClock clock) {
  const Rect& b = item.box;
  if (!std::isfinite(caret_x) || !is_positive_finite(item.font_size) || !box_drawable(b)) return std::nullopt;
  const float s = item.font_size;

  const double t = static_cast<double>(clock.secs) + static_cast<double>(clock.nanos) / 1e9;
  // A sine at 0.85 cycles per second, mapped from -1..1 onto 0.42..0.70 as a factor on the
  // colour's alpha.
  const double f = std::clamp((std::sin(t * 2.0 * std::numbers::pi * 0.85) + 1.0) * 0.5 * 0.28 + 0.42, 0.0, 1.0);
  // With red in the lowest byte, the top byte is the alpha; at the pulse's low point an alpha of
  // 255 becomes about 107.
  const std::uint32_t a = item.caret_colour >> 24;
  const auto alpha =
      static_cast<std::uint32_t>(std::clamp(support::saturating_round<std::int64_t>(a * f), std::int64_t{0}, std::int64_t{255}));

  const float bw = std::max(b.x1 - b.x0, 0.0f), bh = std::max(b.y1 - b.y0, 0.0f);
  if (bw == 0.0f || bh == 0.0f) return std::nullopt;
  // The block is 0.62 of the font size wide and 1.15 high, each within fixed limits and never
  // larger than the box; 16 px text gives a 9.92 by 18.4 block.
  const float cw = std::min(bw, std::clamp(0.62f * s, 7.0f, 12.0f));
  const float ch = std::min(bh, std::clamp(1.15f * s, 12.0f, 24.0f));
  // The left edge is held so the whole block fits in the box, and the block is centred vertically.
  const float left = std::clamp(caret_x, b.x0, std::max(b.x0, b.x1 - cw));
  const float top = b.y0 + (bh - ch) * 0.5f;
  // The caret colour's channels are kept and only its alpha is replaced.
  return FilledRect{Rect{left, top, left + cw, top + ch}, (item.caret_colour & 0x00FFFFFFu) | alpha << 24};
}

std::vector<TextInputPaint> text_input_paint(TextRenderer& renderer, const TextInputView& item, AnimationClock clock) {
  std::vector<TextInputPaint> out;
  const Rect& b = item.box;
  const float s = item.font_size;
  if (!is_positive_finite(s) || !box_drawable(b)) return out;
  const float box_width = b.x1 - b.x0;

  const auto run_of = [&](std::shared_ptr<const std::string> text, std::uint32_t colour) {
    TextRun run;
    run.bounded = 1;
    run.max_width = box_width;
    run.text = std::move(text);
    run.x = b.x0;
    // With no baseline offset the run's top is the box top; otherwise the run's top sits one font
    // size above a baseline that lies baseline_offset below the box top.
    run.top_y = b.y0 + item.baseline_offset.value_or(s) - s;
    run.font_size = s;
    run.colour = colour;
    run.alignment = text_renderer::TextAlign::Start;
    return run;
  };

  if (item.text.empty()) {
    // Empty text draws the placeholder if there is one and, when focused, a caret at the box's
    // left edge.
    if (item.placeholder) out.emplace_back(run_of(item.placeholder, item.placeholder_colour));
    if (item.focused) {
      if (auto caret = caret_rect(item, b.x0, clock)) out.emplace_back(*caret);
    }
    return out;
  }

  // Unfocused text is drawn whole, bounded by the run's max width, with no scroll and no caret.
  if (!item.focused) {
    out.emplace_back(run_of(std::make_shared<const std::string>(item.text), item.text_colour));
    return out;
  }

  // The scroll is worked out afresh on every draw, from the text's start.
  const SelectionBytes sel = selection_bytes(item.text, item.cursor, item.anchor);
  // The window is chosen around the selection's end byte, which for a selection lies one character
  // past the larger index, not at the cursor.
  TextEditState state{sel.start, sel.end, 0};
  const TextEditWindow window = text_edit_window(renderer, state, item.text, s, box_width);

  if (window.selection_span) {
    if (auto r = selection_rect(item, window.selection_span->x0, window.selection_span->x1)) {
      out.emplace_back(FilledRect{*r, item.selection_colour});
    }
  }

  float caret = window.caret_x;
  // With a selection, the caret goes at the cursor's own stop in the visible window. It is placed
  // at 0 when the cursor lies left of the window, and at the last visible stop when the cursor has
  // no visible stop of its own.
  if (sel.has_selection) {
    const auto& stops = window.visible_caret_stops;
    if (sel.cursor_byte < window.window_start) {
      caret = 0.0f;
    } else {
      const std::uint64_t rel = sel.cursor_byte - window.window_start;
      const auto it = std::find_if(stops.begin(), stops.end(), [&](const CaretStop& st) { return st.byte_offset == rel; });
      caret = it != stops.end() ? it->x : stops.empty() ? 0.0f : stops.back().x;
    }
  }
  if (auto c = caret_rect(item, b.x0 + caret, clock)) out.emplace_back(*c);

  // Only a non-empty visible slice is drawn, as a single run starting at the box's left edge.
  if (window.window_start < window.window_end) {
    auto slice = std::make_shared<const std::string>(
        std::string_view(item.text).substr(window.window_start, window.window_end - window.window_start));
    out.emplace_back(run_of(std::move(slice), item.text_colour));
  }
  return out;
}

}  // namespace corvane::gui_runtime::native_plume::text_edit::layout
