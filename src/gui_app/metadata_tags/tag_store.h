// The two tag records of the application state, the per-sample tag cache and
// the tag dictionary, as small types whose every mutation raises a revision.
// The memoized tag lists key on the two revisions, so nothing may change the
// maps except through these members.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui_app/metadata_tags/tag_cache.h"

namespace ombrel::gui_app::metadata_tags {

// Sample path key to its tags in stored form.
using TagMap = SampleTagCache;
// Tag text to category text, in byte order of the tags.
using TagDictionaryMap = std::map<std::string, std::string, std::less<>>;

// A process-wide counter: no two states (copies aside) ever share a
// revision, so a memo keyed on revisions cannot mistake one for another.
std::uint64_t next_tag_revision();

class TagCache {
 public:
  TagCache() : revision_(next_tag_revision()) {}
  explicit TagCache(TagMap entries) : map_(std::move(entries)), revision_(next_tag_revision()) {
    for (const auto& [path, tags] : map_) count(tags, 1);
  }

  const TagMap& entries() const { return map_; }
  std::uint64_t revision() const { return revision_; }
  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }
  TagMap::const_iterator begin() const { return map_.begin(); }
  TagMap::const_iterator end() const { return map_.end(); }
  // The sample's tags, or null when it has no entry.
  const std::vector<std::string>* find(std::string_view path) const;
  // Each tag text of any entry with the number of times the entries hold
  // it, kept up to date by every change, so the known tags need no walk
  // over every sample.
  const std::unordered_map<std::string, std::size_t>& tag_counts() const { return counts_; }

  // Inserts or replaces one sample's entry (an empty list is kept as given).
  void insert_or_assign(std::string path, std::vector<std::string> tags);
  bool erase(std::string_view path);
  // Removes every occurrence of `tag` from the sample's list and drops the
  // entry when it becomes empty; returns how many were removed.
  std::size_t remove_tag(std::string_view path, std::string_view tag);
  // Inserts or replaces every entry of `entries` (a source's refill); never
  // removes one.
  void merge(TagMap entries);
  // Rewrites every key equal to `old_path` or lying below it to the same
  // place under `new_path` (a moved or renamed file or folder); an entry
  // already at the new key is replaced. Returns the number of keys moved.
  std::size_t rebase_after_move(const std::filesystem::path& old_path, const std::filesystem::path& new_path);

 private:
  void count(const std::vector<std::string>& tags, int direction);

  TagMap map_;
  std::unordered_map<std::string, std::size_t> counts_;
  std::uint64_t revision_;
};

class TagDictionary {
 public:
  TagDictionary() : revision_(next_tag_revision()) {}
  explicit TagDictionary(TagDictionaryMap entries) : map_(std::move(entries)), revision_(next_tag_revision()) {}
  template <class Map>
  explicit TagDictionary(const Map& entries) : map_(entries.begin(), entries.end()), revision_(next_tag_revision()) {}

  const TagDictionaryMap& entries() const { return map_; }
  std::uint64_t revision() const { return revision_; }
  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }
  TagDictionaryMap::const_iterator begin() const { return map_.begin(); }
  TagDictionaryMap::const_iterator end() const { return map_.end(); }
  const std::string* find(std::string_view tag) const;

  void set(std::string tag, std::string category);
  bool erase(std::string_view tag);
  // The entries as a plain ordered map, for the settings.
  std::map<std::string, std::string> to_map() const { return {map_.begin(), map_.end()}; }

 private:
  TagDictionaryMap map_;
  std::uint64_t revision_;
};

}  // namespace ombrel::gui_app::metadata_tags
