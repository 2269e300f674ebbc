// The single-line text input's editing model: a UTF-8 text with a cursor and
// an anchor counted in characters, its inclusive selection rule, the word
// rules, the input filter and every editing operation.
//
// Indices may lie beyond the character count n; every operation treats such
// an index as n. Characters are walked by their UTF-8 lead bytes and every
// byte offset is clamped to the text's length, so no operation reads or cuts
// outside the text, whatever bytes it holds. The widget keeps the text valid
// UTF-8 (it validates on entry), where this walk and Unicode agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/widget/widget.h"

namespace corvane::widgets::primitives::text_input {

using gui::widget::NavigationKey;
using gui::widget::TextEditCommand;

struct TextInputModel {
  std::string text;
  std::uint64_t cursor = 0;
  std::uint64_t anchor = 0;
  friend bool operator==(const TextInputModel&, const TextInputModel&) = default;
};

// Characters [start, end) of the selection; empty when start == end.
struct SelectionRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool empty() const { return start == end; }
  friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
};

// ---- Characters -------------------------------------------------------------

// The number of characters, walked by lead bytes as char_to_byte_offset does.
std::uint64_t char_count(std::string_view text);

// The byte offset of character `index`: below 0x80 a character takes one
// byte, below 0xE0 two, below 0xF0 three, else four. The text's length when
// the index is at or beyond the end; never more than the length.
std::size_t char_to_byte_offset(std::string_view text, std::uint64_t index);

// A copy of `text` when it is valid UTF-8, else a lossy copy with U+FFFD in
// place of each ill-formed sequence.
std::string validated_text(std::string text);

// ---- Selection and words ----------------------------------------------------

// The inclusive rule: with c = min(cursor, n) and a = min(anchor, n), empty
// when c == a, else min(c, a) up to min(n, max(c, a) + 1).
SelectionRange selection_range(const TextInputModel& model);

// The selected characters; none when the selection is empty.
std::optional<std::string_view> selected_text(const TextInputModel& model);

// Alphabetic or numeric in the Unicode sense, or "_".
bool is_word_char(char32_t c);

// The largest index below the cursor where a word starts; 0 when none.
std::uint64_t previous_word_start(std::string_view text, std::uint64_t cursor);
// The smallest index above the cursor that ends a word; n when none.
std::uint64_t next_word_end(std::string_view text, std::uint64_t cursor);

// ---- Moves ------------------------------------------------------------------

void move_left(TextInputModel& model, bool extend);
void move_right(TextInputModel& model, bool extend);

// Selects the run of word characters at (or ending right before) character
// `index`; answers whether a word was selected. Otherwise the caret is put at
// the index.
bool select_word_at(TextInputModel& model, std::uint64_t index);

// ---- Editing (each answers whether the text changed) ------------------------

// Tab becomes a space; other characters below U+0020, U+007F to U+009F and
// byte sequences that are not Unicode scalar values are dropped.
std::string sanitize_input_text(std::string_view text);

bool insert_text(TextInputModel& model, std::string_view text, std::optional<std::uint64_t> max_chars);
bool delete_selection(TextInputModel& model);
bool delete_backward(TextInputModel& model);
bool delete_forward(TextInputModel& model);
bool delete_word_backward(TextInputModel& model);
bool delete_word_forward(TextInputModel& model);

bool apply_text_edit_command(TextInputModel& model, const TextEditCommand& command,
                             std::optional<std::uint64_t> max_chars);
// Left, Right, Home, End, Backspace and Delete; other keys do nothing.
bool apply_navigation_key(TextInputModel& model, NavigationKey key);

}  // namespace corvane::widgets::primitives::text_input
