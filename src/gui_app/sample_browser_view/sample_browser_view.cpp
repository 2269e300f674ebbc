/*
 * Builds the sample list pane as an element tree: a header row with one cell per column plus the
 * name-mode toggle, a scrolled body, and a footer with the file count. The body is windowed. Only
 * rows in the browser's visible window, with overscan, are built through
 * collect_sample_row_elements and sample_row_view, and spacers sized in whole row pitches stand in
 * for the rest, so the scroll extent matches the full list. follow_list_scroll turns the list's
 * scroll offset back into browser.file_list_offset, which sets the next window. While an
 * extraction is being dragged, a hidden drop target is stacked over the whole list.
 */
#include "gui_app/sample_browser_view/sample_browser_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "application/details_list/cells.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/elements/view_helpers.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/view_lists/view_lists.h"
#include "gui_app/views/collections_filter.h"
#include "gui_app/views/scroll_window.h"
#include "gui_app/widgets/list_rows.h"
#include "gui_runtime/native_plume/widgets/header_cell.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::sample_browser_view {

namespace ce = corvane::gui::element;
namespace cw = corvane::gui::widget;
namespace dl = corvane::application::details_list;
namespace np = corvane::gui_runtime::native_plume::widgets;
namespace prim = corvane::widgets::primitives;
using ce::Length;
using elements::new_text_label_owned;

namespace {

using elements::sized;

// The collection colours are packed 0xAARRGGBB.
Element header_cell(const SampleColumn& column, std::string_view sort_key, bool descending) {
  // The same text, sort arrow included, goes to the visible label and to the header cell button
  // below.
  const std::string text = header_text(column, sort_key, descending);
  Element label = ce::set_element_id(new_text_label_owned(text), fmt::format("sample-header-label-{}", column.key));
  label = sized(std::move(label), Length::fill(1.0f), Length::fixed(20.0f));

  dl::HeaderCellSpec spec{ce::arc_str_from_string(text)};
  // The button accepts secondary presses and dragging, and its mapper reports this column's key.
  spec.secondary_press = true;
  spec.draggable = true;
  Element sort = ce::wrap_widget_element(std::nullopt, np::new_header_cell_button(spec),
                                         elements::column_header_mapper(column.key, column.key));
  // The button is marked hidden and is stacked over the label at the same size.
  sort.hidden = true;
  sort = sized(ce::set_element_id(std::move(sort), fmt::format("sample-sort-{}", column.key)), Length::fill(1.0f),
               Length::fixed(20.0f));

  std::vector<Element> layers;
  layers.push_back(std::move(label));
  layers.push_back(std::move(sort));
  Element stacked = sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fixed(20.0f));

  // The handle is 4 wide and placed after the label; its mapper carries the column key, so a drag
  // on it belongs to this column.
  Element handle = prim::wrap_drag_handle(elements::column_resize_mapper(column.key));
  handle = ce::set_element_id(std::move(handle), fmt::format("sample-column-resize-{}", column.key));
  handle.size_override = elements::exact_size(4.0f, 20.0f);

  std::vector<Element> parts;
  parts.push_back(std::move(stacked));
  parts.push_back(std::move(handle));
  Element cell = ce::row(std::move(parts), 1.0f);
  // The cell takes the column's width, the same width sample_row_view gives each row cell.
  cell.width = Length::fixed(column.width);
  return cell;
}

Element top_row(const GuiApp& app) {
  const FolderBrowserState& browser = app.browser;
  std::vector<Element> cells;
  cells.reserve(browser.columns.columns.size());
  for (const SampleColumn& column : browser.columns.columns)
    cells.push_back(header_cell(column, browser.sort_key, browser.sort_descending));
  // The spacing of 10 and the first two padding values are the same as in sample_row_view's cell
  // row, which keeps header cells and row cells aligned.
  Element header = sized(ce::row(std::move(cells), 10.0f), Length::fill(1.0f), Length::fixed(24.0f));
  header.padding = ce::Edges{8.0f, 8.0f, 2.0f, 2.0f};
  header.style = elements::surface_style(0, 1);

  // The toggle reads "Label" while sample_name_mode is on and "Disk" otherwise.
  Element toggle = elements::new_styled_text_button(app.sample_name_mode ? "Label" : "Disk", messages::ToggleSampleNameMode{});
  toggle = ce::set_element_id_str(std::move(toggle), "sample-name-view-mode-toggle");
  toggle.size_override = elements::exact_size(58.0f, 22.0f);

  std::vector<Element> parts;
  parts.push_back(std::move(header));
  parts.push_back(std::move(toggle));
  return sized(ce::row(std::move(parts), 6.0f), Length::fill(1.0f), Length::fixed(24.0f));
}

