// Inline renames of files, folders and collections, and new folders made from
// a placeholder row: starting an edit, its text changes, its submit, and the
// name rules.
//
// Renames change the disk and the browser's tree only; nothing is written to
// the source database, and the renamed rows lose rating, lock and collection
// in the tree. Nothing is ever overwritten: a rename refuses a taken name even
// when it appears between the check and the rename.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui_app/folder_browser/browser_message.h"
#include "gui_app/folder_browser/file_ops.h"
#include "gui_app/folder_browser/moves.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::folder_browser {

// The status of a submit or change, and the (old, new) pair of a rename done
// on disk (a file, or a folder as a prefix).
struct RenameOutcome {
  std::optional<std::string> status;
  std::optional<FileMove> renamed;
  friend bool operator==(const RenameOutcome&, const RenameOutcome&) = default;
};

inline constexpr std::uint64_t kFolderEditFocusBasis = 70000000;
inline constexpr std::uint64_t kFileEditFocusBasis = 80000000;
// 64-bit FNV-1 with the 32-bit prime from `basis`: multiply, then XOR each byte.
std::uint64_t edit_focus_id(std::uint64_t basis, std::string_view key);
inline std::uint64_t folder_edit_focus_id(std::string_view key) { return edit_focus_id(kFolderEditFocusBasis, key); }
inline std::uint64_t file_edit_focus_id(std::string_view key) { return edit_focus_id(kFileEditFocusBasis, key); }

// The focused listed file, else the focused collection, else the selected
// folder; none when there is nothing to rename; an error on a source root.
std::expected<std::optional<std::uint64_t>, std::string> begin_rename(FolderBrowserState& state);
// The placeholder under the selected folder in rename mode; none with an empty tree.
std::expected<std::optional<std::uint64_t>, std::string> begin_new_folder(FolderBrowserState& state,
                                                                         FileOps& ops = real_file_ops());
RenameOutcome apply_rename_edit(FolderBrowserState& state, const RenameEditEvent& event,
                                FileOps& ops = real_file_ops(), const WallClock& clock = system_wall_clock());
// The collection part of `apply_rename_edit`; none without a collection edit.
std::optional<std::string> rename_collection_edit(FolderBrowserState& state, const RenameEditEvent& event);

// Not empty, not "." nor "..", none of `"*/:<>?\|` and no C0 control
// (U+0000 to U+001F: a NUL would cut the name at the system call).
bool is_plain_name(std::string_view text);
std::optional<std::string> compose_renamed_file_name(const std::filesystem::path& old_path, std::string_view stem);
std::string file_stem_or_name(std::string_view name);
std::string unique_new_folder_name(const std::filesystem::path& parent, FileOps& ops = real_file_ops());

}  // namespace ombrel::gui_app::folder_browser
