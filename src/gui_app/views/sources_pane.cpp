/*
 * Builds the left pane's element tree. sources_pane_data gathers what the pane reads from GuiApp
 * into one SourcesPaneData, and sources_pane_view stacks these parts: the sources list, the folder
 * tree, the folder summary line, the collections and filter boxes, and either the tag panel or an
 * empty box. The folder tree flattens the browser's tree into rows. It then builds only the rows
 * the scroll window shows, plus any row being renamed, and puts spacers in place of the rest so
 * the column keeps the whole tree's height. The only state the view writes is the tree's
 * remembered offset, which it clamps in place.
 */
#include "gui_app/views/sources_pane.h"

#include <fmt/format.h>
#include <memory>

#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/view_lists/view_lists.h"
#include "gui_app/views/collections_filter.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/scroll_window.h"
#include "gui_runtime/native_plume/widgets/header_cell.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace np = corvane::gui_runtime::native_plume::widgets;
using folder_browser::BrowserSource;
using folder_browser::FolderBrowserState;
using folder_browser::FolderRow;
using BM = folder_browser::FolderBrowserMessage;

namespace {

// Height of a row's indent and of its hit or rename cell. The row's container around them is 23
// tall, one pixel more.
constexpr float kFolderRowHeight = 22.0f;
constexpr float kIndentPerLevel = 4.0f;
// A tree line: the row's container and the gap to the next.
constexpr float kFolderLineHeight = 23.0f;
// The column's spacing between tree lines. The grid must use this same value, or spacer heights
// and computed offsets drift from the laid-out rows. With 23 + 1 the pitch is 24, so row 10's top
// sits at 240.
constexpr float kFolderLineSpacing = 1.0f;

// A 1x1 spacer widened to 4 px per level: depth 3 gives 12 px, and depth 0 gives zero width.
Element folder_indent(std::uint32_t depth) {
  Element indent = with_size_override(spacer_box(), 1.0f, 1.0f);
  return sized(std::move(indent), Length::fixed(static_cast<float>(depth) * kIndentPerLevel),
               Length::fixed(kFolderRowHeight));
}

// The row's fixed 23 must equal kFolderLineHeight for the grid's arithmetic to hold. The key comes
// from the path, so it follows the folder rather than its position among the rows and spacers.
Element folder_row_container(std::vector<Element> cells, const std::string& path) {
  return with_key(sized(ce::row(std::move(cells), 1.0f), Length::fill(1.0f), Length::fixed(23.0f)),
                  fmt::format("folder-row-{}", path));
}

// A header with the label and the "+" button that sends AddSource, over one build_source_row per
// source. The column's automatic height grows with the number of sources.
Element sources_section(const FolderBrowserState& browser) {
  std::vector<Element> header;
  header.push_back(label("Sources", Length::fill(1.0f), 20.0f));
  Element add = elements::new_styled_text_button("+", messages::FolderBrowser{BM{BM::AddSource{}}},
                                                 {.style = surface_style(2, 0)});
  header.push_back(with_key(with_size_override(std::move(add), 28.0f, 22.0f), "source-add-button"));
  std::vector<Element> rows = view_lists::map_rows(
      browser.sources, [&](const BrowserSource& source) { return build_source_row(browser, source); });
  std::vector<Element> parts;
  parts.push_back(sized(ce::row(std::move(header), 3.0f), Length::fill(1.0f), Length::fixed(24.0f)));
  parts.push_back(sized(ce::column(std::move(rows), 2.0f), Length::fill(1.0f), Length::automatic()));
  return sized(ce::column(std::move(parts), 3.0f), Length::fill(1.0f), Length::automatic());
}

Element folder_tree(const FolderBrowserState& browser, ScrollPosition* window) {
  std::vector<FolderRow> rows;
  for (const auto& root : browser.tree) folder_browser::flatten_folder_tree(browser, *root, 0, rows);
  // Only the rows in view are built; spacers keep the rows' height and so
  // the scroll range and every built row's place.
  const LineGrid grid{rows.size(), kFolderLineHeight, kFolderLineSpacing, 0.0f};
  // With no window, every row is built.
  LineWindow shown{0, rows.size()};
  if (window != nullptr) {
    // The offset is clamped first, so visible_lines works from the offset the layout will use. The
    // content height is the grid's extent: 100 rows give 100 × 23 + 99 × 1 = 2399.
    clamp_scroll_position(*window, grid.extent());
    shown = visible_lines(grid, *window, grid.extent());
  }
  // The row being renamed is built wherever it is, so its input keeps the
  // focus and the typed text while the tree scrolls away from it.
  std::vector<std::size_t> built;
  // Room for the window plus one renamed row outside it. More renamed rows only make the vector
  // regrow.
  built.reserve(shown.end - shown.first + 1);
  // Indices go in ascending order (rows before the window, the window, then rows after it). The
  // spacer loop below relies on that order.
  for (std::size_t i = 0; i < shown.first; ++i)
    if (rows[i].edit_text) built.push_back(i);
  for (std::size_t i = shown.first; i < shown.end; ++i) built.push_back(i);
  for (std::size_t i = shown.end; i < rows.size(); ++i)
    if (rows[i].edit_text) built.push_back(i);
  std::vector<Element> row_elements;
  row_elements.reserve(built.size() + 3);
  std::size_t next = 0;  // the first row not yet built or stood in for
  for (const std::size_t i : built) {
    // A gap between built rows becomes one spacer. Say rows 0 to 9 are shown and row 50 is being
    // renamed: rows 10 to 49 become a spacer of 40 × 24 − 1 = 959 px. Together with the column's
    // two 1 px gaps around it, that fills the 961 px between row 9's bottom and row 50's top.
    if (i > next) row_elements.push_back(window_spacer(skipped_lines_height(grid, i - next)));
    // Each index appears once in built, so no row is moved from twice.
    row_elements.push_back(build_folder_row(std::move(rows[i])));
    next = i + 1;
  }
  // Rows after the last built one get one trailing spacer, so the column's height equals the whole
  // tree's extent.
  if (next < rows.size()) row_elements.push_back(window_spacer(skipped_lines_height(grid, rows.size() - next)));

  // Under the rows: pointer moves over the empty part clear the drop hover.
  Element clear = elements::new_sources_pane_target_element(widgets::FolderDropClearTarget(browser.drop_hover.has_value()));
  clear.hidden = true;
  clear = with_key(sized(std::move(clear), Length::fill(1.0f), Length::fill(1.0f)), "folder-drop-clear-target");
  std::vector<Element> layers;
  layers.push_back(std::move(clear));
  layers.push_back(sized(ce::column(std::move(row_elements), kFolderLineSpacing), Length::fill(1.0f), Length::automatic()));
  // A long tree scrolls; the stack is as tall as its rows or the viewport.
  Element stack = sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fill(1.0f));
  Element tree = ce::scroll(std::move(stack));
  // A fixed id, the one follow_pane_scroll matches as the folder tree's. This lets this
  // container's scroll events be told apart from other containers'.
  tree.numeric_id = kFolderTreeScrollId;
  tree.explicit_id = true;
  return sized(std::move(tree), Length::fill(1.0f), Length::fill(1.0f));
}

