// Play, stop and loop on the loaded sample, and the frame tick that follows
// the player: the start grace, completion, loop recovery and the animations.
#include <gtest/gtest.h>

#include "config/config_io.h"
#include "gui_app/launch/launch.h"
#include "gui_app/playback/handlers.h"
#include "playback_fixture.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
using testing::PlaybackRig;
using Span = std::pair<float, float>;
using namespace std::chrono_literals;

// Each case sets the loop flag and an optional play range, then calls play_loaded_sample with
// start, end and playhead. With loop on and a non-empty range, the span is the range and the head
// is the playhead when it lies inside, else the range start: 0.4 in 0.2..0.6 stays, 0.8 falls back
// to 0.2. With loop off, start..end plays from start, and an end below the start collapses to
// {0.5, 0.5}.
TEST(Transport, TheLoopRegionComesFromThePlayRange) {
  struct Case {
    const char* name;
    bool loop;
    std::optional<Span> play_range;
    float start, end;
    std::optional<float> playhead;
    Span span;
    float head;
  };
  const Case cases[] = {
      {"loop without a range loops the file from the start", true, std::nullopt, 0.3f, 0.7f, std::nullopt, {0, 1}, 0.3f},
      {"a zero range counts as none", true, Span{0.25f, 0.25f}, 0.0f, 1.0f, std::nullopt, {0, 1}, 0.0f},
      {"a range loops from the playhead", true, Span{0.2f, 0.6f}, 0.2f, 0.6f, 0.4f, {0.2f, 0.6f}, 0.4f},
      {"a playhead outside starts at the region", true, Span{0.2f, 0.6f}, 0.2f, 0.6f, 0.8f, {0.2f, 0.6f}, 0.2f},
      {"once plays start..end from the start", false, Span{0.2f, 0.6f}, 0.3f, 0.7f, 0.9f, {0.3f, 0.7f}, 0.3f},
      {"an end before the start is the start", false, std::nullopt, 0.5f, 0.1f, std::nullopt, {0.5f, 0.5f}, 0.5f},
  };
  PlaybackRig rig;
  rig.load(rig.wav("a.wav"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.app->loop_enabled = c.loop;
    // Cleared on every pass because the rig is shared, so a range from an earlier case cannot
    // apply to a case that has none.
    rig.app->waveform.play_range.reset();
    if (c.play_range) rig.app->waveform.play_range = audio::new_edit_selection(c.play_range->first, c.play_range->second);
    auto played = playback::play_loaded_sample(*rig.app, c.start, c.end, c.playhead);
    ASSERT_TRUE(played) << played.error();
    EXPECT_EQ(rig.app->play_span, c.span);
    EXPECT_EQ(rig.app->waveform.playhead, c.head);
    // The first marker and the pointer ratio must carry the same head as the playhead.
    EXPECT_EQ(rig.app->waveform.markers[0], c.head);
    EXPECT_EQ(rig.app->waveform.pointer_ratio, c.head);
    EXPECT_EQ(rig.app->player->looping, c.loop);
  }
}

// Toggling the loop re-targets a running playback: off at 0.8 in the 0.2..0.9 range leaves a
// one-shot from about 0.8 to 0.9, and a re-target that fails turns the loop flag back off.
TEST(Transport, ToggleLoopRetargetsTheRunningPlayback) {
  PlaybackRig rig;
  rig.load(rig.wav("a.wav"));
  rig.app->waveform.play_range = audio::new_edit_selection(0.2f, 0.9f);
  rig.send(m::ToggleLoop{});
  EXPECT_EQ(rig.app->status, "Loop playback enabled");
  ASSERT_TRUE(playback::play_loaded_sample(*rig.app, 0.2f, 0.9f, 0.8f));
  // Loop off at 0.8: once from there to the span's end.
  rig.send(m::ToggleLoop{});
  EXPECT_EQ(rig.app->status, "Loop playback disabled");
  EXPECT_FALSE(rig.app->player->looping);
  ASSERT_TRUE(rig.app->play_span);
  // The start comes from where the playback stands when the loop goes off, so it is compared
  // within 1e-3 while the end is exact.
  EXPECT_NEAR(rig.app->play_span->first, 0.8f, 1e-3);
  EXPECT_EQ(rig.app->play_span->second, 0.9f);
  // A re-target that cannot play switches the loop off.
  rig.app->waveform.loaded = std::make_shared<waveform::LoadedSample>();
  rig.send(m::ToggleLoop{});
  EXPECT_FALSE(rig.app->loop_enabled);
  EXPECT_EQ(rig.app->status, "Loop toggle failed: Select a sample to load");
  rig.send(m::StopPlayback{});
  EXPECT_EQ(rig.app->status, "Stopped No sample loaded");
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_FALSE(rig.app->play_span);
}

// PlaySelectedSample replays the loaded file without a job when it is the focused one, and queues
// a load that plays on completion when the focus is on another file.
TEST(Transport, PlayLoadsTheFocusedFileWhenItIsNotTheLoadedOne) {
  PlaybackRig rig;
  const auto a = rig.wav("a.wav"), b = rig.wav("b.wav");
  rig.show_in_browser({a, b});
  rig.load(a);
  rig.send(m::StopPlayback{});
  EXPECT_EQ(rig.app->status, "Stopped a.wav");
  rig.send(m::PlaySelectedSample{});
  EXPECT_EQ(rig.app->status, "Playing a.wav");
  EXPECT_TRUE(rig.jobs.empty());
  rig.app->browser.focused_file = b.string();
  rig.send(m::PlaySelectedSample{});
  EXPECT_EQ(rig.app->status, "Loading b.wav");
  ASSERT_EQ(rig.jobs.size(), 1u);
  rig.finish_oldest_job();
  EXPECT_EQ(rig.app->status, "Playing b.wav");
}

// Runs in a child process with debug logging; the parent only checks that the child passed. The
// capture begins after the load, so only the four tick outcomes listed at the end are logged, in
// that order.
TEST(PlaybackTick, GraceCompletionAndLoopRecovery) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    PlaybackRig rig;
    rig.load(rig.wav("a.wav"));
    slog::CaptureGuard capture;
    // The device has not picked the source up yet: within 120 ms that is a start.
    rig.t += 100ms;
    rig.send(m::PlaybackTick{});
    EXPECT_TRUE(rig.app->waveform.playing);
    // At 130 ms, past the 120 ms grace, a source still not playing counts as finished: playing
    // goes false and the span is cleared.
    rig.t += 30ms;
    rig.send(m::PlaybackTick{});
    EXPECT_FALSE(rig.app->waveform.playing);
    EXPECT_FALSE(rig.app->play_span);

    // A loop the mixer dropped restarts from where it was.
    rig.app->loop_enabled = true;
    ASSERT_TRUE(playback::play_loaded_sample(*rig.app, 0.0f, 1.0f, 0.5f));
    // After 200 ms the tick finds the loop source inactive and restarts it, so playback stays on.
    rig.t += 200ms;
    rig.send(m::PlaybackTick{});
    EXPECT_TRUE(rig.app->waveform.playing);
    EXPECT_TRUE(rig.app->player->looping);
    // With looping cleared on the player the tick sees a dropped loop, restarts it and logs
    // player_not_looping.
    rig.app->player->looping = false;
    rig.send(m::PlaybackTick{});
    EXPECT_TRUE(rig.app->waveform.playing);
    // While the loop sounds, the playhead follows the player.
    rig.pull();
    rig.t += 50ms;
    rig.send(m::PlaybackTick{});
    ASSERT_TRUE(rig.app->waveform.playhead);
    EXPECT_EQ(rig.app->waveform.pointer_ratio, *rig.app->waveform.playhead);
    EXPECT_GT(*rig.app->waveform.playhead, 0.0f);
    // Without a span the recovery fails and the loop goes off.
    rig.t += 1s;
    rig.app->player->looping = false;
    // With no span left to restart from, recovery fails: the loop flag goes off, playback stops
    // and the error lands in the status.
    rig.app->play_span.reset();
    rig.send(m::PlaybackTick{});
    EXPECT_FALSE(rig.app->loop_enabled);
    EXPECT_FALSE(rig.app->waveform.playing);
    EXPECT_EQ(rig.app->status, "Loop playback stopped: No active playback span to loop");
    EXPECT_EQ(testing::action_lines(capture),
              (std::vector<std::string>{"playback.progress  completed",
                                        "playback.loop.recover  loop_source_inactive",
                                        "playback.loop.recover  player_not_looping",
                                        "playback.loop.recover  error [No active playback span to loop]"}));
    return;
  }
  testing::expect_logged_child_passes("tick");
}

