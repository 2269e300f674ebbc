// Requests to delete the selected folder or the selected files. They are
// checked and answered with one sentence for the status line; nothing is
// ever deleted or moved: the disk is only asked whether a target exists.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::folder_browser {

struct DeleteTarget {
  std::filesystem::path path;
  std::string name;
  friend bool operator==(const DeleteTarget&, const DeleteTarget&) = default;
};

inline constexpr std::string_view kFinishRenameBeforeFolderDelete = "Finish rename before deleting a folder";
inline constexpr std::string_view kFinishRenameBeforeFileDelete = "Finish rename before deleting a file";
inline constexpr std::string_view kSelectFolderToDelete = "Select a folder to delete";
inline constexpr std::string_view kSelectFileToDelete = "Select a file to delete";
inline constexpr std::string_view kRootFolderNotDeletable = "Root folder cannot be deleted";
inline constexpr std::string_view kFolderTrashUnavailable =
    "Trash workflow is not available in the default GUI yet; no folder was deleted";
inline constexpr std::string_view kFilesTrashUnavailable =
    "Trash workflow is not available in the default GUI yet; no files were deleted";

// The selected folder, or the refusal text.
std::expected<DeleteTarget, std::string> check_folder_deletable(const FolderBrowserState& state);
std::string delete_selected_folder(const FolderBrowserState& state);
// The selected rows of the sample list, in its order, or the refusal text.
std::expected<std::vector<DeleteTarget>, std::string> collect_files_to_delete(const FolderBrowserState& state);
std::string delete_selected_files(const FolderBrowserState& state);

}  // namespace ombrel::gui_app::folder_browser
