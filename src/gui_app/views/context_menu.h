// The context menu laid over the whole main window while the state holds a
// menu target: a transparent dismiss layer under a 210 px menu whose title is
// the target's label and whose items depend on the target's kind. The menu
// opens 4 px right of and below the pointer and stays inside the window.
#pragma once

#include <optional>
#include <string_view>

#include "gui/element/element.h"
#include "gui_app/context_menu/target.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

// A ContextMenuItem (1 x 28 at least and at most) that sends `message` when
// clicked.
Element build_context_menu_item(std::string_view label, GuiMessage message);

// 16 + 22 + 33 x n for the n items of the kind: 71, 104 or 137.
float context_menu_height(const context_menu::ContextMenuTarget& target);

// Layers [dismiss layer, menu placement] for one target.
Element context_menu_layer(const context_menu::ContextMenuTarget& target);
// The layer of the state's open menu; none while no menu is open. The root
// view stacks it last, over everything.
std::optional<Element> context_menu_overlay(const GuiApp& app);

}  // namespace ombrel::gui_app::views
