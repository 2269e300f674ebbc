/*
 * Builds the tag library. Each tag category group gets one panel: a header with its drop hit area,
 * an optional drop indicator, and either lines of tag pills or a "No tags yet" box. Line breaks
 * come from tag_pill_line_starts and estimated pill widths, so heights are known before layout.
 * tag_library_categories sums each group's height into its top, clamps the scroll position to the
 * total, and hands each panel its top so the panel builds only the pill lines the viewport shows.
 * tag_category_panel_height must match what tag_category_panel builds, or the tops, spacers and
 * scroll range drift.
 */
#include "gui_app/views/tag_library.h"

#include <algorithm>
#include <fmt/format.h>

#include "gui_app/elements/mappers.h"
#include "gui_app/view_lists/view_lists.h"
#include "gui_app/views/pane_elements.h"
#include "gui_app/views/scroll_window.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;

// Accent index by category key. Any other key, including an empty one, gets 0.
std::uint8_t tag_library_accent(std::string_view category) {
  if (category == "sound-type") return 1;
  if (category == "character") return 2;
  if (category == "playback-type") return 3;
  if (category == "prefix") return 4;
  return 0;
}

// Estimates 7 px per counted character plus 22, clamped to 38 to 180. "kick" gives 50, a
// 1-character tag rises to 38, and a 30-character tag is cut to 180.
float tag_pill_width(std::string_view tag) {
  return std::clamp(7.0f * static_cast<float>(char_count(tag)) + 22.0f, 38.0f, 180.0f);
}

std::string tag_category_header_text(const metadata_tags::TagCategoryGroup& group) {
  const std::string count = group.tags.empty() ? std::string() : fmt::format(" ({})", group.tags.size());
  return fmt::format("{} {}{}{}", group.collapsed ? ">" : "v", group.label, count, group.locked ? " [locked]" : "");
}

Element build_tag_library_pills(std::string tag, std::string_view key, bool locked,
                                std::span<const std::string> sample_tags, bool dragging) {
  // A pill is selected when the tag is among sample_tags. Locked or selected pills take surface 2.
  const bool selected = std::ranges::find(sample_tags, tag) != sample_tags.end();
  const float w = tag_pill_width(tag);
  Element visual = cell_button(tag, messages::Noop{});
  visual = with_surface(std::move(visual), locked || selected ? 2 : 0, tag_library_accent(key));
  visual = with_size_override(sized(std::move(visual), Length::fixed(w), Length::fixed(18.0f)), w, 18.0f);
  visual = with_key(std::move(visual), fmt::format("metadata-tag-library-pill-visual-{}", tag));

  // The hidden hit shape is stacked over the visual at the same w × 18, so both keep the same
  // rectangle.
  Element hit = pill_shape(!locked, dragging && !locked, elements::tag_pill_mapper(tag, std::string(key)));
  hit.hidden = true;
  hit = with_key(sized(std::move(hit), Length::fixed(w), Length::fixed(18.0f)),
                 fmt::format("metadata-tag-library-row-hit-{}", tag));

  std::vector<Element> layers;
  layers.push_back(std::move(visual));
  layers.push_back(std::move(hit));
  return with_key(sized(ce::stack(std::move(layers)), Length::fixed(w), Length::fixed(18.0f)),
                  fmt::format("metadata-tag-library-row-{}", tag));
}

std::vector<std::size_t> tag_pill_line_starts(std::span<const std::string> tags, float width) {
  std::vector<std::size_t> starts;
  float x = 0.0f;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const float w = tag_pill_width(tags[i]);
    if (i == 0 || (x > 0.0f && x + w > width)) {
      starts.push_back(i);
      x = 0.0f;
    }
    // Spacing is added after every pill, so the overrun test counts the gap before the next pill
    // but not one after it.
    x += w + kTagPillSpacing;
  }
  return starts;
}

