/*
 * Runs the whole GUI program from main. It collects the process arguments, installs a panic hook,
 * starts logging, writes process metadata and the resolved application folders to the log, and
 * gives the default state its folder picker before the main window runs. gui_runtime_options
 * connects the application to the runtime's frame ticks, worker subscription, scroll, shortcut,
 * file-drop and exit callbacks, and run_main_window passes the state, those options and the window
 * options to run_app. A termination signal becomes a close of every top-level window on the GTK
 * main loop. Any exception escaping the run becomes an error result, so run_program always flushes
 * the log and returns 0 or 1.
 */
#include "gui_app/launch/launch.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app_dirs/resolution.h"
#include "application/runtime/app_runtime.h"
#include "application/runtime/subscription.h"
#include "audio/player/helpers.h"
#include "config/asset_paths.h"
#include "gui_app/layout/layout.h"
#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "gui_app/shortcuts/shortcuts.h"
#include "gui_app/update.h"
#include "gui_app/views/popup_windows.h"
#include "gui_app/views/scroll_window.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/popups.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "logging/contract.h"
#include "runtime/controller/layout_dump.h"
#include "logging/error.h"
#include "logging/panic.h"
#include "logging/setup.h"
#include "logging/signals.h"
#include "support/slog.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::launch {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace fs = std::filesystem;

// A null argv entry becomes an empty string, so the vector always has argc entries. A negative
// argc reserves nothing and gives an empty vector.
std::vector<std::string> collect_args(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(std::max(argc, 0)));
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return args;
}

namespace {

// The comparison is exact and case-sensitive against either spelling, so an argument such as
// "--log=1" does not match.
bool any_arg_is(std::span<const std::string> args, std::string_view a, std::string_view b) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& s) { return s == a || s == b; });
}

}  // namespace

bool args_request_log_console(std::span<const std::string> args) { return any_arg_is(args, "-log", "--log"); }
bool args_request_debug_layout(std::span<const std::string> args) {
  return any_arg_is(args, "--debug-layout", "-debug-layout");
}

// Any one condition alone is enough. gui_runtime_options uses this as its tick predicate, so no
// tick is asked for only when every condition is false.
bool needs_frame_tick(const GuiApp& app) {
  return app.waveform.playing || app.waveform.extract_flash != 0 || app.job.has_value() ||
         (app.loading_label.has_value() && app.browser.drag.is_none()) || app.volume_persist_deadline.has_value();
}

gr::WindowSettings main_window_settings() {
  gr::WindowSettings settings = gr::default_window_settings();
  settings.title = std::string(kMainWindowTitle);
  settings.inner_size = gr::LogicalPair{960.0f, 540.0f};
  settings.min_inner_size = gr::LogicalPair{640.0f, 360.0f};
  return settings;
}

// Allows up to 64 retained surfaces and targets 120 frames per second. The debug flag is passed on
// as 1 or 0.
gr::NativeWindowOptions main_window_options(bool debug_layout) {
  gr::NativeWindowOptions options;
  options.settings = main_window_settings();
  // The interface font is not shipped; the renderer falls back when the file
  // is missing.
  options.fonts.font_paths.push_back(config::interface_font_path());
  options.retained_surface_capacity = 64;
  options.target_frame_rate = 120;
  options.debug_layout = debug_layout ? 1 : 0;
  return options;
}

// Reads the /proc/self/exe link, which Linux provides. Unlike current_dir_text, a path that is not
// valid UTF-8 is replaced as a whole by "<unknown>" instead of being converted lossily.
std::string executable_text() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "<unknown>";
  const std::string text = exe.string();
  if (!support::utf8::is_valid(text)) return "<unknown>";
  return text;
}

std::string current_dir_text() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return "<unknown>";
  return support::utf8::lossy(cwd.string());
}

std::string system_time_text(std::chrono::system_clock::time_point now) {
  // 1601-01-01 to 1970-01-01: 11,644,473,600 s.
  constexpr std::int64_t kEpochGapIntervals = 11'644'473'600LL * 10'000'000LL;
  const auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // std::chrono::system_clock counts from 1970-01-01, so the value is shifted by the gap. For
  // example, one second after 1970 gives 1,000,000,000 ns, which is 10,000,000 intervals, and the
  // result is 116,444,736,000,000,000 + 10,000,000 = 116,444,736,010,000,000. Integer division
  // drops any remainder under 100 ns.
  const std::int64_t intervals = kEpochGapIntervals + since_unix / 100;
  return fmt::format("SystemTime {{ intervals: {} }}", intervals);
}

