/*
 * Implements single-line text editing over a UTF-8 string with a cursor and an anchor, both
 * counted in characters, not bytes. Most operations recount the characters and clamp cursor and
 * anchor into 0..n, so indexes past the end are tolerated. A selection runs from the smaller index
 * through the larger one inclusive, so a cursor resting on a word's last character covers it. Word
 * motions classify each character once through word_flags, and insertion filters control
 * characters and respects an optional character limit. The two apply functions dispatch to these
 * helpers and return true only for edits.
 */
#include "widgets/primitives/text_input/model.h"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

#include "support/text.h"
#include "support/utf8_text.h"

namespace corvane::widgets::primitives::text_input {

namespace {

// Sequence length from the first byte: below 0x80 one, below 0xE0 two, below 0xF0 three, otherwise
// four. next_offset clamps to the text end, so a sequence cut short at the end counts as one
// character.
std::size_t lead_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The byte offset after the character that starts at `pos`.
std::size_t next_offset(std::string_view text, std::size_t pos) {
  return std::min(text.size(), pos + lead_length(static_cast<unsigned char>(text[pos])));
}

// Per character: whether it is a word character. A byte run that is not a
// well-formed character counts as a non-word character.
std::vector<bool> word_flags(std::string_view text) {
  // Example: "ab c" yields true, true, false, true: one flag per character, so flag indexes match
  // cursor indexes.
  std::vector<bool> flags;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t next = next_offset(text, pos);
    const std::string_view unit = text.substr(pos, next - pos);
    const auto decoded = support::decode_utf8(unit);
    flags.push_back(decoded && decoded->length == unit.size() && is_word_char(decoded->code));
    pos = next;
  }
  return flags;
}

std::uint64_t clamped(std::uint64_t index, std::uint64_t n) { return std::min(index, n); }

// An index past the end maps to the byte size, so an end beyond the text erases through to the
// end.
void erase_chars(TextInputModel& model, std::uint64_t start, std::uint64_t end) {
  const std::size_t b0 = char_to_byte_offset(model.text, start);
  const std::size_t b1 = char_to_byte_offset(model.text, end);
  if (b1 > b0) model.text.erase(b0, b1 - b0);
}

// Removes a non-empty selection and puts the caret at its start.
bool erase_selection(TextInputModel& model) {
  const SelectionRange sel = selection_range(model);
  if (sel.empty()) return false;
  erase_chars(model, sel.start, sel.end);
  model.cursor = model.anchor = sel.start;
  return true;
}

// C0 controls, DEL and the C1 range.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// Uses the same stepping as char_to_byte_offset, so character counts and byte offsets agree.
std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = next_offset(text, pos)) ++n;
  return n;
}

std::size_t char_to_byte_offset(std::string_view text, std::uint64_t index) {
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < index && pos < text.size(); ++i) pos = next_offset(text, pos);
  return pos;
}

// Valid UTF-8 is returned unchanged; anything else goes through support::utf8::lossy.
std::string validated_text(std::string text) {
  if (support::utf8::is_valid(text)) return text;
  return support::utf8::lossy(text);
}

// Example: with cursor 2 and anchor 5 the range is 2..6, covering characters 2 through 5. Equal
// indexes give an empty range at the cursor. The end is capped at n, so cursor 3 and anchor n give
// 3..n.
SelectionRange selection_range(const TextInputModel& model) {
  const std::uint64_t n = char_count(model.text);
  const std::uint64_t c = clamped(model.cursor, n);
  const std::uint64_t a = clamped(model.anchor, n);
  if (c == a) return {c, c};
  return {std::min(c, a), std::min(n, std::max(c, a) + 1)};
}

// The view points into model.text and is valid only until the text changes.
std::optional<std::string_view> selected_text(const TextInputModel& model) {
  const SelectionRange sel = selection_range(model);
  if (sel.empty()) return std::nullopt;
  const std::size_t b0 = char_to_byte_offset(model.text, sel.start);
  const std::size_t b1 = char_to_byte_offset(model.text, sel.end);
  return std::string_view(model.text).substr(b0, b1 - b0);
}

// Letters, letter numbers, other numbers, decimal digits and underscore are word characters.
// Values above U+10FFFF are rejected before the category lookup.
bool is_word_char(char32_t c) {
  if (c == U'_') return true;
  if (c > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NO:
    // Spacing vowel signs (Devanagari, Tamil, ...) are alphabetic: a word
    // does not break inside them.
    case UTF8PROC_CATEGORY_MC:
      return true;
    default:
      return false;
  }
}

