// The "Audio Engine" window for real under Xvfb: the audio engine pill in a
// main window run through `run_app` with the application's update and popup
// hook opens a second native window of that title; an Output option chosen
// there rewrites [audio_output] in config.toml; a WM_DELETE_WINDOW on it
// clears the flag. The run is in a child process so its GTK state is its own.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../audio_engine/output_test_support.h"
#include "../gui_app/views/layout_probe.h"
#include "audio/host/fake_backend.h"
#include "config/config_io.h"
#include "gui_app/child_lists/child_lists.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/launch/launch.h"
#include "gui_app/update.h"
#include "gui_app/views/audio_settings.h"
#include "gui_app/views/popup_windows.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/popups.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "os_fixture.h"

// Last: the X11 headers define macros (None, Bool) that clash with names above.
#include <gdk/gdkx.h>

#include "x11_close.h"

namespace {

namespace ga = ombrel::gui_app;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace ce = corvane::gui::element;
using ga::GuiApp;
using ga::GuiMessage;

// Hands the named test of the AudioEngineWindowChild suite to gui_test::run_child; that suite's
// test skips itself unless gui_test::in_child() is true, so it only does its work in the child.
bool run_child(const std::string& test) { return gui_test::run_child("AudioEngineWindowChild", test); }

// If the file cannot be opened, nothing is streamed and the result is an empty string, so the
// section search at the end fails and prints that empty text.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pill alone at the top left of the window (54 x 18 from (0, 0)).
ce::Element pill_view(GuiApp& app) {
  // The label is fixed; `active` follows audio_settings_open, so the pill shows whether the Audio
  // Engine window is open.
  auto pill = std::make_unique<ga::widgets::AudioEnginePill>("48 kHz");
  pill->active = app.audio_settings_open;
  std::vector<ce::Element> children;
  children.push_back(ga::elements::new_message_widget_element(std::move(pill)));
  // The status label sits below the pill in a column with no spacing, so the pill keeps the
  // top-left rect that the driver clicks.
  children.push_back(ga::elements::new_text_label(app.status));
  return ce::column(std::move(children), 0.0f);
}

// Axis 0 gives the horizontal midpoint and any other axis the vertical one, truncated to int; for
// the pill rect {0, 0, 54, 18} that is "27" and "9".
std::string centre(const corvane::gui::layout_core::Rect& r, int axis) {
  return std::to_string(static_cast<int>(axis == 0 ? (r.x0 + r.x1) / 2 : (r.y0 + r.y1) / 2));
}

// --sync waits until the pointer has reached the point relative to `window`. The comma operator
// pauses 60 ms only after a successful move, and then the result is the click's.
bool click(const std::string& window, const corvane::gui::layout_core::Rect& r) {
  return os_test::run({"xdotool", "mousemove", "--sync", "--window", window, centre(r, 0), centre(r, 1)}) &&
         (os_test::pause_ms(60), os_test::run({"xdotool", "click", "1"}));
}

// Polls every 20 ms. The deadline is only checked after `ready` has failed, so a condition that is
// already true returns at once.
template <class F>
bool wait_for(F ready, int seconds = 10) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    os_test::pause_ms(20);
  }
  return true;
}

