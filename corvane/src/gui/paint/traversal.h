// The paint traversal: turns a laid-out view tree into the display list.
// Depth first; styled containers paint their background before their
// children, scroll viewports and widgets are wrapped in clip scopes, whatever
// lies outside the current clip is skipped, virtualized lists paint only
// their materialized window and every scroll container gets a vertical
// scrollbar thumb.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/layout_core/engine/output.h"
#include "gui/node_id.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/tree/view_node.h"
#include "runtime/controller/hit_order.h"

namespace corvane::gui::paint {

using layout_core::engine::LayoutOutput;

// The owner of the drag preview chip: -1025 as a signed value.
inline constexpr NodeId kDragPreviewOwner = static_cast<NodeId>(std::int64_t{-1025});

struct PaintContext {
  std::optional<NodeId> highlighted;        // the window's hover-highlight container
  std::optional<NodeId> scrollbar_hovered;  // the scroll container whose thumb is hovered
  const LayoutOutput* layout = nullptr;
  const theme::Theme* theme = nullptr;
  runtime::controller::ClipScope scope;  // the root starts without a clip
};

// What the window's interaction state hands to a frame's paint.
struct PaintParams {
  std::optional<NodeId> highlighted;
  std::optional<NodeId> scrollbar_hovered;
};

void paint_element_tree(const tree::ViewNode& node, const PaintContext& ctx, PaintPlan& list);

// Resets the list (background = the theme's base), paints the root without
// a clip, then appends the debug outlines of the recorded rectangles.
void paint_frame_display_list(const tree::ViewNode& root, const LayoutOutput& output, const theme::Theme& theme,
                              const PaintParams& params, PaintPlan& list);

void extend_display_list(const LayoutOutput& output, PaintPlan& list);

void push_clip(PaintPlan& list, NodeId owner, const Rect& rect);
void pop_clip(PaintPlan& list, NodeId owner);

void paint_container_background(PaintPlan& list, NodeId owner, const LayoutOutput& output, const theme::Theme& theme,
                                std::uint8_t role, std::uint8_t tone, bool highlighted);
void paint_chip(PaintPlan& list, NodeId owner, const Rect& rect, const SharedText& label, const theme::Theme& theme,
                std::uint8_t role, std::uint8_t tone);
// The drag preview: a Filled Accent chip with the preview's label.
void paint_drag_preview(PaintPlan& list, const Rect& rect, const SharedText& label, const theme::Theme& theme);
void paint_vertical_scrollbar(PaintPlan& list, NodeId scroll, NodeId content, const LayoutOutput& output,
                              const theme::Theme& theme, bool hovered);
// The clip of a scroll viewport: its own rectangle.
Rect find_node_clip(NodeId id, const LayoutOutput& output, const Rect& rect);

}  // namespace corvane::gui::paint
