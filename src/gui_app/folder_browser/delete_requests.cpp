/*
 * Checks a delete request against the browser state and turns it into one status-line sentence.
 * The check functions refuse in a fixed order: first while a rename is pending, then when nothing
 * fitting is selected, then for a source root. The delete functions then only ask the file system
 * whether each target exists, and report either the first missing name or that the trash workflow
 * is unavailable.
 */
#include "gui_app/folder_browser/delete_requests.h"

#include <fmt/format.h>

#include "gui_app/browser_queries.h"

namespace ombrel::gui_app::folder_browser {

std::expected<DeleteTarget, std::string> check_folder_deletable(const FolderBrowserState& state) {
  if (edit_pending(state)) return std::unexpected(std::string(kFinishRenameBeforeFolderDelete));
  // A focused file means the sample list holds the focus, so a folder delete is refused even
  // though a folder is selected.
  if (state.focused_file || state.tree.empty()) return std::unexpected(std::string(kSelectFolderToDelete));
  const FolderEntry* folder = selected_folder_entry(state);
  if (is_source_root(state, state.selected_folder)) return std::unexpected(std::string(kRootFolderNotDeletable));
  return DeleteTarget{folder->os_path, folder->name};
}

std::string delete_selected_folder(const FolderBrowserState& state) {
  auto target = check_folder_deletable(state);
  if (!target) return std::move(target.error());
  std::error_code error;  // a kind that cannot be read counts as missing
  if (std::filesystem::is_directory(target->path, error)) return std::string(kFolderTrashUnavailable);
  return fmt::format("Folder delete failed: {} is missing", target->name);
}

std::expected<std::vector<DeleteTarget>, std::string> collect_files_to_delete(const FolderBrowserState& state) {
  if (edit_pending(state)) return std::unexpected(std::string(kFinishRenameBeforeFileDelete));
  if (!state.focused_file) return std::unexpected(std::string(kSelectFileToDelete));
  const auto selection = browser_queries::EffectiveSelection::of(state);
  std::vector<DeleteTarget> targets;
  for (const FileEntry* row : sorted_folder_files(state)) {
    // Walking the sorted rows keeps the sample list's order; selected keys that are not rows of
    // the shown folder are dropped, which can leave the list empty.
    if (selection.contains(row->path)) targets.push_back({row->os_path, file_display_name(row->os_path)});
  }
  if (targets.empty()) return std::unexpected(std::string(kSelectFileToDelete));
  return targets;
}

std::string delete_selected_files(const FolderBrowserState& state) {
  auto targets = collect_files_to_delete(state);
  if (!targets) return std::move(targets.error());
  for (const auto& target : *targets) {
    std::error_code error;
    // The error_code overload does not throw; an unreadable entry counts as missing, and the first
    // missing target ends the check.
    if (!std::filesystem::is_regular_file(target.path, error)) {
      return fmt::format("File delete failed: {} is missing", target.name);
    }
  }
  return std::string(kFilesTrashUnavailable);
}

}  // namespace ombrel::gui_app::folder_browser
