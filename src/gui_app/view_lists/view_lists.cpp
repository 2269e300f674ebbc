/*
 * Defines the non-template list builders of the views: the completion popup's hint width, the
 * chips and inputs of a tag entry line, and a filter that drops empty texts.
 */
#include "gui_app/view_lists/view_lists.h"

namespace ombrel::gui_app::view_lists {

// E.g. a 200 pane gives 96; 100 gives 48, raised to 70; 400 gives 192, cut to 140.
float completion_hint_width(float pane_width) { return std::clamp(pane_width * 0.48f, 70.0f, 140.0f); }

AcceptedChip accepted_chip(std::string tag, std::span<const std::pair<std::string, std::string>> tags_with_categories,
                           const std::optional<std::string>& focused_tag,
                           const std::function<std::string(std::string_view)>& infer_category) {
  const auto paired = std::find_if(tags_with_categories.begin(), tags_with_categories.end(),
                                   [&](const auto& entry) { return entry.first == tag; });
  // infer_category runs only when no pair matches; with duplicate tags the first pair's category
  // wins.
  std::string category = paired != tags_with_categories.end() ? paired->second : infer_category(tag);
  const bool focused = focused_tag && *focused_tag == tag;
  return {std::move(tag), std::move(category), focused};
}

std::vector<Element> tag_row_items(std::span<const TagRowItem> items,
                                   std::span<const std::pair<std::string, std::string>> tags_with_categories,
                                   const std::optional<std::string>& focused_tag,
                                   const std::function<std::string(std::string_view)>& infer_category,
                                   const TagRowBuilders& build) {
  return map_rows(items, [&](const TagRowItem& item) -> Element {
    switch (item.kind) {
      case TagRowItem::Kind::AcceptedTag:
        return build.accepted(accepted_chip(item.text, tags_with_categories, focused_tag, infer_category));
      case TagRowItem::Kind::PendingCategory:
        return build.pending_category(item.text);
      case TagRowItem::Kind::TagInput:
      // Any kind value outside the three named ones falls to the input builder, as TagInput does.
      default:
        return build.input(item.value);
    }
  });
}

std::vector<std::string_view> non_empty_texts(std::span<const std::string> texts) {
  std::vector<std::string_view> out;
  out.reserve(texts.size());
  for (const auto& text : texts) {
    // The views point into the caller's strings, which must outlive the returned vector.
    if (!text.empty()) out.push_back(text);
  }
  return out;
}

}  // namespace ombrel::gui_app::view_lists
