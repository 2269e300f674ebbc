/*
 * Checks the slog logger from directive parsing to output. Filter::parse turns a comma-separated
 * directive string into a filter plus the pieces it rejected. A CaptureGuard collects events, and
 * its filter also decides what slog::enabled reports. format_line renders one Event with a time
 * offset and optional colour. The nonblocking file sink must have written every queued line, in
 * order, by the time flush returns.
 */
#include "support/slog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using slog::Level;

TEST(SlogFilter, DirectivesMatchTargetsByLongestPrefix) {
  struct Case {
    const char* directives;
    Level level;
    const char* target;
    bool enabled;
  };
  // Matching is on raw text, not on :: segments: ombrel=debug also enables Debug for
  // ombrel_library::sample_sources. A bare level such as info sets the default for unmatched
  // targets, and a bare target such as ombrel enables every level for it. ombrel=off silences even
  // Error. An empty string leaves only Error on, and so does a piece with an unknown level such as
  // bogus, which is dropped.
  const Case cases[] = {
      {"ombrel=debug,info", Level::Debug, "ombrel::debug::db", true},
      {"ombrel=debug,info", Level::Debug, "ombrel_library::sample_sources", true},
      {"ombrel=debug,info", Level::Debug, "perf::source_db", false},
      {"ombrel=debug,info", Level::Info, "perf::source_db", true},
      {"ombrel=debug,info", Level::Trace, "ombrel::logging", false},
      {"info", Level::Debug, "ombrel::logging", false},
      {"info", Level::Warn, "anything", true},
      {"ombrel=warn,ombrel::audio=trace", Level::Trace, "ombrel::audio::output", true},
      {"ombrel=warn,ombrel::audio=trace", Level::Info, "ombrel::logging", false},
      {"ombrel", Level::Trace, "ombrel::x", true},
      {"ombrel", Level::Error, "perf::x", false},
      {"ombrel=off,warn", Level::Error, "ombrel::x", false},
      {"", Level::Error, "x", true},
      {"", Level::Warn, "x", false},
      {"ombrel=bogus", Level::Error, "x", true},
      {"ombrel=bogus", Level::Warn, "ombrel", false},
  };
  for (const auto& c : cases) {
    // parse returns the filter together with the rejected pieces rather than failing as a whole.
    const auto parsed = slog::Filter::parse(c.directives);
    EXPECT_EQ(parsed.filter.enabled(c.level, c.target), c.enabled)
        << c.directives << " " << slog::level_name(c.level) << " " << c.target;
  }
}

TEST(SlogFilter, RejectsPiecesThatDoNotParseAndKeepsTheRest) {
  const auto parsed = slog::Filter::parse("warn,ombrel=loud,=info,a[b]=debug");
  // Three of the four pieces are rejected: a bad level, an empty target, and a target with bracket
  // characters; only the first two are checked by text.
  ASSERT_EQ(parsed.rejected.size(), 3u);
  EXPECT_EQ(parsed.rejected[0].piece, "ombrel=loud");
  EXPECT_EQ(parsed.rejected[1].piece, "=info");
  EXPECT_TRUE(parsed.filter.enabled(Level::Warn, "ombrel::x"));
  EXPECT_FALSE(parsed.filter.enabled(Level::Info, "ombrel::x"));
  // Only warn survives, so it is both the default and the highest level the filter can enable.
  EXPECT_EQ(parsed.filter.max_level(), Level::Warn);
}

TEST(SlogCapture, RecordsEventsWithFieldsFromAnyThread) {
  slog::CaptureGuard capture;
  // Quoted makes field_text wrap the value in quotes and escape inner quotes, so a "b" becomes "a
  // \"b\"".
  slog::info("ombrel::test", "hello", {{"count", 3}, {"name", "kick.wav"}, {"path", slog::Quoted{"a \"b\""}}});
  // An event logged from another thread still reaches the capture, so capturing is not limited to
  // the thread that made the guard.
  std::thread([] { slog::warn("ombrel::test::thread", "from thread"); }).join();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].field_text("count"), "3");
  EXPECT_EQ(events[0].field_text("name"), "kick.wav");
  EXPECT_EQ(events[0].field_text("path"), "\"a \\\"b\\\"\"");
  EXPECT_EQ(capture.count("from thread", "ombrel::test::thread"), 1u);
}

TEST(SlogCapture, FilterOfTheCaptureDecidesWhatIsEnabled) {
  slog::CaptureGuard capture(slog::Filter::parse("ombrel=info").filter);
  // The capture's filter stops Debug for ombrel targets before an event is built, so only "kept"
  // is recorded.
  EXPECT_FALSE(slog::enabled(Level::Debug, "ombrel::x"));
  slog::debug("ombrel::x", "dropped");
  slog::info("ombrel::x", "kept");
  EXPECT_EQ(capture.events().size(), 1u);
}

TEST(SlogFormat, LineStartsWithLocalTimeAndHasNoColourWhenAsked) {
  slog::Event ev;
  ev.level = Level::Info;
  ev.target = "ombrel::logging";
  ev.message = "Logging initialized";
  ev.fields.emplace_back("debug_logging_mode", "debug");
  ev.fields.emplace_back("ratio", 0.5);
  ev.time = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + std::chrono::hours{8} +
            std::chrono::minutes{4} + std::chrono::seconds{5};
  // 08:04:05 plus the one-hour offset prints as 09:04:05. The level is right-aligned in five
  // characters, and fields follow the message as key=value, with 0.5 printed as is.
  EXPECT_EQ(slog::format_line(ev, std::chrono::hours{1}, false),
            "2025-03-07 09:04:05  INFO ombrel::logging: Logging initialized debug_logging_mode=debug ratio=0.5");
  // With colour on, the line contains an ANSI escape sequence.
  EXPECT_NE(slog::format_line(ev, std::chrono::hours{1}, true).find("\x1b["), std::string::npos);
}

TEST(SlogFileSink, WritesLinesInOrderAndFlushWaitsForTheWriter) {
  // The process id keeps concurrent test runs out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("slog-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.log";
  std::string error;
  auto sink = slog::make_nonblocking_file_sink(path.string(), std::chrono::seconds{0}, &error);
  ASSERT_TRUE(sink) << error;
  for (int i = 0; i < 100; ++i) {
    slog::Event ev;
    ev.target = "t";
    ev.message = "line " + std::to_string(i);
    sink->write(ev);
  }
  // flush must block until the background writer has written all 100 lines; otherwise the read
  // below could see fewer.
  sink->flush();
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    EXPECT_NE(line.find("t: line " + std::to_string(n)), std::string::npos) << line;
    ++n;
  }
  EXPECT_EQ(n, 100);
  // The parent directory does not exist, so opening fails, the result is empty and the error text
  // is filled in.
  EXPECT_FALSE(slog::make_nonblocking_file_sink((dir / "missing" / "x.log").string(), {}, &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
