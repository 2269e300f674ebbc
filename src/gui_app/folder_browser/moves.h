// Moving files, folders and the waveform's extraction file by dropping them on
// a folder row; the free-name rule for copies; the loaded path's rule after a
// move.
//
// Order of work in every branch: every check that needs no disk change, then
// the disk change, then the tree. A tree update that fails is answered by
// undoing the disk change, so disk and tree agree again. Nothing is ever
// overwritten: every rename refuses a taken destination. Moves write nothing
// to the source database; moved rows lose rating, lock and collection.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/folder_browser/file_ops.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::folder_browser {

struct FileMove {
  std::filesystem::path source;
  std::filesystem::path destination;
  friend bool operator==(const FileMove&, const FileMove&) = default;
};

// The completed moves in the order they were made (a folder move is one pair,
// the folder's old and new path, to be applied as a prefix), and the status.
// No moves and no status: nothing was dragged.
struct FolderDrop {
  std::vector<FileMove> moves;
  std::optional<std::string> status;
  friend bool operator==(const FolderDrop&, const FolderDrop&) = default;
};
using FolderDropResult = std::expected<FolderDrop, std::string>;

// The drop of the internal drag on the folder row `target_key`. Every result
// without error ends the drag; after an error the caller ends it.
FolderDropResult drop_on_folder(FolderBrowserState& state, std::string_view target_key,
                                FileOps& ops = real_file_ops());

// The moves of the listed files into `target` (duplicates planned once, files
// already there skipped); the first refusal ends the plan. Moves nothing.
// With `metadata`, each planned file's metadata as the check read it, in plan
// order: a rename keeps size and time, so the moved rows need no second read.
std::expected<std::vector<FileMove>, std::string> plan_file_moves(std::span<const DragKey> files,
                                                                  const std::filesystem::path& target,
                                                                  FileOps& ops = real_file_ops(),
                                                                  std::vector<FileMetadata>* metadata = nullptr);
// Renames each in order; on the first failure undoes the completed ones and
// gives "File move failed: {}" with the undo failures appended.
std::expected<std::vector<FileMove>, std::string> perform_file_moves(std::span<const FileMove> plan,
                                                                     FileOps& ops = real_file_ops());
// Moves each back, last first, trying every one; gives the failures as
// "{destination} to {source}: {system text}".
std::vector<std::string> rollback_file_moves(std::span<const FileMove> completed, FileOps& ops = real_file_ops());
// " (could not move back: a; b)", or "" without failures.
std::string undo_failure_suffix(const std::vector<std::string>& failures);

// Rows are built from the destinations, read from disk unless `metadata`
// gives one record per move.
std::expected<void, std::string> apply_file_moves_to_tree(FolderBrowserState& state, std::span<const FileMove> moves,
                                                          const std::filesystem::path& target,
                                                          const WallClock& clock = system_wall_clock(),
                                                          std::span<const FileMetadata> metadata = {});
std::expected<void, std::string> apply_folder_move_to_tree(FolderBrowserState& state,
                                                           const std::filesystem::path& old_path,
                                                           const std::filesystem::path& new_path,
                                                           const std::filesystem::path& target);

// The selected folder, the focused file, the file selection and the expanded
// folders rebased from `old_path` to `new_path` (a folder's move or rename).
void rebase_view_paths(FolderBrowserState& state, const std::filesystem::path& old_path,
                       const std::filesystem::path& new_path);

// The folder entry of the displayed tree with the key, or null.
const FolderEntry* displayed_folder(const FolderBrowserState& state, std::string_view key);

// The wanted path when nothing has its name, else the first free
// "{stem}_copy{:03}.{ext}" (or without extension) beside it.
std::filesystem::path unique_copy_path(const std::filesystem::path& wanted, FileOps& ops = real_file_ops());

// The loaded sample's path after `source` moved to `destination`: the
// destination when the path is the source, the destination joined with the
// rest when the source is a leading run of its components; none when the
// move does not concern it. The caller replaces the shared record by a copy.
std::optional<std::filesystem::path> rebase_loaded_path_after_move(const std::filesystem::path& loaded,
                                                                   const std::filesystem::path& source,
                                                                   const std::filesystem::path& destination);

}  // namespace ombrel::gui_app::folder_browser
