/*
 * Table tests for the tag text functions. They cover normalizing free text into a stored tag and
 * into a canonical category form, and the white-space set. They also cover lookup and completion
 * over the fixed category table, splitting an entry into several tags, and inferring a category
 * for a tag. Each row pairs an input with its expected outputs, and a failure prints the input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gui_app/metadata_tags/text.h"
#include "sample_sources/db/text.h"

namespace {

using namespace ombrel::gui_app::metadata_tags;

// Quoting keeps an empty string ('') apart from an absent value (none) in failure messages.
std::string show(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "none"; }

TEST(TagText, Normalization) {
  struct Case {
    const char* input;
    std::optional<std::string> tag;
    std::optional<std::string> category_form;
  };
  // The rows show several rules. Letters are lowercased, and white space and punctuation between
  // words become one hyphen, with hyphens trimmed from both ends. Underscores stay in the tag form
  // but become hyphens in the category form. Input that leaves nothing gives nullopt. For example,
  // "-a--b-" becomes "a-b" and "Tuning/Scale" becomes "tuning-scale".
  const Case cases[] = {
      {"  Deep House!! ", "deep-house", "deep-house"},
      {"808 Kick", "808-kick", "808-kick"},
      {"Snare\tTop", "snare-top", "snare-top"},
      {"!!!", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"\xC3\xA9\xC3\xA9", std::nullopt, std::nullopt},          // éé: only dropped characters
      {"Caf\xC3\xA9 Noir", "caf-noir", "caf-noir"},               // Café Noir
      {"\xC3\x84" "B", "b", "b"},                                   // ÄB
      {"a \xE2\x80\x94 b", "a-b", "a-b"},                           // a — b
      {"a\xE2\x80\x94" "b", "ab", "ab"},                            // a—b: the dash is dropped, not a separator
      {"a \xC3\xA9 b", "a-b", "a-b"},
      {"\xC2\xA0" "kick", "kick", "kick"},                          // leading U+00A0
      {"\xE3\x80\x80" "kick", "kick", "kick"},                      // leading U+3000
      {"deep\xC2\xA0house", "deep-house", "deep-house"},
      {"deep\xE3\x80\x80house", "deep-house", "deep-house"},
      {"Kick_Drum", "kick_drum", "kick-drum"},
      {"___", "___", "---"},
      {"_kick", "_kick", "-kick"},
      {"a_b", "a_b", "a-b"},
      {"-a--b-", "a-b", "a-b"},
      {"a\x01" "b", "ab", "ab"},                                    // a control character is dropped
      {"a\xFF" "b", "ab", "ab"},                                    // so is an ill-formed byte
      {"Sound Type", "sound-type", "sound-type"},
      {"Tuning/Scale", "tuning-scale", "tuning-scale"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(normalize_tag_text(c.input)), show(c.tag)) << c.input;
    EXPECT_EQ(show(canonical_tag_text(c.input)), show(c.category_form)) << c.input;
  }
}

// The separators of tag text and the storage library's White_Space are one
// set, checked over every code point.
TEST(TagText, WhiteSpaceIsTheStorageLibrarySet) {
  // Surrogate code points are skipped since they are not scalar values. ASSERT stops at the first
  // mismatch, printing the code point in hex.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(is_tag_white_space(c), ombrel_library::sample_sources::db::is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TagText, CategoriesAndCompletion) {
  struct Case {
    const char* text;
    int index;
    std::optional<std::string_view> label;
  };
  // Only the exact lowercase key matches. Labels, spaced or differently cased text, and the empty
  // string give index 5, one past the five categories, and no label.
  const Case lookups[] = {
      {"playback-type", 0, "Playback Type"}, {"sound-type", 1, "Sound Type"}, {"character", 2, "Character"},
      {"prefix", 3, "Prefix"},               {"tuning-scale", 4, "Tuning/Scale"}, {"Prefix", 5, std::nullopt},
      {"Sound Type", 5, std::nullopt},       {"sound type", 5, std::nullopt}, {"", 5, std::nullopt},
  };
  for (const auto& c : lookups) {
    EXPECT_EQ(tag_category_index(c.text), c.index) << c.text;
    EXPECT_EQ(tag_category_label(c.text), c.label) << c.text;
    EXPECT_EQ(static_tag_category_key(c.text).has_value(), c.label.has_value()) << c.text;
    EXPECT_EQ(canonical_tag_category(c.text), static_tag_category_key(c.text)) << c.text;
    // Comparing data pointers requires the returned key to point into TAG_CATEGORIES itself rather
    // than into a copy.
    if (auto key = static_tag_category_key(c.text)) EXPECT_EQ(key->data(), TAG_CATEGORIES[c.index].key.data());
  }
  // Labels and keys share one canonical form.
  for (const auto& category : TAG_CATEGORIES) {
    EXPECT_EQ(canonical_tag_text(category.label), std::string(category.key));
  }

  struct Completion {
    const char* typed;
    std::vector<std::string_view> labels;
  };
  // The rows show completion comparing the canonical form of the typed text with the start of each
  // label. So "sound_t" finds Sound Type and "Tuning/" finds Tuning/Scale. Empty or
  // punctuation-only text offers nothing, and "playback" and "p" never yield Playback Type.
  const Completion completions[] = {
      {"sou", {"Sound Type"}},     {"p", {"Prefix"}},  {"Tuning/", {"Tuning/Scale"}},
      {"Sound Type", {"Sound Type"}}, {"type", {}},    {"", {}},
      {"!!", {}},                  {"playback", {}},   {"c", {"Character"}},
      {"sound_t", {"Sound Type"}},
  };
  for (const auto& c : completions) {
    std::vector<std::string_view> labels;
    for (const auto& [key, label] : category_candidates(c.typed)) labels.push_back(label);
    EXPECT_EQ(labels, c.labels) << c.typed;
  }
  // A query of only punctuation, which normalizes to nothing, matches no category.
  EXPECT_FALSE(category_matches_query("x", "", "!!"));
}

TEST(TagText, SplitEntry) {
  struct Case {
    const char* text;
    std::vector<std::string> tags;
  };
  // Semicolons, commas and newlines separate entries. Empty pieces are dropped, duplicates are
  // kept, and each piece is normalized, so "Dark Pad" becomes "dark-pad".
  const Case cases[] = {
      {"a;b,c\na", {"a", "b", "c", "a"}},
      {"Kick, snare;; Dark ", {"kick", "snare", "dark"}},
      {"Dark Pad, kick; loop", {"dark-pad", "kick", "loop"}},
      {"a", {"a"}},
      {" ,;\n, ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_tag_entry(c.text), c.tags) << c.text;
}

TEST(TagInference, Table) {
  struct Case {
    const char* tag;
    std::string_view category;
  };
  // The rows show several inference rules. Case and surrounding white space are ignored, and
  // one-shot is recognized in several spellings. A bare "loop" is a playback type, but a loop
  // compound is a sound type. Plurals and longer words such as "artistic" fall to character, as do
  // empty or unknown tags and "C major". A prefix keyword followed by a space, colon or underscore
  // gives prefix.
  const Case cases[] = {
      {"KICK", "sound-type"},         {"Kick", "sound-type"},       {" kick ", "sound-type"},
      {"FX", "sound-type"},           {"Hat", "sound-type"},        {"One-Shot", "playback-type"},
      {"one_shot", "playback-type"},  {"one  shot", "playback-type"}, {"oneshot", "playback-type"},
      {"loop", "playback-type"},      {"drum-loop", "sound-type"},  {"Synth_Loop", "sound-type"},
      {"loops", "character"},         {"kick drum", "character"},   {"Prefix", "prefix"},
      {"artist", "prefix"},           {"Artist - Name", "prefix"},  {"prefix:abc", "prefix"},
      {"prefixes", "character"},      {"pack", "prefix"},           {"Pack_01", "prefix"},
      {"PROJECT: X", "prefix"},       {"Pack: Vintage", "prefix"},  {"project 7", "prefix"},
      {"packs", "character"},         {"projects", "character"},    {"artistic", "character"},
      {"Major", "tuning-scale"},      {"C major", "character"},     {"", "character"},
      {" - _ ", "character"},         {"x", "character"},           {"dark", "character"},
      {"\xEF\xBC\xAB\xEF\xBC\xA9\xEF\xBC\xA3\xEF\xBC\xAB", "character"},  // full-width KICK
      {"\xC2\xA0" "kick\xE3\x80\x80", "sound-type"},
  };
  for (const auto& c : cases) EXPECT_EQ(infer_tag_category(c.tag), c.category) << c.tag;

  struct Keyword {
    const char* text;
    const char* keyword;
    bool matches;
  };
  // Matching is case sensitive. The text must equal the keyword or continue with a non-letter, so
  // "pack 1" and "pack:1" match but "packs" and "Pack" do not.
  const Keyword keywords[] = {{"pack", "pack", true},    {"pack 1", "pack", true}, {"pack:1", "pack", true},
                              {"packs", "pack", false}, {"pac", "pack", false},   {"Pack", "pack", false}};
  for (const auto& k : keywords) EXPECT_EQ(matches_keyword(k.text, k.keyword), k.matches) << k.text;
}

}  // namespace
