/*
 * Picks a window's cursor at a point. A pressed node wins; otherwise the hovered node (or a node
 * above it that is hit) is kept while still hit, and failing that the topmost hit is used. The
 * chosen widget answers for itself, and unset is mapped to the default.
 */
#include "runtime/controller/cursor.h"

namespace corvane::runtime::controller {

CursorIcon resolve_cursor_icon(WindowState& window, float x, float y) {
  const FrameIndex& index = window.frame_index;
  const RectMap& rects = window.layout_output.rects;
  std::optional<NodeId> target = window.pressed;
  if (!target) {
    // Keeping the hover target first avoids switching between overlapping nodes hit at the same
    // point.
    const HoverKeep kept = keep_hover_target(index.pointer_targets, index.clip_chains, rects, window.hovered, x, y);
    target = kept.found ? std::optional<NodeId>(kept.id)
                        : find_topmost_hit(index.pointer_targets, index.clip_chains, rects, x, y);
  }
  if (!target) return kCursorDefault;
  const auto rect = rects.find(*target);
  if (rect == rects.end()) return kCursorDefault;
  const WidgetNode* leaf = find_widget_by_id(window, *target);
  if (leaf == nullptr || !leaf->widget) return kCursorDefault;
  if (leaf->widget->layout().disabled != 0) return kCursorDefault;
  const CursorIcon answer = leaf->widget->cursor_icon(rect->second, x, y);
  return answer == kCursorUnset ? kCursorDefault : answer;
}

}  // namespace corvane::runtime::controller
