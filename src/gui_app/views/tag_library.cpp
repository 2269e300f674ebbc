#include "gui_app/views/tag_library.h"

#include <algorithm>
#include <fmt/format.h>

#include "gui_app/elements/mappers.h"
#include "gui_app/view_lists/view_lists.h"
#include "gui_app/views/pane_elements.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;

std::uint8_t tag_library_accent(std::string_view category) {
  if (category == "sound-type") return 1;
  if (category == "character") return 2;
  if (category == "playback-type") return 3;
  if (category == "prefix") return 4;
  return 0;
}

float tag_pill_width(std::string_view tag) {
  return std::clamp(7.0f * static_cast<float>(char_count(tag)) + 22.0f, 38.0f, 180.0f);
}

std::string tag_category_header_text(const metadata_tags::TagCategoryGroup& group) {
  const std::string count = group.tags.empty() ? std::string() : fmt::format(" ({})", group.tags.size());
  return fmt::format("{} {}{}{}", group.collapsed ? ">" : "v", group.label, count, group.locked ? " [locked]" : "");
}

Element build_tag_library_pills(std::string tag, std::string_view key, bool locked,
                                std::span<const std::string> sample_tags, bool dragging) {
  const bool selected = std::ranges::find(sample_tags, tag) != sample_tags.end();
  const float w = tag_pill_width(tag);
  Element visual = cell_button(tag, messages::Noop{});
  visual = with_surface(std::move(visual), locked || selected ? 2 : 0, tag_library_accent(key));
  visual = with_size_override(sized(std::move(visual), Length::fixed(w), Length::fixed(18.0f)), w, 18.0f);
  visual = with_key(std::move(visual), fmt::format("metadata-tag-library-pill-visual-{}", tag));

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

Element tag_category_panel(metadata_tags::TagCategoryGroup group, std::span<const std::string> sample_tags,
                           bool dragging, std::optional<std::string_view> drop_category) {
  const bool drop_target = drop_category && *drop_category == group.key;
  const bool accepts_drops = dragging && !group.locked;
  const std::string& key = group.key;

  Element hit = pill_shape(false, accepts_drops, elements::category_hit_mapper(key));
  hit.hidden = true;
  hit = with_key(sized(std::move(hit), Length::fill(1.0f), Length::fixed(22.0f)),
                 fmt::format("metadata-tag-category-hit-{}", key));
  Element title = with_key(label(tag_category_header_text(group), Length::fill(1.0f), 22.0f),
                           fmt::format("metadata-tag-category-label-{}", key));
  std::vector<Element> title_row;
  title_row.push_back(std::move(title));
  Element header_row = sized(ce::row(std::move(title_row), 4.0f), Length::fill(1.0f), Length::fixed(22.0f));
  header_row = with_padding(std::move(header_row), 4.0f, 4.0f, 0.0f, 0.0f);
  header_row = drop_target ? with_surface(std::move(header_row), 2, 3) : with_surface(std::move(header_row), 0, 0);
  std::vector<Element> header_layers;
  header_layers.push_back(std::move(header_row));
  header_layers.push_back(std::move(hit));

  std::vector<Element> parts;
  parts.push_back(with_key(sized(ce::stack(std::move(header_layers)), Length::fill(1.0f), Length::fixed(22.0f)),
                           fmt::format("metadata-tag-category-{}", key)));
  if (drop_target) {
    Element indicator = with_surface(sized(ce::row({}, 0.0f), Length::fill(1.0f), Length::fixed(4.0f)), 2, 3);
    parts.push_back(with_key(std::move(indicator), fmt::format("metadata-tag-category-drop-indicator-{}", key)));
  }
  if (!group.collapsed) {
    if (!group.tags.empty()) {
      std::vector<Element> pills = view_lists::map_rows_consumed(std::move(group.tags), [&](std::string tag) {
        return build_tag_library_pills(std::move(tag), key, group.locked, sample_tags, dragging);
      });
      parts.push_back(with_key(sized(ce::wrap(std::move(pills), 3.0f, 3.0f), Length::fill(1.0f), Length::automatic()),
                               fmt::format("metadata-tag-category-pills-{}", key)));
    } else {
      Element text = with_padding(label("No tags yet", Length::fill(1.0f), 20.0f), 4.0f, 4.0f, 4.0f, 4.0f);
      Element empty_hit = pill_shape(false, accepts_drops, elements::empty_category_hit_mapper(key));
      empty_hit.hidden = true;
      empty_hit = with_key(sized(std::move(empty_hit), Length::fill(1.0f), Length::fixed(20.0f)),
                           fmt::format("metadata-tag-empty-category-hit-{}", key));
      std::vector<Element> layers;
      layers.push_back(std::move(text));
      layers.push_back(std::move(empty_hit));
      parts.push_back(with_key(sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fixed(20.0f)),
                               fmt::format("metadata-tag-empty-category-{}", key)));
    }
  }
  return with_key(sized(ce::column(std::move(parts), 2.0f), Length::fill(1.0f), Length::automatic()),
                  fmt::format("metadata-tag-category-group-{}", key));
}

}  // namespace ombrel::gui_app::views
