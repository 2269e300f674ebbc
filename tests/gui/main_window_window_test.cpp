// The main window in a real window under Xvfb, run in-process through the
// launch's own `run_main_window` over a real start-up state (a temporary
// configuration with a source folder of generated WAV files), DejaVu Sans
// pinned. A driver thread moves the pointer and presses keys with xdotool
// while every presented frame is probed on the UI thread: rectangles come
// from the key record and the window's layout, colours from the frame read
// back with glReadPixels.
#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "main_window_window.h"

namespace {

using namespace main_window_test;
using namespace std::chrono_literals;
namespace layout = gui_app::layout;

// What one presented frame showed, as the driver reads it.
struct Frame {
  int number = 0;
  std::optional<Rect> stop, loop, first_row, list, splitter, menu_item, window, progress, popover;
  Rgba stop_pixel{}, loop_pixel{}, menu_pixel{};
  bool loaded = false;
  bool loop_enabled = false;
  bool menu_open = false;
  bool popover_open = false;
  float pane_width = 0.0f;
  std::size_t rows_built = 0;
  std::size_t rows_in_view = 0;  // built rows that intersect the list's viewport
  std::uint64_t first_built = 0;
  std::vector<Rect> menu_items;
};

Rgba pixel(gr::GlGpuBackend& gpu, float x, float y) {
  return gpu.read_surface_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

// The icon of a transport button: a 16 px square centred on the button.
Rect icon_square(const Rect& button) {
  const float x0 = button.x0 + (button.width() - 16.0f) / 2.0f, y0 = button.y0 + (button.height() - 16.0f) / 2.0f;
  return Rect{x0, y0, x0 + 16.0f, y0 + 16.0f};
}

Frame probe(gr::GenericRuntimeWindow& w, const tree::KeyRecord& keys, int number) {
  Frame f;
  f.number = number;
  auto& controller = static_cast<Adapter&>(*w.controller).controller();
  const auto& out = controller.window().layout_output;
  GuiApp& app = controller.runtime()->state;
  auto by_id = [&](std::uint64_t id) -> std::optional<Rect> {
    const Rect* r = out.rect_of(id);
    return r ? std::optional<Rect>(*r) : std::nullopt;
  };
  f.stop = by_id(layout::kTransportStopId);
  f.loop = by_id(layout::kTransportLoopId);
  f.list = by_id(gui_app::sample_browser_view::kListScrollId);
  f.splitter = tree::key_rect(keys, out, "folder-browser-splitter-handle");
  f.window = controller.window().viewport;
  f.progress = tree::key_rect(keys, out, "bottom-status-progress-bar");
  f.popover = tree::key_rect(keys, out, "bottom-job-details-popover");
  f.popover_open = app.job_details_open;
  f.loaded = layout::sample_loaded(app);
  f.loop_enabled = app.loop_enabled;
  f.menu_open = app.context_menu.has_value();
  f.pane_width = app.folder_pane_width;
  f.first_built = app.browser.file_list_offset;
  const auto hits = keys.with_prefix("sample-row-hit-");
  f.rows_built = hits.size();
  for (const auto& hit : hits) {
    const Rect* r = out.rect_of(hit.id);
    if (r == nullptr) continue;
    if (!f.first_row) f.first_row = *r;
    // Rows are laid out where they show, scrolled with the list.
    if (f.list && r->y1 > f.list->y0 && r->y0 < f.list->y1) ++f.rows_in_view;
  }
  for (const auto& item : keys.with_prefix("browser-context-")) {
    if (const Rect* r = out.rect_of(item.id)) f.menu_items.push_back(*r);
  }
  auto& gpu = static_cast<gr::GlGpuBackend&>(*w.gpu);
  if (f.stop) {
    const Rect s = icon_square(*f.stop);
    f.stop_pixel = pixel(gpu, s.x0 + 8.0f, s.y0 + 8.0f);  // the middle of the 8 x 8 square
  }
  if (f.loop) {
    const Rect s = icon_square(*f.loop);
    f.loop_pixel = pixel(gpu, s.x0 + 11.0f, s.y0 + 5.0f);  // inside the upper arrowhead
  }
  if (!f.menu_items.empty()) {
    const Rect& item = f.menu_items.front();
    f.menu_item = item;
    f.menu_pixel = pixel(gpu, item.x1 - 6.0f, (item.y0 + item.y1) / 2.0f);
  }
  return f;
}

using Board = FrameBoard<Frame>;

std::function<Frame(gr::GenericRuntimeWindow&, const tree::KeyRecord&)> numbered_probe() {
  return [n = 0](gr::GenericRuntimeWindow& w, const tree::KeyRecord& keys) mutable { return probe(w, keys, ++n); };
}

TEST(MainWindowWindow, TitleAndTransportButtonsFollowTheLoadedSampleAndLoop) {
  if (ran_in_child()) return;
  StartupRig rig({.files = 3});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  run_window<Frame>(std::move(*loaded), numbered_probe(), [](const std::string& xid, Board& board) {
    // The window carries the program's title.
    const auto found = os_test::capture({"xdotool", "search", "--sync", "--name", "^Ombrel - alpha$"});
    EXPECT_NE(found.out.find(xid), std::string::npos) << found.out;

    auto unloaded = board.wait_for([](const Frame& f) { return f.stop && f.first_row; });
    ASSERT_TRUE(unloaded);
    EXPECT_FALSE(unloaded->loaded);
    EXPECT_TRUE(near(unloaded->stop_pixel, 145, 145, 145)) << text_of(unloaded->stop_pixel);
    EXPECT_TRUE(near(unloaded->loop_pixel, 238, 238, 238)) << text_of(unloaded->loop_pixel);

    // A click on a sample row loads it: the stop square turns light.
    const Rect row = *unloaded->first_row;
    click(xid, row.x0 + 40.0f, (row.y0 + row.y1) / 2.0f);
    auto after_load = board.wait_for([](const Frame& f) { return f.loaded && near(f.stop_pixel, 238, 238, 238); });
    EXPECT_TRUE(after_load) << text_of(board.last().stop_pixel) << " loaded " << board.last().loaded;

    // Loop on: its arrowheads turn orange.
    const Rect loop = *unloaded->loop;
    click(xid, (loop.x0 + loop.x1) / 2.0f, (loop.y0 + loop.y1) / 2.0f);
    auto looped = board.wait_for([](const Frame& f) { return f.loop_enabled && near(f.loop_pixel, 255, 160, 82); });
    EXPECT_TRUE(looped) << text_of(board.last().loop_pixel) << " loop " << board.last().loop_enabled;
  });
}

TEST(MainWindowWindow, SampleContextMenuDrawsInsideTheWindowAndGoesAway) {
  if (ran_in_child()) return;
  StartupRig rig({.files = 40});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  run_window<Frame>(std::move(*loaded), numbered_probe(), [](const std::string& xid, Board& board) {
    auto ready = board.wait_for([](const Frame& f) { return f.first_row && f.list; });
    ASSERT_TRUE(ready);
    const Rect row = *ready->first_row;
    const Rect window = *ready->window;

    struct Case {
      const char* name;
      float x, y;
    };
    // Right-clicks on sample rows: near the list's top left, and near the
    // window's bottom-right corner, where the menu turns back inside.
    const Case cases[] = {{"top", row.x0 + 40.0f, (row.y0 + row.y1) / 2.0f},
                          {"bottom right", ready->list->x1 - 40.0f, ready->list->y1 - 8.0f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      click(xid, c.x, c.y, 3);
      auto open = board.wait_for([](const Frame& f) { return f.menu_open && !f.menu_items.empty(); });
      ASSERT_TRUE(open);
      for (const Rect& item : open->menu_items) {
        EXPECT_GE(item.x0, window.x0);
        EXPECT_GE(item.y0, window.y0);
        EXPECT_LE(item.x1, window.x1);
        EXPECT_LE(item.y1, window.y1);
      }
      EXPECT_TRUE(near(open->menu_pixel, 30, 31, 31, 10)) << text_of(open->menu_pixel);
      // A click beside the menu dismisses it.
      click(xid, window.x0 + 20.0f, window.y0 + 60.0f);
      auto closed = board.wait_for([](const Frame& f) { return !f.menu_open && f.menu_items.empty(); });
      EXPECT_TRUE(closed);
    }
  });
}

TEST(MainWindowWindow, WheelKeepsRowsAppearingAndTheSplitterStopsAtItsLimits) {
  if (ran_in_child()) return;
  StartupRig rig({.files = 1000});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  run_window<Frame>(std::move(*loaded), numbered_probe(), [](const std::string& xid, Board& board) {
    auto ready = board.wait_for([](const Frame& f) { return f.list && f.splitter && f.rows_in_view > 0; });
    ASSERT_TRUE(ready);
    const Rect list = *ready->list;
    EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num((list.x0 + list.x1) / 2.0f), num((list.y0 + list.y1) / 2.0f)}));
    // Far past the first window of rows: every step still shows rows.
    std::uint64_t offset = ready->first_built;
    for (int batch = 0; batch < 6; ++batch) {
      EXPECT_TRUE(xdotool({"click", "--repeat", "15", "--delay", "5", "5"}));
      auto moved = board.wait_for([&](const Frame& f) { return f.first_built > offset && f.rows_in_view > 0; });
      ASSERT_TRUE(moved) << "batch " << batch << " offset " << board.last().first_built << " in view "
                         << board.last().rows_in_view;
      offset = moved->first_built;
    }
    // Beyond the 132 rows first built.
    EXPECT_GT(offset, 132u);

    // The splitter drag: the pane width stops at 180 and at 420.
    const Rect s = *ready->splitter;
    const float y = (s.y0 + s.y1) / 2.0f;
    EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num((s.x0 + s.x1) / 2.0f), num(y)}));
    EXPECT_TRUE(xdotool({"mousedown", "1"}));
    for (const auto& [x, width] : {std::pair{20.0f, 180.0f}, std::pair{900.0f, 420.0f}}) {
      EXPECT_TRUE(xdotool({"mousemove", "--window", xid, num(x), num(y)}));
      auto resized = board.wait_for([w = width](const Frame& f) { return f.pane_width == w; });
      EXPECT_TRUE(resized) << "to x " << x << ": width " << board.last().pane_width;
    }
    EXPECT_TRUE(xdotool({"mouseup", "1"}));
  });
}

}  // namespace
