/*
 * Builds the tag panel's element tree. The sample's tags, plus any staged tags they lack, are
 * sorted by category and packed into wrapped lines of chips, with the waiting-category chip and
 * the text input at the end; each line then becomes a keyed row of built chips and input.
 * tag_panel_view works out the line width and the input width first, because the layout needs
 * both. It then sizes the entry field from the line count, scrolling past six lines. The title row
 * and the field form one layer of a stack, and a completion popup, when rows exist, is a second
 * layer placed over the title row.
 */
#include "gui_app/views/tag_panel.h"

#include <algorithm>
#include <fmt/format.h>

#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/metadata_tags/text.h"
#include "gui_app/view_lists/view_lists.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/tag_library.h"
#include "gui_app/widgets/status_widgets.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;

namespace {

// Height of every chip, input, line and completion row; lines_height, the field height and the
// popup height all derive from it.
constexpr float kLineHeight = 18.0f;
// Lines the entry field shows before it turns into a scroll box; tag_entry_field_height clamps the
// line count to it.
constexpr std::size_t kVisibleLines = 6;

// Sums the item widths with one gap between neighbours and none at the ends: chips of 50 and 60
// give 50 + 3 + 60 = 113. An empty line gives 0, which push_tag_entry_item reads as nothing placed
// yet.
float line_extent(const std::vector<TagEntryItem>& line) {
  float s = 0.0f;
  for (std::size_t i = 0; i < line.size(); ++i) s += (i == 0 ? 0.0f : kTagLineGap) + tag_entry_item_width(line[i]);
  return s;
}

// Height of n stacked lines with gaps only between them: 3 lines give 18*3 + 3*2 = 60. Zero lines
// give 0, not a negative gap.
float lines_height(std::size_t n) {
  return kLineHeight * static_cast<float>(n) + kTagLineGap * static_cast<float>(n == 0 ? 0 : n - 1);
}


// Wraps the category guess as an owned string so it can be handed to view_lists::tag_row_items
// along with the paired categories.
std::string inferred_category(std::string_view tag) { return std::string(metadata_tags::infer_tag_category(tag)); }

}  // namespace

// Chips and the waiting chip are measured like library pills from their text, while the input
// carries its own width. The first two checks leave only Input, so std::get cannot fail here.
float tag_entry_item_width(const TagEntryItem& item) {
  if (const auto* chip = std::get_if<TagEntryItem::Chip>(&item.value)) return tag_pill_width(chip->tag);
  if (const auto* waiting = std::get_if<TagEntryItem::AwaitingChip>(&item.value)) return tag_pill_width(waiting->text);
  return std::get<TagEntryItem::Input>(item.value).width;
}

// An item that does not fit still goes on an empty line, so an oversized chip sits alone on its
// own line. Otherwise the item needs its gap plus its width: with line_width 200 and a line at
// 150, an item of 50 needs 150 + 3 + 50 = 203 > 200, so a new line starts.
void push_tag_entry_item(TagEntryLines& lines, TagEntryItem item, float line_width) {
  // Makes sure lines.back() exists before the first item is measured against it.
  if (lines.empty()) lines.emplace_back();
  const float s = line_extent(lines.back());
  if (s > 0.0f && line_width < s + kTagLineGap + tag_entry_item_width(item)) lines.emplace_back();
  lines.back().push_back(std::move(item));
}

// Assigns the library's sorted result back, so callers sort in place.
void sort_tags_by_category(std::vector<std::string>& tags, TagCategories categories) {
  tags = metadata_tags::sort_tags_by_category(std::move(tags), categories);
}

TagEntryLines layout_tag_entry_items(std::span<const std::string> tags, TagCategories categories,
                                     std::optional<std::string_view> awaiting_tag, float input_width,
                                     float line_width) {
  // Copied because the span is read-only and sorting needs an owned vector.
  std::vector<std::string> sorted(tags.begin(), tags.end());
  sort_tags_by_category(sorted, categories);
  TagEntryLines lines;
  for (auto& tag : sorted) push_tag_entry_item(lines, {TagEntryItem::Chip{std::move(tag)}}, line_width);
  // Too little room left after the chips: the input goes to a line of its
  // own, where it takes the whole width.
  const float g = lines.empty() ? 0.0f : line_extent(lines.back());
  // The room after the last chip must hold the input at its own width but at least 180. For
  // example, with W 234 and a last line at 100, 234 - 100 - 3 = 131 < 180, so a fresh line starts.
  // With no tags there is no chip line to test.
  if (!tags.empty() && g > 0.0f && line_width - g - kTagLineGap < std::max(input_width, 180.0f)) lines.emplace_back();
  // No tags: start the single line that takes the waiting chip and the input.
  if (lines.empty()) lines.emplace_back();
  if (awaiting_tag)
    push_tag_entry_item(lines, {TagEntryItem::AwaitingChip{fmt::format("{} ->", *awaiting_tag)}}, line_width);
  // An input that would sit alone on its line widens to the full line width. If the waiting chip
  // is ahead of it, it keeps its own width.
  if (lines.back().empty()) input_width = line_width;
  // The input is always the last item of the last line, so the result is never empty.
  push_tag_entry_item(lines, {TagEntryItem::Input{input_width}}, line_width);
  return lines;
}

