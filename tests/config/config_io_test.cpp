// Loading and saving the configuration against a real application folder:
// config.toml, the relocation to `app_data_dir`, the library database's
// source list, and the atomic replacement of config.toml.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app_dirs/resolution.h"
#include "config/config_io.h"
#include "config/legacy_migration.h"
#include "config/toml_write.h"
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

// The names are sorted so that comparisons against expected lists do not depend on the order
// directory_iterator happens to return.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ConfigLoad, WithoutFilesTheDefaultsComeWithTheStoredSources) {
  AppFolder app;
  // With neither config.toml nor config.json in the folder, loading succeeds with no sources and
  // the default settings.
  auto empty = load_config();
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_EQ(*empty, (AppConfig{{}, default_app_settings()}));
  // Deleting config.toml resets the settings, not the registered sources.
  ASSERT_TRUE(library::save_library_state(Sources{{"a", "/kits"}, {"b", "/loops"}}));
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(loaded->sources, (Sources{{"a", "/kits"}, {"b", "/loops"}}));
  EXPECT_EQ(loaded->settings, default_app_settings());
  // Loading alone creates neither settings file.
  EXPECT_FALSE(fs::exists(app.config()));
  EXPECT_FALSE(fs::exists(app.legacy()));
}

TEST(ConfigRead, NormalisesTheBoundsAndMergesTheLegacyCoreTable) {
  struct Case {
    std::string text;
    float volume;
    std::uint32_t capacity;
    std::uint32_t workers;
  };
  // Each row gives the file text, then the expected volume, queue capacity and worker count. From
  // the rows: volume is clamped to 0..1, with NaN giving 1.0 and -inf giving 0.0. Capacity is kept
  // within 32..4096 and defaults to 256. Workers are capped at 64 and default to 0. For "volume =
  // 0.3" followed by a [core] table, the top-level 0.3 wins, while core's capacity of 1 is still
  // merged and raised to 32.
  const std::vector<Case> cases = {
      {"", 1.0f, 256, 0},
      {"volume = nan", 1.0f, 256, 0},
      {"volume = -nan", 1.0f, 256, 0},
      {"volume = inf", 1.0f, 256, 0},
      {"volume = -inf", 0.0f, 256, 0},
      {"volume = -0.5", 0.0f, 256, 0},
      {"volume = 0.5\njob_message_queue_capacity = 32", 0.5f, 32, 0},
      {"volume = 2.5\njob_message_queue_capacity = 8\n[analysis]\nanalysis_worker_count = 200", 1.0f, 32, 64},
      {"job_message_queue_capacity = 100000\n[analysis]\nanalysis_worker_count = 64", 1.0f, 4096, 64},
      {"[core]\nvolume = 0.5\njob_message_queue_capacity = 512", 0.5f, 512, 0},
      {"volume = 0.3\n[core]\nvolume = 0.5\njob_message_queue_capacity = 1", 0.3f, 32, 0},
      {"core = 5\nvolume = 0.25", 0.25f, 256, 0},  // not a table: left alone, an unknown key
  };
  // One file is reused, and each case overwrites it completely before reading.
  ombrel_testing::TempDir dir;
  const fs::path path = dir / "config.toml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_text(path, c.text);
    auto s = read_config_file(path);
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(s->volume, c.volume);
    EXPECT_EQ(s->job_message_queue_capacity, c.capacity);
    EXPECT_EQ(s->analysis.analysis_worker_count, c.workers);
  }
}

