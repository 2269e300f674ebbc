// What a window paints over its laid-out tree for the pointer: the overlay of
// the hovered widget, then of the pressed one, each in its widget's clip, and
// the drag preview chip beside the pointer.
#pragma once

#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

// One widget's overlay, clipped to its rectangle unless the widget paints
// unclipped; nothing for a node without a rectangle or a widget.
void paint_node_overlay(const WindowState& window, NodeId id, const gui::theme::Theme& theme,
                        gui::paint::PaintPlan& plan);

// The placed drag preview chip, 14 px right of and 18 px below the pointer;
// nothing before the first move placed it.
void paint_placed_drag_preview(const WindowState& window, const gui::theme::Theme& theme,
                               gui::paint::PaintPlan& plan);

// Appends to `plan`: hovered, pressed (unless it is the hovered node), then
// the placed drag preview 14 px right of and 18 px below the pointer.
void paint_interaction_overlays(const WindowState& window, const gui::theme::Theme& theme,
                                gui::paint::PaintPlan& plan);

}  // namespace corvane::runtime::controller