TEST(AudioEngineWindowChild, ThePillOpensTheWindowAndAnOutputChoiceIsSaved) {
  if (!gui_test::in_child()) GTEST_SKIP();
  // Pinned before the probe layouts below as well as the window run.
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  os_test::TempDir home("audio_engine_window");
  setenv("OMBREL_CONFIG_HOME", home.path().c_str(), 1);
  namespace host = ombrel::audio::host;
  host::FakeHostSpec spec{"Wasapi", false,
                          {ombrel::audio::testing::fake_device("Speakers"),
                           ombrel::audio::testing::fake_device("Headphones")},
                          0, std::nullopt};
  host::FakeBackend backend({std::move(spec)}, "Wasapi");
  auto state = ga::load_default_state({&backend, {}});
  ASSERT_TRUE(state) << state.error();
  ASSERT_GE(state->audio_devices.size(), 2u);
  // The second device is the one that dropdown-option-2 stands for.
  const std::string chosen = state->audio_devices[1].name;

  // Where the Output toggle and its second device option lie in the popup,
  // from the same snapshot through the real layout.
  ga::views::AudioSettingsSnapshot snapshot = ga::views::take_audio_settings_snapshot(*state);
  snapshot.error.reset();
  view_probe::LaidOutView closed(ga::views::audio_settings_view(snapshot), {0, 0, 360, 344});
  const auto toggle = closed.rect("dropdown", 1);
  // The toggle rect comes from the closed layout, which is what the popup shows before the first
  // click. The option rect needs the open layout, where the options exist.
  snapshot.output_open = true;
  view_probe::LaidOutView open(ga::views::audio_settings_view(snapshot), {0, 0, 360, 344});
  const auto option = open.rect("dropdown-option-2", 1);  // after "Host default" and the first device
  ASSERT_TRUE(toggle && option);

  using Adapter = gr::ControllerPortAdapter<GuiApp, GuiMessage>;
  // These flags are shared between the driver thread and the GLib timeout that runs on the main
  // loop.
  std::atomic<bool> saved{false};
  std::atomic<bool> deleted{false};
  std::atomic<bool> closed_flag{false};
  std::atomic<bool> had_error{false};
  std::thread driver;
  // after_present fires on every present; only the first one starts the driver and the poll.
  bool started = false;
  // Written by the driver before it raises `failed`; read after the join.
  std::string failure;
  std::atomic<bool> failed{false};
  auto fail = [&](const char* what) {
    failure = what;
    failed = true;
  };
  unsigned long popup_window = 0;
  gr::GenericRuntimeWindow* main_window = nullptr;

  gr::NativeRunnerConfig config;
  gr::use_popups<GuiApp, GuiMessage>(config, [](GuiApp& app) { return ga::views::build_popup_windows(app); });
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (started) return;
    started = true;
    main_window = &w;
    // Syncs with the X server so the window behind this xid exists there before xdotool targets
    // it.
    gdk_display_sync(gdk_display_get_default());
    GtkWindow* gw = static_cast<gr::GtkNativeWindow*>(w.window.get())->gtk_window();
    const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gw))));
    // The xid is copied into the thread; everything else is captured by reference and outlives the
    // thread, because it is joined before the test returns.
    driver = std::thread([&, xid] {
      const corvane::gui::layout_core::Rect pill{0, 0, 54, 18};
      if (!click(xid, pill)) {
        fail("pill click");
        return;
      }
      // `timeout 10` bounds the --sync search, which waits until a match appears. The anchors mean
      // only that exact title matches.
      const auto found = os_test::capture({"timeout", "10", "xdotool", "search", "--sync", "--name", "^Audio Engine$"});
      if (found.status != 0 || found.out.empty()) {
        fail("no window titled Audio Engine");
        return;
      }
      // With several matches, only the first line's id is used.
      popup_window = std::stoul(found.out.substr(0, found.out.find('\n')));
      const std::string popup = std::to_string(popup_window);
      os_test::pause_ms(200);
      // `return fail(...)` compiles because both `fail` and this lambda return void.
      if (!click(popup, *toggle)) return fail("toggle click");
      os_test::pause_ms(200);
      if (!click(popup, *option)) return fail("option click");
      if (!wait_for([&] { return saved.load(); })) {
        fail("the choice was not saved");
        return;
      }
      // `deleted` lets the poll start checking whether audio_settings_open has been cleared.
      x11_close::send_delete_window(popup_window);
      deleted = true;
    });
    // The state is read on the main loop rather than in the driver. The heap-allocated poll frees
    // itself when it returns true, which also removes the source.
    g_timeout_add(20, [](gpointer data) -> gboolean {
      auto* poll = static_cast<std::function<bool()>*>(data);
      if (!(*poll)()) return G_SOURCE_CONTINUE;
      delete poll;
      return G_SOURCE_REMOVE;
    }, new std::function<bool()>([&, give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30)] {
      GuiApp& app = static_cast<Adapter&>(*main_window->controller).controller().runtime()->state;
      if (app.audio_output.device == chosen) saved = true;
      // had_error stays set once any audio_error has been seen, even if it clears later.
      if (app.audio_error) had_error = true;
      if (deleted && !app.audio_settings_open) closed_flag = true;
      const bool finished = closed_flag || failed || std::chrono::steady_clock::now() > give_up;
      if (!finished) return false;
      gtk_window_close(static_cast<gr::GtkNativeWindow*>(main_window->window.get())->gtk_window());
      return true;
    }));
  };
  gr::NativeWindowOptions window;
  window.settings.title = "audio engine test";
  window.settings.inner_size = gr::LogicalPair{400, 300};
  const auto result = gr::run_app(std::move(*state), ga::launch::gui_runtime_options(), window,
                                  gr::main_controller_factory<GuiApp, GuiMessage>({&ga::update, pill_view}),
                                  std::move(config));
  // The driver is joinable only if a first present happened. Joining before reading `failure`
  // makes its writes visible here.
  if (driver.joinable()) driver.join();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(saved) << "device " << chosen;
  EXPECT_FALSE(had_error);
  EXPECT_TRUE(closed_flag) << "WM_DELETE_WINDOW leaves audio_settings_open set";
  const std::string toml = read_file(*ombrel::config::config_file_path());
  const auto section = toml.find("[audio_output]");
  ASSERT_NE(section, std::string::npos) << toml;
  // The search starts at the section's offset, so a device key in an earlier section cannot
  // satisfy it.
  EXPECT_NE(toml.find("device = \"" + chosen + "\"", section), std::string::npos) << toml;
}

// The child-side test does nothing in this process; here it only reports whether the child run
// passed.
TEST(AudioEngineWindow, ThePillOpensTheWindowAndAnOutputChoiceIsSaved) {
  EXPECT_TRUE(run_child("ThePillOpensTheWindowAndAnOutputChoiceIsSaved"));
}

}  // namespace
