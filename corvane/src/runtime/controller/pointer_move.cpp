/*
 * Answers the pointer-move questions of a window: the node under the pointer, the node that gets
 * the hover highlight, a widget's pointer answers, the drag preview position and how far a dragged
 * scrollbar thumb scrolls.
 */
#include "runtime/controller/pointer_move.h"

#include <algorithm>

namespace corvane::runtime::controller {

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
}  // namespace

WidgetAnswers widget_answers(WindowState& window, NodeId id) {
  const WidgetNode* leaf = find_widget_by_id(window, id);
  // With no widget the answer is empty. Otherwise the first field is true, and the second is true
  // only when disabled is 0.
  if (leaf == nullptr || !leaf->widget) return {};
  const gui::widget::Widget& w = *leaf->widget;
  return {true, w.layout().disabled == 0, w.wants_pointer_moves(), w.tracks_hover_while_pressed(), w.light_hover()};
}

std::optional<NodeId> hover_highlight_at(const WindowState& window, std::optional<NodeId> under, float x, float y) {
  const FrameIndex& index = window.frame_index;
  // A highlight blocker under the pointer suppresses any highlight, even where a highlight target
  // is hit.
  if (under && index.highlight_blockers.contains(*under)) return std::nullopt;
  return find_topmost_hit(index.highlight_targets, index.container_clip_chains, window.layout_output.rects, x, y);
}

std::optional<NodeId> node_under_pointer(const WindowState& window, bool tracking_press, float x, float y) {
  const FrameIndex& index = window.frame_index;
  const RectMap& rects = window.layout_output.rects;
  // While a press is tracked, the hover shortcut is skipped and the full topmost search always
  // runs.
  if (!tracking_press) {
    const HoverKeep kept = keep_hover_target(index.pointer_targets, index.clip_chains, rects, window.hovered, x, y);
    if (kept.found) return kept.id;
  }
  return find_topmost_hit(index.pointer_targets, index.clip_chains, rects, x, y);
}

bool place_drag_preview(WindowState& window, float x, float y) {
  if (!window.drag_preview) return false;
  DragPreview& p = *window.drag_preview;
  // Returns true only when the preview is placed for the first time or its pointer position
  // changes.
  if (p.positioned && p.pointer_x == x && p.pointer_y == y) return false;
  p.pointer_x = x;
  p.pointer_y = y;
  p.positioned = true;
  return true;
}

ThumbDragStep thumb_drag_step(const WindowState& window, const ScrollbarDrag& drag, float y) {
  const auto content = window.frame_index.scroll_content.find(drag.container);
  if (content == window.frame_index.scroll_content.end()) return {};
  const auto geometry =
      gui::layout_core::engine::vertical_scrollbar_geometry(drag.container, content->second, window.layout_output);
  if (!geometry) return {};
  const float track_top = geometry->track.y0;
  const float length = geometry->thumb.y1 - geometry->thumb.y0;
  const float travel = std::max((geometry->track.y1 - track_top) - length, 0.0f);
  if (travel <= kEpsilon) return {ThumbDragStep::Kind::Stuck, 0.0f};
  // Example: a track from 100 to 300 with a 50 px thumb gives a travel of 150. A grab of 0.5 at y
  // 200 puts the top at 175, which scrolls 75 / 150, half of the range.
  const float top = std::clamp(y - drag.grab * length, track_top, track_top + travel);
  return {ThumbDragStep::Kind::Scroll, (top - track_top) / travel * geometry->range};
}

}  // namespace corvane::runtime::controller
