// What the folder browser's message dispatcher asks of the application state:
// the drag hooks it calls on folder rows and the collection drop.
#include "gui_app/actions/files_and_drags.h"
#include "gui_app/actions/ratings.h"
#include "gui_app/browser_queries.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app {

void GuiApp::move_dragged_samples(const folder_browser::PathKey& target, UpdateContext& context) {
  actions::move_dragged_samples(*this, target, context);
}

void GuiApp::begin_sample_drag(UpdateContext& context) { actions::begin_sample_drag(*this, context); }

// Keys found among the browser's sorted folder rows map to that row's os_path; a key with no row
// is turned into a path from its own text. The result keeps the order and count of the input keys.
std::vector<std::filesystem::path> GuiApp::resolve_sample_sources(std::vector<folder_browser::PathKey> keys) const {
  const folder_browser::FileRowList rows = folder_browser::sorted_folder_files(browser);
  std::vector<std::filesystem::path> paths;
  paths.reserve(keys.size());
  for (folder_browser::PathKey& key : keys) {
    if (auto at = rows.position_of(key)) {
      paths.push_back(rows[*at]->os_path);
    } else {
      paths.emplace_back(std::move(key));
    }
  }
  return paths;
}

void GuiApp::assign_selection_to_collection(std::uint8_t index, std::vector<std::filesystem::path> paths,
                                            std::string_view origin) {
  // The paths are resolved again, against the browser and the collection index, before the action
  // receives them.
  actions::assign_selection_to_collection(*this, index, browser_queries::resolve_sample_sources(paths, browser, index),
                                          origin);
}

}  // namespace ombrel::gui_app
