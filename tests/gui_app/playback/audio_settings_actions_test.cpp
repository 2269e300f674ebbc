// The volume and the audio output choices acting on the real (fake-hosted)
// output: a loop moves to the new device, a one-shot ends, a missing device
// shows in the status, the pill and the window; the texts that describe it.
#include <gtest/gtest.h>

#include "app_dirs/resolution.h"
#include "config/config_io.h"
#include "gui_app/audio_settings/handlers.h"
#include "gui_app/playback/handlers.h"
#include "playback_fixture.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fs = std::filesystem;
using testing::PlaybackRig;

// Each row resets the deadline first, so only that row's change can set it.
TEST(AudioSettingsActions, VolumeIsLimitedAndOnlyAThousandthSchedulesASave) {
  PlaybackRig rig;
  struct Case {
    float from, to, stored;
    bool deadline;
  };
  // Volume is clamped to 0..1, so 1.3 is stored as 1 and -0.2 as 0. A move from 0.5 to 0.5004 is
  // stored, but a change of 0.0004 schedules no save.
  const Case cases[] = {{0.5f, 1.3f, 1.0f, true}, {0.5f, -0.2f, 0.0f, true}, {0.5f, 0.5004f, 0.5004f, false}};
  for (const Case& c : cases) {
    rig.app->volume = c.from;
    rig.app->volume_persist_deadline.reset();
    rig.send(m::SetVolume{c.to});
    EXPECT_EQ(rig.app->volume, c.stored);
    EXPECT_EQ(rig.app->volume_persist_deadline.has_value(), c.deadline) << c.to;
  }
}

TEST(AudioSettingsActions, OutputChangesRebuildThePlayerAndSaveTheChoice) {
  if (testing::ran_in_fresh_child()) return;
  testing::ConfigHome home;
  PlaybackRig rig;
  rig.load(rig.wav("a.wav"));
  // A loop follows the device change onto the new output.
  rig.app->loop_enabled = true;
  ASSERT_TRUE(playback::play_loaded_sample(*rig.app, 0.0f, 1.0f, std::nullopt));
  rig.app->output_dropdown_open = true;
  // Choosing a device closes the output dropdown and rebuilds the player on it.
  rig.send(m::SetAudioDevice{"Headphones"});
  EXPECT_FALSE(rig.app->output_dropdown_open);
  // Build attempts are recorded as "host/device".
  EXPECT_EQ(rig.backend.build_attempts().back(), "Wasapi/Headphones");
  EXPECT_TRUE(rig.app->waveform.playing);
  EXPECT_TRUE(rig.app->player->looping);
  // The status joins the change notice, host, device and rate with " | ".
  EXPECT_EQ(rig.app->status, "Audio output changed | WASAPI | Headphones | 48 kHz");
  // The choice is persisted and read back from the test home's config file.
  auto saved = config::read_config_file(home.config_file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->audio_output.device, "Headphones");

  // A rate change keeps host and device; a one-shot ends.
  rig.app->loop_enabled = false;
  ASSERT_TRUE(playback::play_loaded_sample(*rig.app, 0.0f, 1.0f, std::nullopt));
  // The host is set explicitly so the next checks show a rate change keeps both host and device.
  rig.app->audio_output.host = "Wasapi";
  rig.send(m::SetSampleRate{48000});
  EXPECT_EQ(rig.app->audio_output.host, "Wasapi");
  EXPECT_EQ(rig.app->audio_output.device, "Headphones");
  // Without looping, the rebuild stops playback and clears the play span.
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_FALSE(rig.app->play_span);

  // A host change closes every dropdown and forgets device and rate.
  rig.app->backend_dropdown_open = rig.app->sample_rate_dropdown_open = true;
  rig.send(m::SetAudioHost{"Asio"});
  EXPECT_FALSE(rig.app->backend_dropdown_open || rig.app->output_dropdown_open || rig.app->sample_rate_dropdown_open);
  EXPECT_FALSE(rig.app->audio_output.device);
  EXPECT_FALSE(rig.app->audio_output.sample_rate);
  // With the device forgotten, the build uses Asio's only device in two_device_host, "Interface".
  EXPECT_EQ(rig.backend.build_attempts().back(), "Asio/Interface");
}

