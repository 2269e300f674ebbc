// The application's secondary windows, listed from the state on every view
// rebuild: the "Audio Engine" window while the audio settings are open.
#pragma once

#include <vector>

#include "gui_app/state/gui_app.h"
#include "gui_runtime/native_plume/generic_runtime/popups.h"

namespace ombrel::gui_app::views {

using PopupRequest = corvane::gui_runtime::native_plume::generic_runtime::PopupRequest<GuiMessage>;

inline constexpr std::string_view kAudioSettingsPopupKey = "audio-settings";
inline constexpr std::string_view kAudioSettingsTitle = "Audio Engine";
// The 360 x 344 panel with the 4 px its centring spacing adds on each side,
// so that the whole panel shows and its menus sit on their toggles.
inline constexpr float kAudioSettingsWindowWidth = 368.0f;
inline constexpr float kAudioSettingsWindowHeight = 352.0f;

// Empty, or the audio settings window: 368 x 352 (also its least size), off
// the taskbar, keyed "audio-settings", closed by CloseAudioSettings.
std::vector<PopupRequest> build_popup_windows(const GuiApp& app);

}  // namespace ombrel::gui_app::views