// Scans back from the character before the cursor for a word character whose predecessor is not
// one. Example: "foo bar" with cursor 6 checks 5, then 4, whose predecessor 3 is a space, and
// returns 4.
std::uint64_t previous_word_start(std::string_view text, std::uint64_t cursor) {
  const std::vector<bool> w = word_flags(text);
  for (std::uint64_t k = clamped(cursor, w.size()); k-- > 0;)
    if (w[k] && (k == 0 || !w[k - 1])) return k;
  return 0;
}

// Returns one past the last character of the first word that ends after the cursor. Example: "foo
// bar" with cursor 1 gives 3, and cursor 3 skips the space and gives 7; at n it returns n.
std::uint64_t next_word_end(std::string_view text, std::uint64_t cursor) {
  const std::vector<bool> w = word_flags(text);
  const std::uint64_t n = w.size();
  for (std::uint64_t j = clamped(cursor, n) + 1; j <= n; ++j)
    if (w[j - 1] && (j == n || !w[j])) return j;
  return n;
}

// Without extend, a non-empty selection collapses to its start instead of moving; otherwise the
// cursor steps left and the anchor follows. With extend only the cursor moves, stopping at 0.
void move_left(TextInputModel& model, bool extend) {
  const std::uint64_t n = char_count(model.text);
  const std::uint64_t c = clamped(model.cursor, n);
  if (extend) {
    model.cursor = c > 0 ? c - 1 : 0;
    return;
  }
  const SelectionRange sel = selection_range(model);
  model.cursor = !sel.empty() ? sel.start : (c > 0 ? c - 1 : 0);
  model.anchor = model.cursor;
}

// The collapse goes to sel.end, one past the selection's last character under the inclusive rule.
void move_right(TextInputModel& model, bool extend) {
  const std::uint64_t n = char_count(model.text);
  const std::uint64_t c = clamped(model.cursor, n);
  if (extend) {
    model.cursor = std::min(c + 1, n);
    return;
  }
  const SelectionRange sel = selection_range(model);
  model.cursor = !sel.empty() ? sel.end : std::min(c + 1, n);
  model.anchor = model.cursor;
}

// Selects the word run around index, with anchor on its first character and cursor on its last. An
// index on the character right after a run, or at n after a final run, also selects that run.
// Example: "foo bar" with index 3 selects 0..2. Otherwise both collapse to the clamped index and
// it returns false.
bool select_word_at(TextInputModel& model, std::uint64_t index) {
  const std::vector<bool> w = word_flags(model.text);
  const std::uint64_t n = w.size();
  const std::uint64_t i = clamped(index, n);
  std::optional<std::uint64_t> run_start;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (w[k]) {
      if (!run_start) run_start = k;
      continue;
    }
    if (run_start && *run_start <= i && i <= k) {
      model.anchor = *run_start;
      model.cursor = k - 1;
      return true;
    }
    run_start.reset();
  }
  if (run_start && *run_start <= i) {
    model.anchor = *run_start;
    model.cursor = n - 1;
    return true;
  }
  model.cursor = model.anchor = i;
  return false;
}

