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
#include <vector>

#include "gui/element/element.h"
#include "gui_app/metadata_tags/lists.h"
#include "gui_app/state/scroll_position.h"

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

// The library's scroll box: the 220 px panel less its 6 px padding.
inline constexpr float kTagLibraryContentWidth = 208.0f;
inline constexpr float kTagPillHeight = 18.0f;
inline constexpr float kTagPillSpacing = 3.0f;

// Where each line of pills starts when the pills wrap at `width`: a pill
// that does not fit after another starts the next line (the first pill of
// a line stays, however wide). The widths are the pills' own.
std::vector<std::size_t> tag_pill_line_starts(std::span<const std::string> tags, float width);

// Which part of the library's scroll content a group is built for: the box's
// position, the group's top in the content and the content's height.
struct TagLibraryWindow {
  ScrollPosition position;
  float group_top = 0.0f;
  float content_height = 0.0f;
};

// One group: its header, the drop indicator when it is the drop target, and
// its pills in lines (only the lines in view with a window, spacers for the
// rest) or the empty placeholder.
Element tag_category_panel(metadata_tags::TagCategoryGroup group, std::span<const std::string> sample_tags,
                           bool dragging, std::optional<std::string_view> drop_category,
                           float width = kTagLibraryContentWidth, const TagLibraryWindow* window = nullptr);

// The group's height with `lines` lines of pills.
float tag_category_panel_height(const metadata_tags::TagCategoryGroup& group, bool drop_target, std::size_t lines);

// The groups in the library's column, in order; with a position (clamped in
// place as the layout clamps it) each open group builds only the lines the
// box shows.
Element tag_library_categories(std::vector<metadata_tags::TagCategoryGroup> groups,
                               std::span<const std::string> sample_tags, bool dragging,
                               std::optional<std::string_view> drop_category, ScrollPosition* window,
                               float width = kTagLibraryContentWidth);

}  // namespace ombrel::gui_app::views
