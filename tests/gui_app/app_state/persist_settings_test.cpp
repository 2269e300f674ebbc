// The settings write with the source list: the built-in source never saved,
// a failing write reported and kept, the next good write carrying every live
// change.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state_fixture.h"
#include "config/asset_paths.h"
#include "gui_app/settings/persist.h"
#include "gui_app/update.h"
#include "logging/contract.h"
#include "logging/setup.h"
#include "support/slog.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

using namespace testing;

// Returns the default state loaded for the given fake backend, with the second member left empty.
// The volume test below puts a clock there instead. A failed load is recorded and the process
// aborts, since no GuiApp exists to return.
GuiApp started_app(audio::host::FakeBackend& backend) {
  auto app = load_default_state({&backend, {}});
  if (!app) {
    ADD_FAILURE() << app.error();
    std::abort();  // nothing below can run without the state
  }
  return std::move(*app);
}

// The body runs only where ran_in_fresh_child() returns false. `home` supplies the folders the new
// sources point at.
TEST(PersistSettings, TheBuiltInSourceIsNeverSaved) {
  if (ran_in_fresh_child()) return;
  ConfigHome home;
  auto backend = host_without_devices();
  GuiApp app = started_app(backend);
  ASSERT_EQ(app.browser.sources.size(), 1u);  // the built-in source alone
  // With nothing but the built-in source present, nothing qualifies for saving.
  EXPECT_TRUE(settings::sources_to_save(app).empty());

  // A configured source beside it is saved; a source of the user's that is
  // also called "assets" but lives elsewhere is kept.
  app.browser.sources.push_back(folder_browser::new_source_entry("s1", "one", home / "one"));
  app.browser.sources.push_back(folder_browser::new_source_entry("assets", "mine", home / "mine"));
  // persist_settings takes an action name and the current time. The file is then read back through
  // load_config, not through the app.
  app.persist_settings("test.persist", app.now());
  const auto loaded = config::load_config();
  ASSERT_TRUE(loaded);
  // Two entries come back: "s1" and the user's own "assets". The built-in source is therefore told
  // apart by more than its id.
  ASSERT_EQ(loaded->sources.size(), 2u);
  EXPECT_EQ(loaded->sources[0].id, "s1");
  // The second entry is checked by its root, because its id matches the built-in one.
  EXPECT_EQ(loaded->sources[1].root, home / "mine");
}

TEST(PersistSettings, AFailedWriteIsReportedAndTheNextOneCarriesEveryChange) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    auto backend = host_without_devices();
    GuiApp app = started_app(backend);
    // A snapshot of the in-memory settings, compared after the failed write to show they were not
    // replaced.
    const config::AppSettings before = app.settings;
    const auto config_file = *config::config_file_path();
    std::filesystem::remove(config_file);
    std::filesystem::create_directories(config_file);  // config.toml is now a folder

    slog::CaptureGuard capture;
    // Two live changes plus a pending volume deadline, all made before the write that will fail.
    app.volume = 0.4f;
    app.tag_dictionary.set("kick", "drums");
    app.volume_persist_deadline = app.now();
    app.persist_settings("playback.volume.persist", app.now());
    // On failure the status carries the error, app.settings keeps the old value, and both the
    // volume deadline and the failure record stay set.
    EXPECT_TRUE(app.status.starts_with("Settings not saved: ")) << app.status;
    EXPECT_EQ(app.settings, before);
    EXPECT_TRUE(app.volume_persist_deadline);
    EXPECT_TRUE(app.last_persist_failure);
    // Exactly one event on the action debug target, tagged with the calling action's name and the
    // "settings" pane.
    const auto events = capture.events(logging::kActionDebugTarget);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field_text("action"), "playback.volume.persist");
    EXPECT_EQ(events[0].field_text("pane"), "settings");
    EXPECT_EQ(events[0].field_text("outcome"), "persist_error");
    EXPECT_EQ("Settings not saved: " + events[0].field_text("error"), app.status);

    // With the folder gone the next write can succeed. It runs under a different action name.
    std::filesystem::remove(config_file);
    app.audio_output.device = "Speakers";
    app.persist_settings("audio.output.persist", app.now());
    EXPECT_FALSE(app.volume_persist_deadline);
    EXPECT_FALSE(app.last_persist_failure);
    const auto loaded = config::load_config();
    ASSERT_TRUE(loaded);
    // The file holds the volume and tag from the failed attempt as well as the new device, because
    // the good write takes every live value.
    EXPECT_EQ(loaded->settings.volume, 0.4f);
    EXPECT_EQ(loaded->settings.tag_dictionary.at("kick"), "drums");
    EXPECT_EQ(loaded->settings.audio_output.device, "Speakers");
    EXPECT_EQ(app.settings, loaded->settings);
    return;
  }
  // The parent only checks that the child case, run with logging under "persist", passes.
  testing::expect_logged_child_passes("persist");
}

TEST(PersistSettings, AVolumeChangeIsSavedByTheTickAfterItsDelayAndRetriedAfterASecond) {
  if (ran_in_fresh_child()) return;
  ConfigHome home;
  auto backend = one_device_host();
  // A shared time point read by the app's clock. Advancing `*now` moves app.now() without any
  // waiting.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  auto app_or = load_default_state({&backend, [now] { return *now; }});
  ASSERT_TRUE(app_or);
  GuiApp app = std::move(*app_or);
  auto send = [&](GuiMessage message) {
    UpdateContext context;
    update(app, std::move(message), context);
  };
  using std::chrono::milliseconds;
  send(messages::SetVolume{0.5f});
  // 0.5004 − 0.5 = 0.0004, under 0.0005, so the deadline set by 0.5 stays at now + 250 ms. The
  // player still takes the new volume.
  send(messages::SetVolume{0.5004f});  // under half a thousandth: no new deadline
  ASSERT_TRUE(app.volume_persist_deadline);
  EXPECT_EQ(*app.volume_persist_deadline, *now + milliseconds(250));
  EXPECT_EQ(app.player->volume, 0.5004f);
  *now += milliseconds(200);
  // At 200 ms the deadline has not passed, so no write is attempted and false is returned.
  EXPECT_FALSE(settings::persist_volume_when_due(app));
  *now += milliseconds(50);
  // At 250 ms the playback tick performs the due save and clears the deadline.
  send(messages::PlaybackTick{});
  EXPECT_FALSE(app.volume_persist_deadline);
  EXPECT_EQ(config::load_config()->settings.volume, 0.5004f);

  // A failing write waits a second before the next try.
  const auto config_file = home.config_file();
  std::filesystem::remove(config_file);
  std::filesystem::create_directories(config_file);
  // The config file is a folder again, so the save due 250 ms after this change will fail.
  send(messages::SetVolume{0.9f});
  *now += milliseconds(250);
  // true means a write was attempted. It failed, so a deadline stays.
  EXPECT_TRUE(settings::persist_volume_when_due(app));
  EXPECT_TRUE(app.volume_persist_deadline);
  *now += milliseconds(900);
  // Only 900 ms after the failure: not yet due.
  EXPECT_FALSE(settings::persist_volume_when_due(app));
  std::filesystem::remove(config_file);
  *now += milliseconds(100);
  // 1000 ms after the failure the retry runs, succeeds and clears the deadline.
  EXPECT_TRUE(settings::persist_volume_when_due(app));
  EXPECT_FALSE(app.volume_persist_deadline);
  EXPECT_EQ(config::load_config()->settings.volume, 0.9f);
}

}  // namespace
}  // namespace ombrel::gui_app