// Pane 260 gives 234; any pane of 146 or less gives the 120 floor.
float tag_line_width(float pane_width) { return std::max(pane_width - 26.0f, 120.0f); }

// Counts the typed text plus any ghost suffix, and, while no tag awaits a category, at least the
// placeholder's length. For example, "kick" + "er" gives 6, raised to 7 by "add tag", so 7*7 + 12
// = 61. Ten characters give 82, and 24 or more reach the 180 cap.
float tag_input_width(const TagPanelInput& input) {
  std::size_t c = char_count(input.entry_text);
  if (input.ghost_suffix && !input.ghost_suffix->empty()) c += char_count(*input.ghost_suffix);
  if (!input.awaiting_tag) c = std::max(c, char_count(input.placeholder));
  return std::clamp(7.0f * static_cast<float>(std::max<std::size_t>(c, 7)) + 12.0f, 61.0f, 180.0f);
}

// Keeps the sample's order, then appends each staged tag only if it is not already in the list, so
// a repeated staged tag is added once.
std::vector<std::string> tag_chip_list(const TagPanelInput& input) {
  std::vector<std::string> tags(input.sample_tags.begin(), input.sample_tags.end());
  for (const auto& staged : input.staged_tags) {
    if (std::ranges::find(tags, staged) == tags.end()) tags.push_back(staged);
  }
  return tags;
}

// Zero lines are measured as one and more than six as six: six lines give 18*6 + 3*5 + 6 = 129,
// the largest field.
float tag_entry_field_height(std::size_t line_count) {
  return lines_height(std::clamp<std::size_t>(line_count, 1, kVisibleLines)) + 6.0f;
}

// Focused chips and every playback-type chip get surface level 2, and the accent follows the
// category. The width is set both as a fixed length and as an override, so it matches the
// tag_pill_width that the layout used.
Element build_accepted_tag_chip(const std::string& tag, std::string_view category, bool focused) {
  const float w = tag_pill_width(tag);
  Element chip = cell_button(tag, messages::FocusSampleTag{tag});
  chip = with_surface(std::move(chip), focused || category == "playback-type" ? 2 : 0, tag_library_accent(category));
  chip = with_size_override(sized(std::move(chip), Length::fixed(w), Length::fixed(kLineHeight)), w, kLineHeight);
  return with_key(std::move(chip), fmt::format("metadata-tag-accepted-{}", tag));
}

Element build_pending_category_chip(const std::string& text) {
  const float w = tag_pill_width(text);
  // Clicking the waiting chip sends Noop; it always has accent 1.
  Element chip = with_surface(cell_button(text, messages::Noop{}), 0, 1);
  chip = with_size_override(sized(std::move(chip), Length::fixed(w), Length::fixed(kLineHeight)), w, kLineHeight);
  return with_key(std::move(chip), fmt::format("metadata-tag-pending-category-{}", text));
}

