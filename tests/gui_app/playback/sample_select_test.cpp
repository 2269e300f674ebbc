// Selecting samples: only the newest load counts, what a click does to the
// selection, and what a failed load or a missing device leaves.
#include <gtest/gtest.h>

#include "gui_app/metadata_tags/actions.h"
#include "playback_fixture.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
using testing::PlaybackRig;

TEST(SampleSelect, OnlyTheNewestLoadCountsAndPlays) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    PlaybackRig rig;
    const auto a = rig.wav("a.wav"), b = rig.wav("b.wav");
    std::vector<std::string> statuses;
    rig.send(m::SelectSample{a.string(), {}});
    statuses.push_back(rig.app->status);
    rig.send(m::SelectSample{b.string(), {}});
    statuses.push_back(rig.app->status);
    EXPECT_EQ(rig.app->loading_label, "b.wav");
    // Progress of the superseded load moves nothing; the current one's does.
    rig.send(m::SampleLoadProgress{1, 0.7f});
    EXPECT_EQ(rig.app->load_progress, 0.0f);
    rig.send(m::SampleLoadProgress{2, 0.4f});
    EXPECT_EQ(rig.app->load_progress, 0.4f);
    rig.finish_oldest_job();  // a.wav: stale
    statuses.push_back(rig.app->status);
    EXPECT_EQ(rig.app->sample_load.state, SampleLoadState::Phase::Loading);
    rig.finish_oldest_job();  // b.wav plays
    statuses.push_back(rig.app->status);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Loading a.wav", "Loading b.wav", "Loading b.wav", "Playing b.wav"}));
    EXPECT_EQ(rig.app->sample_load, (SampleLoadState{SampleLoadState::Phase::Idle, 2, 3}));
    EXPECT_FALSE(rig.app->loading_label);
    EXPECT_TRUE(rig.app->waveform.playing);
    EXPECT_EQ(rig.app->waveform.loaded->path, b);
    EXPECT_EQ(rig.app->play_span, (std::pair{0.0f, 1.0f}));
    EXPECT_EQ(testing::action_lines(capture),
              (std::vector<std::string>{"browser.select_sample a.wav load_queued",
                                        "browser.select_sample b.wav load_queued",
                                        "browser.sample_load.finish a.wav stale",
                                        "browser.sample_load.finish b.wav playing"}));
    return;
  }
  testing::expect_logged_child_passes("newest");
}

TEST(SampleSelect, ALoadErrorKeepsThePreviousSampleStopped) {
  PlaybackRig rig;
  const auto a = rig.wav("a.wav");
  const auto broken = rig.dir / "broken.wav";
  testing::write_text(broken, "RIFF not really");
  rig.load(a);
  ASSERT_TRUE(rig.app->waveform.playing);
  rig.send(m::SelectSample{broken.string(), {}});
  // The playback stopped when the load was queued, before its outcome.
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_FALSE(rig.app->waveform.playhead);
  EXPECT_FALSE(rig.app->play_span);
  rig.finish_oldest_job();
  EXPECT_TRUE(rig.app->status.starts_with("Could not load sample: ")) << rig.app->status;
  EXPECT_EQ(rig.app->waveform.loaded->path, a);
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_EQ(rig.app->sample_load.state, SampleLoadState::Phase::Idle);
}

TEST(SampleSelect, ClicksChangeTheSelectionAndTheTagEditorOnlyWithTheFocus) {
  PlaybackRig rig;
  const auto a = rig.wav("a.wav"), b = rig.wav("b.wav");
  rig.show_in_browser({a, b});
  rig.send(m::SelectSample{a.string(), {}});
  EXPECT_EQ(rig.app->browser.focused_file, a.string());
  rig.app->tag_entry = "kic";
  rig.app->staged_tags = {"drum"};
  // The same file again: the focus stays, so the editor keeps its text.
  rig.send(m::SelectSample{a.string(), {}});
  EXPECT_EQ(rig.app->tag_entry, "kic");
  rig.send(m::SelectSample{b.string(), {}});
  EXPECT_EQ(rig.app->tag_entry, "");
  // A Ctrl click that takes the file out of the selection still loads it.
  rig.send(m::SelectSample{a.string(), {.control = true}});
  ASSERT_TRUE(rig.app->browser.selected_files.contains(a.string()));
  rig.send(m::SelectSample{a.string(), {.control = true}});
  EXPECT_FALSE(rig.app->browser.selected_files.contains(a.string()));
  EXPECT_EQ(rig.jobs.size(), 5u);
  EXPECT_EQ(rig.app->loading_label, "a.wav");
  EXPECT_TRUE(rig.app->staged_tags.empty());
}

TEST(SampleSelect, WithoutADeviceTheSampleStillLoads) {
  PlaybackRig rig;
  rig.backend = testing::host_without_devices();
  const auto a = rig.wav("a.wav");
  rig.load(a);
  EXPECT_TRUE(rig.app->status.starts_with("Loaded a.wav | playback unavailable: ")) << rig.app->status;
  EXPECT_EQ(rig.app->waveform.loaded->path, a);
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_FALSE(rig.app->player);
}

}  // namespace
}  // namespace ombrel::gui_app
