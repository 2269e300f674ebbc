#include "gui_app/folder_scan_actions/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

#include "gui_app/sort_orders.h"
#include "sample_sources/db/keys.h"
#include "sample_sources/db/open.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::folder_scan_actions {

namespace db = ombrel_library::sample_sources::db;
using folder_browser::FileEntry;
using folder_browser::FileNode;
using folder_browser::FolderEntry;
using folder_browser::FolderNode;
using folder_browser::PathKey;

namespace {

std::chrono::system_clock::time_point to_time_point(const struct timespec& ts) {
  const auto since_epoch = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The last component of a file's row key, from its display name (the lossy
// text of its OS name); "" (never a row) when the key would be refused: a
// backslash, or a drive-like start of the first component.
std::string_view file_name_key(std::string_view name, bool first_component) {
  if (name.find('\\') != std::string_view::npos) return {};
  if (first_component && name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0])) return {};
  return name;
}

// The recursion both walks share; `Hooks` adds what only the scan does.
template <class Hooks>
std::optional<FolderNode> build_node(const std::filesystem::path& path, std::uint32_t depth, Hooks& hooks) {
  if (depth > kMaxScanDepth) return std::nullopt;
  std::vector<ListedEntry> listing = hooks.listing(path);
  FolderEntry node = folder_browser::empty_folder_tree_node(path);

  // Subfolders first, each subtree completely before the next; past the
  // first 80 nothing is visited, counted or sent. One too deep still counts
  // toward the 80.
  const folder_browser::SharedText parent = hooks.parent_key(node.path);
  std::size_t subfolders = 0;
  for (const ListedEntry& entry : listing) {
    if (entry.kind != EntryKind::Folder) continue;
    if (subfolders++ == kMaxSubfoldersPerFolder) break;
    if (auto child = hooks.subfolder(parent, depth + 1, entry.path)) node.children.push_back(std::move(*child));
  }
  node.files.reserve(static_cast<std::size_t>(
      std::ranges::count_if(listing, [](const ListedEntry& e) { return e.kind == EntryKind::File; })));
  // The folder's rows are looked up once; each file then by its name alone.
  const FolderRows* rows = nullptr;
  const bool at_root = path == hooks.root();
  if (!hooks.index().empty()) {
    if (at_root) {
      rows = hooks.index().folder("");
    } else if (auto key = scanned_row_key(path, hooks.root())) {
      rows = hooks.index().folder(*key);
    }
  }
  for (ListedEntry& entry : listing) {
    if (entry.kind != EntryKind::File) continue;
    const ScanRowInfo* hit = rows ? rows->find(file_name_key(entry.name, at_root)) : nullptr;
    FileNode row = build_row(std::move(entry), hit, hooks.now());
    hooks.file(row->os_path, parent, row);
    node.files.push_back(std::move(row));
  }
  return FolderNode(std::move(node));
}

struct BuildHooks {
  const std::filesystem::path& root_path;
  const ScanRowIndex& rows;
  const folder_browser::WallClock& clock;

  const std::filesystem::path& root() const { return root_path; }
  const ScanRowIndex& index() const { return rows; }
  std::chrono::system_clock::time_point now() const { return clock(); }
  std::vector<ListedEntry> listing(const std::filesystem::path& path) const { return list_folder_sorted(path); }
  std::optional<FolderNode> subfolder(const folder_browser::SharedText&, std::uint32_t depth,
                                      const std::filesystem::path& path) {
    return build_node(path, depth, *this);
  }
  void file(const std::filesystem::path&, const folder_browser::SharedText&, const FileNode&) {}
  // Only the scan sends entries that name their parent.
  folder_browser::SharedText parent_key(const PathKey&) const { return nullptr; }
};

struct ScanHooks {
  ScanWalk& walk;

  const std::filesystem::path& root() const { return walk.request.root; }
  const ScanRowIndex& index() const { return walk.index; }
  std::chrono::system_clock::time_point now() const { return walk.clock(); }
  std::vector<ListedEntry> listing(const std::filesystem::path& path) const {
    if (auto it = walk.listed_ahead.find(path.native()); it != walk.listed_ahead.end()) {
      std::vector<ListedEntry> listed = std::move(it->second);
      walk.listed_ahead.erase(it);
      return listed;
    }
    return list_folder_sorted(path);
  }
  std::optional<FolderNode> subfolder(const folder_browser::SharedText& parent, std::uint32_t depth,
                                      const std::filesystem::path& path) {
    return scan_folder_recursive(walk, parent, depth, path);
  }
  void file(const std::filesystem::path& path, const folder_browser::SharedText& parent, const FileNode& row) {
    push_discovery_entry(walk, path, parent, row);
  }
  folder_browser::SharedText parent_key(const PathKey& key) const { return folder_browser::make_shared_text(key); }
};