// Stands in for the tag panel while no file is focused: an empty 12 px surface with 6 px padding
// on each side.
Element empty_tag_box() {
  Element box = with_surface(sized(ce::column({}, 0.0f), Length::fill(1.0f), Length::fixed(12.0f)), 0, 0);
  return with_padding(std::move(box), 6.0f, 6.0f, 6.0f, 6.0f);
}

}  // namespace

// The lists are computed into data first, and the input's tag fields then refer to them. That is
// why SourcesPaneData is move-only; a moved vector keeps its buffer, so returning data keeps those
// references valid. The browser pointer refers to app, so app must outlive the result.
SourcesPaneData sources_pane_data(const GuiApp& app) {
  SourcesPaneData data;
  data.completion_rows = metadata_tags::tag_completion_list(app);
  data.tag_categories = metadata_tags::collect_tags_with_categories(app);
  const std::span<const std::string> sample_tags = metadata_tags::selected_sample_tags(app);

  SourcesPaneInput& in = data.input;
  in.browser = &app.browser;
  in.has_focused_file = app.browser.focused_file.has_value();
  TagPanelInput& tags = in.tags;
  tags.pane_width = app.folder_pane_width;
  tags.entry_text = app.tag_entry;
  tags.staged_tags = app.staged_tags;
  // awaiting_tag and focused_tag keep their defaults when the app holds none.
  if (app.tag_awaiting_category) tags.awaiting_tag = *app.tag_awaiting_category;
  // While a tag waits for its group, the entry asks for the category instead of a tag.
  tags.placeholder = app.tag_awaiting_category ? kCategoryPlaceholder : kTagPlaceholder;
  tags.ghost_suffix = metadata_tags::tag_completion_ghost_suffix(app);
  tags.completion_rows = data.completion_rows;
  tags.sample_tags = sample_tags;
  tags.tag_categories = data.tag_categories;
  if (app.focused_tag) tags.focused_tag = *app.focused_tag;
  return data;
}

