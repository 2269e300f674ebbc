/*
 * Builds file rows from file names and stat data, and keeps trees of shared folder nodes whose
 * child and file lists stay sorted by display name, with the OS file name breaking ties. Folders
 * and files are found by routes of child indices, searched first with key prefixes pruning other
 * subtrees; a route is then walked with `make_mut` so that only the nodes on the way to a change
 * are made the caller's own. Inserting, merging, renaming, rebasing and removing all go through
 * this find-then-follow pattern, and read-only lookups never call `make_mut`.
 */
#include "gui_app/folder_browser/folder_entry.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>
#include <fmt/format.h>

#include "gui_app/sort_orders.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::folder_browser {

namespace {

// Only ASCII letters change; every other byte, including each byte of a multibyte UTF-8 sequence,
// is returned as is.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The one order used by every sort, binary search and merge here, so each list these functions
// take must already be sorted by it; equal results mean the same display name and the same OS file
// name.
template <class Entry>
std::strong_ordering compare_entries(const Entry& a, const Entry& b) {
  // The OS names are looked at only when the display names tie.
  if (auto c = sort_orders::compare_entry_names(a.name, {}, b.name, {}); c != 0) return c;
  return sort_orders::compare_entry_names(a.name, a.os_path.filename().native(), b.name,
                                          b.os_path.filename().native());
}

// The insertion rule over a sorted list of shared nodes.
template <class Node>
bool upsert_sorted(std::vector<Node>& list, Node entry) {
  // Entries that tie with `entry` form one run starting at the lower bound; only that run can hold
  // the same file.
  auto it = std::lower_bound(list.begin(), list.end(), entry,
                             [](const Node& a, const Node& b) { return compare_entries(*a, *b) < 0; });
  for (; it != list.end() && compare_entries(**it, *entry) == 0; ++it) {
    // A tying row with the same OS path is the same file: the very same node means nothing changed
    // (false), otherwise the new node replaces it in place, and the order still holds because the
    // two tie.
    if ((*it)->os_path == entry->os_path) {
      if (*it == entry) return false;
      *it = std::move(entry);
      return true;
    }
  }
  // No row in the run has this OS path, so the entry goes after the run and the list stays sorted.
  list.insert(it, std::move(entry));
  return true;
}

// Whether a folder with key `key` can lie in the subtree of a folder keyed
// `folder`: a folder's key is the start of every key below it, up to a
// separator. Searches skip the other subtrees, and fall back to looking
// everywhere should a tree ever break that rule.
bool may_hold(std::string_view folder, std::string_view key) {
  if (!key.starts_with(folder)) return false;
  // Example: folder "/a/b" may hold "/a/b" and "/a/b/c" but not "/a/bc", since the byte after the
  // prefix is 'c'; folder "/" may hold any key starting with "/".
  return key.size() == folder.size() || folder.ends_with('/') || key[folder.size()] == '/';
}

// Depth first, pushing a child index before descending and popping it on failure, so on success
// `route` leads from `entry` to the match.
bool find_route_in(const FolderEntry& entry, std::string_view key, std::vector<std::size_t>& route, bool prune) {
  if (entry.path == key) return true;
  for (std::size_t i = 0; i < entry.children.size(); ++i) {
    if (prune && !may_hold(entry.children[i]->path, key)) continue;
    route.push_back(i);
    if (find_route_in(*entry.children[i], key, route, prune)) return true;
    route.pop_back();
  }
  return false;
}

// Indices of the children leading from `entry` to the first folder (depth
// first) with `key` (empty when it is the entry itself), or none.
bool find_route(const FolderEntry& entry, std::string_view key, std::vector<std::size_t>& route) {
  if (find_route_in(entry, key, route, true)) return true;
  // The full search over every subtree starts again from an empty route.
  route.clear();
  return find_route_in(entry, key, route, false);
}

// `route` must come from a search on this same tree; each node from the root down to the target is
// made the caller's own before the target is returned for changing.
FolderEntry& follow_route(FolderNode& root, const std::vector<std::size_t>& route) {
  FolderEntry* node = &root.make_mut();
  for (std::size_t i : route) node = &node->children[i].make_mut();
  return *node;
}

// Route to the first folder (depth first) whose own files satisfy `has`.
template <class Pred>
bool find_route_to_files(const FolderEntry& entry, const Pred& has, std::vector<std::size_t>& route) {
  // A folder's own files are checked before its children, so a folder listing the key wins over
  // its descendants.
  if (has(entry)) return true;
  for (std::size_t i = 0; i < entry.children.size(); ++i) {
    route.push_back(i);
    if (find_route_to_files(*entry.children[i], has, route)) return true;
    route.pop_back();
  }
  return false;
}

// The first row (depth first) with `key`, made the caller's own with the
// nodes on its way, and the folder holding it; null when there is none.
FileNode* find_file_row_mut(FolderNode& entry, std::string_view key, FolderEntry*& folder) {
  std::vector<std::size_t> route;
  const auto holds = [&](const FolderEntry& e) {
    return std::ranges::any_of(e.files, [&](const FileNode& f) { return f->path == key; });
  };
  // The route is found on the read-only tree first, so nothing is made the caller's own when no
  // row matches.
  if (!find_route_to_files(*entry, holds, route)) return nullptr;
  folder = &follow_route(entry, route);
  for (auto& file : folder->files) {
    if (file->path == key) return &file;
  }
  return nullptr;
}

std::string_view without_trailing_separators(std::string_view text) {
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return text;
}

// Route to the first folder whose own children hold one with `key`.
bool find_route_to_parent(const FolderEntry& entry, std::string_view key, std::vector<std::size_t>& route,
                          std::size_t& index) {
  // All direct children are checked before descending, so at each level a direct child with `key`
  // wins over a deeper match in an earlier child.
  for (std::size_t i = 0; i < entry.children.size(); ++i) {
    if (entry.children[i]->path == key) {
      index = i;
      return true;
    }
  }
  for (std::size_t i = 0; i < entry.children.size(); ++i) {
    route.push_back(i);
    if (find_route_to_parent(*entry.children[i], key, route, index)) return true;
    route.pop_back();
  }
  return false;
}

bool subtree_has_file(const FolderEntry& entry, const std::function<bool(const FileEntry&)>& predicate) {
  for (const auto& file : entry.files) {
    if (predicate(*file)) return true;
  }
  for (const auto& child : entry.children) {
    if (subtree_has_file(*child, predicate)) return true;
  }
  return false;
}

// Children are entered only when their subtree holds a matching row, so folders without one are
// never made the caller's own.
void remove_rows_below(FolderEntry& entry, const std::function<bool(const FileEntry&)>& predicate) {
  std::erase_if(entry.files, [&](const FileNode& f) { return predicate(*f); });
  for (auto& child : entry.children) {
    if (subtree_has_file(*child, predicate)) remove_rows_below(child.make_mut(), predicate);
  }
}

void rebase_below(FolderEntry& entry, const std::filesystem::path& old_path, const std::filesystem::path& new_path) {
  const std::string new_key = path_to_lossy_string(new_path);
  // After rebasing the key, a node whose key equals the new path is the moved folder itself and
  // takes its name and OS path from `new_path`.
  entry.path = rebase_path(entry.path, old_path, new_path);
  if (same_path(entry.path, new_key)) {
    entry.name = file_display_name(new_path);
    entry.os_path = new_path;
  } else if (path_starts_with(entry.os_path.native(), old_path.native())) {
    // Example: old "/s/x", new "/s/y", a node at OS path "/s/x/kit" becomes "/s/y/kit"; OS paths
    // outside `old_path` are left alone.
    entry.os_path = std::filesystem::path(new_path) / entry.os_path.lexically_relative(old_path);
  }
  for (auto& file : entry.files) {
    FileEntry& row = file.make_mut();
    row.path = rebase_path(row.path, old_path, new_path);
    if (path_starts_with(row.os_path.native(), old_path.native())) {
      row.os_path = std::filesystem::path(new_path) / row.os_path.lexically_relative(old_path);
    }
  }
  // Every child is made the caller's own and rebased, whether or not it lies under `old_path`.
  for (auto& child : entry.children) rebase_below(child.make_mut(), old_path, new_path);
}

}  // namespace

