/*
 * Tests the logging setup. build_log_filter combines the console argument, the debug switch word
 * and the filter text into settings: whether debug logging is on, the directive text and its
 * source, any unrecognised switch word, and a compiled filter. read_log_filter_env gathers those
 * inputs from the environment and the argument list. Further tests cover the true/false word
 * parser, hex encoding, listing and pruning log files by modification time, and the setup error
 * texts.
 */
#include "logging/filter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "logging/contract.h"
#include "logging/error.h"
#include "logging/log_files.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel::logging;
using ombrel_testing::TempDir;

// The inputs (argument, debug word, filter text) come first, then the expected debug flag,
// directives, filter source and recorded invalid word.
struct FilterCase {
  bool log_arg;
  std::optional<std::string> debug;
  std::optional<std::string> filter;
  bool debug_enabled;
  std::string directives;
  std::string_view source;
  std::optional<std::string> invalid;
};

TEST(LogFilter, SwitchesAndArgumentDecideDebugLoggingAndDirectives) {
  // Debug logging is on when the argument is set or the word parses as true, and that switches the
  // directives from "info" to "ombrel=debug,info". An unrecognised word is recorded trimmed and
  // otherwise acts as absent; whitespace-only text counts as unset and is not recorded. Any filter
  // text, even empty, replaces the directives and makes OMBREL_LOG the source.
  const FilterCase cases[] = {
      {false, std::nullopt, std::nullopt, false, "info", "default", std::nullopt},
      {true, std::nullopt, std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      {false, "  TRUE  ", std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      {false, "\tOn\n", std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      {false, "yes", std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      {true, "1", std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      // A false word does not switch off what "-log" switched on.
      {true, "0", std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      {false, "0", std::nullopt, false, "info", "default", std::nullopt},
      {true, " Off ", std::nullopt, true, "ombrel=debug,info", "default", std::nullopt},
      {false, "FALSE", std::nullopt, false, "info", "default", std::nullopt},
      {false, "no", std::nullopt, false, "info", "default", std::nullopt},
      {false, " maybe ", std::nullopt, false, "info", "default", "maybe"},
      {true, "Maybe", std::nullopt, true, "ombrel=debug,info", "default", "Maybe"},
      {false, "2", std::nullopt, false, "info", "default", "2"},
      {false, " \t\xE2\x80\x83", std::nullopt, false, "info", "default", std::nullopt},  // blank: unset
      {false, "", std::nullopt, false, "info", "default", std::nullopt},
      // The filter variable replaces the directives and leaves the switch alone.
      {true, std::nullopt, "warn", true, "warn", "OMBREL_LOG", std::nullopt},
      {false, "1", "ombrel::gui=trace", true, "ombrel::gui=trace", "OMBREL_LOG", std::nullopt},
      {false, std::nullopt, "", false, "", "OMBREL_LOG", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "log_arg=" << c.log_arg << " debug=" << c.debug.value_or("<absent>")
                                    << " filter=" << c.filter.value_or("<absent>"));
    const auto s = build_log_filter(c.log_arg, c.debug, c.filter);
    EXPECT_EQ(s.debug_enabled, c.debug_enabled);
    EXPECT_EQ(s.log_arg, c.log_arg);
    EXPECT_EQ(s.directives, c.directives);
    EXPECT_EQ(s.filter_source, c.source);
    EXPECT_EQ(s.invalid_debug_value, c.invalid);
  }
}

// ombrel=debug matches by plain string prefix, so ombrel_library targets are also at debug level.
// Other targets fall back to info.
TEST(LogFilter, DirectivesMatchTargetsByPrefix) {
  const auto debug = build_log_filter(true, std::nullopt, std::nullopt).filter;
  using slog::Level;
  EXPECT_TRUE(debug.enabled(Level::Debug, "ombrel::logging"));
  EXPECT_TRUE(debug.enabled(Level::Debug, "ombrel::debug::db"));
  EXPECT_TRUE(debug.enabled(Level::Debug, "ombrel_library::sample_sources::db"));
  EXPECT_FALSE(debug.enabled(Level::Trace, "ombrel::logging"));
  EXPECT_FALSE(debug.enabled(Level::Debug, "perf::source_db"));
  EXPECT_TRUE(debug.enabled(Level::Info, "perf::source_db"));
  EXPECT_TRUE(debug.enabled(Level::Info, "corvane::application::runtime"));

  const auto standard = build_log_filter(false, std::nullopt, std::nullopt).filter;
  EXPECT_FALSE(standard.enabled(Level::Debug, "ombrel::debug::action"));
  EXPECT_TRUE(standard.enabled(Level::Info, "ombrel::logging"));

  // No valid directive at all: only errors pass.
  const auto empty = build_log_filter(false, std::nullopt, "").filter;
  EXPECT_FALSE(empty.enabled(Level::Warn, "ombrel::logging"));
  EXPECT_TRUE(empty.enabled(Level::Error, "ombrel::logging"));
}

TEST(LogFilter, PieceThatDoesNotParseIsSkippedWithANotice) {
  testing::internal::CaptureStderr();
  // `loud` is not a level, so that piece is dropped with a notice on stderr, while the directive
  // text is kept whole.
  const auto s = build_log_filter(false, std::nullopt, "ombrel=warn,ombrel::x=loud");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ignoring `ombrel::x=loud`: "), std::string::npos) << err;
  EXPECT_EQ(s.directives, "ombrel=warn,ombrel::x=loud");
  // ombrel::x is then governed by the remaining ombrel=warn, through its prefix.
  EXPECT_TRUE(s.filter.enabled(slog::Level::Warn, "ombrel::x"));
  EXPECT_FALSE(s.filter.enabled(slog::Level::Info, "ombrel::x"));
}

TEST(LogFilter, ReadsTheEnvironmentAndTheArguments) {
  // The console argument is matched exactly and case-sensitively, at any position including the
  // first element.
  const std::vector<std::string> with_log = {"/usr/bin/ombrel", "--log"};
  const std::vector<std::string> program_path = {"-log"};
  const std::vector<std::string> other = {"ombrel", "-LOG", "---log", "-log=1"};
  EXPECT_TRUE(args_request_log_console(with_log));
  EXPECT_TRUE(args_request_log_console(program_path));
  EXPECT_FALSE(args_request_log_console(other));

  // Saves both variables so they can be restored. Only EXPECT checks follow, so the restore at the
  // end always runs.
  const char* old_debug = std::getenv("OMBREL_DEBUG_LOGGING");
  const char* old_filter = std::getenv("OMBREL_LOG");
  const std::optional<std::string> saved_debug = old_debug ? std::optional<std::string>(old_debug) : std::nullopt;
  const std::optional<std::string> saved_filter = old_filter ? std::optional<std::string>(old_filter) : std::nullopt;

  setenv("OMBREL_DEBUG_LOGGING", "\xff", 1);  // not UTF-8: absent, no warning
  setenv("OMBREL_LOG", "ombrel=trace", 1);
  auto s = read_log_filter_env(other);
  EXPECT_FALSE(s.debug_enabled);
  EXPECT_EQ(s.invalid_debug_value, std::nullopt);
  EXPECT_EQ(s.directives, "ombrel=trace");
  EXPECT_EQ(s.filter_source, "OMBREL_LOG");

  // The unrecognised word is recorded, but the argument alone still turns debug logging on. With
  // OMBREL_LOG unset, the default directives apply.
  setenv("OMBREL_DEBUG_LOGGING", "perhaps", 1);
  unsetenv("OMBREL_LOG");
  s = read_log_filter_env(with_log);
  EXPECT_TRUE(s.debug_enabled);
  EXPECT_TRUE(s.log_arg);
  EXPECT_EQ(s.invalid_debug_value, "perhaps");
  EXPECT_EQ(s.filter_source, "default");

  if (saved_debug) setenv("OMBREL_DEBUG_LOGGING", saved_debug->c_str(), 1);
  else unsetenv("OMBREL_DEBUG_LOGGING");
  if (saved_filter) setenv("OMBREL_LOG", saved_filter->c_str(), 1);
  else unsetenv("OMBREL_LOG");
}

TEST(EnvFlag, ParsesTrueFalseAndUnrecognisedWords) {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {" YES ", true}, {"1", true}, {"true", true}, {"\ton\n", true},
      {"Off", false},  {"0", false}, {"FALSE", false}, {" no", false},
      {"2", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {"enabled", std::nullopt}, {"y", std::nullopt},
  };
  // The true words are yes, 1, true and on; the false words are off, 0, false and no. Both are
  // matched ignoring case and surrounding whitespace. Anything else, including blank text, y and
  // enabled, gives no value.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_env_flag(text), expected) << "'" << text << "'";

  setenv("OMBREL_TEST_FLAG", " On ", 1);
  // env_flag_enabled is true only for a true word; an unrecognised word, a false word and an unset
  // variable all give false.
  EXPECT_TRUE(env_flag_enabled("OMBREL_TEST_FLAG"));
  setenv("OMBREL_TEST_FLAG", "sometimes", 1);
  EXPECT_FALSE(env_flag_enabled("OMBREL_TEST_FLAG"));
  setenv("OMBREL_TEST_FLAG", "no", 1);
  EXPECT_FALSE(env_flag_enabled("OMBREL_TEST_FLAG"));
  unsetenv("OMBREL_TEST_FLAG");
  EXPECT_FALSE(env_flag_enabled("OMBREL_TEST_FLAG"));
}

TEST(HexEncode, AppendsTwoLowerCaseDigitsPerByte) {
  std::string out = "x";
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  // hex_encode appends to `out` rather than replacing it, so the leading x survives.
  hex_encode(abc, out);
  EXPECT_EQ(out, "x616263");
  const std::uint8_t edges[] = {0x0a, 0x00, 0xff, 0xA5};
  out.clear();
  hex_encode(edges, out);
  EXPECT_EQ(out, "0a00ffa5");
  // Empty input appends nothing.
  hex_encode({}, out);
  EXPECT_EQ(out, "0a00ffa5");
}

TEST(LogFiles, ListsOnlyRegularFilesWithTheLogExtension) {
  TempDir dir;
  // Each other candidate fails one rule: a directory, a symlink to a regular file, a FIFO, an
  // upper-case extension, and a name that is only .log, which std::filesystem treats as a stem
  // with no extension.
  auto touch = [&](const char* name) { std::ofstream(dir / name) << "x"; };
  fs::create_directory(dir / "old.log");
  touch("target.txt");
  fs::create_symlink(dir / "target.txt", dir / "x.log");
  ASSERT_EQ(mkfifo((dir / "pipe.log").c_str(), 0600), 0);
  touch("notes.txt");
  touch("run.LOG");
  touch(".log");
  touch("run1.log");
  // A time 400 days back, clearly apart from now, shows that the listed time is the file's own
  // modification time converted from file_clock to system_clock.
  const auto when = std::chrono::file_clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(dir / "run1.log", when);

  const auto listed = list_log_files(fs::directory_iterator(dir.path()));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, dir / "run1.log");
  EXPECT_EQ(listed[0].modified, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                    std::chrono::file_clock::to_sys(when)));
}

TEST(LogFiles, PruneKeepsTheNewestAndReportsAMissingDirectory) {
  TempDir dir;
  const auto base = std::chrono::file_clock::now() - std::chrono::hours(1000);
  // Five files one minute apart, f0 the oldest.
  for (int i = 0; i < 5; ++i) {
    const fs::path p = dir / ("f" + std::to_string(i) + ".log");
    std::ofstream(p) << i;
    fs::last_write_time(p, base + std::chrono::minutes(i));
  }
  // Keeping 3 removes the two oldest, f0 and f1.
  ASSERT_TRUE(prune_log_directory(dir.path(), 3).has_value());
  EXPECT_FALSE(fs::exists(dir / "f0.log"));
  EXPECT_FALSE(fs::exists(dir / "f1.log"));
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(fs::exists(dir / ("f" + std::to_string(i) + ".log")));

  // A missing directory comes back as an error whose text is the read-directory message followed
  // by the system's reason.
  auto missing = prune_log_directory(dir / "nope", 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(fmt_logging_setup_error(missing.error()),
            "Failed to read log directory " + (dir / "nope").string() + ": " +
                std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(LoggingSetupError, Texts) {
  using K = LoggingSetupError::Kind;
  const auto io = std::make_error_code(std::errc::permission_denied);
  const std::string m = io.message();
  // Each kind uses only some of the path, error code and detail fields, and the unused ones are
  // left empty here.
  const std::pair<LoggingSetupError, std::string> cases[] = {
      {{K::NoDataDir, {}, {}, {}}, "No suitable data directory available for logs"},
      {{K::PrepareDir, "/l", io, {}}, "Failed to prepare log directory /l: " + m},
      {{K::InvalidProfile, {}, {}, "a b"}, "Invalid log persistence profile 'a b'"},
      {{K::ReadDir, "/l", io, {}}, "Failed to read log directory /l: " + m},
      {{K::RemoveOldFile, "/l/x.log", io, {}}, "Failed to remove old log file /l/x.log: " + m},
      {{K::FormatTime, {}, {}, "bad"}, "Failed to format log filename time: bad"},
      {{K::InstallSubscriber, {}, {}, "taken"}, "Failed to install global tracing subscriber: taken"},
      {{K::CreateFile, "/l/x.log", io, {}}, "Failed to create log file at /l/x.log: " + m},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(fmt_logging_setup_error(error), text);
}

}  // namespace
