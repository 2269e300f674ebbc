/*
 * Exercises how application directories are resolved: a profile chosen from OMBREL_CONFIG_PROFILE
 * or a thread-scoped override, a base directory chosen from environment variables, and the app,
 * log and waveform-cache folders below it. Most tests point ScopedThreadOverrides at a temporary
 * base, call resolve_app_dirs and its siblings, and check both the returned paths and what was
 * created on disk. Settings that last for the whole process, such as the process-wide data-dir
 * override and the automated-test home, are tested by re-running the test in a child with
 * child_case and run_in_child, with inputs passed through environment variables. EnvGuard puts
 * back each variable it changes when it leaves scope.
 */
#include "app_dirs/resolution.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel_library::app_dirs;
using Kind = PersistenceProfile::Kind;
using ombrel_testing::TempDir;

// Sets or unsets an environment variable for a scope.
class EnvGuard {
 public:
  // Saves the current value before changing it, so the destructor can restore exactly what was
  // there, including the unset state. The value is copied into old_ because the pointer getenv
  // returns may not survive the setenv that follows. A nullopt value unsets the variable.
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // name_ only points at the caller's string, so that string must outlive the guard; every use
  // here passes a string literal.
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  // nullopt means the variable was unset before the guard ran, so the destructor unsets it again.
  std::optional<std::string> old_;
};

// Collects every path below root, recursively, into a sorted set. Two snapshots are equal only if
// no entry was added or removed; file contents are not compared.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().string());
  return out;
}

// Binary mode writes the text byte for byte. The temporary stream is flushed and closed at the end
// of the statement, so the file is complete when the next line runs.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// kind is only checked in rows where dir is set; the error rows fill it with Live and leave it
// unchecked.
struct ProfileCase {
  std::optional<std::string> env;  // OMBREL_CONFIG_PROFILE
  std::optional<std::string> dir;  // below B/.ombrel; nullopt: an error is expected
  Kind kind;
  std::string name_or_error;       // profile name, or the error text
};

TEST(AppDirsProfiles, EnvironmentValueChoosesTheDirectoryAndTheProfile) {
  // Values are trimmed before matching, so "  SANDBOX \t" selects sandbox. Known names match
  // regardless of case, "automated" is accepted for automated-tests, and LIVE uses .ombrel itself
  // rather than a folder under profiles/. The folder keeps the spelling as given
  // (AUTOMATED-TESTS), while the profile name is the canonical one. A Custom name keeps its case
  // in both. A value of only spaces counts as unset. Names with inner spaces, slashes, "." or ".."
  // are refused.
  const ProfileCase cases[] = {
      {"  SANDBOX \t", "profiles/sandbox", Kind::Sandbox, "sandbox"},
      {"\xC2\xA0sandbox\xE3\x80\x80", "profiles/sandbox", Kind::Sandbox, "sandbox"},
      {"LIVE", "", Kind::Live, "live"},
      {"automated", "profiles/automated-tests", Kind::AutomatedTests, "automated-tests"},
      {"AUTOMATED-TESTS", "profiles/AUTOMATED-TESTS", Kind::AutomatedTests, "automated-tests"},
      {" my-Profile_2.x ", "profiles/my-Profile_2.x", Kind::Custom, "my-Profile_2.x"},
      // This executable lives in deps/, so an unset profile means the test profile.
      {std::nullopt, "profiles/automated-tests", Kind::AutomatedTests, "automated-tests"},
      {"   ", "profiles/automated-tests", Kind::AutomatedTests, "automated-tests"},
      {" two words ", std::nullopt, Kind::Live, "Invalid Ombrel profile name 'two words'"},
      {"a/b", std::nullopt, Kind::Live, "Invalid Ombrel profile name 'a/b'"},
      {"..", std::nullopt, Kind::Live, "Invalid Ombrel profile name '..'"},
      {".", std::nullopt, Kind::Live, "Invalid Ombrel profile name '.'"},
  };
  // Each case gets its own empty base, so in the error branch is_empty shows that the failed
  // resolution created nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("<unset>"));
    TempDir base;
    // A nullopt profile means no override, so the profile comes from the variable the EnvGuard
    // sets on the next line.
    ScopedThreadOverrides scope(base.path(), std::nullopt);
    EnvGuard env("OMBREL_CONFIG_PROFILE", c.env);
    auto dirs = resolve_app_dirs();
    if (!c.dir) {
      ASSERT_FALSE(dirs.has_value());
      EXPECT_EQ(dirs.error().kind, AppDirsError::Kind::InvalidProfileName);
      EXPECT_EQ(fmt_app_dirs_error(dirs.error()), c.name_or_error);
      EXPECT_TRUE(fs::is_empty(base.path())) << "nothing is created";
      continue;
    }
    ASSERT_TRUE(dirs.has_value()) << fmt_app_dirs_error(dirs.error());
    // Example: dir "profiles/sandbox" gives base/.ombrel/profiles/sandbox, and the LIVE row's
    // empty dir gives base/.ombrel.
    const fs::path expected = c.dir->empty() ? base / ".ombrel" : base / ".ombrel" / *c.dir;
    EXPECT_EQ(dirs->base_dir, base.path());
    EXPECT_EQ(dirs->app_dir, expected);
    // Resolution creates the app directory on disk, not only its path.
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(dirs->profile.kind, c.kind);
    EXPECT_EQ(dirs->profile.name(), c.name_or_error);
  }
}

