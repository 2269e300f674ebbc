// The folder tree of a source: folder nodes holding file rows, the file row
// builder with its labels, and the operations that search and change a tree.
//
// Nodes are copy-on-write (`Shared`): a change copies only the nodes from the
// root down to what changed, so a holder of the old root still sees the old
// tree and untouched subtrees stay the very same nodes.
//
// Every entry keeps its OS path (the file system's bytes) beside its path key:
// rows are built and files are operated on through the OS path; the key is
// for display, comparison and the browser state's sets.
//
// Children and files are kept in one total order: the display name with ASCII
// letters lowered, then the display name's bytes, then the OS name's bytes.
// "Kick.wav" and "kick.wav" are two rows, "Kick.wav" first.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui_app/folder_browser/paths.h"
#include "gui_app/folder_browser/shared_node.h"

struct stat;

namespace ombrel::gui_app::folder_browser {

struct FileEntry {
  PathKey path;
  std::filesystem::path os_path;
  std::string name;
  std::string stem;
  std::string extension;
  std::string kind_label;  // "Audio", "Unsupported audio", "Image", "Text" or "File"
  std::string size_label;
  std::string age_label;
  std::uint64_t size = 0;
  std::uint64_t age_secs = 0;  // all bits set: the last write is unknown or in the future
  std::optional<std::uint8_t> collection;
  bool locked = false;
  std::int8_t rating = 0;

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

inline constexpr std::uint64_t kUnknownAge = ~std::uint64_t{0};

struct FolderEntry {
  PathKey path;
  std::filesystem::path os_path;
  std::string name;
  std::vector<Shared<FolderEntry>> children;
  std::vector<Shared<FileEntry>> files;

  // Path, name, then children and files pair by pair (shared nodes are equal
  // without a look inside).
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

using FolderNode = Shared<FolderEntry>;
using FileNode = Shared<FileEntry>;

// The wall clock that file ages are measured against; tests give a fixed one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
WallClock system_wall_clock();

// What one metadata read (links followed) tells a row.
struct FileMetadata {
  std::uint64_t size = 0;
  std::optional<std::chrono::system_clock::time_point> modified;
};

// The size and last write of a stat record.
FileMetadata file_metadata_of(const struct ::stat& info);

// Reads the file's metadata (following links) and builds its row. A file
// whose metadata cannot be read still gets a row: size 0, age unknown.
FileEntry build_file_entry(const std::filesystem::path& path, std::int8_t rating, bool locked,
                           std::optional<std::uint8_t> collection, const WallClock& clock = system_wall_clock());
// The same from metadata already read (nothing read when it is none).
FileEntry build_file_entry_from_metadata(const std::filesystem::path& path, const std::optional<FileMetadata>& metadata,
                                         std::int8_t rating, bool locked, std::optional<std::uint8_t> collection,
                                         std::chrono::system_clock::time_point now);

// The same from the parts a folder listing already has: the OS path, its
// display name and the OS name of its last component.
FileEntry build_file_entry_from_parts(std::filesystem::path path, std::string name, std::string_view os_name,
                                      const std::optional<FileMetadata>& metadata, std::int8_t rating, bool locked,
                                      std::optional<std::uint8_t> collection,
                                      std::chrono::system_clock::time_point now);

// "Audio", "Unsupported audio", "Image", "Text" or "File" for an extension text
// (the raw extension bytes, without the dot).
std::string_view kind_label_for_extension(std::string_view extension);
std::string size_label_for(std::uint64_t size);

// An entry with the path's key and name and nothing inside.
FolderEntry empty_folder_tree_node(const std::filesystem::path& path);

// The entry or a descendant whose path equals the key (depth first, parents
// before children), or null.
const FolderEntry* find_folder_entry(const FolderEntry& entry, std::string_view key);
// The same, for writing: the nodes on the way are made the caller's own.
FolderEntry* find_folder_entry_mut(FolderNode& entry, std::string_view key);
// The same search, giving the handle of the node found (`entry` itself when
// its path is the key), or null.
const FolderNode* find_folder_node(const FolderNode& entry, std::string_view key);

// The insertion rule: the place by binary search in the total order; an
// element naming the same OS path is replaced unless it is equal (then
// nothing changes and the answer is false).
bool insert_child_sorted(std::vector<FolderNode>& children, FolderNode entry);
bool upsert_file_row_sorted(std::vector<FileNode>& files, FileNode entry);

// Places many rows at once by the insertion rule: a row naming the OS path of
// an existing one replaces it; one sort of the new rows and one merge, so a
// batch costs no shift of the whole list per row. Returns whether the rows
// changed.
bool merge_file_rows_sorted(std::vector<FileNode>& files, std::vector<FileNode> rows);

// Sorts a list of files stably in the total order.
void sort_file_rows(std::vector<FileNode>& files);

// An immutable text shared by the many records that repeat it.
using SharedText = std::shared_ptr<const std::string>;
inline SharedText make_shared_text(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// One folder or file found by a scan, to be placed under `parent`. A scan
// sends one of these for every file, so the texts that all entries of a
// source or a folder repeat are shared rather than copied: a copy per entry
// would be allocated on the scan's thread and freed on the UI thread.
struct DiscoveryEntry {
  SharedText source_id;
  SharedText parent;  // path key of the folder that holds the entry
  std::variant<FolderNode, FileNode> payload;
  std::uint64_t scan_request = 0;
};

// Places the entry under its parent (found with `find_folder_entry`) by the
// insertion rule; an entry whose parent is not in the tree is skipped.
bool insert_discovered_entry(FolderNode& root, const DiscoveryEntry& entry);

bool rename_file_entry(FolderNode& entry, const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                       const WallClock& clock = system_wall_clock());
void rebase_entry_paths(FolderNode& entry, const std::filesystem::path& old_path,
                        const std::filesystem::path& new_path);
// `rebase_entry_paths` applied to the folder keyed `key` only (found as by
// `find_folder_entry`); the folder keeps its place among its siblings.
// Returns whether the folder was found.
bool rebase_folder_in_place(FolderNode& root, std::string_view key, const std::filesystem::path& old_path,
                            const std::filesystem::path& new_path);
std::optional<FolderNode> take_folder_entry(FolderNode& entry, std::string_view key);
bool remove_folder_entry(FolderNode& entry, std::string_view key);
bool remove_file_rows_where(FolderNode& entry, const std::function<bool(const FileEntry&)>& predicate);
bool set_file_rating_and_lock(FolderNode& entry, std::string_view key, std::int8_t rating, bool locked);
// The folder keyed `key`, found by going down the folders whose keys lead it
// (never a search of the whole tree), made the caller's own with the nodes on
// its way; null when the tree does not hold it.
FolderEntry* descend_to_folder(FolderNode& root, std::string_view key);
// The key of the folder holding `key`: the text before its last separator
// ("/" for a file at the root); empty without a separator.
std::string_view parent_key_of(std::string_view key);

}  // namespace ombrel::gui_app::folder_browser
