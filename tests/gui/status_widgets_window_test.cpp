// The audio engine pill in a real window under Xvfb whose view is rebuilt on
// every frame (a frame tick runs all the time, as during playback): xdotool
// presses the pill, frames rebuild the view while the button is held, and the
// release still toggles, every time. The scenario runs in a child process (one
// event loop per process).
#include <gtest/gtest.h>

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

// Last: it brings the X11 headers, whose macros (None) clash with names above.
#include "app_window.h"

namespace {

namespace gr = app_window::gr;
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
  children.push_back(el::set_element_id_str(ombrel::gui_app::elements::new_message_widget_element(std::move(pill)),
                                            "top-audio-engine-pill"));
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

TEST(StatusWidgetsWindowChild, ThePillTogglesOnEveryClickWhileTheViewRebuildsEveryFrame) {
  if (!gui_test::in_child()) GTEST_SKIP();
  constexpr int kClicks = 5;
  enum class Phase { Enter, Press, Release, Wait } phase = Phase::Enter;
  int clicks = 0, ticks_at_press = 0, toggles_before = 0;
  std::vector<int> toggles_after;
  PillApp last;

  rt::RuntimeOptions<PillApp, GuiMessage> options;
  options.tick_predicate = [](PillApp&, rt::FrameStepRequest, bool) { return true; };
  options.tick_message = [] { return GuiMessage(msgs::PlaybackTick{}); };
  app_window::run_window<PillApp, GuiMessage>(
      PillApp{}, std::move(options), {pill_update, pill_view}, "status widgets window test", gr::LogicalPair{200, 80},
      [&](gr::GenericRuntimeWindow& w) {
        const PillApp& s = app_window::state_of<PillApp, GuiMessage>(w);
        last = s;
        const std::string id = app_window::xid_of(w);
        switch (phase) {
          case Phase::Enter:
            // The first motion only enters the window.
            app_window::xdotool({"mousemove", "--window", id, "5", "5"});
            app_window::xdotool({"mousemove", "--window", id, "27", "9"});
            phase = Phase::Press;
            break;
          case Phase::Press:
            toggles_before = s.toggles;
            ticks_at_press = s.ticks;
            app_window::xdotool({"mousedown", "1"});
            phase = Phase::Release;
            break;
          case Phase::Release:
            // Held across at least two rebuilt frames.
            if (s.ticks >= ticks_at_press + 2) {
              app_window::xdotool({"mouseup", "1"});
              phase = Phase::Wait;
            }
            break;
          case Phase::Wait:
            if (s.toggles != toggles_before || s.ticks > ticks_at_press + 60) {
              toggles_after.push_back(s.toggles);
              ++clicks;
              phase = Phase::Press;
            }
            break;
        }
        return clicks == kClicks;
      },
      std::chrono::seconds(20));
  EXPECT_EQ(toggles_after, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(last.open);  // five toggles from closed leave it open
  EXPECT_GT(last.ticks, 2 * kClicks);
}

TEST(StatusWidgetsWindow, ThePillTogglesOnEveryClickWhileTheViewRebuildsEveryFrame) {
  EXPECT_TRUE(
      gui_test::run_child("StatusWidgetsWindowChild", "ThePillTogglesOnEveryClickWhileTheViewRebuildsEveryFrame"));
}

}  // namespace
