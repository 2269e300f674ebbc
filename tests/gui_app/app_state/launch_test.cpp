// The launch's pure pieces: the argument tests, the time text, the frame
// tick predicate and the main window's settings.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui_app/launch/launch.h"

namespace ombrel::gui_app::launch {
namespace {

// Each case gives a full argument vector and the two flags expected from it. The flags match only
// in exact lower case, with one or two dashes and no "=value".
TEST(Launch, ArgumentTests) {
  struct Case {
    std::vector<std::string> args;
    bool log;
    bool debug_layout;
  };
  const std::vector<Case> cases = {
      {{"ombrel"}, false, false},
      {{"ombrel", "-log"}, true, false},
      {{"ombrel", "--log"}, true, false},
      {{"ombrel", "-LOG"}, false, false},
      {{"ombrel", "-log=1"}, false, false},
      {{"ombrel", "x", "y", "-log"}, true, false},
      {{"-log"}, true, false},  // the program path counts like any argument
      {{"ombrel", "--debug-layout"}, false, true},
      {{"ombrel", "-debug-layout", "--log"}, true, true},
      {{"ombrel", "--Debug-Layout"}, false, false},
  };
  for (const auto& c : cases) {
    // The trace shows only the last argument, which is enough to tell the cases apart.
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(args_request_log_console(c.args), c.log);
    EXPECT_EQ(args_request_debug_layout(c.args), c.debug_layout);
  }
}

// The text counts 100 ns intervals from 1601. The Unix epoch lies 11644473600 s later, which is
// 116444736000000000 intervals, and one microsecond adds 10 more.
TEST(Launch, TimeTextCountsFrom1601) {
  EXPECT_EQ(system_time_text(std::chrono::system_clock::time_point{}), "SystemTime { intervals: 116444736000000000 }");
  EXPECT_EQ(system_time_text(std::chrono::system_clock::time_point{std::chrono::microseconds(1)}),
            "SystemTime { intervals: 116444736000000010 }");
}

TEST(Launch, FrameTicksAndTheMainWindow) {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  // A fresh state asks for no frame ticks; each field set below switches them on in turn.
  EXPECT_FALSE(needs_frame_tick(app));
  app.volume_persist_deadline = std::chrono::steady_clock::now();
  EXPECT_TRUE(needs_frame_tick(app));
  app.volume_persist_deadline.reset();
  app.loading_label = "kick.wav";
  EXPECT_TRUE(needs_frame_tick(app));
  app.browser.drag.value = folder_browser::DragPayload::Extraction{"/x.wav"};
  // The loading label alone asked for ticks, but a held extraction drag suppresses them.
  EXPECT_FALSE(needs_frame_tick(app));  // a held drag pauses the load's ticks
  // A non-zero extract flash brings the ticks back even while the drag is still held.
  app.waveform.extract_flash = 3;
  EXPECT_TRUE(needs_frame_tick(app));

  const auto settings = main_window_settings();
  EXPECT_EQ(settings.title, "Ombrel - alpha");
  EXPECT_EQ(settings.inner_size, (corvane::gui_runtime::native_plume::generic_runtime::LogicalPair{960, 540}));
  EXPECT_EQ(settings.min_inner_size, (corvane::gui_runtime::native_plume::generic_runtime::LogicalPair{640, 360}));
  // Passing true, the debug-layout choice, shows up as debug_layout 1.
  const auto options = main_window_options(true);
  EXPECT_EQ(options.debug_layout, 1);
  EXPECT_EQ(options.retained_surface_capacity, 64u);
  EXPECT_EQ(options.target_frame_rate, 120u);
  ASSERT_EQ(options.fonts.font_paths.size(), 1u);
  EXPECT_EQ(options.fonts.font_paths[0].filename(), "FORCED SQUARE.ttf");
}

}  // namespace
}  // namespace ombrel::gui_app::launch
