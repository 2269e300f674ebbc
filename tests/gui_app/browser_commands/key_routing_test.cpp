// Key presses of the main window reach `update` through the runtime's real
// key path: the window's key event, the input routing, the window controller,
// the launch's shortcut resolver and the application's update.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <memory>
#include <optional>

#include "../../../corvane/tests/native/shell/shell_fakes.h"
#include "application/runtime/app_runtime.h"
#include "gui_app/launch/launch.h"
#include "gui_app/layout/layout.h"
#include "gui_app/update.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"

namespace ombrel::gui_app {
namespace {

namespace rt = corvane::application::runtime;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace in = corvane::gui_runtime::native_plume::generic_runtime::input;

struct MainWindowRig {
  MainWindowRig() {
    auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
    GuiApp app(std::move(sender));
    runtime.emplace(rt::build_app_runtime(std::move(app), launch::gui_runtime_options()));
    auto port = gr::main_controller_factory<GuiApp, GuiMessage>({&update, &layout::root_view})(*runtime, 400, 300, false);
    record = std::make_unique<gr::GenericRuntimeWindow>(gr::NativeWindowOptions{}, std::move(port), loop.clock);
    record->window = std::make_unique<shell_test::FakeWindow>(journal);
    record->window_id = 7;
    record->controller->paint_frame_display_list();
  }
  ~MainWindowRig() { runtime->shutdown(); }

  GuiApp& app() { return runtime->state; }
  void send(gr::WindowEvent event) { gr::handle_window_event(*record, loop, 7, event); }
  // A press of the key with this evdev code.
  void key(std::uint32_t evdev, std::uint32_t keyval, std::string text = {}) {
    send({in::KeyPressed{evdev + 8, keyval, false, std::move(text)}});
  }

  shell_test::Journal journal;
  shell_test::FakeLoop loop;
  std::optional<rt::AppRuntime<GuiApp, GuiMessage>> runtime;
  std::unique_ptr<gr::GenericRuntimeWindow> record;
};

constexpr std::uint32_t kL = 38, kEscape = 1, kKeypad1 = 79;

TEST(Shortcuts, KeysOfTheMainWindowReachUpdateThroughTheRuntime) {
  MainWindowRig rig;
  ASSERT_TRUE(rig.runtime->options.shortcut_resolver);
  rig.key(kL, GDK_KEY_l, "l");
  EXPECT_TRUE(rig.app().loop_enabled);
  EXPECT_EQ(rig.app().status, "Loop playback enabled");

  // An open menu swallows L and closes on Escape.
  rig.app().context_menu = context_menu::ContextMenuTarget{};
  rig.key(kL, GDK_KEY_l, "l");
  EXPECT_TRUE(rig.app().loop_enabled);
  rig.key(kEscape, GDK_KEY_Escape);
  EXPECT_FALSE(rig.app().context_menu);

  rig.key(kL, GDK_KEY_l, "l");
  EXPECT_FALSE(rig.app().loop_enabled);

  // The keypad's 1 has no key code of its own and assigns nothing.
  rig.app().status = "unchanged";
  rig.key(kKeypad1, GDK_KEY_KP_1, "1");
  EXPECT_EQ(rig.app().status, "unchanged");
}

}  // namespace
}  // namespace ombrel::gui_app
