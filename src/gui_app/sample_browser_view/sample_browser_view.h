// The sample list under the waveform pane: the header of sortable, resizable
// columns with the name-mode toggle, a window of the selected folder's audio
// rows in sort order between two spacers that stand in for the rest, and the
// footer with the number of listed files. Each row is an invisible row widget
// that takes the pointer, with the row's cells drawn over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gui/element/element.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/metadata_tags/tag_store.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::sample_browser_view {

using corvane::gui::element::Element;
using folder_browser::FileEntry;
using folder_browser::FileEdit;
using folder_browser::FolderBrowserState;
using folder_browser::SampleColumn;

inline constexpr float kRowPitch = 22.0f;
inline constexpr std::uint64_t kWindowRows = 128;
inline constexpr std::uint64_t kOverscanRows = 4;
inline constexpr std::uint64_t kKeepInViewRows = 2;
inline constexpr std::uint64_t kListScrollId = gui_app::kSampleListScrollId;

// The six default columns: Name 240, Rating 68, Col 58, Ext 54, Size 78,
// Modified 112 (the browser takes them when it is made).
using folder_browser::build_default_sample_columns;

// What one row shows beyond its file.
struct SampleRowContext {
  const FolderBrowserState& browser;
  std::span<const SampleColumn> columns;
  bool name_mode = false;  // label mode: the tags joined with "_"
  const metadata_tags::TagCache& tag_cache;
  bool pane_resize = false;  // the folder pane's splitter is being dragged
};

// One row: the hit widget keyed by the path and the change counter (so a
// new counter gives fresh pointer state) under the row of cells.
Element sample_row_view(const FileEntry& file, bool selected, const std::optional<FileEdit>& file_edit,
                        std::uint64_t change_counter, bool files_drag_active, bool dragged,
                        const SampleRowContext& context);

// The rows of `rows[first..end)`, each filling the width at the row pitch.
std::vector<Element> collect_sample_row_elements(std::span<const FileEntry* const> rows, std::uint64_t first,
                                                 std::uint64_t end, float row_height,
                                                 const SampleRowContext& context);

// The header text of a column: the label, then " ^" or " v" on the sorted column.
std::string header_text(const SampleColumn& column, std::string_view sort_key, bool descending);
// The name cell's text: in label mode the non-empty tags joined with "_",
// else (or when that is empty) the stem.
std::string sample_name_text(const FileEntry& file, bool name_mode, const metadata_tags::TagCache& tag_cache);

// Moves the list's window to the scrolled position: a scroll of the list's
// container (the wheel, a scroll bar, a scroll request) makes the first row
// in view the window's offset, so rows keep appearing however far the list
// is scrolled. Answers whether the event was the list's. (The focused file
// still pulls the window back to itself; see visible_file_window.)
bool follow_list_scroll(FolderBrowserState& browser, std::uint64_t node, float offset_y);

// The whole list. Computing the visible window stores the clamped offset
// back into the browser, so the window follows the focused file.
Element sample_list_view(GuiApp& app, bool pane_resize_in_progress);

}  // namespace ombrel::gui_app::sample_browser_view
