// The folder browser's model: the configured sources with their trees, the
// displayed tree of the selected source, selection, focus, expansion, the
// pending inline edits, the internal drag, the collections and the sample
// list's columns and sort order; its construction, queries and row lists.
//
// Only the UI thread touches it. The displayed `tree` shares the selected
// source's root node: a refresh is one handle copy, never a deep copy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "application/details_list/model.h"
#include "gui_app/folder_browser/folder_entry.h"
#include "sample_sources/sample_source.h"

namespace ombrel::gui_app::folder_browser {

struct BrowserSource {
  bool scan_active = false;
  std::uint64_t scan_request = 0;  // meaningful only while scan_active is set
  std::string id;
  std::string label;
  std::filesystem::path root;
  std::optional<FolderNode> tree;  // none until first read

  friend bool operator==(const BrowserSource&, const BrowserSource&) = default;
};

struct Collection {
  std::string name;
  std::uint32_t colour = 0;
  char key = '1';
  std::uint8_t index = 0;

  friend bool operator==(const Collection&, const Collection&) = default;
};

using SampleColumn = corvane::application::details_list::DetailsColumn;

// Pending inline edits.
struct FolderEdit {
  PathKey path;
  std::string text;
  std::optional<PathKey> parent;  // present only for a new folder's placeholder
  std::uint64_t focus_id = 0;
  friend bool operator==(const FolderEdit&, const FolderEdit&) = default;
};
struct FileEdit {
  PathKey path;
  std::string text;
  std::uint64_t focus_id = 0;
  std::uint64_t selection_start = 0;
  std::uint64_t selection_end = 0;
  friend bool operator==(const FileEdit&, const FileEdit&) = default;
};
struct CollectionEdit {
  std::string text;
  std::uint64_t focus_id = 0;
  std::uint8_t collection = 0;
  friend bool operator==(const CollectionEdit&, const CollectionEdit&) = default;
};

struct ColumnResize {
  std::string key;
  float start_x = 0.0f;
  float start_width = 0.0f;
  friend bool operator==(const ColumnResize&, const ColumnResize&) = default;
};
struct ColumnDrag {
  std::string key;
  float grab_offset = 0.0f;
  friend bool operator==(const ColumnDrag&, const ColumnDrag&) = default;
};
struct CollectionsResize {
  float start_y = 0.0f;
  float start_height = 0.0f;
  friend bool operator==(const CollectionsResize&, const CollectionsResize&) = default;
};

// What an internal drag carries. Dragged keys keep their OS paths beside them.
struct DragKey {
  PathKey key;
  std::filesystem::path os_path;
  friend bool operator==(const DragKey&, const DragKey&) = default;
};
struct DragPayload {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Folder {
    DragKey folder;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct Files {
    std::vector<DragKey> files;
    friend bool operator==(const Files&, const Files&) = default;
  };
  struct Extraction {
    std::filesystem::path path;
    friend bool operator==(const Extraction&, const Extraction&) = default;
  };
  std::variant<None, Folder, Files, Extraction> value;

  bool is_none() const { return std::holds_alternative<None>(value); }
  friend bool operator==(const DragPayload&, const DragPayload&) = default;
};

// The sample list's rows: the selected folder's "Audio" rows in the active
// sort order. The list holds the folder node its rows point into, so the rows
// stay valid for as long as the list is held, whatever happens to the state.
class FileRowList {
 public:
  struct Data {
    FolderNode folder;
    std::string sort_key;
    bool descending = false;
    std::vector<const FileEntry*> rows;
    // Made with the rows, for the per-frame queries: each row's position by
    // its key (the keys live in the held folder), and the rows per collection.
    std::unordered_map<std::string_view, std::size_t> positions;
    std::array<std::uint64_t, 6> collection_counts{};
  };

  FileRowList() = default;
  explicit FileRowList(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  std::span<const FileEntry* const> rows() const {
    return data_ ? std::span<const FileEntry* const>(data_->rows) : std::span<const FileEntry* const>();
  }
  std::size_t size() const { return rows().size(); }
  bool empty() const { return rows().empty(); }
  const FileEntry* operator[](std::size_t i) const { return rows()[i]; }
  auto begin() const { return rows().begin(); }
  auto end() const { return rows().end(); }
  // The position of the row with the key, or none.
  std::optional<std::size_t> position_of(std::string_view key) const;

  const std::shared_ptr<const Data>& data() const { return data_; }

 private:
  std::shared_ptr<const Data> data_;
};

inline constexpr float kDefaultCollectionsHeight = 148.0f;
inline constexpr float kMinCollectionsHeight = 72.0f;
inline constexpr float kMaxCollectionsHeight = 260.0f;

struct FolderBrowserState {
  std::string selected_source_id;
  std::vector<BrowserSource> sources;
  PathKey selected_folder;
  std::vector<FolderNode> tree;  // at most one entry: the shown source's root
  std::vector<Collection> collections;
  corvane::application::details_list::DetailsListModel columns;
  std::string sort_key = "name";
  bool sort_descending = false;
  std::optional<PathKey> focused_file;
  std::optional<FolderEdit> folder_edit;
  std::optional<FileEdit> file_edit;
  std::optional<PathKey> drop_hover;
  std::optional<CollectionEdit> collection_edit;
  std::optional<ColumnResize> column_resize;
  std::optional<ColumnDrag> column_drag;
  DragPayload drag;
  std::set<PathKey> selected_files;
  std::set<PathKey> expanded;
  std::uint64_t interaction_generation = 0;
  std::uint64_t file_list_offset = 0;
  std::optional<std::pair<float, float>> drag_pointer;
  std::optional<CollectionsResize> collections_resize;
  float collections_height = kDefaultCollectionsHeight;
  std::optional<std::uint8_t> collection_drop_hover;
  std::optional<std::uint8_t> focused_collection;