// One tick advances the spinner phase by 0.035 with wrap-around (0.98 to 0.015), moves the shown
// progress 0.03 toward load_progress and counts extract_flash down by one.
TEST(PlaybackTick, SpinnerAndProgressAnimations) {
  PlaybackRig rig;
  rig.app->normalize_job = NormalizeProgress{};
  rig.app->spinner_phase = 0.98f;
  rig.app->loading_label = "a.wav";
  rig.app->load_progress = 0.5f;
  rig.app->waveform.extract_flash = 2;
  rig.send(m::PlaybackTick{});
  EXPECT_NEAR(rig.app->spinner_phase, 0.015f, 1e-5);
  EXPECT_FLOAT_EQ(rig.app->load_progress_shown, 0.03f);
  EXPECT_EQ(rig.app->waveform.extract_flash, 1);
  // From 0.49 a step of 0.03 would pass the target 0.5, so the shown progress stops at 0.5;
  // extract_flash reaches 0 and stays there.
  rig.app->load_progress_shown = 0.49f;
  rig.send(m::PlaybackTick{});
  rig.send(m::PlaybackTick{});
  EXPECT_FLOAT_EQ(rig.app->load_progress_shown, 0.5f);
  EXPECT_EQ(rig.app->waveform.extract_flash, 0);
}