Element build_tag_input(std::string_view entry_text, std::string_view placeholder,
                        const std::optional<std::string>& ghost_suffix, float width) {
  Element input = text_input({std::string(entry_text), false, std::string(placeholder), true}, elements::tag_entry_mapper());
  input.numeric_id = kTagInputNumericId;
  input = with_size_override(sized(std::move(input), Length::fixed(width), Length::fixed(kLineHeight)), width,
                             kLineHeight);
  input = with_key(std::move(input), "metadata-tag-input");
  // Without a non-empty ghost suffix, the sized input is returned alone, without a stack.
  if (!ghost_suffix || ghost_suffix->empty()) return input;

  const float ghost_chars = static_cast<float>(char_count(*ghost_suffix));
  // The ghost is 7 per character plus 6, at least 14, at most the input width less 8, and never
  // below 1. For example, "er" in a 61 px input gives 20.
  const float gw = std::max(std::min(std::max(7.0f * ghost_chars + 6.0f, 14.0f), std::max(width - 8.0f, 1.0f)), 1.0f);
  // The ghost starts just past the typed text, at 7 per character plus 10, but is pulled left so
  // it ends inside the input, and never to the left of 8. For example, "kick" with a ghost of 20
  // in 61 px gives min(38, 41) = 38.
  const float x = std::min(7.0f * static_cast<float>(char_count(entry_text)) + 10.0f, std::max(width - gw, 8.0f));
  Element ghost = elements::new_paint_only_element(std::make_unique<widgets::TagCompletionGhost>(*ghost_suffix));
  ghost = with_size_override(std::move(ghost), gw, 15.0f);  // the ghost's natural size
  ghost = with_key(sized(std::move(ghost), Length::fixed(gw), Length::fixed(15.0f)), "metadata-tag-completion-ghost");
  // The ghost sits in a full-size layer at the computed x, 1 px down. The stack holds the input
  // first and this layer second.
  Element placed = with_key(sized(ce::layer(std::move(ghost), x, 1.0f, gw, 15.0f, false), Length::fill(1.0f),
                                  Length::fill(1.0f)),
                            "metadata-tag-completion-ghost-layer");
  std::vector<Element> layers;
  layers.push_back(std::move(input));
  layers.push_back(std::move(placed));
  return sized(ce::stack(std::move(layers)), Length::fixed(width), Length::fixed(kLineHeight));
}

// The text column takes the width given by the caller and the detail fills the rest, 6 px apart.
// Highlighted rows use surface 2 with accent 1, others surface 1 with accent 0.
Element build_tag_completion_row(const metadata_tags::TagCompletionRow& row, float text_width) {
  std::vector<Element> cells;
  cells.push_back(label(row.text, Length::fixed(text_width), kLineHeight));
  cells.push_back(label(row.detail, Length::fill(1.0f), kLineHeight));
  Element line = sized(ce::row(std::move(cells), 6.0f), Length::fill(1.0f), Length::fixed(kLineHeight));
  line = row.highlighted ? with_surface(std::move(line), 2, 1) : with_surface(std::move(line), 1, 0);
  return with_key(std::move(line), fmt::format("metadata-tag-completion-row-{}", row.text));
}

namespace {

// The pairs as the chip builders read them: owned category texts.
std::vector<std::pair<std::string, std::string>> owned_categories(TagCategories categories) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(categories.size());
  for (const auto& [tag, category] : categories) out.emplace_back(tag, std::string(category));
  return out;
}

// Maps each entry item, in order, to a row item kind and remembers the input's width. The builders
// capture `input` and `input_width` by reference, so they are used only inside the tag_row_items
// call below.
Element tag_row_from_items(const std::vector<TagEntryItem>& line, std::size_t line_index, const TagPanelInput& input,
                           std::span<const std::pair<std::string, std::string>> categories) {
  std::vector<view_lists::TagRowItem> items;
  items.reserve(line.size());
  float input_width = 0.0f;
  for (const auto& item : line) {
    if (const auto* chip = std::get_if<TagEntryItem::Chip>(&item.value)) {
      items.push_back({view_lists::TagRowItem::Kind::AcceptedTag, chip->tag, 0});
    } else if (const auto* waiting = std::get_if<TagEntryItem::AwaitingChip>(&item.value)) {
      items.push_back({view_lists::TagRowItem::Kind::PendingCategory, waiting->text, 0});
    } else {
      input_width = std::get<TagEntryItem::Input>(item.value).width;
      items.push_back({view_lists::TagRowItem::Kind::TagInput, {}, 0});
    }
  }
  // Copies the focused tag into an owned optional for tag_row_items.
  const std::optional<std::string> focused =
      input.focused_tag ? std::optional<std::string>(std::string(*input.focused_tag)) : std::nullopt;
  view_lists::TagRowBuilders builders{
      [](const view_lists::AcceptedChip& chip) { return build_accepted_tag_chip(chip.tag, chip.category, chip.focused); },
      [](const std::string& text) { return build_pending_category_chip(text); },
      [&](std::uint32_t) {
        return build_tag_input(input.entry_text, input.placeholder, input.ghost_suffix, input_width);
      }};
  std::vector<Element> children =
      view_lists::tag_row_items(items, categories, focused, inferred_category, builders);
  Element row = sized(ce::row(std::move(children), kTagLineGap), Length::fill(1.0f), Length::fixed(kLineHeight));
  return with_key(std::move(row), fmt::format("metadata-tag-row-{}", line_index));
}

}  // namespace

