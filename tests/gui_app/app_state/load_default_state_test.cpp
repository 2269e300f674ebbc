// The start-up construction of the application state over temporary
// configuration homes and real source databases.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app_state_fixture.h"
#include "gui_app/folder_browser/paths.h"
#include "logging/contract.h"
#include "logging/setup.h"
#include "support/slog.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

using namespace testing;

// The expected state for one case; the defaults cover the cases that only check the status, the
// tags and the volume.
struct Expect {
  std::string status;          // "{a}", "{b}", "{c}" stand for the source roots
  metadata_tags::SampleTagCache tags;  // keys relative to the home folder
  float volume = 1.0f;
  bool player = true;
  std::size_t sources = 1;  // in the browser
};

// One scenario: setup writes files under the temporary home before load_default_state runs. A set
// error_prefix means loading must fail, and every other check is skipped.
struct Case {
  const char* name;
  std::function<void(const ConfigHome&)> setup;
  Expect expect;
  bool no_devices = false;
  std::optional<std::string> error_prefix;  // load_default_state fails
};

// Saves a configuration with one source per root, with ids src1, src2, … and paths under the home
// folder.
void save(const ConfigHome& home, std::vector<std::string> roots, float volume = 1.0f) {
  config::AppConfig c;
  int n = 0;
  for (const auto& r : roots) c.sources.push_back({"src" + std::to_string(++n), home / r});
  c.settings.volume = volume;
  ASSERT_TRUE(config::save_config(c));
}

// Replaces every {a}, {b} and {c} with that folder's full path under the home. Each search
// restarts from the beginning, and the loop ends once no placeholder is left.
std::string expand(std::string text, const ConfigHome& home) {
  for (const char* name : {"a", "b", "c"}) {
    const std::string key = std::string("{") + name + "}";
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), (home / name).string());
    }
  }
  return text;
}

TEST(LoadDefaultState, BuildsTheStateFromTheConfiguration) {
  // The parent returns here after its fresh child has run this body and passed.
  if (ran_in_fresh_child()) return;
  const std::vector<Case> cases = {
      {"no sources", [](const ConfigHome&) {}, {"Select a sample to load", {}, 1.0f, true, 1}},
      {"three sources, two not databases",
       [](const ConfigHome& h) {
         // Both texts are long enough for SQLite to read a header and report "file is not a
         // database"; the status joins the two failures with "; " in source order.
         write_text(h / "a/.ombrel.db", "not a database at all, just text that is long enough to be read");
         write_tagged_rows(h / "b", {{"kick.wav", {"kick"}}});
         write_text(h / "c/.ombrel.db", "also not a database, but a text file of some length for sqlite");
         save(h, {"a", "b", "c"});
       },
       {"Tags not loaded: {a}: Database query failed: file is not a database; {c}: Database query failed: file is not a database", {}, 1.0f, true, 3}},
      {"no database, untagged rows absent",
       [](const ConfigHome& h) {
         // Source a has a folder but no database, and this adds nothing to the status. The
         // untagged plain.wav row is left out of the tag cache.
         std::filesystem::create_directories(h / "a");
         write_tagged_rows(h / "b", {{"kick.wav", {"kick", "punchy"}}, {"plain.wav", {}}, {"sub/hat.wav", {"hat"}}});
         save(h, {"a", "b"});
       },
       {"Select a sample to load", {{"b/kick.wav", {"kick", "punchy"}}, {"b/sub/hat.wav", {"hat"}}}, 1.0f, true, 2}},
      {"volume above one", [](const ConfigHome& h) { save(h, {}, 1.7f); }, {"Select a sample to load", {}, 1.0f}},
      {"volume below zero", [](const ConfigHome& h) { save(h, {}, -0.2f); }, {"Select a sample to load", {}, 0.0f}},
      {"no output device", [](const ConfigHome&) {}, {"Select a sample to load", {}, 1.0f, false}, true},
      {"broken config.toml", [](const ConfigHome& h) { write_text(h.config_file(), "volume = [\n"); }, {}, false,
       "load app configuration: "},
  };
  // Each case gets its own ConfigHome, which restores the environment variable at the end of the
  // iteration.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome home;
    c.setup(home);
    auto backend = c.no_devices ? host_without_devices() : one_device_host();
    // The empty second member leaves the clock at its default.
    auto app = load_default_state({&backend, {}});
    if (c.error_prefix) {
      ASSERT_FALSE(app);
      EXPECT_TRUE(app.error().starts_with(*c.error_prefix)) << app.error();
      // On a parse failure the error must also name the file.
      EXPECT_NE(app.error().find("config.toml"), std::string::npos) << app.error();
      continue;
    }
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->status, expand(c.expect.status, home));
    metadata_tags::SampleTagCache tags;
    // Expected keys are written relative to the home and are turned into the same lossy path
    // strings the cache uses.
    for (const auto& [k, v] : c.expect.tags) tags[folder_browser::path_to_lossy_string(home / k)] = v;
    EXPECT_EQ(app->tag_cache.entries(), tags);
    EXPECT_EQ(app->volume, c.expect.volume);
    EXPECT_EQ(app->player.has_value(), c.expect.player);
    // Exactly one of the player and the audio error is present, and the output status goes with
    // the player.
    EXPECT_EQ(app->audio_error.has_value(), !c.expect.player);
    EXPECT_EQ(app->output_status.has_value(), c.expect.player);
    EXPECT_EQ(app->browser.sources.size(), c.expect.sources);
    // Start values every case shares.
    EXPECT_TRUE(app->job_receiver.has_value());
    EXPECT_EQ(app->next_job_id, 1u);
    EXPECT_EQ(app->sample_load, SampleLoadState{});
    EXPECT_EQ(app->folder_pane_width, 260.0f);
    EXPECT_EQ(app->settings.audio_output, app->audio_output);
    EXPECT_FALSE(app->context_menu || app->job || app->normalize_job || app->volume_persist_deadline);
    EXPECT_TRUE(app->collapsed_tag_categories.empty());
    EXPECT_EQ(app->audio_hosts.size(), 1u);
    // c.name is a const char*, so it is compared through std::string. With no configured roots the
    // browser still holds one source, the assets source.
    if (c.expect.sources == 1 && c.name == std::string("no sources")) {
      EXPECT_EQ(app->browser.sources[0].id, folder_browser::kAssetsSourceId);
    }
  }
}

// Only the child does the work; the parent runs it through expect_logged_child_passes with debug
// logging requested.
TEST(LoadDefaultState, EmitsTheStartupActionEvent) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    auto backend = host_without_devices();
    // A scripted clock: each reading is 5 ms after the previous one.
    auto ticks = std::make_shared<int>(0);
    // The first reading is 0 ms and each later one is 5 ms after the previous.
    SteadyClock clock = [ticks] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(5 * (*ticks)++)); };
    auto app = load_default_state({&backend, clock});
    ASSERT_TRUE(app) << app.error();
    const auto events = capture.events(logging::kActionDebugTarget);
    // Start-up must emit exactly one action event on the action target.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field_text("action"), "runtime.startup.load_default_state");
    EXPECT_EQ(events[0].field_text("pane"), "background");
    EXPECT_EQ(events[0].field_text("source"), "assets");
    EXPECT_EQ(events[0].field_text("outcome"), "success");
    // With no output device the load still succeeds, but it records a non-empty audio error.
    EXPECT_FALSE(app->audio_error->empty());
    return;
  }
  testing::expect_logged_child_passes("event");
}

}  // namespace
}  // namespace ombrel::gui_app