// Tabs become one space, other control characters are dropped, and the rest is copied byte for
// byte. The loop relies on decode_one advancing pos even when it reports a negative code.
std::string sanitize_input_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const long code = support::utf8::decode_one(text, pos);
    if (code < 0) continue;  // not a scalar value: dropped
    const auto c = static_cast<char32_t>(code);
    if (c == U'\t') {
      out.push_back(' ');
    } else if (!is_control(c)) {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

// Replaces the selection, or inserts at the clamped cursor, and leaves the caret after the new
// text. Example with a limit of 10: 8 characters with 3 selected leave 5 kept and room 5, so a 7
// character paste keeps its first 5. Nothing changes when filtering or the limit leaves no text.
bool insert_text(TextInputModel& model, std::string_view text, std::optional<std::uint64_t> max_chars) {
  std::string filtered = sanitize_input_text(text);
  if (filtered.empty()) return false;
  const std::uint64_t n = char_count(model.text);
  SelectionRange sel = selection_range(model);
  if (sel.empty()) sel = {clamped(model.cursor, n), clamped(model.cursor, n)};
  std::uint64_t inserted = char_count(filtered);
  if (max_chars) {
    const std::uint64_t kept = n - (sel.end - sel.start);
    const std::uint64_t room = *max_chars > kept ? *max_chars - kept : 0;
    if (inserted > room) {
      filtered.resize(char_to_byte_offset(filtered, room));
      inserted = room;
    }
    if (filtered.empty()) return false;
  }
  const std::size_t b0 = char_to_byte_offset(model.text, sel.start);
  const std::size_t b1 = char_to_byte_offset(model.text, sel.end);
  model.text.replace(b0, b1 - b0, filtered);
  model.cursor = model.anchor = sel.start + inserted;
  return true;
}

bool delete_selection(TextInputModel& model) { return erase_selection(model); }

// A selection is deleted instead of a character; at position 0 with no selection nothing changes.
bool delete_backward(TextInputModel& model) {
  if (erase_selection(model)) return true;
  const std::uint64_t c = clamped(model.cursor, char_count(model.text));
  if (c == 0) return false;
  erase_chars(model, c - 1, c);
  model.cursor = model.anchor = c - 1;
  return true;
}

bool delete_forward(TextInputModel& model) {
  if (erase_selection(model)) return true;
  const std::uint64_t n = char_count(model.text);
  const std::uint64_t c = clamped(model.cursor, n);
  if (c >= n) return false;
  erase_chars(model, c, c + 1);
  model.cursor = model.anchor = c;
  return true;
}

// Example: "foo bar" with cursor 6 erases "ba" (4 and 5), leaving "foo r" with the caret at 4.
bool delete_word_backward(TextInputModel& model) {
  if (erase_selection(model)) return true;
  const std::uint64_t c = clamped(model.cursor, char_count(model.text));
  const std::uint64_t p = previous_word_start(model.text, c);
  if (p == c) return false;
  erase_chars(model, p, c);
  model.cursor = model.anchor = p;
  return true;
}

// Example: "foo bar" with cursor 3 erases " bar" up to 7, leaving "foo" with the caret at 3.
bool delete_word_forward(TextInputModel& model) {
  if (erase_selection(model)) return true;
  const std::uint64_t c = clamped(model.cursor, char_count(model.text));
  const std::uint64_t q = next_word_end(model.text, c);
  if (q == c) return false;
  erase_chars(model, c, q);
  model.cursor = model.anchor = c;
  return true;
}

// Motions, including selection extension, return false; only insertion and deletion report a
// change. n and c are taken before any change.
bool apply_text_edit_command(TextInputModel& model, const TextEditCommand& command,
                             std::optional<std::uint64_t> max_chars) {
  using Kind = TextEditCommand::Kind;
  const bool extend = command.extend;
  const std::uint64_t n = char_count(model.text);
  const std::uint64_t c = clamped(model.cursor, n);
  switch (command.kind) {
    case Kind::MoveLeft:
      move_left(model, extend);
      return false;
    case Kind::MoveRight:
      move_right(model, extend);
      return false;
    case Kind::WordLeft: {
      const SelectionRange sel = selection_range(model);
      if (extend) {
        model.cursor = previous_word_start(model.text, c);
      } else {
        model.cursor = !sel.empty() ? sel.start : previous_word_start(model.text, c);
        model.anchor = model.cursor;
      }
      return false;
    }
    case Kind::WordRight: {
      const SelectionRange sel = selection_range(model);
      if (extend) {
        // The cursor rests on the word's last character (inclusive rule).
        const std::uint64_t end = next_word_end(model.text, c);
        model.cursor = end > 0 ? end - 1 : 0;
      } else {
        // Without a selection the caret goes to one past the next word's last character.
        model.cursor = !sel.empty() ? sel.end : next_word_end(model.text, c);
        model.anchor = model.cursor;
      }
      return false;
    }
    case Kind::LineStart:
      model.cursor = 0;
      if (!extend) model.anchor = 0;
      return false;
    case Kind::LineEnd:
      model.cursor = n;
      if (!extend) model.anchor = n;
      return false;
    // With cursor n the inclusive range is capped at n, so all characters 0..n are selected.
    case Kind::SelectAll:
      model.anchor = 0;
      model.cursor = n;
      return false;
    case Kind::Insert:
      return insert_text(model, command.text, max_chars);
    case Kind::DeleteBackward:
      return delete_backward(model);
    case Kind::DeleteForward:
      return delete_forward(model);
    case Kind::DeleteWordBackward:
      return delete_word_backward(model);
    case Kind::DeleteWordForward:
      return delete_word_forward(model);
    case Kind::DeleteSelection:
      return delete_selection(model);
  }
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

// Keys never extend a selection; Home and End collapse both ends, and keys without a case return
// false unchanged.
bool apply_navigation_key(TextInputModel& model, NavigationKey key) {
  switch (key) {
    case NavigationKey::Left:
      move_left(model, false);
      return false;
    case NavigationKey::Right:
      move_right(model, false);
      return false;
    case NavigationKey::Home:
      model.cursor = model.anchor = 0;
      return false;
    case NavigationKey::End:
      model.cursor = model.anchor = char_count(model.text);
      return false;
    case NavigationKey::Backspace:
      return delete_backward(model);
    case NavigationKey::Delete:
      return delete_forward(model);
    default:
      return false;
  }
}

}  // namespace corvane::widgets::primitives::text_input