WallClock system_wall_clock() {
  // The clock reads the system time anew on each call.
  return [] { return std::chrono::system_clock::now(); };
}

std::string_view kind_label_for_extension(std::string_view extension) {
  // Empty or invalid UTF-8 extensions give "File"; matching ignores ASCII case, so "WAV" gives
  // "Audio".
  if (extension.empty() || !support::utf8::is_valid(extension)) return "File";
  std::string lower(extension);
  for (char& c : lower) c = ascii_lower(c);
  if (lower == "wav") return "Audio";
  for (std::string_view e : {"aif", "aiff", "mp3", "flac"}) {
    if (lower == e) return "Unsupported audio";
  }
  for (std::string_view e : {"png", "jpg", "jpeg", "gif", "webp"}) {
    if (lower == e) return "Image";
  }
  for (std::string_view e : {"txt", "json", "toml", "md", "rs"}) {
    if (lower == e) return "Text";
  }
  return "File";
}

std::string size_label_for(std::uint64_t size) {
  // Integer division truncates: 1536 gives "1 KB" and 1048575 gives "1023 KB".
  if (size < 1024) return fmt::format("{} B", size);
  if (size < 1048576) return fmt::format("{} KB", size / 1024);
  if (size < 1073741824) return fmt::format("{} MB", size / 1048576);
  return fmt::format("{} GB", size / 1073741824);
}