TEST(ConfigRead, FilesThatCannotBeReadOrParsedFailWithTheirTexts) {
  ombrel_testing::TempDir dir;
  const fs::path path = dir / "config.toml";
  const std::string at = "Invalid config at " + path.string() + ": ";
  struct Case {
    std::string bytes;
    std::string error;  // a prefix of the display text
  };
  // Only a prefix of each display text is compared, covering bad or truncated UTF-8, a missing
  // value and a value of the wrong type.
  const std::vector<Case> cases = {
      {"volume = \"\xff\"", at + "invalid utf-8 sequence of 1 bytes from index 10"},
      {"a = \"\xe2\x82\"", at + "invalid utf-8 sequence of 2 bytes from index 5"},
      {"a = 1 # \xf0\x9f\x8e", at + "incomplete utf-8 byte sequence from index 8"},
      {"a = \"\xed\xa0\x80\"", at + "invalid utf-8 sequence of 1 bytes from index 5"},
      {"volume = ", at + "TOML parse error at line 1, column 10"},
      {"volume = \"loud\"", at + "invalid type: string \"loud\", expected f32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    write_text(path, c.bytes);
    auto s = read_config_file(path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, ConfigError::Kind::Parse);
    EXPECT_EQ(s.error().display().substr(0, c.error.size()), c.error) << s.error().display();
    EXPECT_EQ(read_text(path), c.bytes);  // never replaced by defaults
  }
  // Replacing the file with a folder turns the failure into a read failure that carries the
  // system's reason.
  fs::remove(path);
  fs::create_directory(path);
  auto s = read_config_file(path);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().display(), "Failed to read " + path.string() + ": Is a directory");
}

TEST(ConfigSave, TheCoreTableIsGoneAfterTheNextSave) {
  AppFolder app;
  // The nested [core.extra] table must disappear along with [core].
  write_text(app.config(), "[core]\nvolume = 0.5\n[core.extra]\nx = 1\n");
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(loaded->settings.volume, 0.5f);
  ASSERT_TRUE(save_config(*loaded));
  const std::string text = read_text(app.config());
  EXPECT_EQ(text.find("core"), std::string::npos) << text;
  EXPECT_NE(text.find("volume = 0.5\n"), std::string::npos) << text;
  // Only the two expected files remain, so the save left no temporary file or backup beside them.
  EXPECT_EQ(names_in(app.dir.path()), (std::vector<std::string>{"config.toml", "library.db"}));
}

// This dereferences the serializer's result unchecked, so it relies on serialization succeeding
// for these settings.
std::string settings_with_app_dir(const fs::path& dir, float volume) {
  AppSettings s = default_app_settings();
  s.app_data_dir = dir;
  s.volume = volume;
  return *serialize_settings_toml(s);
}

// The trailing slash still names the app folder itself, so nothing is copied and the folder's
// contents stay unchanged.
TEST(ConfigRelocation, TheSameFolderIsNeitherCopiedNorReadAgain) {
  AppFolder app;
  write_text(app.config(), settings_with_app_dir(app.dir.path().string() + "/", 0.5f));
  ASSERT_TRUE(library::save_library_state(Sources{{"a", "/kits"}}));
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(loaded->settings.volume, 0.5f);
  EXPECT_EQ(loaded->settings.app_data_dir, fs::path(app.dir.path().string() + "/"));
  EXPECT_EQ(loaded->sources, (Sources{{"a", "/kits"}}));
  EXPECT_EQ(names_in(app.dir.path()), (std::vector<std::string>{"config.toml", "library.db"}));
}

TEST(ConfigRelocation, AnEmptyOrMissingFolderGetsACopyAndEveryLaterSave) {
  for (const bool create_target : {true, false}) {
    SCOPED_TRACE(create_target ? "empty folder" : "missing folder");
    AppFolder app;
    ombrel_testing::TempDir other;
    // The target lies two levels deep inside another temporary folder. In the missing-folder pass
    // neither level exists, so the load has to create both.
    const fs::path target = other / "moved" / "here";
    if (create_target) fs::create_directories(target);
    write_text(app.config(), settings_with_app_dir(target, 0.5f));
    auto loaded = load_config();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(loaded->settings.volume, 0.5f);
    // The relocated config.toml is a byte-for-byte copy of the original.
    EXPECT_EQ(read_text(target / "config.toml"), read_text(app.config()));
    EXPECT_EQ(config_file_path().value_or(""), target / "config.toml");

    loaded->settings.volume = 0.75f;
    loaded->sources = {{"s", "/s"}};
    // After relocation, the save writes library.db and config.toml into the target. The original
    // config.toml keeps the old 0.5.
    ASSERT_TRUE(save_config(*loaded));
    EXPECT_TRUE(fs::exists(target / "library.db"));
    EXPECT_FALSE(fs::exists(app.dir / "library.db"));
    EXPECT_EQ(read_config_file(target / "config.toml")->volume, 0.75f);
    EXPECT_EQ(read_config_file(app.config())->volume, 0.5f);
  }
}