Element text_cell(std::string text, const FileEntry& file, std::string_view key) {
  // The id joins the file path and the column key, giving one id per cell.
  return ce::set_element_id(new_text_label_owned(std::move(text)), fmt::format("sample-{}-{}", file.path, key));
}

Element row_cell(const SampleColumn& column, const FileEntry& file, const std::optional<FileEdit>& edit,
                 const SampleRowContext& context) {
  const std::string_view key = column.key;
  // Only the name cell of the row being renamed becomes editable; the row's other columns stay
  // plain.
  if (key == "name" && edit) {
    // A text cell, not a bare input: the cell is what the window's text
    // routing delivers typed characters to.
    dl::TextCellSpec cell;
    cell.selection = std::pair<std::uint64_t, std::uint64_t>{edit->selection_start, edit->selection_end};
    cell.text = edit->text;
    Element e = dl::wrap_text_cell(std::move(cell), elements::inline_edit_mapper());
    // The edit's focus id goes on the cell so the typed characters are routed to this one.
    e.numeric_id = edit->focus_id;
    return ce::set_element_id(std::move(e), fmt::format("sample-rename-input-{}", file.path));
  }
  // The name cell shows the tag label or the stem, depending on the name mode.
  if (key == "name") return text_cell(sample_name_text(file, context.name_mode, context.tag_cache), file, key);
  if (key == "rating") {
    auto badge = std::make_unique<widgets::SampleRatingBadge>();
    badge->locked = file.locked;
    badge->rating = file.rating;
    return ce::set_element_id(elements::new_paint_only_element(std::move(badge)),
                              fmt::format("sample-rating-{}", file.path));
  }
  if (key == "collection") {
    auto marker = std::make_unique<widgets::SampleCollectionMarker>();
    if (file.collection) {
      const auto& collections = context.browser.collections;
      // The colour is looked up by collection index; with no collection or no match, the marker
      // keeps its default colour.
      const auto it = std::ranges::find_if(collections, [&](const auto& c) { return c.index == *file.collection; });
      if (it != collections.end()) marker->color = views::collection_colour_rgba(it->colour);
    }
    return ce::set_element_id(elements::new_paint_only_element(std::move(marker)),
                              fmt::format("sample-collection-{}", file.path));
  }
  if (key == "size") return text_cell(file.size_label, file, key);
  if (key == "kind") return text_cell(file.kind_label, file, key);
  if (key == "path") return text_cell(file.path, file, key);
  if (key == "modified") return text_cell(file.age_label, file, key);
  if (key == "extension") return text_cell(file.extension, file, key);
  // Any other column key falls back to the stem.
  return text_cell(file.stem, file, key);
}

