// What the folder browser's message dispatcher asks of the application state:
// the drag hooks it calls on folder rows and the collection drop.
#include "gui_app/actions/files_and_drags.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app {

void GuiApp::move_dragged_samples(const folder_browser::PathKey& target, UpdateContext& context) {
  actions::move_dragged_samples(*this, target, context);
}

void GuiApp::begin_sample_drag(UpdateContext& context) { actions::begin_sample_drag(*this, context); }

}  // namespace ombrel::gui_app
