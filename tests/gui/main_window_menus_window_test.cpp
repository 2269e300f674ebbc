// The main window's overlays in a real window under Xvfb: the sample context
// menu, closed with Escape, and the job details popover, opened from the
// status bar's progress bar while a folder scan runs and closed with its "x".
// The window runs in-process through the launch's `run_main_window` over a
// real start-up state (generated WAV files in a temporary source folder),
// DejaVu Sans pinned. A driver thread clicks and presses keys with xdotool;
// each presented frame is probed on the UI thread (rectangles from the key
// record and the layout, colours read back from the frame).
#include <fstream>

#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "main_window_window.h"

namespace {

using namespace main_window_test;
using namespace std::chrono_literals;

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
  for (const auto& item : keys.with_prefix("browser-context-")) {
    if (item.key == "browser-context-dismiss") continue;
    const std::optional<Rect> r = rect_of(item.id);
    if (!r) continue;
    f.menu_items.push_back(*r);
    for (const auto& [x, y] : inner_corners(*r)) f.menu_corner_pixels.push_back(pixel(w, x, y));
  }
  // The popover's bottom padding: its own fill, no text over it.
  if (f.popover) f.popover_pixel = pixel(w, f.popover->x0 + 40.0f, f.popover->y1 - 3.0f);
  return f;
}

using Board = FrameBoard<Frame>;

// Frames are asked for without input: the scan's progress shows unprompted.
void run(GuiApp app, const std::function<void(const std::string& xid, Board& board)>& drive) {
  run_window<Frame>(std::move(app), probe, drive, true);
}

TEST(MainWindowWindow, TheSampleMenuDrawsWholeInsideTheWindowAndEscapeRemovesIt) {
  if (ran_in_child()) return;
  StartupRig rig({.files = 40});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  run(std::move(*loaded), [](const std::string& xid, Board& board) {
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
          EXPECT_TRUE(near(px, 30, 31, 31, 10)) << "item " << i << " corner " << k << " " << text_of(px);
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
  run(std::move(*loaded), [](const std::string& xid, Board& board) {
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