Element body(GuiApp& app, bool pane_resize) {
  const folder_browser::FileRowList rows = folder_browser::sorted_folder_files(app.browser);
  // An empty listing shows a message in place of the scroll list.
  if (rows.empty()) {
    return sized(new_text_label_owned("No audio files in selected folder"), Length::fill(1.0f), Length::fill(1.0f));
  }
  const folder_browser::FileListWindow window =
      folder_browser::visible_file_window(app.browser, kWindowRows, kOverscanRows, kKeepInViewRows);
  // Both bounds are clamped so that first <= end <= rows.size(). Example: 1000 rows with window
  // 40..80 give a top spacer of 40 pitches, 40 built rows and a bottom spacer of 920 pitches.
  const std::uint64_t first = std::min<std::uint64_t>(window.first_with_overscan, rows.size());
  const std::uint64_t end = std::clamp<std::uint64_t>(window.end_with_overscan, first, rows.size());

  const SampleRowContext context{app.browser, app.browser.columns.columns, app.sample_name_mode, app.tag_cache,
                                 pane_resize};
  std::vector<Element> children;
  // The two extra slots are for the spacers.
  children.reserve(static_cast<std::size_t>(end - first) + 2);
  if (first > 0) children.push_back(views::window_spacer(static_cast<float>(first) * kRowPitch));
  std::vector<Element> built = collect_sample_row_elements(rows.rows(), first, end, kRowPitch, context);
  std::move(built.begin(), built.end(), std::back_inserter(children));
  if (rows.size() > end) children.push_back(views::window_spacer(static_cast<float>(rows.size() - end) * kRowPitch));

  Element list = ce::scroll(ce::column(std::move(children), 0.0f));
  // The explicit numeric id is what follow_list_scroll checks to recognise this scroll node.
  list.numeric_id = kListScrollId;
  list.explicit_id = true;
  list.style = elements::surface_style(1, 0);
  // No inset of its own: the rows' cells line up with the header's.
  list.padding = ce::Edges{};
  return sized(std::move(list), Length::fill(1.0f), Length::fill(1.0f));
}

Element footer(std::size_t listed) {
  std::vector<Element> parts;
  parts.push_back(sized(new_text_label_owned("Listed"), Length::fixed(90.0f), Length::fixed(20.0f)));
  // The text reads "1 audio file", but "0 audio files" and "2 audio files".
  parts.push_back(sized(new_text_label_owned(fmt::format("{} audio file{} in selected folder", listed,
                                                         listed == 1 ? "" : "s")),
                        Length::fill(1.0f), Length::fixed(20.0f)));
  Element row = sized(ce::row(std::move(parts), 4.0f), Length::fill(1.0f), Length::fixed(30.0f));
  row.padding = ce::Edges{3.0f, 3.0f, 0.0f, 0.0f};
  return row;
}

}  // namespace

std::string header_text(const SampleColumn& column, std::string_view sort_key, bool descending) {
  // Only the sorted column gets an arrow: " v" when descending and " ^" when ascending, as in
  // "Name ^".
  if (column.key != sort_key) return column.label;
  return column.label + (descending ? " v" : " ^");
}

std::string sample_name_text(const FileEntry& file, bool name_mode, const metadata_tags::TagCache& tag_cache) {
  // Disk mode shows the stem; label mode looks up tags by the string form of the file's OS path.
  if (!name_mode) return file.stem;
  const std::vector<std::string>* tags = tag_cache.find(file.os_path.string());
  if (tags == nullptr) return file.stem;
  std::string joined;
  for (std::string_view tag : view_lists::non_empty_texts(*tags)) {
    if (!joined.empty()) joined += '_';
    joined += tag;
  }
  // Tags "kick" and "dark" give "kick_dark"; with no cache entry, or nothing to join, the stem is
  // shown.
  return joined.empty() ? file.stem : joined;
}

Element sample_row_view(const FileEntry& file, bool selected, const std::optional<FileEdit>& file_edit,
                        std::uint64_t change_counter, bool files_drag_active, bool dragged,
                        const SampleRowContext& context) {
  widgets::SampleRow row;
  row.selected = selected;
  row.sample_drag = files_drag_active;
  row.dragged = dragged;
  row.resizing = context.pane_resize;
  Element hit = elements::new_sample_row_element(std::move(row), file.path);
  // change_counter is part of the id, so the hit element gets a new id whenever the counter
  // changes.
  hit = ce::set_element_id(std::move(hit), fmt::format("sample-row-hit-{}-{}", file.path, change_counter));
  hit = sized(std::move(hit), Length::fill(1.0f), Length::fixed(kRowPitch));

  std::vector<Element> cells;
  cells.reserve(context.columns.size());
  for (const SampleColumn& column : context.columns) {
    // Each cell gets its column's fixed width, matching header_cell.
    cells.push_back(sized(row_cell(column, file, file_edit, context), Length::fixed(column.width),
                          Length::fixed(20.0f)));
  }
  Element cells_row = sized(ce::row(std::move(cells), 10.0f), Length::fill(1.0f), Length::fixed(kRowPitch));
  cells_row.padding = ce::Edges{8.0f, 8.0f, 1.0f, 1.0f};

  std::vector<Element> layers;
  layers.push_back(std::move(hit));
  layers.push_back(std::move(cells_row));
  Element result = ce::set_element_id(ce::stack(std::move(layers)), fmt::format("sample-row-{}", file.path));
  result.style = elements::surface_style(1, 0);
  // The hit widget takes the whole row and the cells their own padding.
  result.padding = ce::Edges{};
  return sized(std::move(result), Length::fill(1.0f), Length::fixed(kRowPitch));
}

