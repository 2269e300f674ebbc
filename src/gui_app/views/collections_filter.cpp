/*
 * Builds the sources pane's collections box and filter box. collections_box takes the rows from
 * folder_browser::collection_rows and turns each into an element with build_collection_row. It
 * puts them in a scroll area under a header that carries a drag handle, and its height comes from
 * the browser's collections_height. A row whose index matches the browser's collection_edit
 * becomes a small swatch beside a text input; every other row becomes a full-width swatch.
 * filter_box needs no state and draws the same two label lines each time.
 */
#include "gui_app/views/collections_filter.h"

#include <fmt/format.h>
#include <memory>

#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/view_lists/view_lists.h"
#include "gui_app/views/pane_elements.h"
#include "widgets/primitives/controls.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace prim = corvane::widgets::primitives;
using folder_browser::CollectionRow;
using folder_browser::FolderBrowserState;

namespace {

// Copies the row into the painted swatch. A row with no file count shows 0, and the stored colour
// is unpacked by collection_colour_rgba.
widgets::CollectionSwatch swatch_of(const CollectionRow& row) {
  widgets::CollectionSwatch swatch;
  swatch.name = row.name;
  swatch.file_count = row.file_count.value_or(0);
  swatch.key = row.key;
  swatch.color = collection_colour_rgba(row.colour);
  swatch.selected = row.focused;
  swatch.drop_target = row.drop_hovered;
  swatch.sample_drag = row.file_drag;
  return swatch;
}

// A 48 px name cell and a value cell that fills the rest, 6 px apart, on one 20 px line.
Element filter_line(std::string name, std::string value) {
  std::vector<Element> cells;
  cells.push_back(label(std::move(name), Length::fixed(48.0f), 20.0f));
  cells.push_back(label(std::move(value), Length::fill(1.0f), 20.0f));
  return sized(ce::row(std::move(cells), 6.0f), Length::fill(1.0f), Length::fixed(20.0f));
}

}  // namespace

// Each shift moves one byte into the low 8 bits and the cast drops the rest. 0xF0336699 passes
// 0x33, 0x66, 0x99, then 0xF0 as the fourth (alpha) value.
corvane::gui::theme::Rgba collection_colour_rgba(std::uint32_t colour) {
  return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
          static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 24)};
}

Element build_collection_row(const FolderBrowserState& browser, const CollectionRow& row) {
  const auto& edit = browser.collection_edit;
  // Edit mode applies only to the row whose index equals the edited collection's. Without an
  // active edit, every row takes the plain path.
  if (edit && edit->collection == row.index) {
    Element swatch = elements::new_paint_only_element(std::make_unique<widgets::CollectionSwatch>(swatch_of(row)));
    swatch = with_key(sized(std::move(swatch), Length::fixed(34.0f), Length::fixed(22.0f)),
                      fmt::format("collection-rename-swatch-{}", row.index));
    // The input starts with the edit's text fully selected, no placeholder, and a box rather than
    // an underline. numeric_id ties it to the edit's focus_id.
    Element input = text_input({edit->text, true, std::nullopt, false}, elements::inline_edit_mapper());
    input.numeric_id = edit->focus_id;
    input = with_key(sized(std::move(input), Length::fill(1.0f), Length::fixed(22.0f)),
                     fmt::format("collection-rename-input-{}", row.index));
    std::vector<Element> cells;
    cells.push_back(std::move(swatch));
    cells.push_back(std::move(input));
    // Each key includes the row index, and the rename keys differ from the plain "collection-row-"
    // key, so rows stay distinct in both modes.
    return with_key(sized(ce::row(std::move(cells), 2.0f), Length::fill(1.0f), Length::fixed(22.0f)),
                    fmt::format("collection-rename-row-{}", row.index));
  }
  // The plain swatch element is given the row index and stretches across the box at the same 22 px
  // row height.
  Element swatch = elements::new_collection_swatch_element(swatch_of(row), row.index);
  return with_key(sized(std::move(swatch), Length::fill(1.0f), Length::fixed(22.0f)),
                  fmt::format("collection-row-{}", row.index));
}

Element collections_box(const FolderBrowserState& browser) {
  std::vector<Element> header;
  header.push_back(label("Collections", Length::fill(1.0f), 20.0f));
  // The handle is fixed at 26 x 18 and reports through collections_resize_mapper, which is what
  // changes collections_height.
  Element handle = prim::wrap_drag_handle(elements::collections_resize_mapper());
  header.push_back(with_key(with_size_override(std::move(handle), 26.0f, 18.0f), "collections-resize-handle"));

  const std::vector<CollectionRow> rows = folder_browser::collection_rows(browser);
  std::vector<Element> swatches =
      view_lists::map_rows(rows, [&](const CollectionRow& row) { return build_collection_row(browser, row); });
  Element list = sized(ce::column(std::move(swatches), 1.0f), Length::fill(1.0f), Length::fixed(132.0f));
  // The rows scroll when the box is dragged shorter than they are; the
  // column inside keeps the rows' 132 as the scrolled content.
  std::vector<Element> content;
  content.push_back(std::move(list));
  Element rows_box = ce::scroll(sized(ce::column(std::move(content), 0.0f), Length::fill(1.0f), Length::automatic()));
  rows_box = with_surface(sized(std::move(rows_box), Length::fill(1.0f), Length::fill(1.0f)), 0, 0);

  std::vector<Element> parts;
  parts.push_back(sized(ce::row(std::move(header), 4.0f), Length::fill(1.0f), Length::fixed(20.0f)));
  parts.push_back(std::move(rows_box));
  // The box height is the browser's collections_height. The 20 px header and 4 px of spacing come
  // out of it, and the scroll area fills what remains.
  Element box = sized(ce::column(std::move(parts), 4.0f), Length::fill(1.0f), Length::fixed(browser.collections_height));
  // 6 px of padding on every side, over surface 0 with accent 0, like the filter box.
  return with_padding(with_surface(std::move(box), 0, 0), 6.0f, 6.0f, 6.0f, 6.0f);
}

// Fixed texts with no state input. The 20 px title, two 20 px lines and their spacing all sit in a
// box fixed at 76 px.
Element filter_box() {
  std::vector<Element> lines;
  lines.push_back(filter_line("Name", "Any"));
  lines.push_back(filter_line("Type", "Audio"));
  std::vector<Element> parts;
  parts.push_back(label("Filter", Length::fill(1.0f), 20.0f));
  parts.push_back(sized(ce::column(std::move(lines), 2.0f), Length::fill(1.0f), Length::automatic()));
  Element box = sized(ce::column(std::move(parts), 4.0f), Length::fill(1.0f), Length::fixed(76.0f));
  return with_padding(with_surface(std::move(box), 0, 0), 6.0f, 6.0f, 6.0f, 6.0f);
}

}  // namespace ombrel::gui_app::views