// Lists folders in the walk's order (same depth and width limits) until
// `done` says to stop; false once it did.
template <class Done>
bool list_ahead(ScanWalk& walk, const std::filesystem::path& folder, std::uint32_t depth, const Done& done) {
  if (depth > kMaxScanDepth) return true;
  if (done()) return false;
  std::vector<ListedEntry> listing = list_folder_sorted(folder);
  std::vector<std::filesystem::path> subfolders;
  for (const ListedEntry& entry : listing) {
    if (entry.kind != EntryKind::Folder) continue;
    if (subfolders.size() == kMaxSubfoldersPerFolder) break;
    subfolders.push_back(entry.path);
  }
  walk.listed_ahead.emplace(folder.native(), std::move(listing));
  for (const auto& sub : subfolders) {
    if (!list_ahead(walk, sub, depth + 1, done)) return false;
  }
  return true;
}

void send_batch_when_full(ScanWalk& walk) {
  if (walk.batch.size() < kDiscoveryBatchSize) return;
  DiscoveryBatch batch{walk.request.source_id, std::move(walk.batch), walk.request.scan_request};
  walk.batch.clear();
  walk.batch.reserve(kDiscoveryBatchSize);
  walk.sink->send_batch(std::move(batch));
}

ScanProgress scanning_progress(const ScanWalk& walk, const std::filesystem::path& path) {
  return ScanProgress{walk.request.source_id, walk.request.label, "Scanning",
                      folder_browser::path_to_lossy_string(path), walk.request.scan_request, walk.visited, 0};
}

}  // namespace

const ScanRowInfo* FolderRows::find(std::string_view name) const {
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const auto& row, std::string_view n) { return std::string_view(row.first) < n; });
  return it != rows.end() && it->first == name ? &it->second : nullptr;
}

void ScanRowIndex::insert_or_assign(std::string_view key, ScanRowInfo info) {
  const std::size_t slash = key.rfind('/');
  const std::string_view folder_key = slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  if (!last_ || last_key_ != folder_key) {
    last_key_ = folder_key;
    last_ = &folders_[last_key_];  // node-based: the pointer survives later insertions
  }
  auto& rows = last_->rows;
  // Listed rows come in key order, so this is almost always an append.
  if (rows.empty() || std::string_view(rows.back().first) < name) {
    rows.emplace_back(std::string(name), info);
    ++size_;
    return;
  }
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const auto& row, std::string_view n) { return std::string_view(row.first) < n; });
  if (it != rows.end() && it->first == name) {
    it->second = info;
    return;
  }
  rows.emplace(it, std::string(name), info);
  ++size_;
}

const FolderRows* ScanRowIndex::folder(std::string_view folder_key) const {
  auto it = folders_.find(std::string(folder_key));
  return it == folders_.end() ? nullptr : &it->second;
}

const ScanRowInfo* ScanRowIndex::find(std::string_view key) const {
  const std::size_t slash = key.rfind('/');
  const FolderRows* rows = folder(slash == std::string_view::npos ? std::string_view() : key.substr(0, slash));
  return rows ? rows->find(slash == std::string_view::npos ? key : key.substr(slash + 1)) : nullptr;
}

ScanRowIndex build_scanned_row_map(const std::vector<db::WavRowFlags>& rows) {
  ScanRowIndex index;
  for (const auto& row : rows) {
    // A listed row's path is already checked and rebuilt: its key is its text.
    index.insert_or_assign(support::utf8::lossy(row.path.native()), ScanRowInfo{row.locked, row.rating, row.collection});
  }
  return index;
}

ScanRowIndex read_source_row_index(const std::filesystem::path& root) { return start_row_index_read(root).get(); }

std::future<ScanRowIndex> start_row_index_read(const std::filesystem::path& root) {
  // The database is opened here, before the caller lists any folder: opening
  // may tidy the database's side files, and a listing must not race with that.
  auto opened = db::open_source_db_for_role(root, db::is_user_library_db_write_allowed(), db::SourceDbRole::UiRead);
  const auto list_rows = [](db::SourceDb& source) {
    auto rows = db::list_wav_row_flags(source);
    return rows ? build_scanned_row_map(*rows) : ScanRowIndex{};
  };
  std::shared_ptr<db::SourceDb> source;
  if (opened) {
    source = std::make_shared<db::SourceDb>(std::move(*opened));
    try {
      return std::async(std::launch::async, [source, list_rows] { return list_rows(*source); });
    } catch (const std::system_error&) {
      // No thread to be had: the rows are read below, here.
    }
  }
  std::promise<ScanRowIndex> now;
  now.set_value(source ? list_rows(*source) : ScanRowIndex{});
  return now.get_future();
}

