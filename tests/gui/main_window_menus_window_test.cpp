// The main window's overlays in a real window under Xvfb: the sample context
// menu, closed with Escape, and the job details popover, opened from the
// status bar's progress bar while a folder scan runs and closed with its "x".
// The window runs in-process through the launch's `run_main_window` over a
// real start-up state (generated WAV files in a temporary source folder),
// DejaVu Sans pinned. A driver thread clicks and presses keys with xdotool;
// each presented frame is probed on the UI thread (rectangles from the key
// record and the layout, colours read back from the frame).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "main_window_fixture.h"
#include "os_fixture.h"
#include "testing/child_process.h"

// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

using namespace main_window_test;
using namespace std::chrono_literals;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
using Rgba = std::array<std::uint8_t, 4>;
using Adapter = gr::ControllerPortAdapter<GuiApp, GuiMessage>;

bool near(const Rgba& px, int r, int g, int b, int tolerance = 10) {
  return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

std::string text_of(const Rgba& px) { return fmt::format("({}, {}, {})", px[0], px[1], px[2]); }

// Points 3 px inside each corner of a rectangle.
std::array<std::pair<float, float>, 4> inner_corners(const Rect& r) {
  return {{{r.x0 + 3, r.y0 + 3}, {r.x1 - 3, r.y0 + 3}, {r.x0 + 3, r.y1 - 3}, {r.x1 - 3, r.y1 - 3}}};
}

// What one presented frame showed.
struct Frame {
  Rect window{};
  std::optional<Rect> first_row, list, source_row, bar, popover;
  std::vector<Rect> menu_items;
  std::vector<Rgba> menu_corner_pixels;  // four per item, in item order
  Rgba popover_pixel{};
  bool menu_open = false, scanning = false, details_open = false;
  std::string status;
};

class FrameBoard {
 public:
  void publish(Frame f) {
    std::lock_guard lock(mutex_);
    frame_ = std::move(f);
    changed_.notify_all();
  }
  std::optional<Frame> wait_for(const std::function<bool(const Frame&)>& ok, std::chrono::milliseconds limit = 8s) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return frame_ && ok(*frame_); })) return std::nullopt;
    return frame_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Frame> frame_;
};

Frame probe(gr::GenericRuntimeWindow& w, const tree::KeyRecord& keys) {
  Frame f;
  auto& controller = static_cast<Adapter&>(*w.controller).controller();
  const auto& out = controller.window().layout_output;
  const GuiApp& app = controller.runtime()->state;
  auto rect_of = [&](std::uint64_t id) -> std::optional<Rect> {
    const Rect* r = out.rect_of(id);
    return r ? std::optional<Rect>(*r) : std::nullopt;
  };
  auto first_with = [&](std::string_view prefix) -> std::optional<Rect> {
    for (const auto& entry : keys.with_prefix(prefix))
      if (auto r = rect_of(entry.id)) return r;
    return std::nullopt;
  };
  f.window = controller.window().viewport;
  f.menu_open = app.context_menu.has_value();
  f.scanning = app.job.has_value();
  f.details_open = app.job_details_open;
  f.status = app.status;
  f.first_row = first_with("sample-row-hit-");
  f.list = rect_of(gui_app::sample_browser_view::kListScrollId);
  // The last source: the one still to be scanned.
  for (const auto& entry : keys.with_prefix("source-row-"))
    if (auto r = rect_of(entry.id)) f.source_row = r;
  f.bar = tree::key_rect(keys, out, "bottom-status-progress-bar");
  f.popover = tree::key_rect(keys, out, "bottom-job-details-popover");
  auto& gpu = static_cast<gr::GlGpuBackend&>(*w.gpu);
  auto read = [&](float x, float y) {
    return gpu.read_surface_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  };
  for (const auto& item : keys.with_prefix("browser-context-")) {
    if (item.key == "browser-context-dismiss") continue;
    const std::optional<Rect> r = rect_of(item.id);
    if (!r) continue;
    f.menu_items.push_back(*r);
    for (const auto& [x, y] : inner_corners(*r)) f.menu_corner_pixels.push_back(read(x, y));
  }
  // The popover's bottom padding: its own fill, no text over it.
  if (f.popover) f.popover_pixel = read(f.popover->x0 + 40.0f, f.popover->y1 - 3.0f);
  return f;
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return os_test::run(args);
}

void click(const std::string& xid, float x, float y, int button = 1) {
  EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num(x), num(y)}));
  EXPECT_TRUE(xdotool({"click", std::to_string(button)}));
}

// The main window over `app`, as the program runs it, until `drive` (on its
// own thread, given the window's X id) returns.
void run_window(GuiApp app, const std::function<void(const std::string& xid, FrameBoard& board)>& drive) {
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  FrameBoard board;
  tree::KeyRecord keys;
  tree::ScopedKeyRecording recording(keys);
  std::thread driver;
  std::atomic<bool> finished{false};
  bool started = false;
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    board.publish(probe(w, keys));
    // Frames keep coming while the driver waits on them.
    w.window->request_redraw();
    if (started) return;
    started = true;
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
  EXPECT_TRUE(started);
}

// One event loop per process: each case runs in a child of its own.
bool ran_in_child() {
  if (ombrel_testing::child_case()) return false;
  const auto r = ombrel_testing::run_in_child("window");
  EXPECT_EQ(r.exit_code, 0) << r.output();
  return true;
}

