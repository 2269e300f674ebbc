// The test application of the window tests: two drop pads and a button in a
// real window, run through `run_app` in a child process, while a driver
// thread moves the pointer and keys with xdotool (the window's loop must
// keep running for drags and the picker to work).
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/element/element.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "os_fixture.h"

// Last: the X11 headers define macros (None, Bool) that clash with names above.
#include <gdk/gdkx.h>

namespace os_app {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;

// Fixed numeric ids, marked explicit in `pad` and `app_view`, so that tests can look up each
// element by a known number; the button comes first in the column, then the upper pad, then the
// lower pad.
inline constexpr std::uint64_t kUpper = 11;   // (0, 40) to (400, 140)
inline constexpr std::uint64_t kLower = 12;   // (0, 150) to (400, 250)
inline constexpr std::uint64_t kButton = 10;  // (0, 0) to (120, 32)

// Everything the runtime delivered during one run; `run_scenario` hands back a copy taken by the
// exit hook. A non-empty `offer` makes the init hook set an external drag payload before the first
// update.
struct AppState {
  std::vector<rt::NativeFileDropEvent> drops;
  std::vector<rt::ExternalDragResult> drag_results;
  std::vector<std::optional<std::filesystem::path>> picked;
  std::vector<std::filesystem::path> offer;  // offered for dragging out at start
  int clicks = 0;
};
// `kind` decides which optional `app_update` reads: DragFinished must carry `result`, because it
// is dereferenced unchecked, and Picked stores `folder` as given, empty or not.
struct AppMsg {
  enum class Kind { Click, DragFinished, Picked } kind = Kind::Click;
  std::optional<rt::ExternalDragResult> result;
  std::optional<std::filesystem::path> folder;
};

// Natural and minimum size are both 400 x 100, so the column cannot shrink a pad below the area
// the drop tests aim at.
class Pad final : public wg::WidgetBase<Pad> {
 public:
  Pad() {
    header_.size.natural_size = {400, 100};
    header_.size.min_size = {400, 100};
  }
};

// The mapper never yields a message, so a pad only exists to be hit and named by drops.
inline el::Element pad(std::uint64_t id) {
  // A mapped widget is a pointer target: what a drop names.
  auto mapper =
      wg::make_message_mapper<AppMsg>([](const wg::WidgetOutput&) -> std::optional<AppMsg> { return std::nullopt; });
  el::Element e = el::wrap_widget_element(std::nullopt, std::make_unique<Pad>(), mapper);
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

// The view ignores the state and always builds the same column, 8 px apart: the Add button first,
// then the upper pad, then the lower pad.
inline el::Element app_view(AppState&) {
  namespace widgets = corvane::gui_runtime::native_plume::widgets;
  auto button = std::make_unique<widgets::PushButton>(el::arc_str_from_string("Add"));
  button->header().size.natural_size = {120.0f, 32.0f};
  button->header().size.min_size = {120.0f, 32.0f};
  auto on_click = wg::make_message_mapper<AppMsg>(
      [](const wg::WidgetOutput&) -> std::optional<AppMsg> { return AppMsg{AppMsg::Kind::Click, {}, {}}; });
  el::Element b = el::wrap_widget_element(
      el::ElementStyle{corvane::gui::theme::StyleRole::Filled, corvane::gui::theme::Tone::Accent, false},
      std::move(button), on_click);
  b.numeric_id = kButton;
  b.explicit_id = true;
  std::vector<el::Element> children;
  children.push_back(std::move(b));
  children.push_back(pad(kUpper));
  children.push_back(pad(kLower));
  return el::column(std::move(children), 8.0f);
}

// Each message only records its payload, so a test checks counts and order in the final state.
inline void app_update(AppState& s, AppMsg m, rt::UpdateContext<AppMsg>&) {
  switch (m.kind) {
    case AppMsg::Kind::Click: ++s.clicks; break;
    case AppMsg::Kind::DragFinished: s.drag_results.push_back(*m.result); break;
    case AppMsg::Kind::Picked: s.picked.push_back(m.folder); break;
  }
}

using Adapter = gr::ControllerPortAdapter<AppState, AppMsg>;

// The cast holds only for controllers built by `main_controller_factory<AppState, AppMsg>`, as
// `run_scenario` does.
inline AppState& state_of(gr::GenericRuntimeWindow& w) {
  return static_cast<Adapter&>(*w.controller).controller().runtime()->state;
}

// The GTK window must already be realized to have an X id, which is why this is called only after
// the first present.
inline std::string xid_of(gr::GenericRuntimeWindow& w) {
  GtkWindow* gw = static_cast<gr::GtkNativeWindow*>(w.window.get())->gtk_window();
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gw))));
}

