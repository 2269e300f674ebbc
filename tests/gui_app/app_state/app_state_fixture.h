// Shared pieces of the application-state tests: a temporary configuration
// home, real source databases with tagged rows, and fake audio hosts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../../audio_engine/output_test_support.h"
#include "../logged_child.h"
#include "audio/host/fake_backend.h"
#include "config/config_io.h"
#include "gui_app/state/gui_app.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"
#include "logging/setup.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::testing {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;

// Points the configuration at a fresh folder for the fixture's lifetime.
class ConfigHome {
 public:
  ConfigHome() {
    const char* old = std::getenv("OMBREL_CONFIG_HOME");
    if (old) previous_ = old;
    had_previous_ = old != nullptr;
    setenv("OMBREL_CONFIG_HOME", (dir_ / "home").c_str(), 1);
    fs::create_directories(dir_ / "home");
  }
  ~ConfigHome() {
    if (had_previous_) {
      setenv("OMBREL_CONFIG_HOME", previous_.c_str(), 1);
    } else {
      unsetenv("OMBREL_CONFIG_HOME");
    }
  }
  fs::path operator/(const fs::path& child) const { return dir_ / child; }
  fs::path config_file() const { return *config::config_file_path(); }

 private:
  ombrel_testing::TempDir dir_;
  std::string previous_;
  bool had_previous_ = false;
};

// Writes rows with their tags into the source database under `root`; an
// empty tag list gives an untagged row.
inline void write_tagged_rows(const fs::path& root, const std::vector<std::pair<std::string, std::vector<std::string>>>& rows) {
  fs::create_directories(root);
  auto opened = db::open_source_db_for_role(root, false, db::SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(opened) << db::source_db_error_display(opened.error());
  auto batch = db::begin_source_write_batch(*opened);
  ASSERT_TRUE(batch);
  for (const auto& [path, tags] : rows) {
    ASSERT_TRUE(db::ensure_wav_file_row(*batch, path, 10, 0));
    for (const auto& tag : tags) ASSERT_TRUE(db::add_wav_file_tag(*batch, path, tag));
  }
  ASSERT_TRUE(db::commit_source_write_batch(std::move(*batch)));
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline audio::host::FakeBackend one_device_host() {
  return audio::testing::single_device_backend(audio::testing::fake_device("Speakers"));
}
inline audio::host::FakeBackend host_without_devices() {
  audio::host::FakeHostSpec h{"Wasapi", false, {}, std::nullopt, std::nullopt};
  return audio::host::FakeBackend({std::move(h)}, "Wasapi");
}

// Action events are debug events, and debug logging is switched on once per
// process: the tests that read them run in a child with "-log".
// The configuration home is process-wide state that other tests change for
// good (an app-data override is never cleared): the tests that point it at
// their own folders run in a fresh child. True in the parent, which has then
// run the child and checked it.
inline bool ran_in_fresh_child() {
  if (ombrel_testing::child_case()) return false;
  auto r = ombrel_testing::run_in_child("fresh", {.unset = {"OMBREL_CONFIG_HOME", "OMBREL_CONFIG_PROFILE"}});
  EXPECT_EQ(r.exit_code, 0) << r.output();
  return true;
}

}  // namespace ombrel::gui_app::testing
