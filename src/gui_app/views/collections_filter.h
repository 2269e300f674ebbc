// The collections box of the sources pane (six collection swatches under a
// header with a resize handle; the one being renamed becomes an inline
// input) and the filter box with its fixed summary.
#pragma once

#include <cstdint>

#include "gui/element/element.h"
#include "gui/theme/theme.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

// A collection colour as stored: 0xAARRGGBB (the defaults share alpha 0xF0).
corvane::gui::theme::Rgba collection_colour_rgba(std::uint32_t colour);

Element build_collection_row(const folder_browser::FolderBrowserState& browser,
                             const folder_browser::CollectionRow& row);
Element collections_box(const folder_browser::FolderBrowserState& browser);
Element filter_box();

}  // namespace ombrel::gui_app::views