// The thread override wins over the environment, and its name is not matched against the known
// profiles. With the variable set to sandbox, "bench_1" still becomes a Custom profile with its
// own folder.
TEST(AppDirsProfiles, ThreadScopedProfileOverrideIsUsedAsGiven) {
  TempDir base;
  EnvGuard env("OMBREL_CONFIG_PROFILE", "sandbox");
  ScopedThreadOverrides scope(base.path(), "bench_1");
  auto dirs = resolve_app_dirs();
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(dirs->app_dir, base / ".ombrel/profiles/bench_1");
  EXPECT_EQ(dirs->profile, PersistenceProfile::custom("bench_1"));
}

// profile_from_name maps a missing name to live and matches the known names regardless of case.
// Unlike the environment value LIVE, the text "live" is not one of the names it matches, so it
// gives a Custom profile named live.
TEST(AppDirsProfiles, ProfileFromName) {
  EXPECT_EQ(profile_from_name(std::nullopt), PersistenceProfile::live());
  EXPECT_EQ(profile_from_name("Automated"), PersistenceProfile::automated_tests());
  EXPECT_EQ(profile_from_name("automated-TESTS"), PersistenceProfile::automated_tests());
  EXPECT_EQ(profile_from_name("SandBox"), PersistenceProfile::sandbox());
  EXPECT_EQ(profile_from_name("live"), PersistenceProfile::custom("live"));
}

// Resolution is idempotent. Once the first round has created every folder, a second round returns
// the same paths and adds no entries to the tree. The test also fixes the layout: logs and
// cache/waveforms sit directly under app_dir.
TEST(AppDirsResolution, SecondResolutionCreatesNothingAndAgrees) {
  TempDir base;
  ScopedThreadOverrides scope(base.path(), "repeat");
  auto first = resolve_app_dirs();
  auto log_dir = resolve_log_dir();
  auto cache_dir = resolve_waveform_cache_dir();
  ASSERT_TRUE(first && log_dir && cache_dir);
  // The snapshot is taken only after the log and cache folders exist, so any later creation would
  // show up as a difference.
  const auto before = tree(base.path());
  auto second = resolve_app_dirs();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->app_dir, first->app_dir);
  EXPECT_EQ(second->base_dir, first->base_dir);
  EXPECT_EQ(resolve_log_dir().value(), *log_dir);
  EXPECT_EQ(resolve_waveform_cache_dir().value(), first->app_dir / "cache/waveforms");
  EXPECT_EQ(*log_dir, first->app_dir / "logs");
  EXPECT_EQ(tree(base.path()), before);
}