TEST(AudioSettingsActions, WithoutDevicesTheErrorShowsEverywhere) {
  if (testing::ran_in_fresh_child()) return;
  testing::ConfigHome home;
  PlaybackRig rig;
  // The backend is replaced by one with no devices before the host change, so the rebuild cannot
  // open any output.
  rig.backend = testing::host_without_devices();
  rig.send(m::SetAudioHost{"Wasapi"});
  EXPECT_TRUE(rig.app->status.starts_with("Audio output unavailable: ")) << rig.app->status;
  ASSERT_TRUE(rig.app->audio_error);
  EXPECT_FALSE(rig.app->player);
  // An output error puts " !" after the label, and the status text is the error itself.
  EXPECT_EQ(audio_settings::audio_output_format_label(*rig.app), "Audio !");
  EXPECT_EQ(audio_settings::audio_output_status_text(*rig.app), *rig.app->audio_error);
  EXPECT_EQ(rig.app->status, "Audio output unavailable: " + *rig.app->audio_error);
}

TEST(AudioSettingsActions, LabelsOfTheOpenOutput) {
  PlaybackRig rig;
  GuiApp& app = *rig.app;
  // With no output status the texts are the idle ones.
  EXPECT_EQ(audio_settings::audio_output_status_text(app), "Audio output idle");
  EXPECT_EQ(audio_settings::audio_output_format_label(app), "Audio");
  // Rates of 1000 Hz or more show in kHz without a trailing ".0", so 48000 becomes "48 kHz". Lower
  // rates such as 800 show in Hz.
  for (auto [rate, label] : {std::pair{44100u, "44.1 kHz"}, {48000u, "48 kHz"}, {800u, "800 Hz"}}) {
    app.output_status = audio::output::OutputInfo{"Wasapi", "Speakers", std::nullopt, rate, 2, false};
    EXPECT_EQ(audio_settings::audio_output_format_label(app), label);
  }
  app.audio_hosts = {{"Wasapi", "Windows Audio", true}, {"Asio", "ASIO", false}};
  // The status uses the host's display name from audio_hosts.
  EXPECT_EQ(audio_settings::audio_output_status_text(app), "Windows Audio | Speakers | 800 Hz");
  app.audio_output.host = "Asio";
  // When the selected host differs from the one actually open, both are named.
  EXPECT_EQ(audio_settings::audio_output_status_text(app), "ASIO selected | using Windows Audio | Speakers | 800 Hz");
  app.audio_error = "device lost";
  EXPECT_EQ(audio_settings::audio_output_format_label(app), "800 Hz !");
}

TEST(AudioSettingsActions, ClearingCachesKeepsTheUsersFiles) {
  if (testing::ran_in_fresh_child()) return;
  testing::ConfigHome home;
  // The call returns the cache directory, which the test then fills.
  auto cache = ombrel_library::app_dirs::reset_rebuildable_caches();
  ASSERT_TRUE(cache) << cache.error();
  testing::write_text(*cache / "notes.txt", "mine");
  testing::write_text(*cache / "mine" / "keep.wav", "RIFF");
  // Only ".wfc" files are cache content here, at the top level and under waveforms. The other
  // files are the user's and must survive.
  testing::write_text(*cache / "waveforms" / "a.wfc", "cache");
  testing::write_text(*cache / "b.wfc", "cache");
  PlaybackRig rig;
  rig.app->audio_error = "device lost";
  rig.send(m::ClearRebuildableCaches{});
  EXPECT_EQ(rig.app->status, "Rebuildable caches cleared: " + cache->string());
  // Clearing the caches also clears the audio error.
  EXPECT_FALSE(rig.app->audio_error);
  EXPECT_TRUE(fs::exists(*cache / "notes.txt"));
  EXPECT_TRUE(fs::exists(*cache / "mine" / "keep.wav"));
  EXPECT_FALSE(fs::exists(*cache / "waveforms" / "a.wfc"));
  EXPECT_FALSE(fs::exists(*cache / "b.wfc"));
}

}  // namespace
}  // namespace ombrel::gui_app