FileEntry build_file_entry_from_parts(std::filesystem::path path, std::string name, std::string_view os_name,
                                      const std::optional<FileMetadata>& metadata, std::int8_t rating, bool locked,
                                      std::optional<std::uint8_t> collection,
                                      std::chrono::system_clock::time_point now) {
  // Stem and extension as the path library splits a file name: the text
  // after the last dot, none for "..", a name without a dot, or one whose
  // only dot leads it.
  std::optional<std::string_view> raw_ext;
  if (os_name != "..") {
    const std::size_t dot = os_name.rfind('.');
    // Examples: "kick.wav" gives extension "wav" and stem "kick"; ".hidden" gives no extension;
    // "a." gives an empty extension and stem "a".
    if (dot != std::string_view::npos && dot != 0) raw_ext = os_name.substr(dot + 1);
  }
  const std::string_view raw_stem = raw_ext ? os_name.substr(0, os_name.size() - raw_ext->size() - 1) : os_name;

  FileEntry row;
  row.path = path_to_lossy_string(path);
  row.os_path = std::move(path);
  // The raw stem is empty only for an empty OS name, and then the display name stands in.
  row.stem = raw_stem.empty() ? name : support::utf8::lossy(raw_stem);
  row.extension = raw_ext ? support::utf8::lossy(*raw_ext) : std::string();
  row.name = std::move(name);
  row.kind_label = kind_label_for_extension(raw_ext.value_or(std::string_view()));
  row.size = metadata ? metadata->size : 0;
  row.size_label = size_label_for(row.size);
  if (!metadata || !metadata->modified) {
    row.age_label = "-";
    // No metadata or no modified time: the row sorts with unknown ages.
    row.age_secs = kUnknownAge;
  } else if (*metadata->modified > now) {
    // A last write in the future reads as today but sorts after every known age.
    row.age_label = "Today";
    row.age_secs = kUnknownAge;
  } else {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - *metadata->modified).count();
    row.age_secs = static_cast<std::uint64_t>(secs);
    // Whole days, truncated: 90000 seconds gives "1 day", 200000 seconds gives "2 days".
    const std::uint64_t days = row.age_secs / 86400;
    row.age_label = days == 0 ? "Today" : (days == 1 ? "1 day" : fmt::format("{} days", days));
  }
  row.collection = collection;
  row.locked = locked;
  row.rating = rating;
  return row;
}

FileEntry build_file_entry_from_metadata(const std::filesystem::path& path, const std::optional<FileMetadata>& metadata,
                                         std::int8_t rating, bool locked, std::optional<std::uint8_t> collection,
                                         std::chrono::system_clock::time_point now) {
  const std::filesystem::path os_name = path.filename();
  return build_file_entry_from_parts(path, file_display_name(path), os_name.native(), metadata, rating, locked,
                                     collection, now);
}