std::vector<Element> collect_sample_row_elements(std::span<const FileEntry* const> rows, std::uint64_t first,
                                                 std::uint64_t end, float row_height,
                                                 const SampleRowContext& context) {
  const FolderBrowserState& browser = context.browser;
  const auto* dragged_files = std::get_if<folder_browser::DragPayload::Files>(&browser.drag.value);
  std::vector<Element> out;
  out.reserve(static_cast<std::size_t>(end - first));
  // Precondition: end <= rows.size(), which body ensures by clamping.
  for (std::uint64_t i = first; i < end; ++i) {
    const FileEntry& file = *rows[i];
    const bool selected = folder_browser::is_file_selected(browser, file.path);
    std::optional<FileEdit> edit;
    // Only the row being renamed gets a copy of the edit.
    if (browser.file_edit && browser.file_edit->path == file.path) edit = browser.file_edit;
    // During a file drag, each row's path is compared with every dragged key; sample_drag is set
    // on every row while any file drag is active.
    const bool dragged =
        dragged_files != nullptr &&
        std::ranges::any_of(dragged_files->files, [&](const folder_browser::DragKey& d) { return d.key == file.path; });
    Element row = sample_row_view(file, selected, edit, browser.interaction_generation, dragged_files != nullptr,
                                  dragged, context);
    out.push_back(sized(std::move(row), Length::fill(1.0f), Length::fixed(row_height)));
  }
  return out;
}

bool follow_list_scroll(FolderBrowserState& browser, std::uint64_t node, float offset_y) {
  // Other nodes return false and leave the offset untouched.
  if (node != kListScrollId) return false;
  // The offset becomes whole rows, rounded down, so 2.5 row pitches give 2; zero or a negative
  // offset gives row 0.
  const float rows = offset_y > 0.0f ? std::floor(offset_y / kRowPitch) : 0.0f;
  browser.file_list_offset = static_cast<std::uint64_t>(rows);
  return true;
}

Element sample_list_view(GuiApp& app, bool pane_resize_in_progress) {
  std::vector<Element> parts;
  parts.push_back(top_row(app));
  parts.push_back(body(app, pane_resize_in_progress));
  // The footer counts all sorted files, not only the rows in the window.
  parts.push_back(footer(folder_browser::sorted_folder_files(app.browser).size()));
  Element list = sized(ce::column(std::move(parts), 0.0f), Length::fill(1.0f), Length::fill(1.0f));
  list.style = elements::surface_style(1, 0);
  // Without an extraction drag, the list is returned on its own.
  if (!std::holds_alternative<folder_browser::DragPayload::Extraction>(app.browser.drag.value)) return list;

  Element target = elements::new_sample_list_drop_target_element(widgets::SampleListDropTarget{});
  target = ce::set_element_id_str(std::move(target), "sample-list-waveform-drop-target");
  // The drop target is hidden and overlaid on the whole list.
  target.hidden = true;
  std::vector<Element> layers;
  layers.push_back(std::move(list));
  layers.push_back(sized(std::move(target), Length::fill(1.0f), Length::fill(1.0f)));
  return sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fill(1.0f));
}

}  // namespace ombrel::gui_app::sample_browser_view