namespace {

// Every event sent from this file is tagged "background" with no third value, and each carries the
// start time that launch_gui took.
void action_event(std::string_view action, std::string_view outcome, std::chrono::steady_clock::time_point started,
                  std::optional<std::string_view> error = std::nullopt) {
  logging::emit_action_event(action, "background", std::nullopt, outcome, started, error);
}

// Runs once per launch, after logging is initialised. The timestamp is the 1601-based interval
// count from system_time_text, not a calendar date.
void log_process_metadata(std::span<const std::string> args) {
  slog::info(kLaunchTarget, "default gui startup: process metadata captured",
             {{"pid", static_cast<std::int64_t>(getpid())},
              {"exe", executable_text()},
              {"cwd", current_dir_text()},
              {"arg_count", static_cast<std::uint64_t>(args.size())},
              {"timestamp", system_time_text(std::chrono::system_clock::now())},
              {"debug", false}});
}

void log_app_dirs() {
  namespace ad = ombrel_library::app_dirs;
  auto dirs = ad::resolve_app_dirs();
  // A failure to resolve the folders is only logged. The function returns and start-up continues.
  if (!dirs) {
    slog::error(kLaunchTarget, "default gui startup: failed to resolve persistence profile",
                {{"err", ad::fmt_app_dirs_error(dirs.error())}});
    return;
  }
  slog::info(kLaunchTarget, "default gui startup: persistence profile resolved",
             {{"persistence_mode", std::string(dirs->profile.name())},
              {"config_base", slog::Quoted{dirs->base_dir.string()}},
              {"app_root", slog::Quoted{dirs->app_dir.string()}}});
}

// A termination signal closes the main window on the UI thread, so the run
// ends the way a close does.
gboolean close_main_windows(gpointer) {
  // Every top-level window is asked to close, popups included. Only the list itself is freed
  // afterwards.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) gtk_window_close(GTK_WINDOW(w->data));
  g_list_free(windows);
  // Returning G_SOURCE_REMOVE makes each queued request run this callback once, not on every idle
  // pass.
  return G_SOURCE_REMOVE;
}

// A test hook: with OMBREL_TEST_RUNTIME_PANIC set, building the first view
// throws its text inside the runtime.
std::optional<std::string> runtime_panic_hook() {
  const char* text = std::getenv("OMBREL_TEST_RUNTIME_PANIC");
  // An unset or empty variable turns the hook off.
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

}  // namespace

rt::RuntimeOptions<GuiApp, GuiMessage> gui_runtime_options() {
  rt::RuntimeOptions<GuiApp, GuiMessage> options;
  // The frame step request and the flag are ignored, so only the application state decides whether
  // a tick is wanted.
  options.tick_predicate = [](GuiApp& app, rt::FrameStepRequest, bool) { return needs_frame_tick(app); };
  options.tick_message = [] { return GuiMessage(messages::PlaybackTick{}); };
  // The receiver is moved out and the optional is reset. The first call after a receiver is stored
  // hands it over as the "gui-workers" worker. Later calls return an empty subscription until
  // another receiver is stored.
  options.subscriptions = [](GuiApp& app) -> rt::Subscription<GuiMessage> {
    if (!app.job_receiver) return {};
    auto receiver = std::move(*app.job_receiver);
    app.job_receiver.reset();
    return rt::Subscription<GuiMessage>::Worker{"gui-workers", std::move(receiver)};
  };
  options.scroll_observer = [](GuiApp& app, const rt::ScrollEvent& event, std::vector<rt::Task<GuiMessage>>&) {
    // The sample list gets the scroll first. The panes get it, with the viewport height, only when
    // follow_list_scroll reports it did not take it. No tasks are added.
    if (!sample_browser_view::follow_list_scroll(app.browser, event.node, event.offset_y))
      views::follow_pane_scroll(app, event.node, event.offset_y, event.viewport_height);
  };
  // Only the key code reaches answer_shortcut; the other two values are ignored.
  options.shortcut_resolver = [](GuiApp& app, std::uint32_t, std::uint32_t key, std::uint8_t) {
    return shortcuts::answer_shortcut(app, key);
  };
  options.file_drop = [](GuiApp&, const rt::NativeFileDropEvent& event, std::vector<rt::Task<GuiMessage>>& tasks) {
    // The drop is not handled here. It is queued as an ExternalFilesDropped task, so update
    // processes it like any other message.
    tasks.push_back(rt::Task<GuiMessage>::message(GuiMessage(messages::ExternalFilesDropped{event})));
  };
  options.exit_hook = [](GuiApp& app) {
    // Tag changes still queued are written before the program ends.
    if (app.tag_writer) app.tag_writer->close();
    // The player is stopped and its playhead reset before its decode threads are joined. With no
    // player, the hook only closes the tag writer.
    if (app.player) {
      audio::player::stop_and_reset_playhead(*app.player);
      audio::player::join_decode_threads(*app.player);
    }
  };
  return options;
}

namespace {

// Rethrows the captured exception to read its payload. A std::exception gives what(), and a thrown
// std::string or C string is used as is. A null C string or any other type gives "<non-string
// panic payload>".
std::string panic_text(const std::exception_ptr& caught) {
  try {
    std::rethrow_exception(caught);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "<non-string panic payload>";
  } catch (...) {
    return "<non-string panic payload>";
  }
}

}  // namespace

std::expected<void, std::string> run_main_window(GuiApp state, bool debug_layout, gr::NativeRunnerConfig config) {
  // The test variable is read once, here, and captured. When it is set, every call of the view
  // throws before layout::root_view runs.
  auto view = [panic = runtime_panic_hook()](GuiApp& app) {
    if (panic) throw std::runtime_error(*panic);
    return layout::root_view(app);
  };
  gr::use_popups<GuiApp, GuiMessage>(config, [](GuiApp& app) { return views::build_popup_windows(app); });
  // update and the view above become the main controller. The state and config are moved, so
  // neither is used afterwards here.
  return gr::run_app(std::move(state), gui_runtime_options(), main_window_options(debug_layout),
                     gr::main_controller_factory<GuiApp, GuiMessage>({&update, view}), std::move(config));
}

std::expected<void, std::string> launch_gui(std::span<const std::string> args) {
  // The panic hook is installed first, before logging starts.
  logging::install_panic_hook();
  const auto started = std::chrono::steady_clock::now();
  // There is no console to attach here: standard output and error are used
  // as they are, and "-log" only switches debug logging on.
  if (auto logged = logging::init_logging(args); !logged) {
    // A logging setup failure is reported on standard error, and start-up continues without
    // logging.
    std::fprintf(stderr, "logging disabled: %s\n", logging::fmt_logging_setup_error(logged.error()).c_str());
  }
  log_process_metadata(args);
  log_app_dirs();

  auto state = load_default_state();
  // A failed state load ends the launch at once. The picker, layout dump and termination handler
  // are never set up, and no exit action event is sent.
  if (!state) return std::unexpected(std::move(state.error()));
  // "Add source" asks GTK's folder chooser; it opens without a parent window.
  // A test driving the program from outside answers it from a file instead.
  state->picker = gr::folder_picker::scripted_folder_picker_from_env(kFolderPickerVariable);
  // A scripted picker from the environment takes precedence, and the log names the variable that
  // supplied it.
  if (state->picker) {
    slog::info(kLaunchTarget, "folder picker answers from a file", {{"variable", kFolderPickerVariable}});
  } else {
    state->picker = std::make_unique<gr::folder_picker::GtkFolderPicker>(gr::NativeWindowHandle{0});
  }
  // Off unless set: every window's layout and painted texts written to a file.
  if (corvane::runtime::controller::install_layout_dump_from_env(kLayoutDumpVariable)) {
    slog::info(kLaunchTarget, "layout dump on", {{"variable", kLayoutDumpVariable}});
  }

  const bool debug_layout = args_request_debug_layout(args);
  slog::info(kLaunchTarget, "default gui: preparing Corvane application", {{"debug_layout", debug_layout}});
  action_event("runtime.startup.prepare_corvane_app", "running", started);

  // The handler is installed just before the run and cleared right after it, so a signal only
  // queues a window close while run_main_window is active.
  logging::set_termination_request([](int) { g_idle_add(&close_main_windows, nullptr); });

  std::expected<void, std::string> result;
  std::exception_ptr caught;
  // Any exception from the run, including the test hook's runtime_error, is caught here and turned
  // into an error result instead of ending the process.
  try {
    result = run_main_window(std::move(*state), debug_layout);
  } catch (...) {
    caught = std::current_exception();
  }
  // This is reached even when the run threw, because the exception was caught above.
  logging::set_termination_request({});

  if (caught) {
    const std::string payload = panic_text(caught);
    slog::error(kLaunchTarget, fmt::format("default gui: panic captured while running: {}", payload));
    action_event("runtime.exit.corvane_app", "panic", started, payload);
    // An error caused by a throw is prefixed "startup panic: " even when the throw happened after
    // the window opened.
    return std::unexpected(fmt::format("startup panic: {}", payload));
  }
  // A runtime error is logged, recorded as an "error" action, and returned unchanged.
  if (!result) {
    slog::error(kLaunchTarget, "default gui: Corvane runtime exited with error", {{"err", result.error()}});
    action_event("runtime.exit.corvane_app", "error", started, result.error());
    return result;
  }
  slog::info(kLaunchTarget, "default gui: Corvane runtime exited normally");
  action_event("runtime.exit.corvane_app", "success", started);
  return {};
}

int run_program(int argc, char** argv) {
  const std::vector<std::string> args = collect_args(argc, argv);
  auto launched = launch_gui(args);
  // The log is flushed on both paths, before any error text is printed.
  slog::flush();
  if (launched) return 0;
  // The error is quoted by slog::quote. For example, a panic prints "Error: " followed by the
  // quoted "startup panic: ..." text.
  std::fprintf(stderr, "Error: %s\n", slog::quote(launched.error()).c_str());
  return 1;
}

}  // namespace ombrel::gui_app::launch