FileMetadata file_metadata_of(const struct ::stat& st) {
  // Seconds and nanoseconds of the last write are joined, then cast to the system clock's own
  // tick.
  const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return FileMetadata{static_cast<std::uint64_t>(st.st_size),
                      std::chrono::system_clock::time_point(
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch))};
}

FileEntry build_file_entry(const std::filesystem::path& path, std::int8_t rating, bool locked,
                           std::optional<std::uint8_t> collection, const WallClock& clock) {
  std::optional<FileMetadata> metadata;
  struct stat st {};
  // When `stat` fails the row still gets built, with size 0 and age "-".
  if (::stat(path.c_str(), &st) == 0) metadata = file_metadata_of(st);
  return build_file_entry_from_metadata(path, metadata, rating, locked, collection, clock());
}

FolderEntry empty_folder_tree_node(const std::filesystem::path& path) {
  // The node starts with no files and no children.
  FolderEntry entry;
  entry.path = path_to_lossy_string(path);
  entry.os_path = path;
  entry.name = file_display_name(path);
  return entry;
}

const FolderEntry* find_folder_entry(const FolderEntry& entry, std::string_view key) {
  std::vector<std::size_t> route;
  if (!find_route(entry, key, route)) return nullptr;
  const FolderEntry* node = &entry;
  // Walks the route without `make_mut`, so the shared tree is left untouched.
  for (std::size_t i : route) node = &*node->children[i];
  return node;
}

const FolderNode* find_folder_node(const FolderNode& entry, std::string_view key) {
  std::vector<std::size_t> route;
  if (!find_route(*entry, key, route)) return nullptr;
  const FolderNode* node = &entry;
  for (std::size_t i : route) node = &(*node)->children[i];
  return node;
}

FolderEntry* find_folder_entry_mut(FolderNode& entry, std::string_view key) {
  std::vector<std::size_t> route;
  if (!find_route(*entry, key, route)) return nullptr;
  // Unlike the const lookups, this makes every node on the route the caller's own, even if the
  // caller then changes nothing.
  return &follow_route(entry, route);
}

bool insert_child_sorted(std::vector<FolderNode>& children, FolderNode entry) {
  return upsert_sorted(children, std::move(entry));
}

bool upsert_file_row_sorted(std::vector<FileNode>& files, FileNode entry) {
  return upsert_sorted(files, std::move(entry));
}

void sort_file_rows(std::vector<FileNode>& files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const FileNode& a, const FileNode& b) { return compare_entries(*a, *b) < 0; });
}

bool insert_discovered_entry(FolderNode& root, const DiscoveryEntry& entry) {
  std::vector<std::size_t> route;
  // False when the entry names no parent or no folder in the tree has the parent's key.
  if (!entry.parent || !find_route(*root, *entry.parent, route)) return false;
  // Only a change makes the nodes on the way the caller's own: look first.
  const FolderEntry* parent = &*root;
  for (std::size_t i : route) parent = &*parent->children[i];
  if (const auto* folder = std::get_if<FolderNode>(&entry.payload)) {
    auto it = std::lower_bound(parent->children.begin(), parent->children.end(), *folder,
                               [](const FolderNode& a, const FolderNode& b) { return compare_entries(*a, *b) < 0; });
    for (; it != parent->children.end() && compare_entries(**it, **folder) == 0; ++it) {
      // The same node already in place means nothing would change, and nothing is made the
      // caller's own.
      if ((*it)->os_path == (*folder)->os_path && *it == *folder) return false;
    }
    // Only now is the route followed mutably; a tying row with the same OS path but another node
    // is replaced.
    return insert_child_sorted(follow_route(root, route).children, *folder);
  }
  const FileNode& file = std::get<FileNode>(entry.payload);
  auto it = std::lower_bound(parent->files.begin(), parent->files.end(), file,
                             [](const FileNode& a, const FileNode& b) { return compare_entries(*a, *b) < 0; });
  for (; it != parent->files.end() && compare_entries(**it, *file) == 0; ++it) {
    if ((*it)->os_path == file->os_path && *it == file) return false;
  }
  return upsert_file_row_sorted(follow_route(root, route).files, file);
}

