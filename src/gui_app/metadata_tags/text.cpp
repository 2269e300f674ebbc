/*
 * Turns typed text into stored tag and category forms, and guesses a tag's category from its
 * words. Every walk over text goes through for_each_code_point, which passes each decoded code
 * point and its byte span to a callback. normalize_tag_text keeps ASCII letters, digits and "_",
 * and turns runs of white space or ASCII punctuation into one "-". normalize_category_text builds
 * on it, and category_candidates compares a typed query with the editable categories in that form.
 * infer_tag_category rebuilds the tag as space-joined lower-case words, then checks it against a
 * fixed keyword table and then against prefix markers.
 */
#include "gui_app/metadata_tags/text.h"

#include <algorithm>

#include "sample_sources/db/text.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::metadata_tags {

namespace {

// These are the four ASCII ranges of printable characters that are not letters, digits or space.
// "_" lies in the third range, but normalize_tag_text tests for it as a kept character before it
// calls this.
bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Calls fn(code point, start, end) per code point; ill-formed bytes give -1.
template <class Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
  // The loop relies on decode_one moving pos forward on every call, ill-formed bytes included;
  // start and pos then bound the bytes of this one code point.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const long cp = support::utf8::decode_one(text, pos);
    fn(cp, start, pos);
  }
}

// Ill-formed bytes arrive as -1 and never count as white space, so infer_tag_category copies them
// into its words.
bool is_white(long cp) { return cp >= 0 && is_tag_white_space(static_cast<char32_t>(cp)); }

struct KeywordEntry {
  std::string_view text;
  std::string_view category;
};

// Each entry is compared with the whole joined form of a tag, so "drum loop" matches "Drum_Loop"
// or "drum-loop" but not "drum loop 2"; "one shot" and "oneshot" both give playback-type.
constexpr KeywordEntry kKeywords[] = {
    {"fx", "sound-type"},         {"hat", "sound-type"},        {"kick", "sound-type"},
    {"clap", "sound-type"},       {"bass", "sound-type"},       {"stab", "sound-type"},
    {"snare", "sound-type"},      {"vocal", "sound-type"},      {"effect", "sound-type"},
    {"texture", "sound-type"},    {"ambience", "sound-type"},   {"drum loop", "sound-type"},
    {"percussion", "sound-type"}, {"synth loop", "sound-type"}, {"dry", "character"},
    {"wet", "character"},         {"raw", "character"},         {"warm", "character"},
    {"soft", "character"},        {"dark", "character"},        {"wide", "character"},
    {"harsh", "character"},       {"clean", "character"},       {"noisy", "character"},
    {"punchy", "character"},      {"bright", "character"},      {"metallic", "character"},
    {"polished", "character"},    {"distorted", "character"},   {"major", "tuning-scale"},
    {"minor", "tuning-scale"},    {"dorian", "tuning-scale"},   {"lydian", "tuning-scale"},
    {"locrian", "tuning-scale"},  {"phrygian", "tuning-scale"}, {"chromatic", "tuning-scale"},
    {"mixolydian", "tuning-scale"}, {"pentatonic", "tuning-scale"}, {"microtonal", "tuning-scale"},
    {"loop", "playback-type"},    {"oneshot", "playback-type"}, {"one shot", "playback-type"},
};

}  // namespace

bool is_tag_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint8_t tag_category_index(std::string_view category) {
  for (std::size_t i = 0; i < TAG_CATEGORIES.size(); ++i) {
    if (TAG_CATEGORIES[i].key == category) return static_cast<std::uint8_t>(i);
  }
  // 5 is one past the table, and the lookups below turn any index >= size into nothing; the match
  // is exact, so "Sound Type" or "sound_type" give 5.
  return 5;
}

std::optional<std::string_view> tag_category_label(std::string_view category) {
  const auto index = tag_category_index(category);
  if (index >= TAG_CATEGORIES.size()) return std::nullopt;
  return TAG_CATEGORIES[index].label;
}

std::optional<std::string_view> static_tag_category_key(std::string_view category) {
  const auto index = tag_category_index(category);
  if (index >= TAG_CATEGORIES.size()) return std::nullopt;
  return TAG_CATEGORIES[index].key;
}

std::optional<std::string_view> canonical_tag_category(std::string_view category) {
  return static_tag_category_key(category);
}

