/*
 * Tests the opt-in loader for a run-time SQLite extension. It reads OMBREL_SQLITE_EXT for a path
 * and OMBREL_SQLITE_EXT_ENABLE as a yes/no flag, resolves the path under sqlite_extensions in the
 * application directory, then loads the library into one connection. The fixture supplies the
 * application directory through a resolver callback and sets the variables only for one load call.
 * It captures slog events to check how each refusal is reported. Refused paths never fail the
 * call; only a file that is not a loadable library does.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_dirs/resolution.h"
#include "sample_sources/db/open.h"
#include "source_db/test_support.h"
#include "sqlite_ext/load.h"
#include "support/slog.h"

namespace {

using namespace ombrel_library;
using test_support::EnvGuard;
using test_support::TempDir;
namespace fs = std::filesystem;

const char* kExt = "OMBREL_SQLITE_EXT";
const char* kEnable = "OMBREL_SQLITE_EXT_ENABLE";
const char* kUnsafe = "OMBREL_SQLITE_EXT_UNSAFE";

struct LoaderFixture : ::testing::Test {
  TempDir app_dir;
  TempDir db_dir;
  fs::path folder = app_dir / "sqlite_extensions";
  sqlite::Connection connection = test_support::open_rw(db_dir / "t.db");
  // The unsafe switch is unset for the whole test, so an inherited value cannot change the
  // expected events.
  EnvGuard unsafe{kUnsafe, std::nullopt};

  sqlite_ext::AppDirResolver resolver() {
    // The resolver returns app_dir, so the extension folder is app_dir/sqlite_extensions.
    return [dir = app_dir.path()]() -> std::expected<fs::path, std::string> { return dir; };
  }

  // Runs the loader with the given variables; returns its result and the
  // loader's warnings.
  std::pair<std::expected<void, sqlite::Error>, std::vector<slog::Event>> load(std::optional<std::string> ext,
                                                                             std::optional<std::string> enable = "1") {
    // Both guards live only inside load, so the variables return to their earlier values when it
    // returns; enable defaults to "1".
    EnvGuard e1(kExt, std::move(ext));
    EnvGuard e2(kEnable, std::move(enable));
    // Capturing starts here, so only events from the load itself are returned.
    slog::CaptureGuard capture;
    auto result = sqlite_ext::load_sqlite_extension_with(connection, resolver());
    return {result, capture.events()};
  }

  void install_fixture(const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(OMBREL_FIXTURE_SQLITE_EXT, target, fs::copy_options::overwrite_existing);
  }

  // The SQL function exists only after the fixture was loaded into this connection; a failed query
  // counts as not loaded through value_or(0).
  bool fixture_loaded() { return connection.query_int64("SELECT ombrel_fixture_answer()").value_or(0) == 42; }
};

TEST(SqliteExtFlags, BooleanFlagRule) {
  // True for 1, true, yes and on in any case, with surrounding whitespace trimmed. Other numbers,
  // other words, empty, unset and a value with a leading non-ASCII byte are all false.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {" TRUE ", true}, {"Yes", true}, {"on", true},   {"1", true},      {"\ttrue\n", true},
      {"2", false},     {"enabled", false}, {"0", false}, {"false", false}, {"", false}, {std::nullopt, false},
      {"\xFFtrue", false},
  };
  for (const auto& [value, expected] : cases) {
    EnvGuard env("OMBREL_TEST_FLAG", value);
    EXPECT_EQ(sqlite_ext::read_env_flag("OMBREL_TEST_FLAG"), expected) << value.value_or("<unset>");
  }
}

TEST_F(LoaderFixture, NothingHappensWithoutTheVariablesAndTheOptInIsRequired) {
  // An unset or whitespace-only path means no request: success and no event.
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("  \t ")}) {
    auto [result, events] = load(value);
    EXPECT_TRUE(result);
    EXPECT_TRUE(events.empty());
  }
  install_fixture(folder / "fixture.so");
  // Without the enable flag the path is refused with one warning that carries it exactly as read,
  // leading space included.
  auto [result, events] = load(" fixture.so", std::nullopt);
  EXPECT_TRUE(result);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Warn);
  EXPECT_EQ(events[0].target, "ombrel_library::sqlite_ext");
  EXPECT_EQ(events[0].message,
            "OMBREL_SQLITE_EXT ignored because OMBREL_SQLITE_EXT_ENABLE is not set; refusing to load arbitrary "
            "SQLite extensions without explicit opt-in.");
  EXPECT_EQ(events[0].field_text("path"), " fixture.so");
  EXPECT_FALSE(fixture_loaded());
}

TEST_F(LoaderFixture, LoadsAnExtensionFromTheFolderOnlyForTheOneLoad) {
  install_fixture(folder / "fixture.so");
  install_fixture(folder / "sub" / "nested.so");
  {
    // A plain name is looked up inside the extension folder.
    auto [result, events] = load("fixture.so");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fixture_loaded());
  }
  // Loading is enabled only for the load itself and switched off again, so SQL cannot load
  // extensions later.
  EXPECT_FALSE(sqlite_ext::extension_loading_enabled(connection));
  // The SQL function stays refused.
  auto sql_load = connection.execute_batch("SELECT load_extension('" + (folder / "fixture.so").string() + "')");
  ASSERT_FALSE(sql_load);
  EXPECT_EQ(sql_load.error().message, "not authorized");

  auto other = test_support::open_rw(db_dir / "t.db");
  // A fresh connection swaps in, so the second load is checked on a connection the first load
  // never touched.
  std::swap(connection, other);
  // An absolute path is accepted when it resolves inside the folder, sub-folders included.
  auto [result, events] = load((folder / "sub/nested.so").string());  // absolute, in a sub-folder
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(fixture_loaded());
  std::swap(connection, other);
}

TEST_F(LoaderFixture, RefusalsAreWarnedAboutAndNeverFailTheConnection) {
  TempDir outside;
  install_fixture(outside / "fixture.so");
  install_fixture(folder / "fixture.so");
  fs::create_directories(folder / "subdir");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink(outside / "fixture.so", folder / "link.so");
  // The canonical form resolves links in the temporary path, matching the text the loader reports.
  const std::string canonical_folder = fs::canonical(folder).string();

  struct Case {
    std::string value;
    std::string message;
    std::string path_field;  // "" : the value as read
  };
  // Paths that resolve outside the folder are skipped, including a relative escape and an
  // in-folder symlink pointing out. Non-regular files are blocked and report the resolved path. A
  // missing file fails resolution with the system's error text.
  const std::vector<Case> cases = {
      {(outside / "fixture.so").string(), "SQLite extension load skipped: SQLite extension must live under " + canonical_folder, ""},
      {"../../" + outside.path().filename().string() + "/fixture.so",
       "SQLite extension load skipped: SQLite extension must live under " + canonical_folder, ""},
      {"link.so", "SQLite extension load skipped: SQLite extension must live under " + canonical_folder, ""},
      {"subdir", "SQLite extension load blocked: SQLite extension path is not a regular file", canonical_folder + "/subdir"},
      {"pipe", "SQLite extension load blocked: SQLite extension path is not a regular file", canonical_folder + "/pipe"},
      {"missing.so",
       "SQLite extension load skipped: Failed to resolve SQLite extension path " + canonical_folder +
           "/missing.so: No such file or directory",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto [result, events] = load(c.value);
    // Every refusal leaves the call successful and emits exactly one warning.
    EXPECT_TRUE(result);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, c.message);
    EXPECT_EQ(events[0].field_text("path"), c.path_field.empty() ? c.value : c.path_field);
  }
  EXPECT_FALSE(fixture_loaded());

  // The unsafe switch only adds a warning.
  EnvGuard unsafe_on(kUnsafe, "1");
  auto [result, events] = load((outside / "fixture.so").string());
  EXPECT_TRUE(result);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message.rfind("OMBREL_SQLITE_EXT_UNSAFE ignored because unsafe SQLite extension loading is "
                                    "disabled at compile time.", 0), 0u);
  EXPECT_EQ(events[1].message, "SQLite extension load skipped: SQLite extension must live under " + canonical_folder);

  // An unusable application directory.
  EnvGuard e1(kExt, "fixture.so");
  EnvGuard e2(kEnable, "1");
  slog::CaptureGuard capture;
  // The resolver's error text is reported as a skipped-load warning, and the call still succeeds.
  auto no_dir = sqlite_ext::load_sqlite_extension_with(connection, []() -> std::expected<fs::path, std::string> {
    return std::unexpected(std::string("No suitable base config directory available for application files"));
  });
  EXPECT_TRUE(no_dir);
  EXPECT_EQ(capture.count(
                "SQLite extension load skipped: No suitable base config directory available for application files"),
            1u);
}

TEST_F(LoaderFixture, AFileOfAnotherOwnerIsBlocked) {
  // Handing a file to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
  install_fixture(folder / "theirs.so");
  ASSERT_EQ(::chown((folder / "theirs.so").c_str(), 65534, 65534), 0);
  auto [result, events] = load("theirs.so");
  EXPECT_TRUE(result);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "SQLite extension load blocked: SQLite extension must be owned by the current user");
  EXPECT_FALSE(fixture_loaded());
}

TEST_F(LoaderFixture, AFileThatIsNoExtensionFailsTheLoadOnly) {
  fs::create_directories(folder);
  // The file passes every path check and fails only in SQLite's loader, the one case that returns
  // an error. Loading is off afterwards and the connection still answers queries.
  test_support::write_file(folder / "notes.so", "not a shared library");
  auto [result, events] = load("notes.so");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("notes.so"), std::string::npos) << result.error().message;
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(sqlite_ext::extension_loading_enabled(connection));
  EXPECT_EQ(connection.query_int64("SELECT 6 * 7").value_or(0), 42);
}

}  // namespace

namespace {

using namespace ombrel_library::sample_sources::db;

TEST(SqliteExtOpens, EverySourceConnectionTriesTheExtension) {
  TempDir app_dir, root;
  // The application directory is overridden for this thread, so open_source_db_for_role finds the
  // extension folder inside app_dir.
  app_dirs::ScopedThreadOverrides overrides(std::nullopt, std::nullopt, app_dir.path());
  const fs::path folder = app_dir / "sqlite_extensions";
  fs::create_directories(folder);
  fs::copy_file(OMBREL_FIXTURE_SQLITE_EXT, folder / "fixture.so");
  test_support::write_file(folder / "notes.so", "not a shared library");
  EnvGuard enable(kEnable, "yes");
  EnvGuard unsafe(kUnsafe, std::nullopt);
  {
    EnvGuard ext(kExt, "fixture.so");
    // Both roles load the extension during open and leave loading switched off.
    for (auto role : {SourceDbRole::UserMetadataWrite, SourceDbRole::UiRead}) {
      auto db = open_source_db_for_role(root.path(), false, role);
      ASSERT_TRUE(db) << source_db_error_display(db.error());
      EXPECT_EQ(db->connection.query_int64("SELECT ombrel_fixture_answer()").value_or(0), 42);
      EXPECT_FALSE(sqlite_ext::extension_loading_enabled(db->connection));
    }
  }
  EnvGuard ext(kExt, "notes.so");
  slog::CaptureGuard capture;
  // With notes.so the open still succeeds: the failure shows only as one Debug event under the
  // source database target, and the database is usable.
  auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UiRead);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  const auto events = capture.events("ombrel_library::sample_sources::db");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Debug);
  EXPECT_EQ(events[0].message.rfind("SQLite extension not loaded: ", 0), 0u) << events[0].message;
  EXPECT_EQ(db->connection.query_int64("SELECT count(*) FROM wav_files").value_or(-1), 0);
}

}  // namespace
