// The process entry's GUI launch: panic hook, logging, process metadata and
// application directories in the log, the application state, the main
// window "Ombrel - alpha" and the framework runtime, until the window closes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "gui_app/state/gui_app.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/options.h"

namespace ombrel::gui_app::launch {

inline constexpr std::string_view kMainWindowTitle = "Ombrel - alpha";
// The element id of the sample list's scroll container.
using gui_app::kSampleListScrollId;
// Test seams, each off unless its variable is set: the layout dump's file,
// and a file whose lines answer the folder picker.
inline constexpr const char* kLayoutDumpVariable = "OMBREL_TEST_LAYOUT_DUMP";
inline constexpr const char* kFolderPickerVariable = "OMBREL_TEST_FOLDER_PICKER";

// The process arguments, the program path first, byte for byte.
std::vector<std::string> collect_args(int argc, char** argv);
// "-log" or "--log" anywhere (the program path included), exact and case-sensitive.
bool args_request_log_console(std::span<const std::string> args);
// "--debug-layout" or "-debug-layout" anywhere.
bool args_request_debug_layout(std::span<const std::string> args);

// Whether the application wants frame ticks: playback, the extraction
// flash, a running job, a load in flight without an internal drag, or a
// volume change waiting to be saved.
bool needs_frame_tick(const GuiApp& app);

// The main window: Corvane's defaults with the title, 960 x 540, at least 640 x 360.
corvane::gui_runtime::native_plume::generic_runtime::WindowSettings main_window_settings();
corvane::gui_runtime::native_plume::generic_runtime::NativeWindowOptions main_window_options(bool debug_layout);

// The executable's path as text, "<unknown>" when unreadable or not UTF-8.
std::string executable_text();
// The current folder as lossy text, "<unknown>" when unreadable.
std::string current_dir_text();
// "SystemTime { intervals: N }", N in 100 ns since 1601-01-01 UTC.
std::string system_time_text(std::chrono::system_clock::time_point now);

// The application's runtime callbacks: frame ticks while `needs_frame_tick`
// holds, the "gui-workers" forwarder over the job receiver (taken once), the
// file drop as `ExternalFilesDropped`, and the exit hook that stops the player.
corvane::application::runtime::RuntimeOptions<GuiApp, GuiMessage> gui_runtime_options();

// The main window over the state until it closes: the root view, the popup
// windows, the runtime options and the window options, through `run_app`.
// `config` carries a caller's hooks (a test's after-present probe).
std::expected<void, std::string> run_main_window(
    GuiApp state, bool debug_layout, corvane::gui_runtime::native_plume::generic_runtime::NativeRunnerConfig config = {});

// The whole start-up, run and exit sequence.
std::expected<void, std::string> launch_gui(std::span<const std::string> args);

// The program's main: 0 on success; "Error: " and the quoted error on
// standard error and 1 on failure.
int run_program(int argc, char** argv);

}  // namespace ombrel::gui_app::launch