TEST(ConfigRelocation, ASettingsFileInTheTargetWinsAndPointsAtItsFolder) {
  AppFolder app;
  ombrel_testing::TempDir target;
  write_text(app.config(), settings_with_app_dir(target.path(), 0.5f));
  // The target's own file names yet another folder, but the loaded app_data_dir is the target
  // itself, and volume comes from the target file (0.25).
  write_text(target / "config.toml", settings_with_app_dir("/somewhere/else", 0.25f));
  {
    // The override is scoped to this block, so this library save lands in the target folder while
    // the next one lands in the app folder.
    ombrel_library::app_dirs::ScopedThreadOverrides there(std::nullopt, std::nullopt, target.path());
    ASSERT_TRUE(library::save_library_state(Sources{{"t", "/target-kits"}}));
  }
  ASSERT_TRUE(library::save_library_state(Sources{{"old", "/old-kits"}}));
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(loaded->settings.volume, 0.25f);
  EXPECT_EQ(loaded->settings.app_data_dir, target.path());
  // Sources come from the target's library, not from the one in the app folder.
  EXPECT_EQ(loaded->sources, (Sources{{"t", "/target-kits"}}));
}

TEST(ConfigRelocation, MigratedSourcesFollowTheFolderOfTheLegacySettings) {
  AppFolder app;
  ombrel_testing::TempDir target;
  // Legacy sources appear both as objects and as two-element arrays, and both forms must migrate.
  write_text(app.legacy(), R"({"sources": [{"id": "a", "root": "/kits"}, ["b", "/loops"]], "volume": 0.5,
                              "app_data_dir": ")" + target.path().string() + R"("})");
  auto loaded = load_config();
  ASSERT_TRUE(loaded) << loaded.error().display();
  const Sources expected = {{"a", "/kits"}, {"b", "/loops"}};
  EXPECT_EQ(loaded->sources, expected);
  EXPECT_EQ(loaded->settings.volume, 0.5f);
  EXPECT_EQ(stored_sources(), expected);  // the relocated library
  EXPECT_TRUE(fs::exists(target / "config.toml"));
  // The legacy file is kept under a .bak name in the original folder.
  EXPECT_TRUE(fs::exists(app.dir / "config.json.bak"));
  // The next start finds them there too.
  auto again = load_config();
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->sources, expected);
}

TEST(ConfigSave, TakenTemporaryNamesAreSkippedUpToFiveAttempts) {
  ombrel_testing::TempDir dir;
  const fs::path path = dir / "config.toml";
  write_text(path, "volume = 0.5\n");
  int calls = 0;
  // The first five bytes are fixed and the sixth is the call count, so successive names end in 00,
  // 01, 02 and so on.
  const RandomBytes counting = [&calls]() -> std::expected<std::array<std::uint8_t, 6>, IoError> {
    const auto n = static_cast<std::uint8_t>(calls++);
    return std::array<std::uint8_t, 6>{0x09, 0xaf, 0x3c, 0x7b, 0xe2, n};
  };
  // The first candidate name is already taken.
  write_text(dir / "config.toml.tmp-09af3c7be200", "leftover");
  AppSettings settings = default_app_settings();
  settings.volume = 0.25f;
  ASSERT_TRUE(save_config_atomic_with(settings, path, counting));
  // Two calls: the first name was taken and skipped, and the second was free.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(read_text(path), *serialize_settings_toml(settings));
  EXPECT_EQ(read_text(dir / "config.toml.tmp-09af3c7be200"), "leftover");
  // The temporary file was renamed onto config.toml, and the leftover file was neither removed nor
  // overwritten.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"config.toml", "config.toml.tmp-09af3c7be200"}));

  // Names ending 01 through 04 are occupied too, so all five candidates (00 to 04) are taken.
  for (int n = 1; n < 5; ++n) write_text(dir / ("config.toml.tmp-09af3c7be20" + std::to_string(n)), "leftover");
  const std::string before = read_text(path);
  calls = 0;
  auto r = save_config_atomic_with(default_app_settings(), path, counting);
  ASSERT_FALSE(r);
  // After five taken names it gives up with file_exists and leaves config.toml untouched.
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(r.error().io.code, std::errc::file_exists);
  EXPECT_EQ(r.error().display(), "Failed to write " + path.string() + ": failed to create temporary file for " +
                                     path.string() + ": File exists");
  EXPECT_EQ(read_text(path), before);
}

