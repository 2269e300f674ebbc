/*
 * Builds the context-menu target for a source row, and hands out scan request numbers from a
 * counter that stops at the largest 64-bit value.
 */
#include "gui_app/folder_browser_rename_actions/context_menu.h"

#include <limits>

namespace ombrel::gui_app::folder_browser_rename_actions {

// The first source with a matching id wins. The root supplies the path and label, and the position
// supplies x and y.
std::optional<ContextMenuTarget> source_menu_target(const folder_browser::FolderBrowserState& state,
                                                    std::string_view id, folder_browser::PointerPosition position) {
  for (const folder_browser::BrowserSource& source : state.sources) {
    if (source.id != id) continue;
    ContextMenuTarget target;
    target.kind = ContextMenuKind::Source;
    target.path = source.root;
    target.label = folder_browser::file_display_name(source.root);
    const auto parts = folder_browser::path_components(source.root.native());
    // The built-in source is the assets id whose root ends in "assets". Every other source gets a
    // source_id.
    const bool built_in = source.id == folder_browser::kAssetsSourceId && !parts.empty() && parts.back() == "assets";
    if (!built_in) target.source_id = source.id;
    target.x = position.first;
    target.y = position.second;
    return target;
  }
  return std::nullopt;
}

// For example, a counter at 5 returns 5 and becomes 6. At the maximum it keeps returning the
// maximum instead of wrapping to 0.
std::uint64_t take_next_request(std::uint64_t& counter) {
  const std::uint64_t number = counter;
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
  return number;
}

}  // namespace ombrel::gui_app::folder_browser_rename_actions
