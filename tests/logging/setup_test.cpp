// Logging set-up exists once per process, so each case runs in a child process
// (see testing/child_process.h) with its own base directory.
#include "logging/setup.h"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app_dirs/resolution.h"
#include "diagnostics/db_debug.h"
#include "log_dir.h"
#include "logging/contract.h"
#include "logging/error.h"
#include "support/slog.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel::logging;
using namespace std::chrono_literals;
using ombrel_test_logging::all_log_text;
using ombrel_test_logging::log_dir_under;
using ombrel_test_logging::log_files_in;
using ombrel_testing::ChildEnv;
using ombrel_testing::run_in_child;
using ombrel_testing::TempDir;

// The "-log" launch argument turns debug logging on; the unrecognised-value case shows it as
// debug_logging_launch_arg=true with mode=debug.
const std::vector<std::string> kNoArgs = {"ombrel"};
const std::vector<std::string> kLogArgs = {"ombrel", "-log"};

// 2025-03-07 09:04:05 local time.
std::chrono::system_clock::time_point fixed_start() {
  // Fields of std::tm are offsets: tm_year counts from 1900 and tm_mon from zero, so 2 is March,
  // and tm_isdst = -1 lets mktime decide daylight saving for that date.
  std::tm tm{};
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 9;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, so the run's file name carries 09-04-05 whatever the
  // machine's zone is.
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}
// The file name init_logging_at derives from fixed_start(): ombrel_ then date and time with
// dashes, ending in .log.
constexpr const char* kFixedName = "ombrel_2025-03-07_09-04-05.log";

// Only meaningful in a child: logging_child_env puts the temporary base directory in TEST_ROOT.
fs::path child_root() { return fs::path(std::getenv("TEST_ROOT")); }

// NO_COLOR goes first into the unset list so the caller's own setting never reaches the child; the
// unrecognised-value case relies on its NO_COLOR=1 in `extra` reaching the child all the same.
ChildEnv env_for(const TempDir& root, std::vector<std::pair<std::string, std::string>> extra = {},
                 std::vector<std::string> unset = {}) {
  // The cases that read the console choose its colour themselves.
  unset.insert(unset.begin(), "NO_COLOR");
  return ombrel_test_logging::logging_child_env(root.path(), std::move(extra), std::move(unset));
}

// sys_days counts in UTC, so 0 is 2020-01-01 00:00 UTC and -100 is 2019-12-31 22:20, earlier than
// every numbered old run.
void set_mtime(const fs::path& p, int minutes_after_2020) {
  const std::chrono::sys_seconds t =
      std::chrono::sys_days(std::chrono::year(2020) / 1 / 1) + std::chrono::minutes(minutes_after_2020);
  fs::last_write_time(p, std::chrono::file_clock::from_sys(t));
}