bool merge_file_rows_sorted(std::vector<FileNode>& files, std::vector<FileNode> rows) {
  if (rows.empty()) return false;
  // Under 8 rows, one sorted upsert each; the result is true when any of them changed the list.
  if (rows.size() < 8) {
    bool changed = false;
    for (auto& row : rows) changed = upsert_file_row_sorted(files, std::move(row)) || changed;
    return changed;
  }
  sort_file_rows(rows);
  // One merge of the two sorted lists. The order is total (the OS name breaks
  // ties), so an old row that ties with a new one names the same file and is
  // replaced by it.
  std::vector<FileNode> merged;
  merged.reserve(files.size() + rows.size());
  auto old_it = files.begin();
  for (auto& row : rows) {
    while (old_it != files.end() && compare_entries(**old_it, *row) < 0) merged.push_back(std::move(*old_it++));
    if (old_it != files.end() && compare_entries(**old_it, *row) == 0) ++old_it;
    merged.push_back(std::move(row));
  }
  // Old rows after the last new row keep their order at the end.
  for (; old_it != files.end(); ++old_it) merged.push_back(std::move(*old_it));
  files = std::move(merged);
  // True for any non-empty batch on this path, even when every row was already present.
  return true;
}

bool rename_file_entry(FolderNode& entry, const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                       const WallClock& clock) {
  FolderEntry* folder = nullptr;
  FileNode* row = find_file_row_mut(entry, path_to_lossy_string(old_path), folder);
  if (!row) return false;
  *row = build_file_entry(new_path, 0, false, std::nullopt, clock);
  // The new name can move the row, so its folder's files are sorted again; the sort is stable.
  sort_file_rows(folder->files);
  return true;
}

void rebase_entry_paths(FolderNode& entry, const std::filesystem::path& old_path,
                        const std::filesystem::path& new_path) {
  // The whole tree below `entry` is rebased, every node made the caller's own.
  rebase_below(entry.make_mut(), old_path, new_path);
}

bool rebase_folder_in_place(FolderNode& root, std::string_view key, const std::filesystem::path& old_path,
                            const std::filesystem::path& new_path) {
  std::vector<std::size_t> route;
  if (!find_route(*root, key, route)) return false;
  // Only the folder with `key` and what lies below it are rebased; nothing outside that subtree
  // changes.
  rebase_below(follow_route(root, route), old_path, new_path);
  return true;
}

std::optional<FolderNode> take_folder_entry(FolderNode& entry, std::string_view key) {
  std::vector<std::size_t> route;
  std::size_t index = 0;
  if (!find_route_to_parent(*entry, key, route, index)) return std::nullopt;
  FolderEntry& parent = follow_route(entry, route);
  // The node is moved out and its slot erased, so the remaining siblings keep their sorted order.
  FolderNode taken = std::move(parent.children[index]);
  parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

bool remove_folder_entry(FolderNode& entry, std::string_view key) { return take_folder_entry(entry, key).has_value(); }

bool remove_file_rows_where(FolderNode& entry, const std::function<bool(const FileEntry&)>& predicate) {
  // Checked first so a tree without matching rows is not made the caller's own.
  if (!subtree_has_file(*entry, predicate)) return false;
  remove_rows_below(entry.make_mut(), predicate);
  return true;
}

bool set_file_rating_and_lock(FolderNode& entry, std::string_view key, std::int8_t rating, bool locked) {
  FolderEntry* folder = nullptr;
  FileNode* row = find_file_row_mut(entry, key, folder);
  if (!row) return false;
  // Only the folders on the route and this row are made the caller's own; the list order does not
  // change.
  FileEntry& file = row->make_mut();
  file.rating = rating;
  file.locked = locked;
  return true;
}

FolderEntry* descend_to_folder(FolderNode& root, std::string_view key) {
  key = without_trailing_separators(key);
  // Only the pruned search runs here, with no fallback to a full search; a key the root cannot
  // hold gives null at once.
  if (!may_hold(root->path, key)) return nullptr;
  std::vector<std::size_t> route;
  if (!find_route_in(*root, key, route, true)) return nullptr;
  return &follow_route(root, route);
}

std::string_view parent_key_of(std::string_view key) {
  // Examples: "/a/b" gives "/a", "/a" gives "/", "a" gives an empty key; a slash at the start
  // keeps "/" as the parent.
  const std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return {};
  return without_trailing_separators(key.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace ombrel::gui_app::folder_browser
