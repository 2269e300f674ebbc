/*
 * Turns a header drag into a column reorder. On Started, the drag state records which column is
 * dragged and where the row of headers begins. On Moved and Ended, it rebuilds the row from the
 * model's columns and finds the index under the pointer with row_reorder_index_at. It then moves
 * the column with move_list_item_to_index.
 */
#include "application/details_list/header_drag.h"

#include <algorithm>
#include <vector>

namespace corvane::application::details_list {

ReorderIndex row_reorder_index_at(std::span<const ReorderItem> items, std::string_view dragged_key, float pointer_x,
                                  float left_edge, float spacing) {
  const auto dragged = std::find_if(items.begin(), items.end(), [&](const ReorderItem& i) { return i.key == dragged_key; });
  if (dragged == items.end()) return {false, items.size()};
  // Both negative and NaN spacing fail the comparison and fall to 0.
  const float gap = spacing > 0.0f ? spacing : 0.0f;  // NaN gives 0
  float left = left_edge;
  std::uint64_t before = 0;
  for (auto it = items.begin(); it != items.end(); ++it) {
    // The dragged item is not counted, but its width still advances `left`, so the others keep
    // their laid-out midpoints. For widths 100, 100, 100 from 0 with spacing 10, dragging the
    // first with the pointer at 170: the second's midpoint is 160, so it counts; the third's is
    // 270, so it does not. The index is 1.
    if (it != dragged && left + it->width / 2.0f < pointer_x) ++before;
    left += it->width + gap;
  }
  return {true, std::min<std::uint64_t>(items.size() - 1, before)};
}

bool apply_column_header_drag(ColumnHeaderDrag& drag, DetailsListModel& model, HeaderDragPhase phase,
                              std::string_view key, float pointer_x) {
  if (phase == HeaderDragPhase::Started) {
    // Treats the pointer as the dragged header's midpoint and walks back to the row start. For
    // columns of 100 and 120 with the second dragged at 300: 300 - 110 - 60 = 130.
    float left = pointer_x;
    for (const DetailsColumn& column : model.columns) {
      if (column.key == key) {
        drag.key = std::string(key);
        drag.left_edge = left - column.width / 2.0f;
        return false;
      }
      left -= column.width + kHeaderSpacing;
    }
    // An unknown key leaves the drag state unchanged.
    return false;
  }
  if (!drag.key) return false;
  std::vector<ReorderItem> items;
  items.reserve(model.columns.size());
  for (const DetailsColumn& column : model.columns) items.push_back({column.key, column.width});
  const ReorderIndex at = row_reorder_index_at(items, *drag.key, pointer_x, drag.left_edge, kHeaderSpacing);
  items.clear();  // its views point into the columns that the move reorders
  // The index is not found only if the stored column has left the model; Ended still clears the
  // key.
  const bool changed = at.found && move_list_item_to_index(model, *drag.key, at.index);
  if (phase == HeaderDragPhase::Ended) drag.key.reset();
  return changed;
}

}  // namespace corvane::application::details_list