// Eleven old runs plus the new file make twelve candidates; keeping ten newest means the new file
// and old runs 2 to 10 stay, so runs 0 and 1 go.
TEST(LoggingSetup, StandardRunCreatesItsFileAndPrunesToTheTenNewest) {
  if (ombrel_testing::child_case()) {
    const fs::path logs = child_root() / ".ombrel/profiles/automated-tests/logs";
    // Creates the log directory and, inside it, a directory named old.log that must not count as a
    // log file.
    fs::create_directories(logs / "old.log");
    for (int i = 0; i < 11; ++i) {
      // Two-digit seconds: i = 3 gives ..._00-00-03.log and i = 10 gives ..._00-00-10.log.
      const fs::path p = logs / ("ombrel_2020-01-01_00-00-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".log");
      std::ofstream(p) << "old run " << i << "\n";
      // Run i is i minutes after 2020, so a higher number is always newer.
      set_mtime(p, i);
    }
    // Near-misses, all older than every run: wrong extension, upper-case extension, and a
    // rotated-style name whose extension is .1.
    for (const char* name : {"notes.txt", "run.LOG", "ombrel.log.1"}) {
      std::ofstream(logs / name) << "other";
      set_mtime(logs / name, -100);
    }
    std::ofstream(child_root() / "outside.log") << "target";
    set_mtime(child_root() / "outside.log", -100);
    // A .log symlink to a file outside the log directory; pruning must leave both the link and its
    // target.
    fs::create_symlink(child_root() / "outside.log", logs / "link.log");
    set_mtime(logs / "old.log", -100);

    // A fixed start time makes the new file's name kFixedName rather than one taken from the
    // clock.
    auto ok = init_logging_at(kNoArgs, fixed_start());
    ASSERT_TRUE(ok.has_value()) << fmt_logging_setup_error(ok.error());
    EXPECT_FALSE(is_debug_logging_enabled());
    EXPECT_FALSE(ombrel_library::diagnostics::db_debug_events_enabled());

    // Two oldest gone; the other nine, the new file and everything else stay.
    EXPECT_FALSE(fs::exists(logs / "ombrel_2020-01-01_00-00-00.log"));
    EXPECT_FALSE(fs::exists(logs / "ombrel_2020-01-01_00-00-01.log"));
    for (int i = 2; i < 11; ++i) {
      EXPECT_TRUE(fs::exists(logs / ("ombrel_2020-01-01_00-00-" + std::string(i < 10 ? "0" : "") +
                                     std::to_string(i) + ".log")));
    }
    EXPECT_TRUE(fs::is_regular_file(logs / kFixedName));
    // Nine surviving old runs plus the new file.
    EXPECT_EQ(log_files_in(logs).size(), 10u);
    for (const char* name : {"notes.txt", "run.LOG", "ombrel.log.1", "link.log", "old.log"}) {
      // symlink_status checks the link itself, not what it points to.
      EXPECT_TRUE(fs::exists(fs::symlink_status(logs / name))) << name;
    }
    EXPECT_TRUE(fs::exists(child_root() / "outside.log"));

    // A second set-up changes nothing.
    EXPECT_TRUE(init_logging_at(kLogArgs, fixed_start() + 3600s).has_value());
    EXPECT_FALSE(is_debug_logging_enabled());
    EXPECT_EQ(log_files_in(logs).size(), 10u);

    // Flushed so every line logged so far is in the file before it is read.
    slog::flush();
    const std::string text = ombrel_testing::read_whole_file(logs / kFixedName);
    const std::string expected = "INFO ombrel::logging: Logging initialized log_path=" +
                                 slog::quote((logs / kFixedName).string()) +
                                 " debug_logging_mode=standard debug_logging_launch_arg=false"
                                 " debug_logging_filter_source=default debug_logging_filter=info\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // Without the multiline flag ^ matches only at the start of the text, so this checks the first
    // line opens with a date and time.
    EXPECT_TRUE(std::regex_search(text, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ")));
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "the file copy never has colour codes";
    EXPECT_EQ(text.find("Ignoring invalid"), std::string::npos);
    return;
  }
  TempDir root;
  // NO_COLOR set but empty still counts as not asking to drop colour.
  auto r = run_in_child("standard", env_for(root, {{"NO_COLOR", ""}}));
  EXPECT_EQ(r.exit_code, 0) << r.output();
  // The console copy keeps its colours when NO_COLOR is empty.
  EXPECT_NE(r.err.find("Logging initialized"), std::string::npos) << r.output();
  EXPECT_NE(r.err.find("\x1b["), std::string::npos) << r.output();
}

// Same start second means the same file name, so the run appends and the earlier text stays first.
TEST(LoggingSetup, SameSecondAppendsToTheSameFile) {
  if (ombrel_testing::child_case()) {
    ASSERT_TRUE(init_logging_at(kNoArgs, fixed_start()).has_value());
    slog::flush();
    return;
  }
  TempDir root;
  const fs::path file = log_dir_under(root.path()) / kFixedName;
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "earlier run\n";
  auto r = run_in_child("append", env_for(root));
  EXPECT_EQ(r.exit_code, 0) << r.output();
  const std::string text = ombrel_testing::read_whole_file(file);
  EXPECT_TRUE(text.starts_with("earlier run\n")) << text;
  EXPECT_NE(text.find("Logging initialized"), std::string::npos) << text;
}

// 1999999999ns is 1999.999999 ms; the expected elapsed_ms=1999 shows it is truncated, not rounded,
// and nullopt fields log as empty values.
const ActionDebugRecord kSlowAction{"runtime.startup.prepare_corvane_app", std::nullopt, std::nullopt, "running",
                                    1999999999ns, std::nullopt};
const ombrel_library::diagnostics::DbDebugRecord kSlowOpen{"source_db.open_total", "/samples", "slow", 5ms,
                                                          std::nullopt};

TEST(LoggingSetup, DebugEventsNeedDebugLoggingAndTheirTarget) {
  if (auto c = ombrel_testing::child_case()) {
    // The off case starts without -log; the others pass it.
    ASSERT_TRUE(init_logging(*c == "off" ? kNoArgs : kLogArgs).has_value());
    // The capture admits what the installed filter admits: the switches and the
    // filter decide.
    const char* directives = std::getenv("OMBREL_LOG");
    // Without OMBREL_LOG the capture admits everything, so only the emitters' own checks of debug
    // logging decide what is seen.
    slog::CaptureGuard capture(directives ? slog::Filter::parse(directives).filter : slog::Filter::all());
    emit_action_debug_event(kSlowAction);
    // 900 microseconds truncates to elapsed_ms 0.
    emit_action_debug_event({"browser.rate", "folder_browser", "keyboard", "applied", 900us, "disk full"});
    // A plain action event also goes to the action debug target; it is the third captured event.
    emit_action_event("browser.select_sample", "folder_browser", std::nullopt, "load_queued",
                      std::chrono::steady_clock::now(), std::nullopt);
    ombrel_library::diagnostics::emit_db_debug_event(kSlowOpen);
    const auto actions = capture.events(kActionDebugTarget);
    const auto dbs = capture.events(ombrel_library::diagnostics::kDbDebugTarget);
    if (*c == "off") {
      EXPECT_FALSE(is_debug_logging_enabled());
      EXPECT_TRUE(actions.empty());
      EXPECT_TRUE(dbs.empty());
    } else if (*c == "action_filtered") {
      EXPECT_TRUE(is_debug_logging_enabled());
      EXPECT_TRUE(actions.empty());
      EXPECT_EQ(dbs.size(), 1u);
    } else {
      EXPECT_TRUE(is_debug_logging_enabled());
      EXPECT_EQ(dbs.size(), 1u);
      ASSERT_EQ(actions.size(), 3u);
      // Field order is fixed: the event kind first, then action, pane, source, outcome, elapsed_ms
      // and error.
      const char* names[] = {"event", "action", "pane", "source", "outcome", "elapsed_ms", "error"};
      const std::vector<std::vector<std::string>> values = {
          {"action", "runtime.startup.prepare_corvane_app", "", "", "running", "1999", ""},
          {"action", "browser.rate", "folder_browser", "keyboard", "applied", "0", "disk full"},
      };
      for (std::size_t e = 0; e < values.size(); ++e) {
        EXPECT_EQ(actions[e].message, "Action debug event");
        EXPECT_EQ(actions[e].level, slog::Level::Debug);
        ASSERT_EQ(actions[e].fields.size(), 7u);
        for (std::size_t i = 0; i < 7; ++i) {
          EXPECT_EQ(actions[e].fields[i].name, names[i]);
          EXPECT_EQ(slog::value_text(actions[e].fields[i].value), values[e][i]) << names[i];
        }
      }
      EXPECT_EQ(actions[2].field_text("action"), "browser.select_sample");
    }
    slog::flush();
    return;
  }
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* file_has;
    const char* file_lacks;
  };
  // Each case names what its log file must contain and what it must not.
  const Case cases[] = {
      // The filter admits debug everywhere, but debug logging is off.
      {"off", {{"OMBREL_LOG", "trace"}}, "debug_logging_filter_source=OMBREL_LOG debug_logging_filter=trace",
       "debug event"},
      {"action_filtered", {{"OMBREL_LOG", "ombrel=debug,ombrel::debug::action=info"}}, "Database debug event",
       "Action debug event"},
      {"on", {}, "DEBUG ombrel::debug::action: Action debug event event=action action=runtime.startup.prepare_corvane_app"
                 " pane= source= outcome=running elapsed_ms=1999 error=",
       "Ignoring invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    auto r = run_in_child(c.name, env_for(root, c.env));
    EXPECT_EQ(r.exit_code, 0) << r.output();
    const std::string text = all_log_text(log_dir_under(root.path()));
    EXPECT_NE(text.find(c.file_has), std::string::npos) << text;
    EXPECT_EQ(text.find(c.file_lacks), std::string::npos) << text;
  }
}

// The environment value is trimmed for the warning and then ignored, while -log alone still turns
// debug logging on.
TEST(LoggingSetup, DebugSwitchWithAnUnrecognisedValue) {
  if (ombrel_testing::child_case()) {
    ASSERT_TRUE(init_logging(kLogArgs).has_value());
    EXPECT_TRUE(is_debug_logging_enabled());
    EXPECT_TRUE(ombrel_library::diagnostics::db_debug_events_enabled());
    slog::flush();
    return;
  }
  TempDir root;
  auto r = run_in_child("invalid", env_for(root, {{"OMBREL_DEBUG_LOGGING", "  maybe "}, {"NO_COLOR", "1"}}));
  EXPECT_EQ(r.exit_code, 0) << r.output();
  const std::string text = all_log_text(log_dir_under(root.path()));
  EXPECT_NE(text.find("debug_logging_mode=debug debug_logging_launch_arg=true debug_logging_filter_source=default "
                      "debug_logging_filter=ombrel=debug,info"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" WARN ombrel::logging: Ignoring invalid debug logging flag; expected one of "
                      "1/0/true/false/on/off/yes/no env_var=OMBREL_DEBUG_LOGGING invalid_value=maybe"),
            std::string::npos)
      << text;
  // NO_COLOR non-empty: the console copy has no colour codes.
  EXPECT_NE(r.err.find("Ignoring invalid debug logging flag"), std::string::npos) << r.output();
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.output();
}

// Every case passes -log and sets OMBREL_DEBUG_LOGGING=1, yet a failed set-up must leave both
// debug switches off.
TEST(LoggingSetup, FailuresAreReportedWithTheirTexts) {
  if (auto c = ombrel_testing::child_case()) {
    const fs::path logs = child_root() / ".ombrel/profiles/automated-tests/logs";
    std::string expected;
    if (*c == "logs_is_a_file") {
      fs::create_directories(logs.parent_path());
      // A regular file where the log directory belongs makes directory creation fail with
      // not_a_directory.
      std::ofstream(logs) << "not a folder";
      expected = "Failed to prepare log directory " + logs.string() + ": " +
                 std::make_error_code(std::errc::not_a_directory).message();
    } else if (*c == "invalid_profile") {
      // The surrounding spaces are trimmed, but the space inside the name still makes it invalid.
      expected = "Invalid log persistence profile 'two words'";
    } else if (*c == "no_base_dir") {
      // The live profile needs a home directory, and all three variables it could use are removed.
      expected = "No suitable data directory available for logs";
    } else if (*c == "log_file_is_a_folder") {
      // A directory with the new file's exact name makes opening the file fail with
      // is_a_directory.
      fs::create_directories(logs / kFixedName);
      expected = "Failed to create log file at " + (logs / kFixedName).string() + ": " +
                 std::make_error_code(std::errc::is_a_directory).message();
    } else if (*c == "already_installed") {
      // A logger installed first makes set-up's own install fail.
      ASSERT_TRUE(slog::install(slog::Filter::all(), {}));
      expected = "Failed to install global tracing subscriber: a process-wide logger is already installed";
    }
    auto result = init_logging_at(kLogArgs, fixed_start());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(fmt_logging_setup_error(result.error()), expected);
    EXPECT_FALSE(is_debug_logging_enabled());
    EXPECT_FALSE(ombrel_library::diagnostics::db_debug_events_enabled());
    return;
  }
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
  };
  const Case cases[] = {
      {"logs_is_a_file", {}, {}},
      {"invalid_profile", {{"OMBREL_CONFIG_PROFILE", " two words "}}, {}},
      {"no_base_dir", {{"OMBREL_CONFIG_PROFILE", "live"}}, {"OMBREL_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"}},
      {"log_file_is_a_folder", {}, {}},
      {"already_installed", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    auto env = env_for(root, c.env, c.unset);
    env.set.emplace_back("OMBREL_DEBUG_LOGGING", "1");
    if (std::string(c.name) == "no_base_dir") {
      // logging_child_env always sets OMBREL_CONFIG_HOME, so the entry is removed here for this
      // case to have no base directory at all.
      std::erase_if(env.set, [](const auto& kv) { return kv.first == "OMBREL_CONFIG_HOME"; });
    }
    auto r = run_in_child(c.name, env);
    EXPECT_EQ(r.exit_code, 0) << r.output();
  }
}

// The variable is read once per process: changing it afterwards leaves the answer as it was.
TEST(HotpathTelemetry, ReadOncePerProcess) {
  if (auto c = ombrel_testing::child_case()) {
    const bool first = hotpath_telemetry_enabled();
    // Flips the variable to the opposite of what was read, so a second read would give a different
    // answer.
    setenv("OMBREL_HOTPATH_TELEMETRY", first ? "0" : "1", 1);
    EXPECT_EQ(hotpath_telemetry_enabled(), first) << "a later change has no effect";
    EXPECT_EQ(first, *c == "on");
    return;
  }
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"on", " Yes "}, {"off", "sometimes"}, {"off", std::nullopt}};
  for (const auto& [name, value] : cases) {
    ChildEnv env;
    if (value) env.set = {{"OMBREL_HOTPATH_TELEMETRY", *value}};
    else env.unset = {"OMBREL_HOTPATH_TELEMETRY"};
    auto r = run_in_child(name, env);
    EXPECT_EQ(r.exit_code, 0) << r.output();
  }
}

}  // namespace