std::vector<ListedEntry> list_folder_sorted(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  const int fd = ::dirfd(dir);
  // Entry paths are made from one joined text: `folder / name` would copy the
  // folder's component list for every entry first.
  std::string prefix = folder.native();
  if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
  std::vector<ListedEntry> listed;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) break;  // the end, or an entry that cannot be read: stop there
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    ListedEntry entry;
    entry.os_name = d->d_name;
    entry.path = std::filesystem::path(prefix + entry.os_name);
    entry.name = support::utf8::lossy(entry.os_name);
    // One read (links followed) decides the kind and gives a file its size and time.
    struct stat st {};
    if (::fstatat(fd, d->d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) {
        entry.kind = EntryKind::Folder;
      } else if (S_ISREG(st.st_mode)) {
        entry.kind = EntryKind::File;
        entry.metadata = {static_cast<std::uint64_t>(st.st_size), to_time_point(st.st_mtim)};
      }
    }
    listed.push_back(std::move(entry));
  }
  ::closedir(dir);
  // The order is total (entries of one folder differ in their OS names), so
  // the unstable sort gives the stable order without a merge buffer.
  std::ranges::sort(listed, [](const ListedEntry& a, const ListedEntry& b) {
    return sort_orders::compare_entry_names(a.name, a.os_name, b.name, b.os_name) < 0;
  });
  return listed;
}

std::optional<std::string> scanned_row_key(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::string_view r = root.native();
  while (r.size() > 1 && r.ends_with('/')) r.remove_suffix(1);
  const std::string_view f = file.native();
  const std::size_t skip = r == "/" ? 1 : r.size() + 1;
  if (!r.empty() && f.size() > skip && f.starts_with(r) && f[skip - 1] == '/') {
    // Below the root as the walk joins paths: the components are entry names
    // (never empty, "." or ".."), so of the key checks only these can fail.
    const std::string_view rel = f.substr(skip);
    if (rel.find('\\') != std::string_view::npos) return std::nullopt;
    if (rel.size() >= 2 && rel[1] == ':' && is_ascii_letter(rel[0])) return std::nullopt;
    if (rel.find("/./") == std::string_view::npos && rel.find("//") == std::string_view::npos &&
        !rel.ends_with("/.") && !rel.ends_with('/') && !rel.starts_with("./") && !rel.starts_with('/')) {
      return support::utf8::lossy(rel);
    }
  }
  std::filesystem::path rel = file.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  auto key = db::wav_path_key(rel);
  if (!key) return std::nullopt;
  return std::move(*key);
}

FileEntry find_scanned_row_by_path(ListedEntry file, const std::filesystem::path& root, const ScanRowIndex& index,
                                   std::chrono::system_clock::time_point now) {
  const ScanRowInfo* hit = nullptr;
  if (!index.empty()) {
    if (auto key = scanned_row_key(file.path, root)) hit = index.find(*key);
  }
  return build_row(std::move(file), hit, now);
}

FileEntry build_row(ListedEntry file, const ScanRowInfo* hit, std::chrono::system_clock::time_point now) {
  const ScanRowInfo info = hit ? *hit : ScanRowInfo{};
  return folder_browser::build_file_entry_from_parts(std::move(file.path), std::move(file.name), file.os_name,
                                                     file.metadata, info.rating, info.locked, info.collection, now);
}

std::optional<FolderNode> build_folder_tree_from_rows(const std::filesystem::path& path, std::uint32_t depth,
                                                      const std::filesystem::path& root, const ScanRowIndex& index,
                                                      const folder_browser::WallClock& clock) {
  BuildHooks hooks{root, index, clock};
  return build_node(path, depth, hooks);
}

FolderNode load_source_folder_tree(const std::filesystem::path& root, const folder_browser::WallClock& clock) {
  // The rows are listed on a helper thread while the folders are walked; the
  // values are then set on the new rows, which nobody else holds yet.
  std::future<ScanRowIndex> pending = start_row_index_read(root);
  auto node = build_folder_tree_from_rows(root, 0, root, ScanRowIndex{}, clock);
  FolderNode tree = node ? std::move(*node) : FolderNode(folder_browser::empty_folder_tree_node(root));
  const ScanRowIndex index = pending.get();
  if (!index.empty()) merge_row_index(tree, root, index);
  return tree;
}

