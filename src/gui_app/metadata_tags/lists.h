// The tag lists the tag editor reads from the state: the known tags, the
// completions of the typed text and their rows, the category of a tag, the
// library's category groups, the samples carrying a tag and the category
// order of a sample's tags. Pure functions of their inputs, for the UI thread.
//
// `known_tags` and `tag_library_groups` are memoized on the revisions of the
// cache and the dictionary: the views call them on every rebuild, and the
// state rarely changes between two. The `_fresh` forms compute anew.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gui_app/metadata_tags/tag_store.h"

namespace ombrel::gui_app::metadata_tags {

// Always known, whether or not a sample carries them.
inline constexpr std::string_view kBuiltInTags[] = {"one-shot", "loop"};

// The dictionary's category when it is one of the five keys, else the guess.
std::string_view category_of_tag(const TagDictionary& dictionary, std::string_view tag);
std::string_view category_label_of_tag(const TagDictionary& dictionary, std::string_view tag);

// Every tag of the built-ins, the cache and the dictionary, in byte order, once each.
std::vector<std::string> known_tags(const TagCache& cache, const TagDictionary& dictionary);
std::vector<std::string> known_tags_fresh(const TagCache& cache, const TagDictionary& dictionary);

// Owned copies of sorted names, in their order.
std::vector<std::string> collect_sorted_names(std::span<const std::string> names);

// The known tags beginning with the entry text normalised as a tag (a tag
// equal to it too); none when the text normalises to nothing.
std::vector<std::string> tag_completions(const TagCache& cache, const TagDictionary& dictionary,
                                         std::string_view entry);
std::vector<std::string> tag_completions_fresh(const TagCache& cache, const TagDictionary& dictionary,
                                               std::string_view entry);

struct TagCategoryGroup {
  std::vector<std::string> tags;
  std::string key;
  std::string label;
  bool collapsed = false;
  bool locked = false;
  friend bool operator==(const TagCategoryGroup&, const TagCategoryGroup&) = default;
};

using CollapsedTagCategories = std::unordered_set<std::string>;

// Five empty groups in display order.
std::vector<TagCategoryGroup> collect_tag_category_groups(const CollapsedTagCategories& collapsed);
// The five groups, each with the known tags of its category in byte order.
std::vector<TagCategoryGroup> tag_library_groups(const TagCache& cache, const TagDictionary& dictionary,
                                                 const CollapsedTagCategories& collapsed);
std::vector<TagCategoryGroup> tag_library_groups_fresh(const TagCache& cache, const TagDictionary& dictionary,
                                                       const CollapsedTagCategories& collapsed);

// What the entry queries read of the state.
struct TagEntryInput {
  std::string_view text;
  bool awaiting_category = false;
  std::optional<std::string_view> anchor;
  std::uint64_t index = 0;
};

// The highlighted position among n > 0 candidates: the kept index modulo n
// when it was kept for the current text normalised as a tag, else 0.
std::size_t highlighted_position(const TagEntryInput& entry, std::size_t count);

struct TagCompletionRow {
  std::string text;
  std::string detail;
  bool highlighted = false;
  friend bool operator==(const TagCompletionRow&, const TagCompletionRow&) = default;
};

std::vector<TagCompletionRow> tag_completion_list(const TagCache& cache, const TagDictionary& dictionary,
                                                  const TagEntryInput& entry);
std::optional<std::string> highlighted_tag_completion(const TagCache& cache, const TagDictionary& dictionary,
                                                      const TagEntryInput& entry);
bool is_tag_completion_active(const TagCache& cache, const TagDictionary& dictionary, const TagEntryInput& entry);
std::optional<std::string> tag_completion_ghost_suffix(const TagCache& cache, const TagDictionary& dictionary,
                                                       const TagEntryInput& entry);

// Each tag paired with its category, in order.
std::vector<std::pair<std::string, std::string_view>> collect_tags_with_categories(
    std::span<const std::string> tags, const TagDictionary& dictionary);

// The path keys of the cache entries holding `tag`, each once, in the cache's order.
std::vector<std::string> collect_samples_with_tag(const TagCache& cache, std::string_view tag);

struct TagWithPosition {
  std::size_t position = 0;
  std::string tag;
};
// Takes every tag out of `tags` and pairs it with its position there.
std::vector<TagWithPosition> pair_tags_with_positions(std::vector<std::string>& tags);

// By the display index of the tag's category (the first pair naming it, else
// the guess), then by position.
std::strong_ordering compare_tags_by_category(std::span<const std::pair<std::string, std::string_view>> categories,
                                              const TagWithPosition& a, const TagWithPosition& b);
// The tags stably ordered by category.
std::vector<std::string> sort_tags_by_category(std::vector<std::string> tags,
                                               std::span<const std::pair<std::string, std::string_view>> categories);

}  // namespace ombrel::gui_app::metadata_tags