  // The last `sorted_folder_files`, reused while the selected folder's node,
  // the sort key and the direction are the same. Nodes are immutable and the
  // cache holds its node, so a changed tree always gives another node.
  mutable FileRowList sorted_files_cache;
};

// One row of the folder tree as the view draws it.
struct FolderRow {
  PathKey path;
  std::string name;
  std::uint32_t depth = 0;
  bool has_children = false;
  bool expanded = false;
  bool selected = false;
  bool drag_active = false;
  bool being_dragged = false;
  bool drop_target = false;
  bool drop_hovered = false;
  bool any_drop_hover = false;
  std::optional<std::string> edit_text;
  std::optional<std::uint64_t> edit_focus_id;
  friend bool operator==(const FolderRow&, const FolderRow&) = default;
};

struct CollectionRow {
  std::string name;
  std::optional<std::uint64_t> file_count;
  std::uint32_t colour = 0;
  char key = '1';
  bool focused = false;
  bool drop_hovered = false;
  bool file_drag = false;
  std::uint8_t index = 0;
  friend bool operator==(const CollectionRow&, const CollectionRow&) = default;
};

inline constexpr std::string_view kAssetsSourceId = "assets";
inline constexpr std::string_view kAssetsSourceLabel = "Assets";
inline constexpr std::string_view kNoSourceFatalMessage = "folder browser needs at least one source";

// Construction. Without configured sources the only source is the built-in
// "assets" source rooted at `asset_root`.
FolderBrowserState build_folder_browser_from_sources(std::span<const ombrel_library::sample_sources::SampleSource> sources,
                                                     const std::filesystem::path& asset_root);
// Reads the wanted source's tree (else the first source's); an empty list is
// a program error (fatal).
FolderBrowserState build_folder_browser(std::vector<BrowserSource> sources, std::string_view wanted_id);
BrowserSource new_source_entry(std::string id, std::string label, std::filesystem::path root);

// The collections for the slots first..end-1, slots above 5 skipped.
std::vector<Collection> build_default_collections(std::uint8_t first, std::uint8_t end);
// The six default columns of the sample list.
corvane::application::details_list::DetailsListModel build_default_sample_columns();

// Queries.
BrowserSource* selected_source(FolderBrowserState& state);
const BrowserSource* selected_source(const FolderBrowserState& state);
const FolderEntry* selected_folder_entry(const FolderBrowserState& state);
// The rows of a folder whose kind label is exactly "Audio", in stored order.
std::vector<const FileEntry*> collect_audio_file_rows(const FolderEntry& folder);
// The handle of the selected folder's node (the root's when the selected
// folder is not in the tree), or null with an empty tree.
const FolderNode* selected_folder_node(const FolderBrowserState& state);
// The sample list's rows; sorted once per folder node, sort key and direction.
FileRowList sorted_folder_files(const FolderBrowserState& state);
void flatten_folder_tree(const FolderBrowserState& state, const FolderEntry& entry, std::uint32_t depth,
                         std::vector<FolderRow>& rows);
std::vector<CollectionRow> collection_rows(const FolderBrowserState& state);
bool is_source_root(const FolderBrowserState& state, std::string_view key);
bool is_listed_in_selected_folder(const FolderBrowserState& state, std::string_view key);

// Tree changes on the state. Each that changes the selected source's tree
// refreshes the displayed tree.
void refresh_displayed_tree(FolderBrowserState& state);
bool insert_folder_entry_under(FolderBrowserState& state, std::string_view parent_key, FolderNode entry);
void remove_folder_from_selected_tree(FolderBrowserState& state, std::string_view key, std::string_view fallback_key);
void apply_file_rename_to_tree(FolderBrowserState& state, const std::filesystem::path& old_path,
                               const std::filesystem::path& new_path, const WallClock& clock = system_wall_clock());
bool upsert_file_entry(FolderBrowserState& state, const std::filesystem::path& file_path,
                       const WallClock& clock = system_wall_clock());
bool update_file_entry_metadata(FolderBrowserState& state, const std::filesystem::path& file_path, std::int8_t rating,
                                bool locked);
// Applies `edit` to the file's row in every source tree that holds it, each
// reached by descending the path's folders. The displayed tree is not
// refreshed: a batch refreshes it once after its last edit. Returns whether
// some tree held the row.
bool edit_file_entry_rows(FolderBrowserState& state, std::string_view key,
                          const std::function<void(FileEntry&)>& edit);
// The same for many files: `edit(i, row)` for the row of `keys[i]`. A run of
// keys in one folder reaches the folder once and finds its rows by an index
// of the folder's files. Gives, per key, whether some tree held it.
std::vector<bool> edit_file_entry_rows(FolderBrowserState& state, std::span<const PathKey> keys,
                                       const std::function<void(std::size_t, FileEntry&)>& edit);

// Sources and drags.
void show_source_tree(FolderBrowserState& state, std::string_view source_id, FolderNode root);
void end_internal_drag(FolderBrowserState& state);
bool is_valid_drop_target(const FolderBrowserState& state, std::string_view target_key);
void discard_folder_edit(FolderBrowserState& state);
// Drops the pending folder and file edits (a new folder's placeholder row
// goes again); a collection rename stays.
void drop_pending_edits(FolderBrowserState& state);
// Whether a folder, file or collection edit is pending.
bool edit_pending(const FolderBrowserState& state);

}  // namespace ombrel::gui_app::folder_browser
