// The waveform canvas and scroll bar's interactions on the application state.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::waveform_actions {

void handle_waveform_interaction(GuiApp& app, const waveform::WaveformMessage& message, UpdateContext& context);

}  // namespace ombrel::gui_app::waveform_actions
