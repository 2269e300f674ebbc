// The left pane of the main window: the configured sources with the button
// that adds one, the folder tree of the selected source over the target that
// clears a folder drop hover, the selected folder's summary line, the
// collections and filter boxes and, while a file is focused, the tag panel.
// It only reads the state; everything it sends is a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/element/element.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/metadata_tags/lists.h"
#include "gui_app/state/scroll_position.h"
#include "gui_app/views/tag_panel.h"

namespace ombrel::gui_app {
struct GuiApp;
}

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

inline constexpr std::string_view kTagPlaceholder = "add tag";
inline constexpr std::string_view kCategoryPlaceholder = "select group/parent tag";

struct SourcesPaneInput {
  const folder_browser::FolderBrowserState* browser = nullptr;
  bool has_focused_file = false;
  // The folder tree's scroll position: only the rows it shows are built,
  // and the offset is clamped in place as the layout clamps it. None builds
  // every row.
  ScrollPosition* tree_window = nullptr;
  TagPanelInput tags;  // its pane width is the pane's
};

// What the pane reads of the state, gathered once per rebuild. It borrows
// from the state and owns the lists computed for this view pass.
struct SourcesPaneData {
  SourcesPaneData() = default;
  // The input points into the lists: a copy would point into the original.
  SourcesPaneData(const SourcesPaneData&) = delete;
  SourcesPaneData& operator=(const SourcesPaneData&) = delete;
  SourcesPaneData(SourcesPaneData&&) = default;
  std::vector<metadata_tags::TagCompletionRow> completion_rows;
  std::vector<std::pair<std::string, std::string_view>> tag_categories;
  SourcesPaneInput input;
};
SourcesPaneData sources_pane_data(const GuiApp& app);

Element build_source_row(const folder_browser::FolderBrowserState& browser,
                         const folder_browser::BrowserSource& source);
Element build_folder_row(folder_browser::FolderRow row);
// "{name} | {audio} audio | {items} item(s)", or "No folder selected".
std::string folder_summary_text(const folder_browser::FolderBrowserState& browser);

Element sources_pane_view(const SourcesPaneInput& input);

}  // namespace ombrel::gui_app::views
