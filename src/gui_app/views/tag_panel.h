// The tag panel at the bottom of the sources pane: the focused sample's tags
// as chips followed by the tag input, in wrapped lines that fit the pane, a
// grey ghost with the rest of the best completion, and a popup above the
// entry with up to six candidates. The title row carries the tag count and
// the button that opens the tag library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gui/element/element.h"
#include "gui_app/metadata_tags/lists.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;
using TagCategories = std::span<const std::pair<std::string, std::string_view>>;

// The tag input's numeric id: the runtime keeps its focus and caret by it.
inline constexpr std::uint64_t kTagInputNumericId = 0x7461'6749'6e70'7574ull;

// One entry of a laid-out line of the tag entry.
struct TagEntryItem {
  struct Chip {
    std::string tag;
    friend bool operator==(const Chip&, const Chip&) = default;
  };
  struct AwaitingChip {
    std::string text;  // "{} ->"
    friend bool operator==(const AwaitingChip&, const AwaitingChip&) = default;
  };
  struct Input {
    float width = 0.0f;
    friend bool operator==(const Input&, const Input&) = default;
  };
  std::variant<Chip, AwaitingChip, Input> value;
  friend bool operator==(const TagEntryItem&, const TagEntryItem&) = default;
};
using TagEntryLines = std::vector<std::vector<TagEntryItem>>;

inline constexpr float kTagLineGap = 3.0f;

float tag_entry_item_width(const TagEntryItem& item);
// Appends the item to the last line, or to a new one when it would not fit
// in `line_width`.
void push_tag_entry_item(TagEntryLines& lines, TagEntryItem item, float line_width);
// Stable, by the display index of each tag's category (the paired category
// when the tag has one, else the guessed one).
void sort_tags_by_category(std::vector<std::string>& tags, TagCategories categories);
// The lines of chips and input: the tags sorted by category, the waiting
// chip, then the input.
TagEntryLines layout_tag_entry_items(std::span<const std::string> tags, TagCategories categories,
                                     std::optional<std::string_view> awaiting_tag, float input_width,
                                     float line_width);

// The panel's inputs, as the sources pane passes them on.
struct TagPanelInput {
  float pane_width = 260.0f;
  std::string_view entry_text;
  std::span<const std::string> staged_tags;
  std::optional<std::string_view> awaiting_tag;
  std::string_view placeholder = "add tag";
  std::optional<std::string> ghost_suffix;
  std::span<const metadata_tags::TagCompletionRow> completion_rows;
  std::span<const std::string> sample_tags;
  TagCategories tag_categories;
  std::optional<std::string_view> focused_tag;
};

// W = max(pane width - 26, 120).
float tag_line_width(float pane_width);
// b = clamp(7 x max(c, 7) + 12, 61, 180) for c characters of the shown text
// (at least the placeholder's while no tag awaits its category).
float tag_input_width(const TagPanelInput& input);
// The sample's tags, then the staged tags it lacks.
std::vector<std::string> tag_chip_list(const TagPanelInput& input);
// 18 n + 3 (n - 1) + 6 with n the line count within 1..6.
float tag_entry_field_height(std::size_t line_count);

Element build_accepted_tag_chip(const std::string& tag, std::string_view category, bool focused);
Element build_pending_category_chip(const std::string& text);
Element build_tag_input(std::string_view entry_text, std::string_view placeholder,
                        const std::optional<std::string>& ghost_suffix, float width);
Element build_tag_completion_row(const metadata_tags::TagCompletionRow& row, float text_width);
// One line; its input item carries the input's width.
Element build_tag_row(const std::vector<TagEntryItem>& line, std::size_t line_index, const TagPanelInput& input);

Element tag_panel_view(const TagPanelInput& input);

}  // namespace ombrel::gui_app::views
