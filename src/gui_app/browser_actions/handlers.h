// The folder browser's commands: the splitter, row drags in and out of the window, ratings, collections, normalize, selection steps, folding and the files dropped on the window.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::browser_actions {

using FolderBrowserMessage = folder_browser::FolderBrowserMessage;


}  // namespace ombrel::gui_app::browser_actions
