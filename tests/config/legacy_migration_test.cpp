// The one-time migration of config.json through load_config, against a real
// application folder and library database.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_dirs/resolution.h"
#include "config/config_io.h"
#include "config/legacy_migration.h"
#include "config_test_support.h"
#include "testing/temp_dir.h"

namespace ombrel::config {
namespace {

namespace fs = std::filesystem;
namespace library = ombrel_library::sample_sources::library;
using config_test::AppFolder;
using config_test::read_text;
using config_test::Sources;
using config_test::stored_sources;
using config_test::write_text;

// A first start with only config.json sends its sources to the library database and its settings
// to config.toml. The legacy file then replaces the older backup and disappears.
TEST(LegacyMigration, SourcesGoToTheLibraryAndSettingsToConfigToml) {
  AppFolder app;
  write_text(app.backup(), "an older backup");
  const std::string legacy =
      R"({"sources": [{"id": "b", "root": "/loops"}, ["a", "/kits"]], "volume": 3, "default_identifier": "me"})";
  write_text(app.legacy(), legacy);
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  // Sources keep file order, b before a, not order by id.
  const Sources expected = {{"b", "/loops"}, {"a", "/kits"}};
  EXPECT_EQ(loaded->sources, expected);
  // The file's volume of 3 comes back as 1.0, so load_config limits it after reading;
  // default_identifier passes through unchanged.
  EXPECT_EQ(loaded->settings.volume, 1.0f);
  EXPECT_EQ(loaded->settings.default_identifier, "me");
  EXPECT_EQ(stored_sources(), expected);
  auto written = read_config_file(app.config());
  ASSERT_TRUE(written);
  // config.toml holds the same settings load_config returned, limited volume included.
  EXPECT_EQ(*written, loaded->settings);
  EXPECT_FALSE(fs::exists(app.legacy()));
  EXPECT_EQ(read_text(app.backup()), legacy);

  // From now on config.toml is read and a new config.json is left alone.
  write_text(app.legacy(), R"({"sources": [], "volume": 0.1})");
  // With config.toml present the new config.json is not read: sources and volume still come from
  // the first migration, and the new file stays where it is.
  auto again = load_config();
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->sources, expected);
  EXPECT_EQ(again->settings.volume, 1.0f);
  EXPECT_TRUE(fs::exists(app.legacy()));
}

// An empty source list still migrates and replaces what the library held, and a null app_data_dir
// stays absent.
TEST(LegacyMigration, AnEmptySourceListAndANullFolderMigrate) {
  AppFolder app;
  // The library is seeded first so the test can see the migration empty it.
  ASSERT_TRUE(library::save_library_state(Sources{{"old", "/old"}}));
  write_text(app.legacy(), R"({"sources": [], "app_data_dir": null, "volume": 0.5})");
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_TRUE(loaded->sources.empty());
  EXPECT_EQ(loaded->settings.volume, 0.5f);
  EXPECT_EQ(loaded->settings.app_data_dir, std::nullopt);
  // The fallback list is not empty, so a failed library read cannot pass as an empty one.
  EXPECT_TRUE(library::load_library_state().value_or(Sources{{"x", "/x"}}).empty());
  EXPECT_TRUE(fs::exists(app.backup()));
}

// A document that fails to parse leaves config.json as it was and creates no config.toml, backup
// or library database.
TEST(LegacyMigration, DocumentsThatDoNotParseFailAndChangeNothing) {
  struct Case {
    std::string text;
    std::string error;  // after "Invalid legacy config at {path}: "
  };
  // Columns follow the reader. A missing or repeated field is placed at the closing brace: column
  // 15 of the first text and column 45 of the second. Trailing text is placed at the start of the
  // second object, column 17.
  const std::vector<Case> cases = {
      {R"({"volume": 0.5})", "missing field `sources` at line 1 column 15"},
      {R"({"sources": [], "volume": 0.5, "volume": 0.7})", "duplicate field `volume` at line 1 column 45"},
      {R"({"sources": []} {"sources": []})", "trailing characters at line 1 column 17"},
      {R"({"sources": [{"id": "a"}]})", "missing field `root` at line 1 column 24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AppFolder app;
    write_text(app.legacy(), c.text);
    auto loaded = load_config();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, ConfigError::Kind::LegacyMigration);
    const std::string p = app.legacy().string();
    // The parse message is nested inside the migration message, and both name the same legacy
    // path.
    EXPECT_EQ(loaded.error().display(),
              "Failed to migrate legacy config from " + p + ": Invalid legacy config at " + p + ": " + c.error);
    EXPECT_EQ(read_text(app.legacy()), c.text);
    EXPECT_FALSE(fs::exists(app.config()));
    EXPECT_FALSE(fs::exists(app.backup()));
    EXPECT_FALSE(fs::exists(app.dir / "library.db"));
  }
}

// Failures after parsing. Each keeps config.json so the next start can migrate again, and
// config_written shows how far the steps got.
TEST(LegacyMigration, StepFailuresKeepTheLegacyFileForTheNextStart) {
  struct Case {
    std::string name;
    std::function<void(const AppFolder&)> arrange;
    std::function<std::string(const AppFolder&)> error;
    bool config_written;
  };
  const std::vector<Case> cases = {
      {"unreadable file",
       [](const AppFolder& a) { fs::create_directory(a.legacy()); },
       [](const AppFolder& a) {
         return "Failed to migrate legacy config from " + a.legacy().string() + ": Failed to read " +
                a.legacy().string() + ": Is a directory";
       },
       false},
      {"library failure",
       [](const AppFolder& a) {
         // Two sources with the same id break the library's unique constraint, and config.toml is
         // not written, so the library is saved before config.toml.
         write_text(a.legacy(), R"({"sources": [["a", "/a"], ["a", "/b"]]})");
       },
       [](const AppFolder&) {
         return std::string("Library database error: Library database query failed: UNIQUE constraint failed: "
                            "sources.id");
       },
       false},
      {"backup cannot be replaced",
       [](const AppFolder& a) {
         write_text(a.legacy(), R"({"sources": [["a", "/a"]]})");
         // A non-empty directory at the backup path cannot be replaced. config.toml already exists
         // by then, so the backup step comes after it.
         fs::create_directories(a.backup() / "not-empty");
       },
       [](const AppFolder& a) {
         return "Failed to back up legacy config " + a.legacy().string() + " to " + a.backup().string() + ": ";
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFolder app;
    c.arrange(app);
    auto loaded = load_config();
    ASSERT_FALSE(loaded);
    const std::string expected = c.error(app);
    // Only the prefix is compared, because the text after it depends on the system's reason.
    EXPECT_EQ(loaded.error().display().substr(0, expected.size()), expected) << loaded.error().display();
    EXPECT_TRUE(fs::exists(app.legacy()));
    EXPECT_EQ(fs::exists(app.config()), c.config_written);
  }
}

}  // namespace
}  // namespace ombrel::config
