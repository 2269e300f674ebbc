// Settings files that are not plain files of a sane size, and an
// `app_data_dir` that names no fixed folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app_dirs/resolution.h"
#include "config/config_io.h"
#include "config_test_support.h"
#include "support/slog.h"
#include "testing/temp_dir.h"

namespace ombrel::config {
namespace {

namespace fs = std::filesystem;
using config_test::AppFolder;
using config_test::read_text;
using config_test::write_text;

// Each kind of file in place of config.toml and of config.json fails at once
// (a FIFO without a writer would hang the start, /dev/zero would read until
// memory ran out) with the read-failure text and its reason.
TEST(ConfigSpecialFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"17 MiB file",
       [](const fs::path& p) {
         write_text(p, "");
         fs::resize_file(p, 17u << 20);
       },
       "larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFolder app;
    c.make(app.config());
    const auto started = std::chrono::steady_clock::now();
    auto read = read_config_file(app.config());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ConfigError::Kind::Read);
    EXPECT_EQ(read.error().display(), "Failed to read " + app.config().string() + ": " + c.reason);
    auto loaded = load_config();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().display(), read.error().display());
    // The legacy file goes through the same read.
    fs::remove(app.config());
    c.make(app.legacy());
    auto migrated = load_config();
    ASSERT_FALSE(migrated);
    EXPECT_NE(migrated.error().display().find("Failed to read " + app.legacy().string() + ": " + c.reason),
              std::string::npos)
        << migrated.error().display();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  // A link to a regular file is followed.
  AppFolder app;
  write_text(app.dir / "real.toml", "volume = 0.5\n");
  fs::create_symlink(app.dir / "real.toml", app.config());
  auto linked = read_config_file(app.config());
  ASSERT_TRUE(linked) << linked.error().display();
  EXPECT_EQ(linked->volume, 0.5f);
}

// "~/Ombrel" is not expanded and "rel/dir" would name another folder from every
// start folder: the setting is kept as written but not used.
TEST(ConfigRelocation, ARelativeFolderIsKeptButNotUsed) {
  for (const std::string value : {"rel/dir", "~/Ombrel", "./here"}) {
    SCOPED_TRACE(value);
    AppFolder app;
    const std::string text = "volume = 0.5\napp_data_dir = \"" + value + "\"\n";
    write_text(app.config(), text);
    const fs::path relative_from_here = fs::current_path() / value;
    ASSERT_FALSE(fs::exists(relative_from_here));
    slog::CaptureGuard capture;
    auto loaded = load_config();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(loaded->settings.app_data_dir, fs::path(value));
    EXPECT_EQ(loaded->settings.volume, 0.5f);
    auto dir = ombrel_library::app_dirs::resolve_app_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, app.dir.path());
    EXPECT_FALSE(fs::exists(relative_from_here));
    EXPECT_EQ(read_text(app.config()), text);
    const auto warnings = capture.events("ombrel::config");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, slog::Level::Warn);
    EXPECT_EQ(warnings[0].message, "Ignoring relative app_data_dir; using the default application folder");
    EXPECT_EQ(warnings[0].field_text("app_data_dir"), slog::quote(value));
    // A later save writes the setting back as it was.
    ASSERT_TRUE(save_config(*loaded));
    EXPECT_NE(read_text(app.config()).find("app_data_dir = \"" + value + "\""), std::string::npos)
        << read_text(app.config());
    EXPECT_FALSE(fs::exists(relative_from_here));
  }
}

}  // namespace
}  // namespace ombrel::config