TEST(AppDirsResolution, DirectoryThatCannotBeCreatedIsNamedInTheError) {
  TempDir base;
  ScopedThreadOverrides scope(base.path(), "p");
  ASSERT_TRUE(resolve_app_dir().has_value());
  const fs::path app = base / ".ombrel/profiles/p";
  // A regular file named logs occupies the folder's path, so creating the log directory fails. The
  // expected text joins the path with the system message for not_a_directory.
  write_file(app / "logs", "not a folder");
  auto logs = resolve_log_dir();
  ASSERT_FALSE(logs.has_value());
  EXPECT_EQ(logs.error().kind, AppDirsError::Kind::CreateDir);
  EXPECT_EQ(logs.error().path, app / "logs");
  EXPECT_EQ(fmt_app_dirs_error(logs.error()),
            "Failed to create application directory at " + (app / "logs").string() + ": " +
                std::make_error_code(std::errc::not_a_directory).message());

  // Second part: a file at .ombrel blocks everything below it. The error still names the full
  // profile path, not the file that blocks it.
  TempDir other;
  write_file(other / ".ombrel", "");
  // A second override in the same thread takes effect for the calls that follow it.
  ScopedThreadOverrides inner(other.path(), "p");
  auto app_dir = resolve_app_dir();
  ASSERT_FALSE(app_dir.has_value());
  EXPECT_EQ(app_dir.error().path, other / ".ombrel/profiles/p");
}

// set_app_data_dir_override made inside a ScopedThreadOverrides scope applies only to the calling
// thread. The app dir becomes the given folder itself, with no .ombrel/profiles below it, while a
// new thread with its own override still resolves the normal profile path.
TEST(AppDirsResolution, ThreadScopedDataDirOverrideStaysOnItsThread) {
  TempDir base;
  ScopedThreadOverrides scope(base.path(), "mine");
  const fs::path data = base / "elsewhere/data";
  ASSERT_TRUE(set_app_data_dir_override(data).has_value());
  EXPECT_EQ(resolve_app_dir().value(), data);
  EXPECT_EQ(resolve_log_dir().value(), data / "logs");
  std::optional<fs::path> seen;
  // The lambda writes seen by reference, and join makes that write visible before the check below.
  std::thread([&] {
    ScopedThreadOverrides theirs(base.path(), "theirs");
    seen = resolve_app_dir().value();
  }).join();
  EXPECT_EQ(seen, base / ".ombrel/profiles/theirs");
}

TEST(AppDirsResolution, ProcessWideDataDirOverride) {
  // The process-wide override is never cleared: exercised in a child process.
  if (auto c = ombrel_testing::child_case()) {
    const fs::path root = std::getenv("TEST_ROOT");
    const fs::path d = root / "data dir";
    ASSERT_TRUE(set_app_data_dir_override(d).has_value());
    EXPECT_EQ(resolve_app_dir().value(), d);
    EXPECT_EQ(resolve_log_dir().value(), d / "logs");
    EXPECT_TRUE(fs::is_directory(d / "logs"));
    auto dirs = resolve_app_dirs();
    ASSERT_TRUE(dirs.has_value());
    EXPECT_EQ(dirs->base_dir, d);
    EXPECT_EQ(dirs->app_dir, d);
    EXPECT_EQ(dirs->profile, PersistenceProfile::sandbox());
    // A failed call changes nothing.
    write_file(root / "file", "");
    // root/file is a regular file, so root/file/sub cannot be created. The error names that path,
    // and the earlier override stays in force.
    auto bad = set_app_data_dir_override(root / "file/sub");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().path, root / "file/sub");
    EXPECT_EQ(resolve_app_dir().value(), d);
    // A later call replaces it.
    ASSERT_TRUE(set_app_data_dir_override(root / "second").has_value());
    EXPECT_EQ(resolve_app_dir().value(), root / "second");
    return;
  }
  TempDir root;
  // The parent passes the root, a profile and a config home. Afterwards it checks that nothing was
  // created under the config home.
  auto r = ombrel_testing::run_in_child(
      "override", {.set = {{"TEST_ROOT", root.path().string()}, {"OMBREL_CONFIG_PROFILE", "Sandbox"},
                           {"OMBREL_CONFIG_HOME", (root / "home").string()}}});
  EXPECT_EQ(r.exit_code, 0) << r.output();
  EXPECT_FALSE(fs::exists(root / "home/.ombrel")) << "the override replaces the profile directory";
}

