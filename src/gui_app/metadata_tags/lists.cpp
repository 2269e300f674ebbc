/*
 * Derives the tag lists the views show from the tag cache and dictionary: the sorted known tags,
 * their grouping by category, prefix completions with the highlighted row and ghost suffix, and
 * category-ordered tag lists. Known tags and their groups are memoised per thread, keyed on the
 * revisions of the cache and the dictionary, so repeated queries between changes reuse one sort.
 * The `_fresh` variants recompute without the memo. A completion highlight index applies only
 * while the entry's normalized text equals its anchor, and otherwise the first row is highlighted.
 */
#include "gui_app/metadata_tags/lists.h"

#include <algorithm>
#include <unordered_set>

#include "gui_app/metadata_tags/text.h"

namespace ombrel::gui_app::metadata_tags {

namespace {

// The last computation, for the thread that asked (the UI thread). The
// revisions are unique over the process, so equal revisions mean the same
// cache and dictionary contents.
struct ListMemo {
  std::uint64_t cache_revision = 0;
  std::uint64_t dictionary_revision = 0;
  // Each list is filled on first request after a reset, so a caller that only needs one list does
  // not build the other.
  bool known_valid = false;
  std::vector<std::string> known;
  bool groups_valid = false;
  std::vector<std::vector<std::string>> group_tags;  // one per category, table order
};

ListMemo& memo_for(const TagCache& cache, const TagDictionary& dictionary) {
  thread_local ListMemo memo;
  // A change in either revision discards both lists together, because the groups are built from
  // the known tags.
  if (memo.cache_revision != cache.revision() || memo.dictionary_revision != dictionary.revision()) {
    memo = ListMemo{};
    memo.cache_revision = cache.revision();
    memo.dictionary_revision = dictionary.revision();
  }
  return memo;
}

// The known tags from the cache's running tag counts: a walk over the
// distinct tags, not over every sample.
std::vector<std::string> known_from_counts(const TagCache& cache, const TagDictionary& dictionary) {
  // Built-in tags are always present, even when no sample or dictionary entry uses them.
  std::vector<std::string> names(std::begin(kBuiltInTags), std::end(kBuiltInTags));
  names.reserve(cache.tag_counts().size() + dictionary.size() + names.size());
  // Walks the distinct tag names in the cache's counts, not each sample. Dictionary names are
  // added too, so a categorised tag that no sample carries is still known.
  for (const auto& [tag, count] : cache.tag_counts()) names.push_back(tag);
  for (const auto& [tag, category] : dictionary) names.push_back(tag);
  std::sort(names.begin(), names.end());
  // Removes the repeats among built-in, counted and dictionary names after sorting.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

const std::vector<std::string>& memo_known(const TagCache& cache, const TagDictionary& dictionary) {
  auto& memo = memo_for(cache, dictionary);
  if (!memo.known_valid) {
    memo.known = known_from_counts(cache, dictionary);
    memo.known_valid = true;
  }
  return memo.known;
}

std::vector<std::vector<std::string>> group_known(std::span<const std::string> known,
                                                  const TagDictionary& dictionary) {
  std::vector<std::vector<std::string>> groups(TAG_CATEGORIES.size());
  // Each known tag goes into exactly one group, the one at its category's index in
  // `TAG_CATEGORIES`.
  for (const auto& tag : known) groups[tag_category_index(category_of_tag(dictionary, tag))].push_back(tag);
  return groups;
}

std::vector<TagCategoryGroup> fill_groups(std::vector<std::vector<std::string>> tags,
                                          const CollapsedTagCategories& collapsed) {
  auto groups = collect_tag_category_groups(collapsed);
  // Relies on `collect_tag_category_groups` yielding one group per `TAG_CATEGORIES` entry in the
  // same order as `group_known`.
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i].tags = std::move(tags[i]);
  return groups;
}

// The names of a sorted list that begin with `prefix`: one contiguous run.
std::span<const std::string> names_starting_with(std::span<const std::string> sorted, std::string_view prefix) {
  // Every name that starts with `prefix` sorts at or after it and before any other name that
  // follows it. For [bass, kick, kick-hard, snare] and "kick", the run is [kick, kick-hard].
  const auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix,
                                      [](const std::string& name, std::string_view p) { return name < p; });
  auto last = first;
  while (last != sorted.end() && std::string_view(*last).starts_with(prefix)) ++last;
  return {first, last};
}

std::vector<std::string> completions_over(std::span<const std::string> known, std::string_view entry) {
  const auto normalized = normalize_tag_text(entry);
  if (!normalized) return {};
  return collect_sorted_names(names_starting_with(known, *normalized));
}

}  // namespace