TEST(PlaybackTick, VolumeStepsAreSavedOnceAndAFailedWriteWaitsASecond) {
  if (testing::ran_in_fresh_child()) return;
  testing::ConfigHome home;
  PlaybackRig rig;
  const auto file = home.config_file();
  // Steps at 0, 100 and 200 ms; each pushes the save deadline back, so the file is written once,
  // with the last value.
  for (float v : {0.3f, 0.4f, 0.5f}) {
    rig.send(m::SetVolume{v});
    rig.t += 100ms;
  }
  EXPECT_TRUE(launch::needs_frame_tick(*rig.app));
  // Nothing is written 200 ms after the last step, but it is by 260 ms, and then no deadline is
  // left and the frame tick is no longer needed.
  rig.t += 100ms;  // 200 ms after the last step
  rig.send(m::PlaybackTick{});
  EXPECT_FALSE(std::filesystem::exists(file));
  rig.t += 60ms;
  rig.send(m::PlaybackTick{});
  auto saved = config::read_config_file(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->volume, 0.5f);
  EXPECT_FALSE(rig.app->volume_persist_deadline);
  EXPECT_FALSE(launch::needs_frame_tick(*rig.app));

  // config.toml a folder: the write fails and is tried again a second later, not every tick.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  rig.send(m::SetVolume{0.7f});
  rig.t += 300ms;
  rig.send(m::PlaybackTick{});
  EXPECT_TRUE(rig.app->status.starts_with("Settings not saved: ")) << rig.app->status;
  // Overwriting the status shows whether a retry happens: 500 ms after the failure none has, yet
  // the pending deadline still keeps the frame tick on.
  rig.app->status = "quiet";
  rig.t += 500ms;
  rig.send(m::PlaybackTick{});
  EXPECT_EQ(rig.app->status, "quiet");
  EXPECT_TRUE(launch::needs_frame_tick(*rig.app));
  // With the folder gone, a tick 1.1 s after the failure retries, writes 0.7 and clears the
  // deadline.
  std::filesystem::remove(file);
  rig.t += 600ms;
  rig.send(m::PlaybackTick{});
  EXPECT_FALSE(rig.app->volume_persist_deadline);
  saved = config::read_config_file(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->volume, 0.7f);
}

}  // namespace
}  // namespace ombrel::gui_app
