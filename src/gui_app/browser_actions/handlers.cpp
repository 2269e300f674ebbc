#include "gui_app/browser_actions/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::browser_actions {

// Not built yet: each leaves the state unchanged and asks for nothing.

}  // namespace ombrel::gui_app::browser_actions
