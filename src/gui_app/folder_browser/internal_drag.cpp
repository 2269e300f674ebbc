/*
 * Turns presses into internal drag payloads stored on the browser state, and derives what a drag
 * shows and what it offers outside the window. Both starters refuse while an edit is pending;
 * otherwise they set `state.drag` and the pointer and clear the drop hover. `drag_payload_label`
 * reads a payload against the displayed tree, and `external_drag_request` pairs that label with
 * the paths the browser queries collect.
 */
#include "gui_app/folder_browser/internal_drag.h"

#include <fmt/format.h>

#include "gui_app/browser_queries.h"

namespace ombrel::gui_app::folder_browser {

void begin_file_drag(FolderBrowserState& state, std::string_view key, PointerPosition position) {
  if (edit_pending(state) || state.tree.empty()) return;
  const FolderEntry* folder = selected_folder_entry(state);
  if (!folder) return;
  const FileEntry* pressed = nullptr;
  // Only rows of the selected folder can start a drag: a key that folder does not list leaves any
  // earlier drag as it was.
  for (const FileNode& row : folder->files) {
    if (row->path == key) {
      pressed = &*row;
      break;
    }
  }
  if (!pressed) return;
  DragPayload::Files files;
  if (state.selected_files.contains(pressed->path)) {
    // The set iterates in byte order of the keys. Each key keeps the OS path
    // of its row when the selected folder lists it.
    for (const PathKey& selected : state.selected_files) {
      // A selected key that this folder does not list falls back to a path built from the key's
      // own text.
      std::filesystem::path os_path{selected};
      for (const FileNode& row : folder->files) {
        if (row->path == selected) {
          os_path = row->os_path;
          break;
        }
      }
      files.files.push_back(DragKey{selected, std::move(os_path)});
    }
  } else {
    files.files.push_back(DragKey{pressed->path, pressed->os_path});
  }
  state.drag = DragPayload{std::move(files)};
  state.drag_pointer = position;
  state.drop_hover.reset();
}

void begin_extraction_drag(FolderBrowserState& state, const std::filesystem::path& path, PointerPosition position) {
  if (edit_pending(state)) return;
  state.drag = DragPayload{DragPayload::Extraction{path}};
  state.drag_pointer = position;
  state.drop_hover.reset();
}

std::optional<std::string> drag_payload_label(std::span<const FolderNode> tree, const DragPayload& payload) {
  if (const auto* folder = std::get_if<DragPayload::Folder>(&payload.value)) {
    for (const FolderNode& top : tree) {
      // Each top-level root is searched in order, and the first match gives the name.
      if (const FolderEntry* entry = find_folder_entry(*top, folder->folder.key)) return entry->name;
    }
    return std::nullopt;
  }
  if (const auto* files = std::get_if<DragPayload::Files>(&payload.value)) {
    if (files->files.empty()) return std::nullopt;
    // The name comes from the key rather than the OS path, so the label shows what the row
    // displays.
    if (files->files.size() == 1) return file_display_name(std::filesystem::path(files->files.front().key));
    return fmt::format("{} files", files->files.size());
  }
  if (const auto* extraction = std::get_if<DragPayload::Extraction>(&payload.value)) {
    return file_display_name(extraction->path);
  }
  return std::nullopt;
}

std::optional<ExternalDragOffer> external_drag_request(const FolderBrowserState& state) {
  // Folder drags stay inside the window: only file and extraction payloads are offered to the
  // operating system.
  if (state.drag.is_none() || std::holds_alternative<DragPayload::Folder>(state.drag.value)) return std::nullopt;
  std::optional<std::string> label = drag_payload_label(state.tree, state.drag);
  if (!label) return std::nullopt;
  return ExternalDragOffer{browser_queries::collect_drag_out_paths(state.drag), std::move(*label)};
}

}  // namespace ombrel::gui_app::folder_browser
