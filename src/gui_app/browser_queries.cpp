/*
 * Reads the folder browser state and its displayed rows, without changing them, to answer the
 * actions' questions. These cover which rows count as selected, the paths and keys of those rows,
 * the rating and collection changes resolved to each file's source, the paths a drag carries out,
 * the column widths, and the source list written to settings. EffectiveSelection holds the
 * selection rule: the selected set when it is not empty, else the focused file alone. The row
 * collectors keep the displayed rows' order and return empty at once for an empty selection.
 */
#include "gui_app/browser_queries.h"

#include <algorithm>

#include "config/config_io.h"

namespace ombrel::gui_app::browser_queries {

namespace fs = std::filesystem;

EffectiveSelection EffectiveSelection::of(const FolderBrowserState& state) {
  if (!state.selected_files.empty()) return EffectiveSelection(state.selected_files);
  EffectiveSelection selection;
  // `single_` points into the state's focused_file, so the selection must not outlive the state or
  // a change of focus.
  if (state.focused_file) selection.single_ = &*state.focused_file;
  return selection;
}

std::vector<fs::path> collect_selected_file_paths(DisplayedRows rows, const EffectiveSelection& selection) {
  std::vector<fs::path> out;
  if (selection.empty()) return out;
  for (const FileEntry* row : rows) {
    if (selection.contains(row->path)) out.push_back(row->os_path);
  }
  return out;
}

std::vector<SelectedEntry> collect_selected_file_rows(DisplayedRows rows, const EffectiveSelection& selection) {
  std::vector<SelectedEntry> out;
  if (selection.empty()) return out;
  for (const FileEntry* row : rows) {
    // The lock flag and rating are kept for collect_rating_changes, which skips locked files and
    // steps from the current rating.
    if (selection.contains(row->path)) out.push_back({row->os_path, row->locked, row->rating});
  }
  return out;
}

std::size_t count_rows_in_set(DisplayedRows rows, const EffectiveSelection& selection) {
  if (selection.empty()) return 0;
  return static_cast<std::size_t>(
      std::ranges::count_if(rows, [&](const FileEntry* row) { return selection.contains(row->path); }));
}

std::vector<fs::path> collect_selected_row_paths(DisplayedRows rows, const FolderBrowserState& state) {
  // `is_file_selected` row by row, without making a key for each probe.
  const EffectiveSelection selected = EffectiveSelection::of(state);
  std::vector<fs::path> out;
  if (selected.empty()) return out;
  for (const FileEntry* row : rows) {
    if (selected.contains(row->path)) out.push_back(row->os_path);
  }
  return out;
}

std::vector<PathKey> collect_row_path_keys(DisplayedRows run) {
  std::vector<PathKey> out;
  out.reserve(run.size());
  for (const FileEntry* row : run) out.push_back(row->path);
  return out;
}

std::vector<PathKey> collect_selected_path_set(const std::set<PathKey>& selection) {
  return {selection.begin(), selection.end()};
}

std::vector<fs::path> collect_listed_drag_paths(std::span<const folder_browser::DragKey> dragged,
                                                const FolderBrowserState& state) {
  std::vector<fs::path> out;
  for (const auto& file : dragged) {
    // Dragged files not listed in the selected folder are dropped.
    if (folder_browser::is_listed_in_selected_folder(state, file.key)) out.push_back(file.os_path);
  }
  return out;
}

std::vector<CollectionChange> resolve_sample_sources(std::span<const fs::path> paths, const FolderBrowserState& state,
                                                     std::uint8_t slot) {
  std::vector<CollectionChange> out;
  for (const auto& path : paths) {
    auto located = folder_browser::locate_source_for_path(state, path);
    // A path that lies in no source is skipped, so the result can be shorter than `paths`.
    if (!located) continue;
    out.push_back({std::move(located->root), std::move(located->relative_path), path, slot});
  }
  return out;
}

// Only the sign of `step` counts, and 0 is skipped. From -1 going up, h is 0, so the result is +1;
// from 1 going down, it is -1. At 3 going up, the rating stays 3 and `locked` is set; at -3 going
// down, nothing changes. A rating outside the range is clamped, so 5 going down gives 3.
std::optional<RatingStep> rating_step(std::int8_t current, int step) {
  if (step == 0) return std::nullopt;
  const int sign = step > 0 ? 1 : -1;
  if (current == -3 && sign < 0) return std::nullopt;
  if (current == 3 && sign > 0) return RatingStep{3, true};
  const int h = current + sign;
  const int next = h == 0 ? sign : std::clamp(h, -3, 3);
  if (next == current) return std::nullopt;
  return RatingStep{static_cast<std::int8_t>(next), false};
}

std::optional<RatingChange> rating_change_for_entry(const FolderBrowserState& state, int step,
                                                    const SelectedEntry& entry) {
  const auto next = rating_step(entry.rating, step);
  if (!next) return std::nullopt;
  // A file outside every source yields no change even when its rating would move.
  auto located = folder_browser::locate_source_for_path(state, entry.path);
  if (!located) return std::nullopt;
  return RatingChange{std::move(located->root), std::move(located->relative_path), entry.path, next->locked,
                      next->rating};
}

std::vector<RatingChange> collect_rating_changes(std::span<const SelectedEntry> entries,
                                                 const FolderBrowserState& state, int step) {
  std::vector<RatingChange> out;
  for (const auto& entry : entries) {
    if (entry.locked) continue;  // a locked file is never re-rated
    if (auto change = rating_change_for_entry(state, step, entry)) out.push_back(std::move(*change));
  }
  return out;
}

std::vector<PathKey> collect_moved_destination_keys(std::span<const MoveRecord> moves) {
  std::vector<PathKey> out;
  out.reserve(moves.size());
  // Destinations are turned into keys the same way as row paths, with path_to_lossy_string.
  for (const auto& move : moves) out.push_back(folder_browser::path_to_lossy_string(move.to));
  return out;
}

std::vector<fs::path> collect_drag_out_paths(const folder_browser::DragPayload& payload) {
  using folder_browser::DragPayload;
  // A file drag gives each file's OS path, an extraction gives its one path, and any other payload
  // gives none.
  if (const auto* files = std::get_if<DragPayload::Files>(&payload.value)) {
    std::vector<fs::path> out;
    out.reserve(files->files.size());
    for (const auto& file : files->files) out.push_back(file.os_path);
    return out;
  }
  if (const auto* extraction = std::get_if<DragPayload::Extraction>(&payload.value)) return {extraction->path};
  return {};
}

std::vector<ColumnWidth> collect_column_widths(std::span<const folder_browser::SampleColumn> columns) {
  std::vector<ColumnWidth> out;
  out.reserve(columns.size());
  for (const auto& column : columns) out.push_back({column.key, column.width});
  return out;
}

std::vector<ombrel_library::sample_sources::SampleSource> persisted_source_list(
    std::span<const folder_browser::BrowserSource> sources, const fs::path& asset_directory) {
  std::vector<ombrel_library::sample_sources::SampleSource> out;
  for (const auto& source : sources) {
    // The built-in source is rooted at the asset folder itself; a settings
    // file may still name it by the relative "assets".
    const bool built_in = source.id == folder_browser::kAssetsSourceId &&
                          (config::same_path(source.root, folder_browser::kAssetsSourceId) ||
                           config::same_path(source.root, asset_directory));
    // Only the built-in source is left out; a source with its id but another root is kept, and the
    // order is preserved.
    if (!built_in) out.push_back({source.id, source.root});
  }
  return out;
}

}  // namespace ombrel::gui_app::browser_queries
