// `update`: the one function every message passes. It routes each of the 64
// messages to the handler of the module it names and applies the few small
// ones itself; nothing is done before or after an arm.
#pragma once

#include "gui_app/messages/messages.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app {

void update(GuiApp& app, GuiMessage message, UpdateContext& context);

// Drops the open context menu's target, if any.
void close_context_menu(GuiApp& app);

}  // namespace ombrel::gui_app
