// The audio engine pill in a real window under Xvfb whose view is rebuilt on
// every frame (a frame tick runs all the time, as during playback): xdotool
// presses the pill, frames rebuild the view while the button is held, and the
// release still toggles, every time. The scenario runs in a child process (one
// event loop per process).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../corvane/tests/native_gui/child_process.h"
#include "gui/element/element.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/messages/messages.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "support/spawn.h"

// After the framework's headers: X11's macros clash with their names.
#include <gdk/gdkx.h>

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace el = corvane::gui::element;
namespace msgs = ombrel::gui_app::messages;
using ombrel::gui_app::GuiMessage;

struct PillApp {
  bool open = false;
  int toggles = 0;
  int ticks = 0;
};

el::Element pill_view(PillApp& s) {
  auto pill = std::make_unique<ombrel::gui_app::widgets::AudioEnginePill>(s.open ? "JACK" : "Off");
  pill->active = s.open;
  std::vector<el::Element> children;
  children.push_back(
      el::set_element_id_str(ombrel::gui_app::elements::new_message_widget_element(std::move(pill)), "top-audio-engine-pill"));
  return el::column(std::move(children), 0.0f);
}

void pill_update(PillApp& s, GuiMessage m, rt::UpdateContext<GuiMessage>&) {
  if (std::holds_alternative<msgs::ToggleAudioSettings>(m)) {
    s.open = !s.open;
    ++s.toggles;
  } else if (std::holds_alternative<msgs::PlaybackTick>(m)) {
    ++s.ticks;
  }
}

GtkWindow* gtk_window_of(gr::GenericRuntimeWindow& w) {
  return static_cast<gr::GtkNativeWindow*>(w.window.get())->gtk_window();
}

std::string xid_of(gr::GenericRuntimeWindow& w) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gtk_window_of(w)))));
}

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return ::support::run_and_wait(args) == 0;
}

TEST(StatusWidgetsWindowChild, ThePillTogglesOnEveryClickWhileTheViewRebuildsEveryFrame) {
  if (!gui_test::in_child()) GTEST_SKIP();
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  constexpr int kClicks = 5;
  // The state as the update function last left it (the view sees it too).
  static PillApp seen;
  enum class Phase { Enter, Press, Release, Wait } phase = Phase::Enter;
  int clicks = 0, ticks_at_press = 0, toggles_before = 0;
  bool closing = false;
  std::vector<int> toggles_after;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);

  rt::RuntimeOptions<PillApp, GuiMessage> options;
  options.tick_predicate = [](PillApp&, rt::FrameStepRequest, bool) { return true; };
  options.tick_message = [] { return GuiMessage(msgs::PlaybackTick{}); };
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (closing) return;
    const std::string id = xid_of(w);
    switch (phase) {
      case Phase::Enter:
        // The first motion only enters the window.
        xdotool({"mousemove", "--window", id, "5", "5"});
        xdotool({"mousemove", "--window", id, "27", "9"});
        phase = Phase::Press;
        break;
      case Phase::Press:
        toggles_before = seen.toggles;
        ticks_at_press = seen.ticks;
        xdotool({"mousedown", "1"});
        phase = Phase::Release;
        break;
      case Phase::Release:
        // Held across at least two rebuilt frames.
        if (seen.ticks >= ticks_at_press + 2) {
          xdotool({"mouseup", "1"});
          phase = Phase::Wait;
        }
        break;
      case Phase::Wait:
        if (seen.toggles != toggles_before || seen.ticks > ticks_at_press + 60) {
          toggles_after.push_back(seen.toggles);
          phase = ++clicks == kClicks ? Phase::Wait : Phase::Press;
        }
        break;
    }
    if (clicks == kClicks || std::chrono::steady_clock::now() > give_up) {
      closing = true;
      gtk_window_close(gtk_window_of(w));
    }
  };
  gr::NativeWindowOptions window;
  window.settings.title = "status widgets window test";
  window.settings.inner_size = gr::LogicalPair{200, 80};
  const auto view = [](PillApp& s) {
    seen = s;
    return pill_view(s);
  };
  const auto result = gr::run_app(PillApp{}, std::move(options), window,
                                  gr::main_controller_factory<PillApp, GuiMessage>({pill_update, view}),
                                  std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(toggles_after, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(seen.open);  // five toggles from closed leave it open
  EXPECT_GT(seen.ticks, 2 * kClicks);
}

TEST(StatusWidgetsWindow, ThePillTogglesOnEveryClickWhileTheViewRebuildsEveryFrame) {
  EXPECT_TRUE(gui_test::run_child("StatusWidgetsWindowChild", "ThePillTogglesOnEveryClickWhileTheViewRebuildsEveryFrame"));
}

}  // namespace