namespace {

// These heights and spacings must match what tag_category_panel builds; tag_category_panel_height
// sums them.
constexpr float kHeaderHeight = 22.0f;
constexpr float kIndicatorHeight = 4.0f;
constexpr float kEmptyHeight = 20.0f;
// Spacing between the parts inside a panel; kCategorySpacing separates panels.
constexpr float kGroupSpacing = 2.0f;
constexpr float kCategorySpacing = 3.0f;

// With no drop category, no group is the target.
bool is_drop_target(const metadata_tags::TagCategoryGroup& group, std::optional<std::string_view> drop_category) {
  return drop_category && *drop_category == group.key;
}

LineGrid pill_grid(std::size_t lines, float top) { return {lines, kTagPillHeight, kTagPillSpacing, top}; }

// The pills in lines, each line a row keyed by its number, so a pill keeps
// its id while the lines around it come and go.
Element pill_lines(std::vector<std::string> tags, std::span<const std::size_t> starts, const LineWindow& shown,
                   const std::string& key, bool locked, std::span<const std::string> sample_tags, bool dragging) {
  const LineGrid grid = pill_grid(starts.size(), 0.0f);
  std::vector<Element> lines;
  lines.reserve(shown.end - shown.first + 2);
  if (shown.first > 0) lines.push_back(window_spacer(skipped_lines_height(grid, shown.first)));
  for (std::size_t line = shown.first; line < shown.end; ++line) {
    // A line ends at the next line's start, and the last line at the tag count.
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : tags.size();
    std::vector<Element> pills;
    pills.reserve(end - starts[line]);
    for (std::size_t i = starts[line]; i < end; ++i)
      pills.push_back(build_tag_library_pills(std::move(tags[i]), key, locked, sample_tags, dragging));
    lines.push_back(with_key(sized(ce::row(std::move(pills), kTagPillSpacing), Length::fill(1.0f),
                                   Length::fixed(kTagPillHeight)),
                             fmt::format("metadata-tag-category-line-{}-{}", key, line)));
  }
  if (shown.end < starts.size()) lines.push_back(window_spacer(skipped_lines_height(grid, starts.size() - shown.end)));
  return with_key(sized(ce::column(std::move(lines), kTagPillSpacing), Length::fill(1.0f), Length::automatic()),
                  fmt::format("metadata-tag-category-pills-{}", key));
}

}  // namespace

// Height of the header plus, for a drop target, a gap and the indicator. A collapsed group stops
// there. An expanded one adds a gap and either the empty box or the pill lines' extent. For
// example, an expanded empty group that is the drop target: 22 + 2 + 4 + 2 + 20 = 50.
float tag_category_panel_height(const metadata_tags::TagCategoryGroup& group, bool drop_target, std::size_t lines) {
  float h = kHeaderHeight;
  if (drop_target) h += kGroupSpacing + kIndicatorHeight;
  if (group.collapsed) return h;
  return h + kGroupSpacing + (group.tags.empty() ? kEmptyHeight : pill_grid(lines, 0.0f).extent());
}