void merge_row_index(FolderNode& folder, const std::filesystem::path& root, const ScanRowIndex& index) {
  FolderEntry& entry = folder.make_mut();
  const bool at_root = entry.os_path == root;
  const FolderRows* rows = nullptr;
  if (at_root) {
    rows = index.folder("");
  } else if (auto key = scanned_row_key(entry.os_path, root)) {
    rows = index.folder(*key);
  }
  if (rows) {
    for (auto& file : entry.files) {
      const ScanRowInfo* hit = rows->find(file_name_key(file->name, at_root));
      if (!hit) continue;
      FileEntry& row = file.make_mut();
      row.locked = hit->locked;
      row.rating = hit->rating;
      row.collection = hit->collection;
    }
  }
  for (auto& child : entry.children) merge_row_index(child, root, index);
}

ScanResult run_folder_scan_job(const FolderScanRequest& request, ScanMessageSink& sink,
                               const folder_browser::WallClock& clock) {
  ScanWalk walk;
  walk.request = request;
  walk.source_id = folder_browser::make_shared_text(request.source_id);
  walk.sink = &sink;
  walk.batch.reserve(kDiscoveryBatchSize);
  walk.clock = clock;
  ScanResult result = scan_source_tree(walk);
  if (!walk.batch.empty()) {
    sink.send_batch(DiscoveryBatch{request.source_id, std::move(walk.batch), request.scan_request});
    walk.batch.clear();
  }
  return result;
}

ScanResult scan_source_tree(ScanWalk& walk) {
  if (!walk.source_id) walk.source_id = folder_browser::make_shared_text(walk.request.source_id);
  walk.sink->send_progress(ScanProgress{walk.request.source_id, walk.request.label, "Scanning",
                                        folder_browser::path_to_lossy_string(walk.request.root),
                                        walk.request.scan_request, 0, 0});
  // The database is read on a helper thread; meanwhile the folders are
  // listed ahead in walk order, so that the walk itself (whose rows need the
  // database's values) mostly finds its listings done. What is sent, and in
  // which order, does not change.
  std::future<ScanRowIndex> pending = start_row_index_read(walk.request.root);
  list_ahead(walk, walk.request.root, 0,
             [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  walk.index = pending.get();
  auto root = scan_folder(walk.request.root, 0, walk);
  return ScanResult{walk.request.source_id,
                    walk.request.label,
                    root ? std::move(*root) : FolderNode(folder_browser::empty_folder_tree_node(walk.request.root)),
                    walk.request.scan_request,
                    walk.files,
                    walk.folders};
}

std::optional<FolderNode> scan_folder(const std::filesystem::path& path, std::uint32_t depth, ScanWalk& walk) {
  ScanHooks hooks{walk};
  return build_node(path, depth, hooks);
}

std::optional<FolderNode> scan_folder_recursive(ScanWalk& walk, const folder_browser::SharedText& parent,
                                                std::uint32_t depth,
                                                const std::filesystem::path& subfolder) {
  ++walk.visited;
  ++walk.folders;
  report_scan_progress(walk, subfolder);
  // The folder shows at once, empty, and again complete once walked.
  walk.batch.push_back(DiscoveryEntry{walk.source_id, parent,
                                      FolderNode(folder_browser::empty_folder_tree_node(subfolder)),
                                      walk.request.scan_request});
  send_batch_when_full(walk);
  auto node = scan_folder(subfolder, depth, walk);
  if (!node) return std::nullopt;
  walk.batch.push_back(DiscoveryEntry{walk.source_id, parent, *node, walk.request.scan_request});
  send_batch_when_full(walk);
  return node;
}

void push_discovery_entry(ScanWalk& walk, const std::filesystem::path& file, const folder_browser::SharedText& parent,
                          FileNode row) {
  ++walk.visited;
  ++walk.files;
  report_scan_progress(walk, file);
  walk.batch.push_back(DiscoveryEntry{walk.source_id, parent, std::move(row), walk.request.scan_request});
  send_batch_when_full(walk);
}

void report_scan_progress(ScanWalk& walk, const std::filesystem::path& path) {
  if (walk.visited != 1 && walk.visited % kProgressInterval != 0) return;
  walk.sink->send_progress(scanning_progress(walk, path));
}

}  // namespace ombrel::gui_app::folder_scan_actions
