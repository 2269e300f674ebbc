// The main window's view until the application's views are built: the
// status line as one label.
#pragma once

#include "gui/element/element.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::launch {

corvane::gui::element::Element root_view(GuiApp& app);

}  // namespace ombrel::gui_app::launch
