// The waveform pane's actions on the application: a click plays from there,
// a dragged play range moves a running loop, the envelope follows every
// action, and the play range dragged out becomes a new file.
#include <gtest/gtest.h>

#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/playback/handlers.h"
#include "playback_fixture.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fs = std::filesystem;
using testing::PlaybackRig;
using K = waveform::WaveformMessageKind;

// Packs a waveform event: the kind as a byte, arg as the target, a zero field, the ratio value and
// the x, y point.
GuiMessage wave(K kind, float value, std::uint8_t arg = 0, float x = 0, float y = 0) {
  return m::Waveform{waveform::WaveformMessage{static_cast<std::uint8_t>(kind), arg, 0, value, x, y}};
}
// A drag over the canvas from `from` to `to` on a target.
std::vector<GuiMessage> drag(float from, float to, std::uint8_t target = 0) {
  // Target 0 is the play range; the tests pass 1 for the edit selection.
  return {wave(K::BeginSelection, from, target), wave(K::DragPointerMoved, to), wave(K::FinishSelection, to)};
}
void send_all(PlaybackRig& rig, std::vector<GuiMessage> messages) {
  for (auto& message : messages) rig.send(std::move(message));
}

// A click is Begin and Finish at one point: playback runs from there to the end and the play
// request is consumed. The cases then run in order on one looping playback, each starting from the
// span the previous one left.
TEST(WaveformActions, AClickPlaysFromThereAndTheLoopFollowsTheRange) {
  PlaybackRig rig;
  rig.load(rig.wav("kick.wav"));
  send_all(rig, {wave(K::BeginSelection, 0.25f), wave(K::FinishSelection, 0.25f)});
  EXPECT_EQ(rig.app->status, "Playing kick.wav from 25.0%");
  EXPECT_EQ(rig.app->play_span, (std::pair{0.25f, 1.0f}));
  EXPECT_FALSE(rig.app->waveform.play_request);

  rig.app->loop_enabled = true;
  ASSERT_TRUE(playback::play_loaded_sample(*rig.app, 0.0f, 1.0f, std::nullopt));
  struct Case {
    const char* name;
    std::vector<GuiMessage> messages;
    bool loop;
    std::pair<float, float> span;
  };
  std::vector<Case> cases;
  cases.push_back({"a dragged range moves the loop", drag(0.2f, 0.6f), true, {0.2f, 0.6f}});
  // 0.20005 lies within 0.0001 of the current 0.2 and the end is unchanged, so no re-target
  // happens.
  cases.push_back({"a move of at most 0.0001 keeps it", drag(0.20005f, 0.6f), true, {0.2f, 0.6f}});
  cases.push_back({"the edit selection does not", drag(0.3f, 0.5f, 1), true, {0.2f, 0.6f}});
  cases.push_back({"nor with the loop off", drag(0.1f, 0.4f), false, {0.2f, 0.6f}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.app->loop_enabled = c.loop;
    send_all(rig, std::move(c.messages));
    ASSERT_TRUE(rig.app->play_span);
    EXPECT_NEAR(rig.app->play_span->first, c.span.first, 1e-6);
    EXPECT_NEAR(rig.app->play_span->second, c.span.second, 1e-6);
  }
  EXPECT_EQ(rig.app->status, "Loop range updated | kick.wav");
}

// The envelope version must rise on each of begin, move and finish, even when the drag is on the
// edit selection.
TEST(WaveformActions, TheEnvelopeIsPublishedAfterEveryAction) {
  PlaybackRig rig;
  rig.load(rig.wav("kick.wav"));
  auto version = rig.app->player->envelope->version();
  for (auto message : drag(0.3f, 0.5f, 1)) {
    rig.send(std::move(message));
    const auto now = rig.app->player->envelope->version();
    EXPECT_GT(now, version);
    version = now;
  }
}

// Runs in a child with debug logging; the capture starts after the range 0.25..0.5 is drawn, so
// only the export steps are logged.
TEST(WaveformActions, ThePlayRangeDraggedOutBecomesANewFile) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    PlaybackRig rig;
    const auto kick = rig.wav("kick.wav");
    rig.load(kick);
    send_all(rig, drag(0.25f, 0.5f));
    rig.jobs.clear();
    slog::CaptureGuard capture;
    // No folder selected: the drag does not begin.
    rig.send(wave(K::SelectionExportDrag, 0, 0, 10, 20));
    EXPECT_EQ(rig.app->status, "Select a folder before dragging a range");
    EXPECT_FALSE(rig.app->waveform.drag);
    rig.send(wave(K::SelectionExportDrag, 2));

    rig.show_in_browser({kick});
    // A pointer move with no drag under way logs nothing.
    rig.send(wave(K::DragPointerMoved, 0.3f));  // no event
    rig.send(wave(K::SelectionExportDrag, 0, 0, 10, 20));
    // The range is written beside the source as <name>_extraction.wav, flashed for
    // kExtractFlashTicks ticks and added to the folder listing, which now holds two files.
    const auto extracted = rig.dir / "kick_extraction.wav";
    EXPECT_TRUE(fs::exists(extracted));
    EXPECT_EQ(rig.app->status, "Dragging kick_extraction.wav");
    EXPECT_EQ(rig.app->waveform.extract_flash, waveform::kExtractFlashTicks);
    const auto* folder = folder_browser::find_folder_entry(*rig.app->browser.tree.front(), rig.dir.path().string());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->files.size(), 2u);
    EXPECT_FALSE(rig.app->browser.drag.is_none());
    // Ending clears the browser's drag payload.
    rig.send(wave(K::SelectionExportDrag, 2));
    EXPECT_TRUE(rig.app->browser.drag.is_none());
    EXPECT_EQ(testing::action_lines(capture),
              (std::vector<std::string>{
                  "waveform.selection_drag.start  error [Select a folder before dragging a range]",
                  "waveform.selection_export_drag.end  applied",
                  "waveform.selection_drag.start  success",
                  "waveform.selection_export_drag.begin  applied",
                  "waveform.selection_export_drag.end  applied",
              }));
    return;
  }
  testing::expect_logged_child_passes("export");
}

}  // namespace
}  // namespace ombrel::gui_app
