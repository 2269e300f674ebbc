#include "gui_app/waveform_actions/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::waveform_actions {

// Not built yet: each leaves the state unchanged and asks for nothing.
void handle_waveform_interaction(GuiApp& app, const waveform::WaveformMessage& message, UpdateContext& context) {}

}  // namespace ombrel::gui_app::waveform_actions
