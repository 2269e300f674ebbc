/*
 * Paints the pointer overlays of single nodes and the drag preview chip into a paint plan. Each
 * widget is first looked up in the window's tree.
 */
#include "runtime/controller/interaction_overlays.h"

#include "gui/paint/traversal.h"
#include "gui/tree/walk.h"

namespace corvane::runtime::controller {

namespace {

const WidgetNode* find_widget(const WindowState& window, NodeId id) {
  // The recorded id path reaches the node directly. When there is no path, or it no longer leads
  // to the id, the whole tree is searched.
  if (const auto it = window.frame_index.id_paths.find(id); it != window.frame_index.id_paths.end()) {
    if (const WidgetNode* leaf = walk_path(window.tree, it->second.segments(), id)) return leaf;
  }
  return gui::tree::find_node_by_id(window.tree, id);
}

}  // namespace

void paint_node_overlay(const WindowState& window, NodeId id, const gui::theme::Theme& theme,
                        gui::paint::PaintPlan& plan) {
  const Rect* rect = window.layout_output.rect_of(id);
  if (rect == nullptr) return;
  const WidgetNode* leaf = find_widget(window, id);
  if (leaf == nullptr || !leaf->widget) return;
  const gui::widget::Widget& widget = *leaf->widget;
  // Both clip calls test the same flag, so each push is matched by a pop around the overlay.
  if (!widget.layout().unclipped) gui::paint::push_clip(plan, id, *rect);
  widget.paint_overlay(plan, *rect, window.layout_output, theme);
  if (!widget.layout().unclipped) gui::paint::pop_clip(plan, id);
}

void paint_interaction_overlays(const WindowState& window, const gui::theme::Theme& theme,
                                gui::paint::PaintPlan& plan) {
  if (window.hovered) paint_node_overlay(window, *window.hovered, theme, plan);
  // Comparing the optionals skips a second overlay for a node that is both hovered and pressed. A
  // pressed node with nothing hovered is still painted.
  if (window.pressed && window.pressed != window.hovered) paint_node_overlay(window, *window.pressed, theme, plan);
  paint_placed_drag_preview(window, theme, plan);
}

void paint_placed_drag_preview(const WindowState& window, const gui::theme::Theme& theme,
                               gui::paint::PaintPlan& plan) {
  if (!window.drag_preview || !window.drag_preview->positioned) return;
  const DragPreview& p = *window.drag_preview;
  // The chip's top-left corner is the pointer moved by the two offset constants; its width and
  // height come from the stored preview.
  const float x0 = p.pointer_x + kDragPreviewOffsetX;
  const float y0 = p.pointer_y + kDragPreviewOffsetY;
  gui::paint::paint_drag_preview(plan, Rect{x0, y0, x0 + p.width, y0 + p.height}, p.label, theme);
}

}  // namespace corvane::runtime::controller
