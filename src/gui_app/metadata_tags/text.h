// Tag texts and their categories: the five fixed categories, the lookups on
// their keys, the two normalisations every typed tag and category name goes
// through, and the category guess from a tag's words. All pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::gui_app::metadata_tags {

struct TagCategoryInfo {
  std::string_view key;
  std::string_view label;
};

inline constexpr std::string_view kPlaybackTypeKey = "playback-type";

// In display order; index 0 is the locked category.
inline constexpr std::array<TagCategoryInfo, 5> TAG_CATEGORIES{{
    {"playback-type", "Playback Type"},
    {"sound-type", "Sound Type"},
    {"character", "Character"},
    {"prefix", "Prefix"},
    {"tuning-scale", "Tuning/Scale"},
}};

// The four the user may assign (every category but Playback Type), in order.
inline constexpr std::span<const TagCategoryInfo, 4> EDITABLE_TAG_CATEGORIES{TAG_CATEGORIES.data() + 1, 4};

// The separators of tag text: the Unicode White_Space characters.
bool is_tag_white_space(char32_t code_point);

// 0..4 for one of the five keys (byte for byte), 5 for any other text.
std::uint8_t tag_category_index(std::string_view category);
std::optional<std::string_view> tag_category_label(std::string_view category);
// The table's own key text when `category` equals a key.
std::optional<std::string_view> static_tag_category_key(std::string_view category);
// The same key when it is one of the five, else nothing.
std::optional<std::string_view> canonical_tag_category(std::string_view category);

// The stored form of a tag: a-z, 0-9, "_" and single "-" between kept runs;
// nothing when nothing is left.
std::optional<std::string> normalize_tag_text(std::string_view text);
// `normalize_tag_text` with every "_" made "-": the form in which typed
// category names, keys and labels are compared.
std::optional<std::string> normalize_category_text(std::string_view text);
inline std::optional<std::string> canonical_tag_text(std::string_view text) { return normalize_category_text(text); }

// `query` is already canonical: true when the canonical key, or else the
// canonical label, begins with it.
bool category_matches_query(std::string_view query, std::string_view key, std::string_view label);
// The editable categories whose key or label begins with the typed text in
// category form, in table order; empty when the text gives nothing.
std::vector<std::pair<std::string_view, std::string_view>> category_candidates(std::string_view text);

// One of the five keys guessed from the tag's words; "character" by default.
std::string_view infer_tag_category(std::string_view tag);
// The text equals the keyword, or continues it with a space or ":".
bool matches_keyword(std::string_view text, std::string_view keyword);

// Pieces of a submitted entry (split at line feed, "," and ";"), each
// normalised, the empty ones dropped; repeats kept, in typed order.
std::vector<std::string> split_tag_entry(std::string_view text);

}  // namespace ombrel::gui_app::metadata_tags
