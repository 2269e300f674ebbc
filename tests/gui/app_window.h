// What the window tests of the application's widgets share: a window of a
// small test application run through `run_app` (in a child process, one
// event loop per process), stepped after every present until the scenario
// is done, and the pieces a step reads and drives: the application's state,
// the window's X id for xdotool, pixels read back from the frame, and the
// painted GPU surface.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "support/spawn.h"

// Last: the X11 headers define macros (None, Bool) that clash with names above.
#include <gdk/gdkx.h>

namespace app_window {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
using Pixel = std::array<std::uint8_t, 4>;

inline GtkWindow* gtk_window_of(gr::GenericRuntimeWindow& w) {
  return static_cast<gr::GtkNativeWindow*>(w.window.get())->gtk_window();
}

inline std::string xid_of(gr::GenericRuntimeWindow& w) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gtk_window_of(w)))));
}

inline bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return support::run_and_wait(args) == 0;
}

inline Pixel pixel(gr::GenericRuntimeWindow& w, float x, float y) {
  return static_cast<gr::GlGpuBackend*>(w.gpu.get())
      ->read_surface_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

inline std::string text(const Pixel& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The first GPU surface of the frame last painted; null before one.
inline const corvane::gui::paint::GpuSurfaceRequest* first_gpu_surface(gr::GenericRuntimeWindow& w) {
  const corvane::gui::paint::PaintPlan* plan = w.controller->painted_plan();
  if (plan == nullptr) return nullptr;
  for (const auto& item : plan->items) {
    if (const auto* s = std::get_if<corvane::gui::paint::item::GpuSurface>(&item)) return s->request.get();
  }
  return nullptr;
}

template <class State, class Msg>
State& state_of(gr::GenericRuntimeWindow& w) {
  return static_cast<gr::ControllerPortAdapter<State, Msg>&>(*w.controller).controller().runtime()->state;
}

// Runs the window (DejaVu Sans pinned) until `step`, called after every
// present, answers true or `guard` passes, then closes it. A redraw is asked
// after each step so the scenario goes on without input.
template <class State, class Msg>
void run_window(State initial, rt::RuntimeOptions<State, Msg> options,
                corvane::runtime::controller::AppFunctions<State, Msg> app, const std::string& title,
                gr::LogicalPair size, const std::function<bool(gr::GenericRuntimeWindow&)>& step,
                std::chrono::seconds guard = std::chrono::seconds(10)) {
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  bool closing = false;
  const auto give_up = std::chrono::steady_clock::now() + guard;
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (closing) return;
    if (step(w) || std::chrono::steady_clock::now() > give_up) {
      closing = true;
      gtk_window_close(gtk_window_of(w));
    } else {
      w.window->request_redraw();
    }
  };
  gr::NativeWindowOptions window;
  window.settings.title = title;
  window.settings.inner_size = size;
  const auto result = gr::run_app(std::move(initial), std::move(options), window,
                                  gr::main_controller_factory<State, Msg>(std::move(app)), std::move(config));
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
}

}  // namespace app_window
