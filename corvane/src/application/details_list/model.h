// The details list's column model: an ordered list of named columns, first
// column leftmost, with its one reordering operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::application::details_list {

struct DetailsColumn {
  std::string key;  // identifies the column, compared byte for byte
  std::string label;
  float width = 0.0f;  // logical pixels
  friend bool operator==(const DetailsColumn&, const DetailsColumn&) = default;
};

struct DetailsListModel {
  std::vector<DetailsColumn> columns;
  friend bool operator==(const DetailsListModel&, const DetailsListModel&) = default;
};

// Moves the leftmost column with `key` to min(index, count - 1); the columns
// in between shift by one place. Answers whether the list changed: an empty
// list, an unknown key or an unchanged position answer false.
bool move_list_item_to_index(DetailsListModel& model, std::string_view key, std::uint64_t index);

}  // namespace corvane::application::details_list