TEST(AppDirsResolution, BaseDirectory) {
  // The automated-test home is set once per process, so every case runs in its own child.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> set;  // "ROOT" is replaced by the temporary folder
    std::vector<std::string> unset;
    const char* expected;  // app dir below ROOT, "TESTHOME" or an error text
  };
  // config_home: OMBREL_CONFIG_HOME wins over XDG_CONFIG_HOME, and with the profile unset this
  // test binary gets automated-tests. xdg: an absolute XDG_CONFIG_HOME is used directly, giving
  // .ombrel under it for live. A relative or empty XDG value is ignored in favour of HOME/.config.
  // With all three variables unset, resolution fails with the given text. test_home: with no
  // config home and no profile, a per-process test home is used.
  const Case cases[] = {
      {"config_home", {{"OMBREL_CONFIG_HOME", "ROOT/ch"}, {"XDG_CONFIG_HOME", "ROOT/xdg"}}, {"OMBREL_CONFIG_PROFILE"},
       "ROOT/ch/.ombrel/profiles/automated-tests"},
      {"xdg", {{"OMBREL_CONFIG_PROFILE", "live"}, {"XDG_CONFIG_HOME", "ROOT/xdg"}, {"HOME", "ROOT/home"}},
       {"OMBREL_CONFIG_HOME"}, "ROOT/xdg/.ombrel"},
      {"relative_xdg", {{"OMBREL_CONFIG_PROFILE", "live"}, {"XDG_CONFIG_HOME", "rel"}, {"HOME", "ROOT/home"}},
       {"OMBREL_CONFIG_HOME"}, "ROOT/home/.config/.ombrel"},
      {"empty_xdg", {{"OMBREL_CONFIG_PROFILE", "live"}, {"XDG_CONFIG_HOME", ""}, {"HOME", "ROOT/home"}},
       {"OMBREL_CONFIG_HOME"}, "ROOT/home/.config/.ombrel"},
      {"none", {{"OMBREL_CONFIG_PROFILE", "live"}}, {"OMBREL_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"},
       "No suitable base config directory available for application files"},
      {"test_home", {}, {"OMBREL_CONFIG_HOME", "OMBREL_CONFIG_PROFILE"}, "TESTHOME"},
  };
  if (auto c = ombrel_testing::child_case()) {
    const std::string expected = std::getenv("EXPECTED");
    auto dirs = resolve_app_dirs();
    // The parent sets EXPECTED to TESTHOME, to an absolute path once ROOT is replaced, or else to
    // an error text; the three branches follow that order.
    if (expected == "TESTHOME") {
      ASSERT_TRUE(dirs.has_value());
      // The folder name carries the process id, so each child gets its own test home in the
      // temporary directory.
      const fs::path home = fs::temp_directory_path() / ("ombrel-automated-tests-" + std::to_string(getpid()));
      EXPECT_EQ(dirs->base_dir, home);
      EXPECT_EQ(dirs->app_dir, home / ".ombrel/profiles/automated-tests");
      // The test home stays the base even when OMBREL_CONFIG_HOME appears later.
      setenv("OMBREL_CONFIG_HOME", "/nonexistent", 1);
      EXPECT_EQ(resolve_app_dir().value(), home / ".ombrel/profiles/automated-tests");
      // The child removes the test home itself, since it lies outside the TempDir the parent
      // cleans up.
      fs::remove_all(home);
    } else if (expected.starts_with("/")) {
      ASSERT_TRUE(dirs.has_value()) << fmt_app_dirs_error(dirs.error());
      EXPECT_EQ(dirs->app_dir, fs::path(expected));
    } else {
      ASSERT_FALSE(dirs.has_value());
      EXPECT_EQ(fmt_app_dirs_error(dirs.error()), expected);
    }
    return;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    // Replaces only the first ROOT, which is enough because each value here holds at most one.
    auto fill = [&](std::string s) {
      if (auto at = s.find("ROOT"); at != std::string::npos) s.replace(at, 4, root.path().string());
      return s;
    };
    // Variables listed in unset are removed in the child, so values inherited from the test runner
    // cannot decide the base.
    ombrel_testing::ChildEnv env{.unset = c.unset};
    for (const auto& [k, v] : c.set) env.set.emplace_back(k, fill(v));
    // EXPECTED also goes through fill, so the child compares against the real temporary path.
    env.set.emplace_back("EXPECTED", fill(c.expected));
    auto r = ombrel_testing::run_in_child(c.name, env);
    EXPECT_EQ(r.exit_code, 0) << r.output();
  }
}

