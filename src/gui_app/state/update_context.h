// The runtime's task list as the application's handlers receive it.
#pragma once

#include "application/runtime/task.h"
#include "gui_app/messages/messages.h"

namespace ombrel::gui_app {

using UpdateContext = corvane::application::runtime::UpdateContext<GuiMessage>;
using GuiTask = corvane::application::runtime::Task<GuiMessage>;

}  // namespace ombrel::gui_app