TEST(ConfigSave, FailuresBeforeTheRenameLeaveTheOldFileAndNoTemporaryFile) {
  ombrel_testing::TempDir dir;
  AppSettings bad_path = default_app_settings();
  // A path byte that is not valid UTF-8 makes serialization fail, per the expected message.
  bad_path.trash_folder = fs::path("/trash\xff");
  struct Case {
    std::string name;
    fs::path path;
    AppSettings settings;
    std::string error;
  };
  // folder-here contains a child, so it is a non-empty folder standing where a file should go.
  fs::create_directories(dir / "folder-here" / "inside");
  const std::vector<Case> cases = {
      {"a path that is not UTF-8", dir / "a.toml", bad_path,
       "Failed to serialize config to TOML at " + (dir / "a.toml").string() +
           ": path contains invalid UTF-8 characters"},
      {"a folder where the file should be", dir / "folder-here", default_app_settings(),
       "Failed to write " + (dir / "folder-here").string() + ": Is a directory"},
      {"no file name", "/", default_app_settings(), "Failed to write /: config path has no parent directory"},
      {"a missing folder", dir / "missing" / "c.toml", default_app_settings(),
       "Failed to write " + (dir / "missing").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = save_config_atomic(c.settings, c.path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display().substr(0, c.error.size()), c.error) << r.error().display();
    // After every failure, the folder holds only what existed before, with no temporary or partial
    // file.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder-here"}));
    EXPECT_EQ(names_in(dir / "folder-here"), (std::vector<std::string>{"inside"}));
  }
}

TEST(ConfigSave, ALibraryFailureAfterTheRenameKeepsTheNewSettingsFile) {
  AppFolder app;
  // library.db is a folder, so opening the database fails after config.toml has already been
  // replaced.
  fs::create_directory(app.dir / "library.db");
  AppConfig config{{{"a", "/kits"}}, default_app_settings()};
  config.settings.volume = 0.5f;
  auto r = save_config(config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ConfigError::Kind::Library);
  EXPECT_EQ(r.error().display(), "Library database error: Library database query failed: unable to open database file");
  // The new settings file stays in place even though the save reported a Library error.
  EXPECT_EQ(read_config_file(app.config())->volume, 0.5f);
}

TEST(ConfigSave, SavesNeedTheirFolderAndReportWhenItCannotBeMade) {
  ombrel_testing::TempDir dir;
  write_text(dir / "file", "x");
  AppFolder app;
  const AppConfig config{{}, default_app_settings()};
  // save_config_to creates the missing parent folders.
  ASSERT_TRUE(save_config_to(config, dir / "new" / "folder" / "config.toml"));
  EXPECT_TRUE(fs::exists(dir / "new" / "folder" / "config.toml"));
  // Here a path component is a regular file, so the folder cannot be made.
  auto r = save_config_to(config, dir / "file" / "sub" / "config.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "Unable to create config directory " + (dir / "file" / "sub").string() + ": Not a directory");
}

TEST(ConfigPaths, TheSamePathIgnoresSeparatorsAndDotsOnly) {
  // Per these cases, repeated separators, a trailing separator and "." segments are ignored. ".."
  // is not resolved, letter case matters, a relative path never equals an absolute one, and "./a"
  // differs from "a".
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"/a/b", "/a/b/", true},      {"/a//b", "/a/b", true},   {"/a/./b", "/a/b", true},
      {"./a", "a", false},          {"/a/../b", "/b", false},  {"/A/b", "/a/b", false},
      {"a/b", "/a/b", false},       {"/a/b/c", "/a/b", false}, {"", "", true},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(same_path(a, b), same) << a << " vs " << b;
}

}  // namespace
}  // namespace ombrel::config
