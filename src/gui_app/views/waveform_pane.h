// The waveform pane above the sample list: its title, a one-line
// description of the loaded file, the canvas with the drop-hover and loading
// overlays over it, and the horizontal scroll bar while the waveform is
// zoomed in.
#pragma once

#include <string>

#include "gui/element/element.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::views {

inline constexpr float kWaveformCanvasHeight = 172.0f;
inline constexpr float kWaveformScrollBarHeight = 6.0f;
inline constexpr float kWaveformPaneHeight = 226.0f;

// "kick.wav | 44100 Hz | 2 channels -> mono | 22050 frames", or "No sample
// loaded".
std::string waveform_description(const waveform::WaveformState& state);

corvane::gui::element::Element waveform_pane_view(const GuiApp& state);

}  // namespace ombrel::gui_app::views
