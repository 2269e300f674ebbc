// Building a source's folder tree from the disk. Two walks share every step:
// the synchronous build (`load_source_folder_tree`: start-up, or wherever a
// tree is needed at once) and the background scan of the job
// "gui-folder-scan", which also counts what it visits, reports progress and
// streams what it finds in batches of 64.
//
// Both list a folder once, sorted in the tree's name order, and read each
// entry's metadata once (links followed): that read decides folder, regular
// file or neither (FIFOs, sockets, devices, broken links), and gives a file
// row its size and time. A walk goes three levels below the root and visits
// at most the first 80 subfolders of a folder. Nothing fails as a whole: an
// unreadable folder lists as empty and a source database that cannot be read
// leaves every row unrated, unlocked and in no collection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/folder_scan_actions/messages.h"
#include "sample_sources/db/read.h"

namespace ombrel::gui_app::folder_scan_actions {

inline constexpr std::uint32_t kMaxScanDepth = 3;
inline constexpr std::size_t kMaxSubfoldersPerFolder = 80;
inline constexpr std::size_t kDiscoveryBatchSize = 64;
inline constexpr std::uint64_t kProgressInterval = 64;

struct ScanRowInfo {
  bool locked = false;
  std::int8_t rating = 0;
  std::optional<std::uint8_t> collection;
  friend bool operator==(const ScanRowInfo&, const ScanRowInfo&) = default;
};

// The rows of one folder, by file name (byte order).
struct FolderRows {
  std::vector<std::pair<std::string, ScanRowInfo>> rows;
  const ScanRowInfo* find(std::string_view name) const;
  friend bool operator==(const FolderRows&, const FolderRows&) = default;
};

// The database rows of a source keyed by the row key (`wav_path_key`) of a
// file's path relative to the root, grouped by folder: a walk looks its
// folder up once and each file within the folder's own short list, which
// stays in cache, instead of probing one table of every row of the source.
class ScanRowIndex {
 public:
  // Adds or replaces the row of a key ("folder/name.wav").
  void insert_or_assign(std::string_view key, ScanRowInfo info);
  const ScanRowInfo* find(std::string_view key) const;
  // The rows directly inside a folder ("" for the root), or null.
  const FolderRows* folder(std::string_view folder_key) const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const ScanRowIndex& a, const ScanRowIndex& b) {
    return a.size_ == b.size_ && a.folders_ == b.folders_;
  }

 private:
  std::unordered_map<std::string, FolderRows> folders_;
  std::size_t size_ = 0;
  FolderRows* last_ = nullptr;  // rows arrive folder by folder
  std::string last_key_;
};

// The map of the listed rows; a later row with the same key replaces an earlier one.
ScanRowIndex build_scanned_row_map(const std::vector<ombrel_library::sample_sources::db::WavRowFlags>& rows);
// Opens the source database read-only ("ui_read") and maps its rows; empty
// when the database cannot be opened or listed.
ScanRowIndex read_source_row_index(const std::filesystem::path& root);
// The same, opened now and listed on a helper thread (here when no thread
// can be started), so the caller can walk the folders meanwhile.
std::future<ScanRowIndex> start_row_index_read(const std::filesystem::path& root);

enum class EntryKind : std::uint8_t { Folder, File, Neither };

struct ListedEntry {
  std::filesystem::path path;
  std::string os_name;  // the entry's name as the file system holds it
  std::string name;     // display name
  EntryKind kind = EntryKind::Neither;
  folder_browser::FileMetadata metadata;  // for files
};

// The readable entries of one folder in the tree's name order, each with its
// one metadata read; empty when the folder cannot be read.
std::vector<ListedEntry> list_folder_sorted(const std::filesystem::path& folder);

// The index key of a file: `wav_path_key` of its path relative to the root;
// none for a path outside the root or one without a valid key.
std::optional<std::string> scanned_row_key(const std::filesystem::path& file, const std::filesystem::path& root);

// A file's row with what the index knows of it (a miss, or a path outside the
// root: unlocked, rating 0, no collection).
folder_browser::FileEntry find_scanned_row_by_path(ListedEntry file, const std::filesystem::path& root,
                                                   const ScanRowIndex& index,
                                                   std::chrono::system_clock::time_point now);

// A listed file's row with the given database values (none: the defaults).
folder_browser::FileEntry build_row(ListedEntry file, const ScanRowInfo* hit, std::chrono::system_clock::time_point now);

// The synchronous build: a node for the folder, or none below depth 3.
std::optional<folder_browser::FolderNode> build_folder_tree_from_rows(const std::filesystem::path& path,
                                                                      std::uint32_t depth,
                                                                      const std::filesystem::path& root,
                                                                      const ScanRowIndex& index,
                                                                      const folder_browser::WallClock& clock);
// Sets the index's values on the rows of a tree built without them.
void merge_row_index(folder_browser::FolderNode& folder, const std::filesystem::path& root, const ScanRowIndex& index);

// Always a node for the root.
folder_browser::FolderNode load_source_folder_tree(
    const std::filesystem::path& root, const folder_browser::WallClock& clock = folder_browser::system_wall_clock());

// Where a scan's progress reports and discovery batches go. A send never
// blocks; one whose receiver is gone is dropped and the scan goes on.
class ScanMessageSink {
 public:
  virtual ~ScanMessageSink() = default;
  virtual void send_progress(ScanProgress progress) = 0;
  virtual void send_batch(DiscoveryBatch batch) = 0;
};

// The context of one scan, owned by its job.
struct ScanWalk {
  FolderScanRequest request;
  folder_browser::SharedText source_id;  // the request's, shared by its entries
  ScanRowIndex index;
  ScanMessageSink* sink = nullptr;
  std::vector<DiscoveryEntry> batch;
  std::uint64_t visited = 0;
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  folder_browser::WallClock clock = folder_browser::system_wall_clock();
  // Folders listed ahead, in walk order, while the database was being read.
  std::unordered_map<std::string, std::vector<ListedEntry>> listed_ahead;
};

// The body of the job "gui-folder-scan".
ScanResult run_folder_scan_job(const FolderScanRequest& request, ScanMessageSink& sink,
                               const folder_browser::WallClock& clock = folder_browser::system_wall_clock());
ScanResult scan_source_tree(ScanWalk& walk);
std::optional<folder_browser::FolderNode> scan_folder(const std::filesystem::path& path, std::uint32_t depth,
                                                      ScanWalk& walk);
std::optional<folder_browser::FolderNode> scan_folder_recursive(ScanWalk& walk, const folder_browser::SharedText& parent,
                                                                std::uint32_t depth,
                                                                const std::filesystem::path& subfolder);
void push_discovery_entry(ScanWalk& walk, const std::filesystem::path& file, const folder_browser::SharedText& parent,
                          folder_browser::FileNode row);
void report_scan_progress(ScanWalk& walk, const std::filesystem::path& path);

}  // namespace ombrel::gui_app::folder_scan_actions