std::string_view category_of_tag(const TagDictionary& dictionary, std::string_view tag) {
  if (const auto* category = dictionary.find(tag)) {
    // A dictionary entry counts only if it names a recognised category. Otherwise, as with no
    // entry, the category is inferred from the tag.
    if (auto key = static_tag_category_key(*category)) return *key;
  }
  return infer_tag_category(tag);
}

std::string_view category_label_of_tag(const TagDictionary& dictionary, std::string_view tag) {
  // Falls back to the "Character" label when the category has no label.
  return tag_category_label(category_of_tag(dictionary, tag)).value_or("Character");
}

std::vector<std::string> known_tags_fresh(const TagCache& cache, const TagDictionary& dictionary) {
  // Many samples share few tags: drop repeats before copying and sorting.
  std::unordered_set<std::string_view> distinct(std::begin(kBuiltInTags), std::end(kBuiltInTags));
  for (const auto& [path, tags] : cache) distinct.insert(tags.begin(), tags.end());
  for (const auto& [tag, category] : dictionary) distinct.insert(tag);
  std::vector<std::string> names(distinct.begin(), distinct.end());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> known_tags(const TagCache& cache, const TagDictionary& dictionary) {
  // Returns a copy, so the memo stays intact for later calls.
  return memo_known(cache, dictionary);
}

std::vector<std::string> collect_sorted_names(std::span<const std::string> names) {
  return {names.begin(), names.end()};
}

std::vector<std::string> tag_completions(const TagCache& cache, const TagDictionary& dictionary,
                                         std::string_view entry) {
  // Normalise first: an entry that gives nothing needs no known tags at all.
  if (!normalize_tag_text(entry)) return {};
  return completions_over(memo_known(cache, dictionary), entry);
}

std::vector<std::string> tag_completions_fresh(const TagCache& cache, const TagDictionary& dictionary,
                                               std::string_view entry) {
  if (!normalize_tag_text(entry)) return {};
  return completions_over(known_tags_fresh(cache, dictionary), entry);
}

std::vector<TagCategoryGroup> collect_tag_category_groups(const CollapsedTagCategories& collapsed) {
  std::vector<TagCategoryGroup> groups;
  groups.reserve(TAG_CATEGORIES.size());
  for (const auto& category : TAG_CATEGORIES) {
    TagCategoryGroup group;
    group.key = std::string(category.key);
    group.label = std::string(category.label);
    group.collapsed = collapsed.contains(group.key);
    group.locked = category.key == kPlaybackTypeKey;
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<TagCategoryGroup> tag_library_groups(const TagCache& cache, const TagDictionary& dictionary,
                                                 const CollapsedTagCategories& collapsed) {
  // `memo_known` may reset the memo. Calling `memo_for` afterwards returns the same, now current,
  // memo without another reset.
  const auto& known = memo_known(cache, dictionary);
  auto& memo = memo_for(cache, dictionary);
  if (!memo.groups_valid) {
    memo.group_tags = group_known(known, dictionary);
    memo.groups_valid = true;
  }
  // `fill_groups` takes its tags by value, so the memo's groups are copied and stay valid.
  return fill_groups(memo.group_tags, collapsed);
}

std::vector<TagCategoryGroup> tag_library_groups_fresh(const TagCache& cache, const TagDictionary& dictionary,
                                                       const CollapsedTagCategories& collapsed) {
  return fill_groups(group_known(known_tags_fresh(cache, dictionary), dictionary), collapsed);
}

std::size_t highlighted_position(const TagEntryInput& entry, std::size_t count) {
  if (count == 0 || !entry.anchor) return 0;
  const auto normalized = normalize_tag_text(entry.text);
  if (!normalized || *normalized != *entry.anchor) return 0;
  // The modulo keeps a stale index in range. For example, index 5 with 3 rows highlights row 2.
  return static_cast<std::size_t>(entry.index % count);
}

std::vector<TagCompletionRow> tag_completion_list(const TagCache& cache, const TagDictionary& dictionary,
                                                  const TagEntryInput& entry) {
  std::vector<TagCompletionRow> rows;
  if (entry.awaiting_category) {
    // While a category is awaited, the rows are the category labels with the detail "Group"
    // instead of tag completions.
    for (const auto& [key, label] : category_candidates(entry.text)) rows.push_back({std::string(label), "Group"});
  } else {
    for (auto& tag : tag_completions(cache, dictionary, entry.text)) {
      const auto detail = category_label_of_tag(dictionary, tag);
      rows.push_back({std::move(tag), std::string(detail)});
    }
  }
  // Exactly one row is highlighted whenever there are rows.
  if (!rows.empty()) rows[highlighted_position(entry, rows.size())].highlighted = true;
  return rows;
}

std::optional<std::string> highlighted_tag_completion(const TagCache& cache, const TagDictionary& dictionary,
                                                      const TagEntryInput& entry) {
  if (entry.awaiting_category) return std::nullopt;
  auto candidates = tag_completions(cache, dictionary, entry.text);
  if (candidates.empty()) return std::nullopt;
  return std::move(candidates[highlighted_position(entry, candidates.size())]);
}

bool is_tag_completion_active(const TagCache& cache, const TagDictionary& dictionary, const TagEntryInput& entry) {
  if (entry.awaiting_category) return !category_candidates(entry.text).empty();
  return !tag_completions(cache, dictionary, entry.text).empty();
}

std::optional<std::string> tag_completion_ghost_suffix(const TagCache& cache, const TagDictionary& dictionary,
                                                       const TagEntryInput& entry) {
  if (entry.awaiting_category) {
    const auto typed = normalize_category_text(entry.text);
    const auto candidates = category_candidates(entry.text);
    if (!typed || candidates.empty()) return std::nullopt;
    const auto label = normalize_category_text(candidates[highlighted_position(entry, candidates.size())].second);
    // The suffix is the rest of the highlighted label after the typed text. For example, "dr"
    // against "drums" gives "ums". There is none when the label does not extend the text.
    if (!label || label->size() <= typed->size() || !label->starts_with(*typed)) return std::nullopt;
    return label->substr(typed->size());
  }
  const auto typed = normalize_tag_text(entry.text);
  const auto completion = highlighted_tag_completion(cache, dictionary, entry);
  // There is no ghost when the completion equals the typed text. For example, "kic" with "kick"
  // gives "k", while "kick" with "kick" gives nothing.
  if (!typed || !completion || *typed == *completion || !completion->starts_with(*typed)) return std::nullopt;
  return completion->substr(typed->size());
}

std::vector<std::pair<std::string, std::string_view>> collect_tags_with_categories(
    std::span<const std::string> tags, const TagDictionary& dictionary) {
  std::vector<std::pair<std::string, std::string_view>> out;
  out.reserve(tags.size());
  for (const auto& tag : tags) out.emplace_back(tag, category_of_tag(dictionary, tag));
  return out;
}

std::vector<std::string> collect_samples_with_tag(const TagCache& cache, std::string_view tag) {
  std::vector<std::string> paths;
  // A linear scan over every cached sample.
  for (const auto& [path, tags] : cache) {
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) paths.push_back(path);
  }
  return paths;
}

std::vector<TagWithPosition> pair_tags_with_positions(std::vector<std::string>& tags) {
  std::vector<TagWithPosition> out;
  out.reserve(tags.size());
  // Moves each string out and records its original index, then empties `tags` so the caller can
  // refill it in a new order.
  for (std::size_t i = 0; i < tags.size(); ++i) out.push_back({i, std::move(tags[i])});
  tags.clear();
  return out;
}

std::strong_ordering compare_tags_by_category(std::span<const std::pair<std::string, std::string_view>> categories,
                                              const TagWithPosition& a, const TagWithPosition& b) {
  const auto index_of = [&](const std::string& tag) {
    for (const auto& [name, category] : categories) {
      // Uses the category supplied for the tag if one is given. Otherwise the category is
      // inferred.
      if (name == tag) return tag_category_index(category);
    }
    return tag_category_index(infer_tag_category(tag));
  };
  if (auto by_category = index_of(a.tag) <=> index_of(b.tag); by_category != 0) return by_category;
  // Equal categories keep their original order by position.
  return a.position <=> b.position;
}

std::vector<std::string> sort_tags_by_category(std::vector<std::string> tags,
                                               std::span<const std::pair<std::string, std::string_view>> categories) {
  auto paired = pair_tags_with_positions(tags);
  std::stable_sort(paired.begin(), paired.end(), [&](const TagWithPosition& a, const TagWithPosition& b) {
    return compare_tags_by_category(categories, a, b) < 0;
  });
  // Refills the vector that `pair_tags_with_positions` emptied, now in category order.
  for (auto& item : paired) tags.push_back(std::move(item.tag));
  return tags;
}

}  // namespace ombrel::gui_app::metadata_tags
