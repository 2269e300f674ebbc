// Every event is one line of valid UTF-8, whatever its texts hold: a newline in
// an error text or a folder name must not forge a line of its own, and a path
// holding byte 0xFF must not make the log file invalid UTF-8.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/slog.h"
#include "support/utf8_text.h"

namespace {

using slog::Level;

slog::Event event_of(std::string message, std::vector<slog::Field> fields) {
  slog::Event ev;
  ev.level = Level::Warn;
  ev.target = "ombrel::scan";
  ev.message = std::move(message);
  ev.fields = std::move(fields);
  ev.time = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7};
  return ev;
}

struct Case {
  const char* name;
  std::string raw;
  std::string plain;   // as the message and a plain field show it
  std::string quoted;  // as a quoted field shows it
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"newline", "disk\nfull", "disk\\nfull", "\"disk\\nfull\""},
      {"forged line", "x\n2025-03-07 00:00:00 ERROR ombrel: forged",
       "x\\n2025-03-07 00:00:00 ERROR ombrel: forged", "\"x\\n2025-03-07 00:00:00 ERROR ombrel: forged\""},
      {"tab and return", "a\tb\rc", "a\\tb\\rc", "\"a\\tb\\rc\""},
      {"escape and delete", "\x1b[31mred\x7f", "\\u{1b}[31mred\\u{7f}", "\"\\u{1b}[31mred\\u{7f}\""},
      {"byte 0xFF", "/samples/\xff" "kick.wav", "/samples/\xEF\xBF\xBDkick.wav", "\"/samples/\xEF\xBF\xBDkick.wav\""},
      {"cut sequence", "caf\xc3", "caf\xEF\xBF\xBD", "\"caf\xEF\xBF\xBD\""},
      {"valid UTF-8 and quotes", "Café \"Ω\" \\ ok", "Café \"Ω\" \\ ok", "\"Café \\\"Ω\\\" \\\\ ok\""},
  };
  return table;
}

TEST(LogLineSafety, ControlCharactersAreEscapedAndBadBytesReplaced) {
  const std::string prefix = "2025-03-07 00:00:00  WARN ombrel::scan: ";
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto ev = event_of(c.raw, {{"err", c.raw}, {"path", slog::Quoted{c.raw}}});
    const std::string line = slog::format_line(ev, std::chrono::seconds{0}, false);
    EXPECT_EQ(line, prefix + c.plain + " err=" + c.plain + " path=" + c.quoted);
    EXPECT_TRUE(support::utf8::is_valid(line));
    EXPECT_EQ(slog::quote(c.raw), c.quoted);
    // The console copy's own colour codes stay; only the texts' are escaped.
    const std::string coloured = slog::format_line(ev, std::chrono::seconds{0}, true);
    EXPECT_EQ(coloured.find('\n'), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[33m"), std::string::npos);
  }
}

TEST(LogLineSafety, TheFileHoldsOneLinePerEvent) {
  const auto dir = std::filesystem::temp_directory_path() / ("slog-safety-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.log";
  std::string error;
  auto sink = slog::make_nonblocking_file_sink(path.string(), std::chrono::seconds{0}, &error);
  ASSERT_TRUE(sink) << error;
  for (const auto& c : cases()) sink->write(event_of(c.raw, {{"err", c.raw}, {"path", slog::Quoted{c.raw}}}));
  sink->flush();
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(support::utf8::is_valid(text));
  std::istringstream lines(text);
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(n, cases().size()) << text;
    EXPECT_TRUE(line.starts_with("2025-03-07 00:00:00  WARN ombrel::scan: " + cases()[n].plain)) << line;
    ++n;
  }
  EXPECT_EQ(n, cases().size());
  std::filesystem::remove_all(dir);
}

}  // namespace
