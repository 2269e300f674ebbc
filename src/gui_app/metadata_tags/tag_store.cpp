/*
 * Implements the mutators of the tag cache and the tag dictionary. Each change edits the map,
 * keeps the cache's per-tag occurrence counts in step with the lists, and stamps a new revision
 * from one process-wide counter, which the memoized lists compare.
 */
#include "gui_app/metadata_tags/tag_store.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "gui_app/folder_browser/paths.h"

namespace ombrel::gui_app::metadata_tags {

// Relaxed order is enough because only the uniqueness of each value matters. The first call
// returns 1.
std::uint64_t next_tag_revision() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

const std::vector<std::string>* TagCache::find(std::string_view path) const {
  // The keys are std::string: a transparent lookup needs a hasher that this
  // map does not declare, so look up through one temporary key.
  const auto it = map_.find(std::string(path));
  return it == map_.end() ? nullptr : &it->second;
}

// A positive direction adds one per occurrence. Any other direction subtracts one, erases a tag
// that reaches zero and ignores an uncounted tag. For example, counting out {"kick","kick"} from a
// count of 2 removes the key.
void TagCache::count(const std::vector<std::string>& tags, int direction) {
  for (const auto& tag : tags) {
    if (direction > 0) {
      ++counts_[tag];
    } else if (auto it = counts_.find(tag); it != counts_.end() && --it->second == 0) {
      counts_.erase(it);
    }
  }
}

void TagCache::insert_or_assign(std::string path, std::vector<std::string> tags) {
  // The new list is counted in before the old one is counted out, so a tag held by both never
  // reaches zero and its count entry is not erased and re-added.
  count(tags, 1);
  auto [it, inserted] = map_.try_emplace(std::move(path));
  if (!inserted) count(it->second, -1);
  it->second = std::move(tags);
  revision_ = next_tag_revision();
}

bool TagCache::erase(std::string_view path) {
  const auto it = map_.find(std::string(path));
  if (it == map_.end()) return false;
  count(it->second, -1);
  map_.erase(it);
  revision_ = next_tag_revision();
  return true;
}

std::size_t TagCache::remove_tag(std::string_view path, std::string_view tag) {
  const auto it = map_.find(std::string(path));
  if (it == map_.end()) return 0;
  // std::erase returns the number of copies removed. When none is removed, the revision stays as
  // it was.
  const auto removed = std::erase(it->second, tag);
  if (removed == 0) return 0;
  if (auto counted = counts_.find(std::string(tag)); counted != counts_.end()) {
    // The subtraction is clamped at the current count, so it stops at zero instead of wrapping.
    counted->second -= std::min(counted->second, removed);
    if (counted->second == 0) counts_.erase(counted);
  }
  // An emptied list loses its entry, unlike insert_or_assign, which keeps an empty list it is
  // given.
  if (it->second.empty()) map_.erase(it);
  revision_ = next_tag_revision();
  return removed;
}

void TagCache::merge(TagMap entries) {
  for (auto& [path, tags] : entries) {
    count(tags, 1);
    auto [it, inserted] = map_.try_emplace(path);
    if (!inserted) count(it->second, -1);
    it->second = std::move(tags);
  }
  revision_ = next_tag_revision();
}

std::size_t TagCache::rebase_after_move(const std::filesystem::path& old_path, const std::filesystem::path& new_path) {
  const auto old_text = folder_browser::path_to_lossy_string(old_path);
  // An empty path is a leading part of every key; it moves nothing.
  if (folder_browser::path_components(old_text).empty()) return 0;
  // All matching entries are taken out before any is reinserted. Inserting while walking the
  // unordered map could rehash it and invalidate the iterator, and a rewritten key still under the
  // old path could be matched again.
  std::vector<std::pair<std::string, std::vector<std::string>>> moved;
  for (auto it = map_.begin(); it != map_.end();) {
    if (folder_browser::path_starts_with(it->first, old_text)) {
      moved.emplace_back(folder_browser::rebase_path(it->first, old_path, new_path), std::move(it->second));
      it = map_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, tags] : moved) {
    // The moved tags stay counted; an entry they replace is counted out.
    auto [it, inserted] = map_.try_emplace(std::move(key));
    if (!inserted) count(it->second, -1);
    it->second = std::move(tags);
  }
  // The revision changes only when some key moved, so a move touching no tagged sample keeps the
  // memos valid.
  if (!moved.empty()) revision_ = next_tag_revision();
  return moved.size();
}

const std::string* TagDictionary::find(std::string_view tag) const {
  const auto it = map_.find(tag);
  return it == map_.end() ? nullptr : &it->second;
}

void TagDictionary::set(std::string tag, std::string category) {
  map_.insert_or_assign(std::move(tag), std::move(category));
  revision_ = next_tag_revision();
}

bool TagDictionary::erase(std::string_view tag) {
  const auto it = map_.find(tag);
  if (it == map_.end()) return false;
  map_.erase(it);
  revision_ = next_tag_revision();
  return true;
}

}  // namespace ombrel::gui_app::metadata_tags