TEST(MainWindowWindow, TheSampleMenuDrawsWholeInsideTheWindowAndEscapeRemovesIt) {
  if (ran_in_child()) return;
  StartupRig rig({.files = 40});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  run_window(std::move(*loaded), [](const std::string& xid, FrameBoard& board) {
    auto ready = board.wait_for([](const Frame& f) { return f.first_row && f.list; });
    ASSERT_TRUE(ready);
    const Rect row = *ready->first_row;
    const Rect window = ready->window;
    struct Case {
      const char* name;
      float x, y;
    };
    // A row near the list's top, and one at the window's bottom-right
    // corner, where the menu is turned back inside.
    const Case cases[] = {{"first row", row.x0 + 40.0f, (row.y0 + row.y1) / 2.0f},
                          {"bottom right", ready->list->x1 - 30.0f, ready->list->y1 - 8.0f}};
    EXPECT_TRUE(xdotool({"windowfocus", "--sync", xid}));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      click(xid, c.x, c.y, 3);
      auto open = board.wait_for([](const Frame& f) { return f.menu_open && f.menu_items.size() == 2; });
      ASSERT_TRUE(open);
      // Every corner of every item lies in the window and reads back the
      // item's fill: the whole menu is drawn.
      for (std::size_t i = 0; i < open->menu_items.size(); ++i) {
        const Rect& item = open->menu_items[i];
        EXPECT_GE(item.x0, window.x0);
        EXPECT_GE(item.y0, window.y0);
        EXPECT_LE(item.x1, window.x1);
        EXPECT_LE(item.y1, window.y1);
        for (std::size_t k = 0; k < 4; ++k) {
          const Rgba& px = open->menu_corner_pixels[i * 4 + k];
          EXPECT_TRUE(near(px, 30, 31, 31)) << "item " << i << " corner " << k << " " << text_of(px);
        }
      }
      EXPECT_TRUE(xdotool({"key", "Escape"}));
      auto closed = board.wait_for([](const Frame& f) { return !f.menu_open && f.menu_items.empty(); });
      ASSERT_TRUE(closed) << "Escape left the menu open";
    }
  });
}

// The scan lists names without opening the files, so one-byte files do; it
// must last long enough for two clicks.
constexpr std::size_t kBigSource = 20000;

TEST(MainWindowWindow, TheProgressBarOpensTheJobPopoverDuringAScanAndItsXClosesIt) {
  if (ran_in_child()) return;
  // A small first source, shown at start, and a second of 2,000 files that
  // is scanned when it is chosen.
  StartupRig rig({.files = 3});
  const fs::path big = rig.source_root().parent_path() / "big";
  fs::create_directories(big);
  for (std::size_t i = 0; i < kBigSource; ++i) std::ofstream(big / fmt::format("s{:05}.wav", i)).put('\0');
  auto config = ombrel::config::load_config();
  ASSERT_TRUE(config);
  config->sources.push_back({"big", big});
  ASSERT_TRUE(ombrel::config::save_config(*config));
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  run_window(std::move(*loaded), [](const std::string& xid, FrameBoard& board) {
    auto ready = board.wait_for([](const Frame& f) { return f.source_row.has_value(); });
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready->bar) << "a progress bar with no job";
    // The bar appears at the status bar's right end (padding 12, 180 wide,
    // centred in the 30 px row). The scan is quick, so the pointer goes
    // there in the same command that chooses the second source, and the
    // click on the bar is all that is left once the scan shows.
    const Rect window = ready->window;
    const float bar_x = window.x1 - 12.0f - 90.0f, bar_y = window.y1 - 15.0f;
    const Rect source = *ready->source_row;
    EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num(source.x0 + 30.0f), num((source.y0 + source.y1) / 2.0f),
                         "click", "1", "mousemove", "--window", xid, num(bar_x), num(bar_y)}));
    auto scanning = board.wait_for([](const Frame& f) { return f.scanning && f.bar; });
    ASSERT_TRUE(scanning) << "no scan with its progress bar; status: "
                          << board.wait_for([](const Frame&) { return true; })->status;
    EXPECT_TRUE(xdotool({"click", "1"}));
    const Rect bar = *scanning->bar;
    EXPECT_EQ(bar, (Rect{window.x1 - 192.0f, window.y1 - 26.0f, window.x1 - 12.0f, window.y1 - 4.0f}));

    auto shown = board.wait_for([](const Frame& f) { return f.details_open && f.popover; });
    const auto last = board.wait_for([](const Frame&) { return true; });
    ASSERT_TRUE(shown) << "the popover did not open; scanning " << last->scanning << " open " << last->details_open
                       << " status: " << last->status;
    ASSERT_TRUE(shown->scanning);
    // Above the status bar's right end, 14 px in from the window's edge.
    const Rect p = *shown->popover;
    EXPECT_EQ(p, (Rect{window.x1 - 314.0f, window.y1 - 170.0f, window.x1 - 14.0f, window.y1 - 38.0f}));
    EXPECT_TRUE(near(shown->popover_pixel, 47, 47, 47, 4)) << text_of(shown->popover_pixel);

    // The "x" at the header's right end, inside the popover's padding of 8.
    EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num(p.x1 - 8.0f - 12.0f), num(p.y0 + 8.0f + 10.0f), "click", "1"}));
    auto closed = board.wait_for([](const Frame& f) { return !f.details_open && !f.popover; });
    ASSERT_TRUE(closed) << "the popover stayed";
    EXPECT_TRUE(closed->scanning) << "the scan ended before the x was clicked";
  });
}

}  // namespace
