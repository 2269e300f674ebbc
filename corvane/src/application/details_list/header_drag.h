// Reordering columns by dragging their header cells: the index under the
// pointer in a row of items, and the drag state an application keeps while a
// header is dragged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/details_list/model.h"

namespace corvane::application::details_list {

// The pixels between two header cells.
inline constexpr float kHeaderSpacing = 10.0f;

struct ReorderItem {
  std::string_view key;
  float width = 0.0f;
};

struct ReorderIndex {
  bool found = false;
  std::uint64_t index = 0;
  friend bool operator==(const ReorderIndex&, const ReorderIndex&) = default;
};

// Walks the items from `left_edge`, advancing by width + max(spacing, 0), and
// counts the items other than the dragged one whose midpoint lies left of
// `pointer_x`: (true, min(count - 1, that number)). A dragged key that is not
// among the items gives (false, count).
ReorderIndex row_reorder_index_at(std::span<const ReorderItem> items, std::string_view dragged_key, float pointer_x,
                                  float left_edge, float spacing);

// The phases of a header drag, as the header cell reports them.
enum class HeaderDragPhase : std::uint32_t { Started = 0, Moved = 1, Ended = 2 };

// What the application keeps while a column header is dragged.
struct ColumnHeaderDrag {
  std::optional<std::string> key;  // the dragged column, none when no drag runs
  float left_edge = 0.0f;          // where the row of header cells starts
};

// Started: when a column has `key`, stores it with the row's left edge (the
// pointer x less (width + 10) for each column before it and half the
// column's width). Moved or Ended with a stored key: moves that column to the
// index under the pointer. Ended then forgets the key. Answers whether the
// columns changed.
bool apply_column_header_drag(ColumnHeaderDrag& drag, DetailsListModel& model, HeaderDragPhase phase,
                              std::string_view key, float pointer_x);

}  // namespace corvane::application::details_list
