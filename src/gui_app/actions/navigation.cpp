#include "gui_app/actions/navigation.h"

#include <chrono>
#include <string>

#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/sample_load/handlers.h"
#include "logging/contract.h"

namespace ombrel::gui_app::actions {

using Clock = std::chrono::steady_clock;

namespace {

// Keeps the row and two rows of margin on the side it moves toward visible.
void push_row_scroll(UpdateContext& context, std::size_t index, std::int32_t direction) {
  context.push(GuiTask::ScrollByItems{kSampleListScrollId, index, 2, 2, kSampleRowHeight, direction});
}

}  // namespace

void step_selection(GuiApp& app, std::int32_t step, bool extend, UpdateContext& context) {
  const auto started = Clock::now();
  constexpr std::string_view action = "folder_browser.navigate";
  const std::string_view source = step < 0 ? "previous" : "next";
  auto focused = folder_browser::navigate_selection(app.browser, step, extend);
  if (!focused) {
    logging::emit_action_event(action, "browser", source, "edge", started, std::nullopt);
    return;
  }
  if (app.browser.focused_file) {
    if (auto index = folder_browser::sorted_folder_files(app.browser).position_of(*app.browser.focused_file)) {
      push_row_scroll(context, *index, step);
    }
  }
  logging::emit_action_event(action, "browser", source, "selected", started, std::nullopt);
  sample_load::select_sample_path(app, std::move(*focused), context);
}

}  // namespace ombrel::gui_app::actions
