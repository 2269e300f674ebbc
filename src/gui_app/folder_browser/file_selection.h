// How the folder browser's selection moves: folder rows, clicks on file rows
// with Shift and Ctrl, the arrow keys, select all, expand and collapse,
// revealing the loaded sample, and the pointer events of folder and
// collection rows; and the queries that tell what is selected.
//
// Two notions live side by side: `selected_files` with `focused_file`, and the
// effective selection (the set when it is not empty, else the focused file
// alone). Every query works on the effective selection and only on the rows
// the sample list shows (`sorted_folder_files`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/folder_browser/browser_message.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::folder_browser {

// Ctrl stands for Ctrl or the Super key, as the runtime reports them.
struct SelectionModifiers {
  bool shift = false;
  bool ctrl = false;
};

struct FileListWindow {
  std::uint64_t total = 0;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t first_with_overscan = 0;
  std::uint64_t end_with_overscan = 0;
  friend bool operator==(const FileListWindow&, const FileListWindow&) = default;
};

struct FocusedItemLabel {
  std::string name;
  std::string_view kind;  // "file", "collection", "folder" or "none"
  bool source_root = false;
  friend bool operator==(const FocusedItemLabel&, const FocusedItemLabel&) = default;
};

// The focus id of a collection's rename input.
constexpr std::uint64_t collection_edit_focus_id(std::uint8_t index) { return 0x1D29000000002900ULL | index; }

// Changes.
void select_folder(FolderBrowserState& state, std::string_view key);
void select_file(FolderBrowserState& state, std::string_view key);
void select_single_file(FolderBrowserState& state, std::string_view key);
void select_file_with_modifiers(FolderBrowserState& state, std::string_view key, SelectionModifiers modifiers);
void focus_file_keep_selection(FolderBrowserState& state, std::string_view key);
// Moves the focus by `delta` rows (the folder rows when no file is focused);
// gives the newly focused file's key, or none.
std::optional<PathKey> navigate_selection(FolderBrowserState& state, std::int32_t delta, bool extend);
std::size_t select_all_files(FolderBrowserState& state);
bool expand_selected_folder(FolderBrowserState& state);
bool collapse_selected_folder(FolderBrowserState& state);
// Shows, selects and focuses the loaded file in the innermost source holding
// it, reading that source at once when it was never read. False when no tree
// lists the file as an audio row.
bool focus_loaded_file(FolderBrowserState& state, const std::filesystem::path& file,
                       const WallClock& clock = system_wall_clock());
// The folder-row and collection-row events.
void handle_browser_pointer_event(FolderBrowserState& state, const FolderBrowserMessage& message);

// Queries.
std::set<PathKey> effective_selection(const FolderBrowserState& state);
bool is_file_selected(const FolderBrowserState& state, std::string_view key);
std::vector<std::filesystem::path> selected_file_paths(const FolderBrowserState& state);
std::vector<const FileEntry*> selected_file_entries(const FolderBrowserState& state);
std::size_t count_selected_files(const FolderBrowserState& state);
std::optional<std::filesystem::path> context_target_file(const FolderBrowserState& state, std::string_view key);
FocusedItemLabel focused_item_label(const FolderBrowserState& state);
// The rows the sample list shows around the focus; keeps `file_list_offset`.
FileListWindow visible_file_window(FolderBrowserState& state, std::uint64_t capacity, std::uint64_t overscan,
                                   std::uint64_t margin);

}  // namespace ombrel::gui_app::folder_browser
