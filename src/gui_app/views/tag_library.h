// The tag library panel's groups: one foldable group per category, its
// header (arrow, label, count, lock marker) over an invisible hit area, and
// the category's tags as pills that toggle, open a menu, drag and accept a
// dragged tag. The locked Playback Type group shows every pill highlighted
// and takes no drops.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gui/element/element.h"
#include "gui_app/metadata_tags/lists.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

// The accent of a pill or chip by category key: sound-type 1, character 2,
// playback-type 3, prefix 4, any other 0.
std::uint8_t tag_library_accent(std::string_view category);

// Width of a pill or chip: 7 per character plus 22, within 38..180.
float tag_pill_width(std::string_view tag);

// The header text: "v Sound Type (3)", "> Playback Type (2) [locked]", ...
std::string tag_category_header_text(const metadata_tags::TagCategoryGroup& group);

Element build_tag_library_pills(std::string tag, std::string_view key, bool locked,
                                std::span<const std::string> sample_tags, bool dragging);

Element tag_category_panel(metadata_tags::TagCategoryGroup group, std::span<const std::string> sample_tags,
                           bool dragging, std::optional<std::string_view> drop_category);

}  // namespace ombrel::gui_app::views