// reset_rebuildable_caches works on app_dir/cache and returns that path. It creates the folder
// when it is missing, deletes only files named like the program's cache output, keeps the
// waveforms folder and any other file, and leaves alone a .wfc file that is reached through a link
// to a folder outside the cache. When a regular file stands at the cache path, the call fails.
TEST(AppDirsCaches, ResetRemovesTheProgramsCacheFilesAndRecreatesTheDirectory) {
  TempDir base;
  ScopedThreadOverrides scope(base.path(), "caches");
  const fs::path app = resolve_app_dir().value();
  const fs::path cache = app / "cache";

  // Missing: simply created.
  auto made = reset_rebuildable_caches();
  // The error is a plain string here, streamed straight into the failure message.
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(*made, cache);
  EXPECT_TRUE(fs::is_directory(cache));

  // Filled: the program's files go, anything else stays.
  fs::create_directories(cache / "waveforms");
  // Named like the program's own entries: a 16-character hex stem with .wfc, and the same stem
  // with extra parts and .tmp. notes.txt matches neither pattern.
  write_file(cache / "waveforms/0123456789abcdef.wfc", "x");
  write_file(cache / "waveforms/0123456789abcdef.1-2-3.tmp", "x");
  write_file(cache / "waveforms/notes.txt", "mine");
  fs::create_directories(base.path() / "elsewhere");
  write_file(base.path() / "elsewhere/linked.wfc", "mine too");
  // The link points outside the cache, so the linked.wfc check below shows that deletion does not
  // reach through it.
  fs::create_directory_symlink(base.path() / "elsewhere", cache / "link");
  ASSERT_TRUE(reset_rebuildable_caches().has_value());
  EXPECT_TRUE(fs::is_directory(cache / "waveforms"));
  EXPECT_FALSE(fs::exists(cache / "waveforms/0123456789abcdef.wfc"));
  EXPECT_FALSE(fs::exists(cache / "waveforms/0123456789abcdef.1-2-3.tmp"));
  EXPECT_EQ(ombrel_testing::read_whole_file(cache / "waveforms/notes.txt"), "mine");
  EXPECT_EQ(ombrel_testing::read_whole_file(base.path() / "elsewhere/linked.wfc"), "mine too");

  // A file in its place: refused and left alone.
  fs::remove_all(cache);
  // The error text names the path, and the file's contents stay untouched.
  write_file(cache, "keep me");
  auto refused = reset_rebuildable_caches();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Rebuildable cache path is not a directory: " + cache.string());
  EXPECT_EQ(ombrel_testing::read_whole_file(cache), "keep me");
}

}  // namespace
