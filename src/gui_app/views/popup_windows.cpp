#include "gui_app/views/popup_windows.h"

#include <memory>
#include <string>
#include <utility>

#include "gui/tree/conversion.h"
#include "gui/tree/key_record.h"
#include "gui_app/views/audio_settings.h"

namespace ombrel::gui_app::views {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;

std::vector<PopupRequest> build_popup_windows(const GuiApp& app) {
  std::vector<PopupRequest> popups;
  if (!app.audio_settings_open) return popups;
  PopupRequest request;
  gr::WindowSettings& settings = request.options.settings;
  settings = gr::default_window_settings();
  settings.title = std::string(kAudioSettingsTitle);
  settings.inner_size = gr::LogicalPair{kAudioSettingsWindowWidth, kAudioSettingsWindowHeight};
  settings.min_inner_size = settings.inner_size;
  settings.skip_taskbar = true;
  // As the main window's; the fonts follow the main window's too.
  request.options.retained_surface_capacity = 64;
  request.options.target_frame_rate = 120;
  request.key = std::string(kAudioSettingsPopupKey);
  request.close_message = GuiMessage{messages::CloseAudioSettings{}};
  // The keys go with the tree for the layout dump, which reads a popup's
  // elements by them.
  auto keys = std::make_shared<corvane::gui::tree::KeyRecord>();
  request.view = std::make_shared<const corvane::gui::tree::ViewNode>(corvane::gui::tree::build_element_tree_recorded(
      audio_settings_view(take_audio_settings_snapshot(app)), *keys));
  request.keys = std::move(keys);
  popups.push_back(std::move(request));
  return popups;
}

}  // namespace ombrel::gui_app::views
