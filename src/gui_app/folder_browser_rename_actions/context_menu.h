// The target of the open context menu, as the folder-browser dispatcher sets
// it for sources and folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "gui_app/context_menu/target.h"
#include "gui_app/folder_browser/browser_message.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::folder_browser_rename_actions {

using context_menu::ContextMenuKind;
using context_menu::ContextMenuTarget;

// The menu target of a source: none without a source of that id.
std::optional<ContextMenuTarget> source_menu_target(const folder_browser::FolderBrowserState& state,
                                                    std::string_view id, folder_browser::PointerPosition position);

// Asks the application to move keyboard focus to a rename input.
struct FocusRenameInput {
  std::uint64_t focus_id = 0;
  friend bool operator==(const FocusRenameInput&, const FocusRenameInput&) = default;
};

// The next scan request number: the counter's value, the counter growing by
// one until it reaches the largest value, where it stays.
std::uint64_t take_next_request(std::uint64_t& counter);

}  // namespace ombrel::gui_app::folder_browser_rename_actions