// The label gains " (scanning)" while the source's scan runs. The selected source gets surface (0,
// 1), and every other source gets (1, 0).
Element build_source_row(const FolderBrowserState& browser, const BrowserSource& source) {
  const bool selected = source.id == browser.selected_source_id;
  std::string text = source.scan_active ? fmt::format("{} (scanning)", source.label) : source.label;
  corvane::application::details_list::HeaderCellSpec spec;
  spec.label = ce::arc_str_from_string(std::move(text));
  spec.secondary_press = true;
  Element row = ce::wrap_widget_element(std::nullopt, np::new_header_cell_button(spec),
                                        elements::source_row_mapper(source.id, source.id));
  row = selected ? with_surface(std::move(row), 0, 1) : with_surface(std::move(row), 1, 0);
  return with_key(sized(std::move(row), Length::fill(1.0f), Length::fixed(24.0f)),
                  fmt::format("source-row-{}", source.id));
}

Element build_folder_row(FolderRow row) {
  const std::uint32_t depth = row.depth;
  // Only a row with both edit text and a focus id becomes an input. With text but no focus id, the
  // row falls through to the normal row.
  if (row.edit_text && row.edit_focus_id) {
    Element input = text_input({*row.edit_text, true, std::nullopt, false}, elements::inline_edit_mapper());
    // The input carries the row's focus id as its numeric id, so the rename field is the element
    // with that id.
    input.numeric_id = *row.edit_focus_id;
    input = with_key(sized(std::move(input), Length::fill(1.0f), Length::fixed(kFolderRowHeight)),
                     fmt::format("folder-rename-input-{}", row.path));
    std::vector<Element> cells;
    cells.push_back(folder_indent(depth));
    cells.push_back(std::move(input));
    return with_surface(folder_row_container(std::move(cells), row.path), 0, 1);
  }

  // "[-]" marks an expanded folder and "[+]" a collapsed one. Leaves get four spaces instead, the
  // same width as a marker and its space, so names line up.
  std::string text = row.has_children ? fmt::format("{} {}", row.expanded ? "[-]" : "[+]", row.name)
                                      : fmt::format("    {}", row.name);
  widgets::FolderTreeRow widget;
  widget.label = ce::arc_str_from_string(std::move(text));
  widget.selected = row.selected;
  widget.drop_target = row.drop_hovered;
  widget.drag_active = row.drag_active;
  widget.dragged = row.being_dragged;
  widget.drop_valid = row.drop_target;
  widget.has_drop_target = row.any_drop_hover;
  Element hit = elements::new_folder_row_element(std::move(widget), row.path);
  hit = with_key(sized(std::move(hit), Length::fill(1.0f), Length::fixed(kFolderRowHeight)),
                 fmt::format("folder-row-hit-{}", row.path));
  std::vector<Element> cells;
  cells.push_back(folder_indent(depth));
  cells.push_back(std::move(hit));
  Element line = folder_row_container(std::move(cells), row.path);
  // Selected and drop-hovered rows share the highlighted surface.
  return row.selected || row.drop_hovered ? with_surface(std::move(line), 0, 1) : with_surface(std::move(line), 1, 0);
}

// items counts every file of the folder, and audio counts what sorted_folder_files returns. A
// folder with 5 files, 3 of them sorted, reads "Drums | 3 audio | 5 items". Only the items count
// is pluralised.
std::string folder_summary_text(const FolderBrowserState& browser) {
  const folder_browser::FolderEntry* folder = folder_browser::selected_folder_entry(browser);
  if (folder == nullptr) return "No folder selected";
  const std::size_t items = folder->files.size();
  const std::size_t audio = folder_browser::sorted_folder_files(browser).size();
  return fmt::format("{} | {} audio | {} item{}", folder->name, audio, items, items == 1 ? "" : "s");
}

// input.browser is dereferenced, so it must be set. tree_window is passed through as is; null
// builds every tree row. The tag panel appears only while a file is focused.
Element sources_pane_view(const SourcesPaneInput& input) {
  const FolderBrowserState& browser = *input.browser;
  std::vector<Element> parts;
  parts.reserve(7);
  parts.push_back(sources_section(browser));
  parts.push_back(label("Folders", Length::fill(1.0f), 22.0f));
  parts.push_back(folder_tree(browser, input.tree_window));
  parts.push_back(label(folder_summary_text(browser), Length::fill(1.0f), 20.0f));
  parts.push_back(collections_box(browser));
  parts.push_back(filter_box());
  parts.push_back(input.has_focused_file ? tag_panel_view(input.tags) : empty_tag_box());
  Element pane = sized(ce::column(std::move(parts), 3.0f), Length::automatic(), Length::fill(1.0f));
  return with_padding(with_surface(std::move(pane), 1, 0), 4.0f, 4.0f, 4.0f, 4.0f);
}

}  // namespace ombrel::gui_app::views
