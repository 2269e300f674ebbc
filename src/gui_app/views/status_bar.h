// The bottom row of the main window (the count of selected samples, the
// status or job text, the progress bar) and the job details popover that a
// click on the progress bar opens over the window while a folder scan runs.
#pragma once

#include <optional>
#include <string>

#include "gui/element/element.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/widgets/status_widgets.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

// "1 sample", "12 samples".
std::string selected_count_text(std::size_t count);
// The running scan's progress, else the normalize job's, else the status line.
std::string status_bar_text(const GuiApp& app);

struct ProgressValue {
  widgets::StatusProgressBar::Mode mode = widgets::StatusProgressBar::Mode::Determinate;
  float value = 0.0f;
};
// The bar of the scan when one runs, else of the normalize job; none without
// either. A known total gives min(1, done / total); an unknown one the
// spinner phase reduced into [0, 1).
std::optional<ProgressValue> status_progress_value(const GuiApp& app);

// The status bar; the last child of the root column.
Element status_bar_view(const GuiApp& app);

// The popover layer, over the whole window; none unless the popover is open
// and a scan runs. The root view stacks it right after the root column.
std::optional<Element> job_popover_layer(const GuiApp& app);

}  // namespace ombrel::gui_app::views