Element tag_category_panel(metadata_tags::TagCategoryGroup group, std::span<const std::string> sample_tags,
                           bool dragging, std::optional<std::string_view> drop_category, float width,
                           const TagLibraryWindow* window) {
  const bool drop_target = is_drop_target(group, drop_category);
  // A header accepts drops only during a drag and only for unlocked groups.
  const bool accepts_drops = dragging && !group.locked;
  const std::string& key = group.key;

  Element hit = pill_shape(false, accepts_drops, elements::category_hit_mapper(key));
  hit.hidden = true;
  hit = with_key(sized(std::move(hit), Length::fill(1.0f), Length::fixed(kHeaderHeight)),
                 fmt::format("metadata-tag-category-hit-{}", key));
  Element title = with_key(label(tag_category_header_text(group), Length::fill(1.0f), kHeaderHeight),
                           fmt::format("metadata-tag-category-label-{}", key));
  std::vector<Element> title_row;
  title_row.push_back(std::move(title));
  Element header_row = sized(ce::row(std::move(title_row), 4.0f), Length::fill(1.0f), Length::fixed(kHeaderHeight));
  header_row = with_padding(std::move(header_row), 4.0f, 4.0f, 0.0f, 0.0f);
  header_row = drop_target ? with_surface(std::move(header_row), 2, 3) : with_surface(std::move(header_row), 0, 0);
  std::vector<Element> header_layers;
  header_layers.push_back(std::move(header_row));
  header_layers.push_back(std::move(hit));

  std::vector<Element> parts;
  parts.push_back(with_key(sized(ce::stack(std::move(header_layers)), Length::fill(1.0f), Length::fixed(kHeaderHeight)),
                           fmt::format("metadata-tag-category-{}", key)));
  if (drop_target) {
    Element indicator = with_surface(sized(ce::row({}, 0.0f), Length::fill(1.0f), Length::fixed(kIndicatorHeight)), 2, 3);
    parts.push_back(with_key(std::move(indicator), fmt::format("metadata-tag-category-drop-indicator-{}", key)));
  }
  if (!group.collapsed) {
    if (!group.tags.empty()) {
      // Lines computed here rather than by a wrap: a wrap inside the scroll
      // box is measured without a width, as one line, so the groups under it
      // were laid over its lower lines and the box could not scroll to them.
      const std::vector<std::size_t> starts = tag_pill_line_starts(group.tags, width);
      // With no window, every pill line is built.
      LineWindow shown{0, starts.size()};
      if (window != nullptr) {
        // Top of the first pill line in the box's content. It follows the order parts are pushed:
        // header, gap, then the indicator and its gap when the group is the drop target.
        const float top = window->group_top + kHeaderHeight + kGroupSpacing +
                          (drop_target ? kIndicatorHeight + kGroupSpacing : 0.0f);
        shown = visible_lines(pill_grid(starts.size(), top), window->position, window->content_height);
      }
      parts.push_back(pill_lines(std::move(group.tags), starts, shown, key, group.locked, sample_tags, dragging));
    } else {
      Element text = with_padding(label("No tags yet", Length::fill(1.0f), kEmptyHeight), 4.0f, 4.0f, 4.0f, 4.0f);
      Element empty_hit = pill_shape(false, accepts_drops, elements::empty_category_hit_mapper(key));
      empty_hit.hidden = true;
      empty_hit = with_key(sized(std::move(empty_hit), Length::fill(1.0f), Length::fixed(kEmptyHeight)),
                           fmt::format("metadata-tag-empty-category-hit-{}", key));
      std::vector<Element> layers;
      layers.push_back(std::move(text));
      layers.push_back(std::move(empty_hit));
      parts.push_back(with_key(sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fixed(kEmptyHeight)),
                               fmt::format("metadata-tag-empty-category-{}", key)));
    }
  }
  return with_key(sized(ce::column(std::move(parts), kGroupSpacing), Length::fill(1.0f), Length::automatic()),
                  fmt::format("metadata-tag-category-group-{}", key));
}

}  // namespace ombrel::gui_app::views

namespace ombrel::gui_app::views {

// Requires that tag_category_panel_height, given the same line count, equals the laid-out height
// of tag_category_panel, so the summed tops match the column.
Element tag_library_categories(std::vector<metadata_tags::TagCategoryGroup> groups,
                               std::span<const std::string> sample_tags, bool dragging,
                               std::optional<std::string_view> drop_category, ScrollPosition* window,
                               float width) {
  // Each group's top in the box's content, from the groups' heights.
  std::vector<float> tops;
  tops.reserve(groups.size());
  float y = 0.0f;
  for (const auto& group : groups) {
    tops.push_back(y);
    // A collapsed group's height ignores lines, so its wrapping is skipped.
    const std::size_t lines = group.collapsed ? 0 : tag_pill_line_starts(group.tags, width).size();
    y += tag_category_panel_height(group, is_drop_target(group, drop_category), lines) + kCategorySpacing;
  }
  // The last group has no spacing after it, and no groups give 0. Two collapsed, non-target groups
  // have tops 0 and 25, and a content height of 47.
  const float content_height = groups.empty() ? 0.0f : y - kCategorySpacing;
  // Clamped before any panel reads it, so every panel computes its window from the same offset the
  // layout will use.
  if (window != nullptr) clamp_scroll_position(*window, content_height);
  std::vector<Element> panels;
  panels.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Each panel gets a copy of the clamped position with its own top. at outlives the call that
    // receives its address.
    const TagLibraryWindow at{window != nullptr ? *window : ScrollPosition{}, tops[i], content_height};
    panels.push_back(tag_category_panel(std::move(groups[i]), sample_tags, dragging, drop_category, width,
                                        window != nullptr ? &at : nullptr));
  }
  return sized(ce::column(std::move(panels), kCategorySpacing), Length::fill(1.0f), Length::automatic());
}

}  // namespace ombrel::gui_app::views
