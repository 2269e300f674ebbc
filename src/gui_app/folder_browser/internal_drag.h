// Starting internal drags of file rows and of the waveform's extraction file,
// the drag preview's label, and what the window offers the operating system
// when the pointer leaves it during such a drag. Folder drags start in the
// folder row's pointer handling; drops are `drop_on_folder`.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/folder_browser/browser_message.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::folder_browser {

// The dragged files' OS paths (or the extraction file) and the preview's
// label; the application wraps them into the window's drag-out request.
struct ExternalDragOffer {
  std::vector<std::filesystem::path> paths;
  std::string label;
  friend bool operator==(const ExternalDragOffer&, const ExternalDragOffer&) = default;
};

// A press on a file row of the selected folder: the whole selection (in byte
// order of the keys) when the row is selected, else the row alone. Nothing
// while an edit is pending. The generation counter is not touched.
void begin_file_drag(FolderBrowserState& state, std::string_view key, PointerPosition position);
void begin_extraction_drag(FolderBrowserState& state, const std::filesystem::path& path, PointerPosition position);

std::optional<std::string> drag_payload_label(std::span<const FolderNode> tree, const DragPayload& payload);
// Nothing without a payload or label, and nothing for a folder.
std::optional<ExternalDragOffer> external_drag_request(const FolderBrowserState& state);

}  // namespace ombrel::gui_app::folder_browser