inline bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return os_test::run(args);
}

// One run of the application: `on_ui` once after the first frame (UI
// thread), then `drive` on its own thread with the window's X id; `done` is
// polled on the UI thread until it answers true (or the guard passes), and
// the window is closed.
struct Scenario {
  AppState initial;
  bool file_drop = true;
  std::function<void(gr::GenericRuntimeWindow&)> on_ui;
  std::function<void(const std::string& xid)> drive;
  std::function<bool(gr::GenericRuntimeWindow&, bool driven)> done;
  int guard_seconds = 15;
};

struct RunResult {
  AppState final_state;
  int frames = 0;
};

inline RunResult run_scenario(Scenario s) {
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  // The simple input context makes keys sent by xdotool reach GTK directly.
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  RunResult out;
  bool started = false;
  std::atomic<bool> driven{false};
  std::thread driver;
  gr::GenericRuntimeWindow* window = nullptr;
  // Only a placeholder: the real deadline is set on the first frame, before the poll that reads it
  // is installed.
  auto give_up = std::chrono::steady_clock::now();
  rt::RuntimeOptions<AppState, AppMsg> options;
  options.exit_hook = [&](AppState& st) { out.final_state = st; };
  options.file_drop = [](AppState& st, const rt::NativeFileDropEvent& e, std::vector<rt::Task<AppMsg>>&) {
    st.drops.push_back(e);
  };
  // The drag's `on_finish` turns the result into a DragFinished message, so it arrives through
  // `app_update` into `drag_results`.
  options.init_hook = [](AppState& st, rt::UpdateContext<AppMsg>& context) {
    if (st.offer.empty()) return;
    rt::ExternalDragRequest<AppMsg> request;
    request.paths = st.offer;
    request.label = "2 samples";
    request.on_finish = [](rt::ExternalDragResult r) { return AppMsg{AppMsg::Kind::DragFinished, r, {}}; };
    context.push(rt::Task<AppMsg>(typename rt::Task<AppMsg>::SetExternalDragPayload{std::move(request)}));
  };
  gr::NativeRunnerConfig config;
  // Every present is counted, but setup runs once, on the first frame only, guarded by `started`.
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    ++out.frames;
    if (started) return;
    started = true;
    window = &w;
    give_up = std::chrono::steady_clock::now() + std::chrono::seconds(s.guard_seconds);
    // Syncing makes sure the X server knows the window before the driver addresses it with
    // xdotool.
    gdk_display_sync(gdk_display_get_default());
    if (s.on_ui) s.on_ui(w);
    const std::string xid = xid_of(w);
    // The driver captures `s` and `driven` by reference; this stays valid because the thread is
    // joined after `run_app` returns.
    driver = std::thread([&, xid] {
      if (s.drive) s.drive(xid);
      driven = true;
    });
    // The poll runs every 20 ms on the UI thread; the heap-held callback deletes itself once it
    // answers true, which removes the source.
    g_timeout_add(20, [](gpointer data) -> gboolean {
      auto* poll = static_cast<std::function<bool()>*>(data);
      if (!(*poll)()) return G_SOURCE_CONTINUE;
      delete poll;
      return G_SOURCE_REMOVE;
    }, new std::function<bool()>([&] {
      // The window closes when `done` agrees, given whether the driver has finished, or once the
      // guard time has passed, whichever comes first.
      if (!(s.done(*window, driven.load()) || std::chrono::steady_clock::now() > give_up)) return false;
      gtk_window_close(static_cast<gr::GtkNativeWindow*>(window->window.get())->gtk_window());
      return true;
    }));
  };
  gr::NativeWindowOptions window_options;
  window_options.settings.title = "os integration window";
  window_options.settings.inner_size = gr::LogicalPair{400, 300};
  window_options.settings.file_drop = s.file_drop;
  // Blocks in the window's event loop until the poll closes the window.
  const auto result = gr::run_app(s.initial, std::move(options), window_options,
                                  gr::main_controller_factory<AppState, AppMsg>({app_update, app_view}),
                                  std::move(config));
  // The driver may outlive the window when the guard ends the run first, so it is joined here.
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  EXPECT_TRUE(started);
  return out;
}

}  // namespace os_app