// Builds the owned category list on every call; tag_panel_view builds it once and calls
// tag_row_from_items for all lines.
Element build_tag_row(const std::vector<TagEntryItem>& line, std::size_t line_index, const TagPanelInput& input) {
  return tag_row_from_items(line, line_index, input, owned_categories(input.tag_categories));
}

Element tag_panel_view(const TagPanelInput& input) {
  const float line_width = tag_line_width(input.pane_width);
  const float input_width = tag_input_width(input);
  const std::vector<std::string> chips = tag_chip_list(input);
  const TagEntryLines lines =
      layout_tag_entry_items(chips, input.tag_categories, input.awaiting_tag, input_width, line_width);
  const float field_height = tag_entry_field_height(lines.size());

  const auto categories = owned_categories(input.tag_categories);
  std::vector<Element> rows;
  rows.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) rows.push_back(tag_row_from_items(lines[i], i, input, categories));
  Element field;
  // Up to six lines sit in a plain column as tall as the field. With more lines, the column takes
  // its full height inside a padded scroll box, while the field stays at the six-line height.
  if (lines.size() <= kVisibleLines) {
    field = sized(ce::column(std::move(rows), kTagLineGap), Length::fill(1.0f), Length::fixed(field_height));
  } else {
    // More lines than fit: they scroll inside the padded box.
    Element column =
        sized(ce::column(std::move(rows), kTagLineGap), Length::fill(1.0f), Length::fixed(lines_height(lines.size())));
    field = ce::scroll(std::move(column));
    field = with_padding(with_surface(std::move(field), 0, 0), 3.0f, 3.0f, 3.0f, 3.0f);
    field = sized(std::move(field), Length::fill(1.0f), Length::fixed(field_height));
  }
  field = with_key(std::move(field), "metadata-tag-entry-field");

  std::vector<Element> title;
  // The count covers the sample's tags only, not staged ones.
  title.push_back(label(fmt::format("Tags ({})", input.sample_tags.size()), Length::fill(1.0f), 22.0f));
  Element toggle = with_size_override(elements::new_styled_text_button(">", messages::ToggleTagLibrary{}), 24.0f, 20.0f);
  title.push_back(with_key(std::move(toggle), "metadata-tag-library-toggle"));
  Element title_row = with_key(sized(ce::row(std::move(title), 4.0f), Length::fill(1.0f), Length::fixed(22.0f)),
                               "metadata-tag-library-toggle-row");

  std::vector<Element> column;
  column.push_back(std::move(title_row));
  column.push_back(std::move(field));
  std::vector<Element> layers;
  layers.push_back(sized(ce::column(std::move(column), 3.0f), Length::fill(1.0f), Length::automatic()));

  if (!input.completion_rows.empty()) {
    // Rows shown are capped at kCompletionRowLimit; the height is 18 per row plus 6, so 4 rows
    // give 78.
    const std::size_t shown = std::min(input.completion_rows.size(), view_lists::kCompletionRowLimit);
    const float popup_height = kLineHeight * static_cast<float>(shown) + 6.0f;
    // The text column is 0.48 of the line width W, within 70..140.
    std::vector<Element> list = view_lists::completion_rows(
        input.completion_rows, line_width,
        [](const metadata_tags::TagCompletionRow& row, float text_width) { return build_tag_completion_row(row, text_width); });
    Element popup = sized(ce::column(std::move(list), 0.0f), Length::fill(1.0f), Length::automatic());
    std::vector<Element> one;
    one.push_back(std::move(popup));
    popup = ce::column(std::move(one), 0.0f);
    popup = with_padding(with_surface(std::move(popup), 0, 0), 3.0f, 3.0f, 3.0f, 3.0f);
    popup = with_key(sized(std::move(popup), Length::fill(1.0f), Length::fixed(popup_height)),
                     "metadata-tag-completion-popup");
    // At x 0 with its bottom edge at y 22, the bottom of the title row, the popup covers the title
    // and rises above the panel: 78 high puts its top at -56.
    Element placed = ce::layer(std::move(popup), 0.0f, 22.0f - popup_height, line_width, popup_height, false);
    layers.push_back(with_key(sized(std::move(placed), Length::fill(1.0f), Length::fill(1.0f)),
                              "metadata-tag-completion-panel-layer"));
  }

  // The fixed height is the field plus 38; the popup layer adds nothing to it.
  Element panel = sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fixed(field_height + 38.0f));
  return with_padding(with_surface(std::move(panel), 0, 0), 6.0f, 6.0f, 6.0f, 6.0f);
}

}  // namespace ombrel::gui_app::views
