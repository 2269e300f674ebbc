// The questions the folder browser and the browser actions ask of the browser
// state again and again: which displayed rows are selected and in which
// order, which paths a click, a drag, a hotkey or a rating step acts on,
// which sources are saved, what the drag-out offers. Each is a pure function
// of its inputs and changes nothing.
//
// Lists that follow the displayed rows keep the displayed order; a list drawn
// from the selection set keeps the set's order. Paths handed to file
// operations are the rows' OS paths; results that go back into the browser
// state stay keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/folder_browser/source_management.h"
#include "gui_app/folder_browser/state.h"
#include "sample_sources/sample_source.h"

namespace ombrel::gui_app::browser_queries {

using folder_browser::FileEntry;
using folder_browser::FolderBrowserState;
using folder_browser::PathKey;
using folder_browser::SourceLocation;

// The displayed rows as the queries receive them (`sorted_folder_files`).
using DisplayedRows = std::span<const FileEntry* const>;

// The effective selection, without a copy: the selection set when it is not
// empty, else the focused file alone when there is one, else nothing.
class EffectiveSelection {
 public:
  EffectiveSelection(const std::set<PathKey>& set) : set_(&set) {}  // NOLINT: a set is a selection
  static EffectiveSelection of(const FolderBrowserState& state);

  bool empty() const { return set_ ? set_->empty() : single_ == nullptr; }
  bool contains(const PathKey& key) const { return set_ ? set_->contains(key) : (single_ && *single_ == key); }

 private:
  EffectiveSelection() = default;
  const std::set<PathKey>* set_ = nullptr;
  const PathKey* single_ = nullptr;
};

struct SelectedEntry {
  std::filesystem::path path;
  bool locked = false;
  std::int8_t rating = 0;
  friend bool operator==(const SelectedEntry&, const SelectedEntry&) = default;
};

// One planned rating write.
struct RatingChange {
  std::filesystem::path source_root;
  std::filesystem::path relative_path;
  std::filesystem::path path;
  bool locked = false;
  std::int8_t rating = 0;
  friend bool operator==(const RatingChange&, const RatingChange&) = default;
};

// One planned collection assignment.
struct CollectionChange {
  std::filesystem::path source_root;
  std::filesystem::path relative_path;
  std::filesystem::path path;
  std::uint8_t slot = 0;
  friend bool operator==(const CollectionChange&, const CollectionChange&) = default;
};

struct MoveRecord {
  std::filesystem::path from;
  std::filesystem::path to;
};

struct ColumnWidth {
  std::string key;
  float width = 0.0f;
  friend bool operator==(const ColumnWidth&, const ColumnWidth&) = default;
};

// OS paths of the displayed rows in the effective selection.
std::vector<std::filesystem::path> collect_selected_file_paths(DisplayedRows rows, const EffectiveSelection& selection);
std::vector<SelectedEntry> collect_selected_file_rows(DisplayedRows rows, const EffectiveSelection& selection);
std::size_t count_rows_in_set(DisplayedRows rows, const EffectiveSelection& selection);
// OS paths of the displayed rows that `is_file_selected` accepts.
std::vector<std::filesystem::path> collect_selected_row_paths(DisplayedRows rows, const FolderBrowserState& state);
std::vector<PathKey> collect_row_path_keys(DisplayedRows run);
// The set's keys in its own order; a caller that shows them sorts them.
std::vector<PathKey> collect_selected_path_set(const std::set<PathKey>& selection);
// OS paths of the dragged files the selected folder lists, in payload order.
std::vector<std::filesystem::path> collect_listed_drag_paths(std::span<const folder_browser::DragKey> dragged,
                                                             const FolderBrowserState& state);
// A collection change for every path some source holds, in order.
std::vector<CollectionChange> resolve_sample_sources(std::span<const std::filesystem::path> paths,
                                                     const FolderBrowserState& state, std::uint8_t slot);

// The rating after one step (only the step's sign counts): never 0 from a
// rating, within -3..3; none when nothing would change. A step up at 3 gives
// 3 with the lock flag set.
struct RatingStep {
  std::int8_t rating = 0;
  bool locked = false;
  friend bool operator==(const RatingStep&, const RatingStep&) = default;
};
std::optional<RatingStep> rating_step(std::int8_t current, int step);
// The change one step makes to an entry, located in its source; none when no
// source holds it or nothing changes. The lock flag is not looked at here.
std::optional<RatingChange> rating_change_for_entry(const FolderBrowserState& state, int step,
                                                    const SelectedEntry& entry);
// The changes for the unlocked entries, in order.
std::vector<RatingChange> collect_rating_changes(std::span<const SelectedEntry> entries,
                                                 const FolderBrowserState& state, int step);

std::vector<PathKey> collect_moved_destination_keys(std::span<const MoveRecord> moves);
// What the window offers other applications during an internal drag: the
// dragged files or the extracted file; nothing for a folder or no drag.
std::vector<std::filesystem::path> collect_drag_out_paths(const folder_browser::DragPayload& payload);
std::vector<ColumnWidth> collect_column_widths(std::span<const folder_browser::SampleColumn> columns);

// The sources to save, without the built-in one: id "assets" rooted at the
// relative path "assets" or at the program's asset folder.
std::vector<ombrel_library::sample_sources::SampleSource> persisted_source_list(
    std::span<const folder_browser::BrowserSource> sources, const std::filesystem::path& asset_directory);

}  // namespace ombrel::gui_app::browser_queries
