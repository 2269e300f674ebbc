/*
 * Reorders the column vector in place with one rotation over the span between the old and the new
 * position.
 */
#include "application/details_list/model.h"

#include <algorithm>
#include <iterator>

namespace corvane::application::details_list {

bool move_list_item_to_index(DetailsListModel& model, std::string_view key, std::uint64_t index) {
  auto& cols = model.columns;
  if (cols.empty()) return false;
  const auto found = std::find_if(cols.begin(), cols.end(), [&](const DetailsColumn& c) { return c.key == key; });
  if (found == cols.end()) return false;
  const auto from = static_cast<std::uint64_t>(std::distance(cols.begin(), found));
  // Clamps an index past the end to the last position.
  const std::uint64_t target = std::min<std::uint64_t>(index, cols.size() - 1);
  if (target == from) return false;
  const auto first = cols.begin();
  // Moving D from 3 to 1 in A B C D rotates [1, 4) to give A D B C. Moving A to 2 rotates [0, 3)
  // to give B C A D.
  if (target < from) {
    std::rotate(first + static_cast<std::ptrdiff_t>(target), found, found + 1);
  } else {
    std::rotate(found, found + 1, first + static_cast<std::ptrdiff_t>(target) + 1);
  }
  return true;
}

}  // namespace corvane::application::details_list
