// The list builders of the views: each turns a list of state records into
// one element per record through a row builder, in input order, in one pass
// into a result sized for its input. The row builders themselves belong to
// the views; these decide only what goes to which builder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/element/element.h"

namespace ombrel::gui_app::view_lists {

using Element = corvane::gui::element::Element;

// One element per item, in order; `build(item, index)` or `build(item)`.
template <class Range, class Builder>
std::vector<Element> map_rows(Range&& items, Builder&& build) {
  std::vector<Element> out;
  out.reserve(std::size(items));
  std::size_t index = 0;
  for (auto&& item : items) {
    if constexpr (std::is_invocable_v<Builder&, decltype(item), std::size_t>) {
      out.push_back(build(std::forward<decltype(item)>(item), index));
    } else {
      out.push_back(build(std::forward<decltype(item)>(item)));
    }
    ++index;
  }
  return out;
}

// The folder rows are consumed: each row moves into its builder.
template <class Row, class Builder>
std::vector<Element> map_rows_consumed(std::vector<Row>&& rows, Builder&& build) {
  std::vector<Element> out;
  out.reserve(rows.size());
  for (Row& row : rows) out.push_back(build(std::move(row)));
  rows.clear();
  return out;
}

inline constexpr std::size_t kCompletionRowLimit = 6;

// The hint column of the completion popup: 0.48 of the pane width, 70 to 140.
float completion_hint_width(float pane_width);

// The first six completion rows, each built with the same hint width.
template <class Row, class Builder>
std::vector<Element> completion_rows(std::span<const Row> rows, float pane_width, Builder&& build) {
  const float hint = completion_hint_width(pane_width);
  const std::size_t n = std::min(rows.size(), kCompletionRowLimit);
  std::vector<Element> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(build(rows[i], hint));
  return out;
}

// One piece of a line of the tag entry area.
struct TagRowItem {
  enum class Kind : std::uint8_t { AcceptedTag, PendingCategory, TagInput };
  Kind kind = Kind::AcceptedTag;
  std::string text;         // the tag, or the pending category
  std::uint32_t value = 0;  // the input's value
};

// What an accepted tag's chip shows.
struct AcceptedChip {
  std::string tag;
  std::string category;
  bool focused = false;
  friend bool operator==(const AcceptedChip&, const AcceptedChip&) = default;
};

// The category paired with the tag in the selected sample's tags (the first
// exact match) beats the inferred one; the chip is focused when its text is
// the focused tag, byte for byte.
AcceptedChip accepted_chip(std::string tag, std::span<const std::pair<std::string, std::string>> tags_with_categories,
                           const std::optional<std::string>& focused_tag,
                           const std::function<std::string(std::string_view)>& infer_category);

// The builders one line of the tag entry area needs.
struct TagRowBuilders {
  std::function<Element(const AcceptedChip&)> accepted;
  std::function<Element(const std::string& category)> pending_category;
  std::function<Element(std::uint32_t value)> input;
};

std::vector<Element> tag_row_items(std::span<const TagRowItem> items,
                                   std::span<const std::pair<std::string, std::string>> tags_with_categories,
                                   const std::optional<std::string>& focused_tag,
                                   const std::function<std::string(std::string_view)>& infer_category,
                                   const TagRowBuilders& build);

// The texts that are not empty, in order.
std::vector<std::string_view> non_empty_texts(std::span<const std::string> texts);

}  // namespace ombrel::gui_app::view_lists