std::optional<std::string> normalize_tag_text(std::string_view text) {
  std::string out;
  bool after_separator = false;
  // Example: " Dark,  Bass! " trims to "Dark,  Bass!" and builds "dark", one "-" for ",  ",
  // "bass", then "-" for "!", giving "dark-bass-"; the trailing dash is cut to "dark-bass".
  // Non-ASCII letters vanish with no separator, so "café bar" gives "caf-bar".
  for_each_code_point(ombrel_library::sample_sources::db::trim_unicode_white_space(text), [&](long cp, std::size_t, std::size_t) {
    if (cp < 0) return;  // ill-formed bytes are dropped like any non-ASCII character
    const auto c = static_cast<char32_t>(cp);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
      after_separator = false;
    } else if (is_tag_white_space(c) || is_ascii_punctuation(c)) {
      // The empty check keeps leading separators from producing a dash, and after_separator folds
      // a run such as ", ;" into a single dash.
      if (!after_separator && !out.empty()) out.push_back('-');
      after_separator = true;
    }
  });
  const auto first = out.find_first_not_of('-');
  // Text made only of separators or dropped characters, such as "!!", gives nothing rather than an
  // empty tag.
  if (first == std::string::npos) return std::nullopt;
  const auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::optional<std::string> normalize_category_text(std::string_view text) {
  auto normalized = normalize_tag_text(text);
  // Example: "Sound_Type" normalises to "sound_type", then to "sound-type", which equals the key.
  if (normalized) std::replace(normalized->begin(), normalized->end(), '_', '-');
  return normalized;
}

bool category_matches_query(std::string_view query, std::string_view key, std::string_view label) {
  const auto key_form = normalize_category_text(key);
  // This is a prefix test, so the query "tuning" matches the key "tuning-scale". The label is
  // normalised only when the key misses, and "Tuning/Scale" normalises to the same text.
  if (key_form && key_form->starts_with(query)) return true;
  const auto label_form = normalize_category_text(label);
  return label_form && label_form->starts_with(query);
}

std::vector<std::pair<std::string_view, std::string_view>> category_candidates(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  const auto query = normalize_category_text(text);
  // Text that normalises to nothing gives no candidates, rather than the prefix match every
  // category would give.
  if (!query) return out;
  for (const auto& category : EDITABLE_TAG_CATEGORIES) {
    if (category_matches_query(*query, category.key, category.label)) out.emplace_back(category.key, category.label);
  }
  return out;
}

bool matches_keyword(std::string_view text, std::string_view keyword) {
  if (text == keyword) return true;
  // "pack:drums" and "pack drums" match "pack", but "packs" does not, because the character right
  // after the keyword must be a space or ":".
  return text.size() > keyword.size() && text.starts_with(keyword) &&
         (text[keyword.size()] == ' ' || text[keyword.size()] == ':');
}

std::string_view infer_tag_category(std::string_view tag) {
  // Words split at white space, "-" and "_", joined by single spaces, ASCII
  // letters lowered; ":" and everything else stays inside the words.
  std::string joined;
  bool pending_space = false;
  for_each_code_point(tag, [&](long cp, std::size_t start, std::size_t end) {
    // A separator marks a space as pending only when a word is already kept, so leading separators
    // add nothing. A trailing one stays pending and is never written, and runs collapse to one
    // space: "--Drum__Loop-" gives "drum loop".
    if (is_white(cp) || cp == '-' || cp == '_') {
      pending_space = !joined.empty();
      return;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    // The bytes of the code point are copied as they are, so non-ASCII letters keep their case and
    // ill-formed bytes pass through.
    for (std::size_t i = start; i < end; ++i) {
      const char c = tag[i];
      joined.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c);
    }
  });
  for (const auto& entry : kKeywords) {
    if (entry.text == joined) return entry.category;
  }
  // Reached only when no keyword matched exactly: "Artist:Someone" joins to "artist:someone" and
  // gives prefix, as does "project x".
  for (std::string_view marker : {"prefix", "artist", "pack", "project"}) {
    if (matches_keyword(joined, marker)) return "prefix";
  }
  return "character";
}

std::vector<std::string> split_tag_entry(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Using <= lets the piece after the last separator run even when it is empty. An empty or
  // all-separator piece normalises to nothing and is skipped, so "kick,,snare;" gives "kick" and
  // "snare".
  while (start <= text.size()) {
    const auto end = text.find_first_of("\n,;", start);
    const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto tag = normalize_tag_text(piece)) out.push_back(std::move(*tag));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace ombrel::gui_app::metadata_tags
