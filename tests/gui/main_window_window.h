// What the real-window tests of the main window share: the window run
// in-process through the launch's own `run_main_window` (DejaVu Sans pinned),
// each presented frame probed on the UI thread into a caller's frame record,
// a driver thread that waits on those frames and drives the window with
// xdotool, and one child process per case (one event loop per process).
#pragma once

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "main_window_fixture.h"
#include "os_fixture.h"
#include "testing/child_process.h"

// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace main_window_test {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
using Rgba = std::array<std::uint8_t, 4>;
using Adapter = gr::ControllerPortAdapter<GuiApp, GuiMessage>;

inline bool near(const Rgba& px, int r, int g, int b, int tolerance = 6) {
  return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

inline std::string text_of(const Rgba& px) { return fmt::format("({}, {}, {})", px[0], px[1], px[2]); }

inline Rgba pixel(gr::GenericRuntimeWindow& w, float x, float y) {
  return static_cast<gr::GlGpuBackend&>(*w.gpu).read_surface_pixel(static_cast<std::uint32_t>(x),
                                                                    static_cast<std::uint32_t>(y));
}

// The last probed frame, shared between the UI thread and the driver.
template <class Frame>
class FrameBoard {
 public:
  void publish(Frame f) {
    std::lock_guard lock(mutex_);
    frame_ = std::move(f);
    changed_.notify_all();
  }
  // Waits until a frame satisfies `ok`; that frame, or none after `limit`.
  std::optional<Frame> wait_for(const std::function<bool(const Frame&)>& ok,
                                std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return frame_ && ok(*frame_); })) return std::nullopt;
    return frame_;
  }
  Frame last() {
    std::lock_guard lock(mutex_);
    return frame_.value_or(Frame{});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Frame> frame_;
};

inline bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return os_test::run(args);
}

inline std::string num(float v) { return std::to_string(static_cast<int>(v)); }

inline void click(const std::string& xid, float x, float y, int button = 1) {
  EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num(x), num(y)}));
  EXPECT_TRUE(xdotool({"click", std::to_string(button)}));
}

// The main window over `app` until `drive` (on its own thread, given the
// window's X id and the board) returns. `probe` runs after every present
// with the key record of the last rebuild; with `keep_drawing` a redraw is
// asked after each, so frames come without input.
template <class Frame>
void run_window(GuiApp app, const std::function<Frame(gr::GenericRuntimeWindow&, const tree::KeyRecord&)>& probe,
                const std::function<void(const std::string& xid, FrameBoard<Frame>& board)>& drive,
                bool keep_drawing = false) {
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  FrameBoard<Frame> board;
  tree::KeyRecord keys;
  tree::ScopedKeyRecording recording(keys);
  std::thread driver;
  std::atomic<bool> finished{false};
  int frames = 0;
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    board.publish(probe(w, keys));
    if (keep_drawing) w.window->request_redraw();
    if (++frames > 1) return;
    gdk_display_sync(gdk_display_get_default());
    GtkWindow* gw = static_cast<gr::GtkNativeWindow*>(w.window.get())->gtk_window();
    const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gw))));
    driver = std::thread([&, xid] {
      drive(xid, board);
      finished = true;
    });
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* poll = static_cast<std::function<bool()>*>(data);
          if (!(*poll)()) return G_SOURCE_CONTINUE;
          delete poll;
          return G_SOURCE_REMOVE;
        },
        new std::function<bool()>([&finished, gw] {
          if (!finished) return false;
          gtk_window_close(gw);
          return true;
        }));
  };
  const auto result = gui_app::launch::run_main_window(std::move(app), false, std::move(config));
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  EXPECT_GT(frames, 0);
}

// True in the parent, which has run the case in a child and checked it.
inline bool ran_in_child() {
  if (ombrel_testing::child_case()) return false;
  const auto r = ombrel_testing::run_in_child("window");
  EXPECT_EQ(r.exit_code, 0) << r.output();
  return true;
}

}  // namespace main_window_test
