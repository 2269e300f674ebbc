// config.toml text the TOML library must never be handed as it is: non-ASCII
// characters outside strings, input that trips the library's own assertions,
// nesting deep enough to exhaust the stack, and one-line files so long that an
// echo of the line would flood the log. Each is refused with the parse-error
// form, its line and column, and the file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_io.h"
#include "config/toml_read.h"
#include "config/toml_scan.h"
#include "config/toml_write.h"
#include "config_test_support.h"
#include "testing/temp_dir.h"

namespace ombrel::config {
namespace {

namespace fs = std::filesystem;
using config_test::read_text;
using config_test::write_text;

std::string position_text(std::size_t line, std::size_t column) {
  return "TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + "\n";
}

TEST(HostileToml, BytesTheLibraryMishandlesAreParseErrorsAndTheFileStays) {
  ombrel_testing::TempDir dir;
  const fs::path path = dir / "config.toml";
  const std::string at = "Invalid config at " + path.string() + ": ";
  struct Case {
    std::string bytes;
    std::size_t line, column;
    std::string reason;  // a part of the message
  };
  const std::vector<Case> cases = {
      // Non-ASCII outside strings: undefined behaviour inside the library.
      {"caf\xc3\xa9 = 1", 1, 4, "unexpected character U+00E9 outside a string or comment"},
      {"\xc3\xa0#", 1, 1, "unexpected character U+00E0"},
      {"volume = 0.5\n\xd2\x99 = 1\n", 2, 1, "U+0499"},
      {"a = [1, \xc2\xa1]", 1, 9, "U+00A1"},
      {"a = { \"k\xc3\xa9\" = 1, k\xc3\xa9 = 2 }", 1, 18, "U+00E9"},
      {"[t\xc3\xa9]\n", 1, 3, "U+00E9"},
      {"a = \"\xc3\xa9\" \xc3\xa9", 1, 9, "U+00E9"},  // columns count characters
      {"a = '''\n\xc3\xa9'''\n\xc3\xa9", 3, 1, "U+00E9"},
      // The library also takes a bare value's text up to a terminator, quotes
      // included, and tests what follows a backslash as whitespace.
      {"Z=07:32:00nan\"\"\"'\xc3\xa9\"\"\"", 1, 18, "U+00E9"},
      {"a = \"\"\"\\\xc3\xa9\"\"\"", 1, 9, "U+00E9 after a backslash"},
      {"a = \"\"\"x\\ \n  \xe3\x81\x82\"\"\"", 2, 3, "U+3042 after a line-ending backslash"},
      // The library's assertions: Debug builds aborted where release ones
      // report the syntax error.
      {"[@", 1, 2, ""},
      {"a=[}", 1, 4, ""},
      {"a=1111-11-11T:", 1, 14, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    write_text(path, c.bytes);
    auto s = read_config_file(path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, ConfigError::Kind::Parse);
    const std::string shown = s.error().display();
    EXPECT_EQ(shown.rfind(at + position_text(c.line, c.column), 0), 0u) << shown;
    EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    EXPECT_EQ(read_text(path), c.bytes);
  }
}

TEST(HostileToml, NonAsciiInsideStringsAndCommentsIsKeptThroughTheRoundTrip) {
  ombrel_testing::TempDir dir;
  const fs::path path = dir / "config.toml";
  const std::string documents[] = {
      "# caf\xc3\xa9\ntrash_folder = \"/tmp/caf\xc3\xa9\" # caf\xc3\xa9\n",
      "trash_folder = '/tmp/caf\xc3\xa9'\n\"caf\xc3\xa9\" = 1\n[analysis] # \xc3\xa9\n",
      // The scan must follow every string form to know where one ends.
      "trash_folder = \"\"\"/tmp/a\\\"\"\"caf\xc3\xa9\"\"\"\"\n"
      "x = '''it''s [{ caf\xc3\xa9'''\ny = \"\"\"line\\\n  caf\xc3\xa9\"\"\"\n"
      "z = [\"]\", '{', \"\\\"\xc3\xa9\", {k = \"\xc3\xa9\"}, 1979-05-27 07:32:00Z] # \xc3\xa9\n",
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    write_text(path, text);
    auto first = read_config_file(path);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_TRUE(first->trash_folder.has_value());
    auto written = serialize_settings_toml(*first);
    ASSERT_TRUE(written) << written.error();
    write_text(path, *written);
    auto second = read_config_file(path);
    ASSERT_TRUE(second) << second.error().display();
    EXPECT_EQ(*second, *first);
  }
  write_text(path, documents[0]);
  EXPECT_EQ(read_config_file(path)->trash_folder, fs::path("/tmp/caf\xc3\xa9"));
}

// A document nesting `depth` levels in one of the four ways.
enum class Form { DottedKey, Header, Array, InlineTable };

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

std::string nested(Form form, std::size_t depth) {
  switch (form) {
    case Form::DottedKey: return repeat("a.", depth - 1) + "a = 1\n";
    case Form::Header: return "[" + repeat("a.", depth - 1) + "a]\n";
    case Form::Array: return "a = " + repeat("[", depth) + repeat("]", depth) + "\n";
    case Form::InlineTable: return "a = " + repeat("{a = ", depth - 1) + "{}" + repeat("}", depth - 1) + "\n";
  }
  return {};
}

// Where level 129 begins in `nested(form, depth)` for a depth past it.
std::size_t column_past_limit(Form form) {
  const std::size_t k = kMaxTomlNesting + 1;
  switch (form) {
    case Form::DottedKey: return 2 * (k - 1) + 1;
    case Form::Header: return 2 * k;
    case Form::Array: return 4 + k;
    case Form::InlineTable: return 6 + 5 * (k - 2);
  }
  return 0;
}

TEST(ConfigNesting, TheLimitHoldsForKeysHeadersArraysAndInlineTables) {
  const std::pair<Form, const char*> forms[] = {{Form::DottedKey, "dotted key"},
                                                {Form::Header, "table header"},
                                                {Form::Array, "array"},
                                                {Form::InlineTable, "inline table"}};
  for (const auto& [form, name] : forms) {
    for (const std::size_t depth : {std::size_t{127}, std::size_t{128}, std::size_t{129}, std::size_t{100000}}) {
      SCOPED_TRACE(std::string(name) + " at depth " + std::to_string(depth));
      auto document = parse_toml_document(nested(form, depth));
      if (depth <= kMaxTomlNesting) {
        ASSERT_TRUE(document) << document.error().substr(0, 400);
        // The tree really is that deep.
        std::size_t levels = 0;
        const DocValue* at = nullptr;
        const DocTable* table = &*document;
        while (table != nullptr && !table->empty()) {
          at = &table->front().value;
          ++levels;
          table = at->table();
          while (const DocArray* array = at->array()) {
            if (array->empty()) break;
            at = &array->front();
            ++levels;
            table = at->table();
          }
        }
        EXPECT_EQ(levels, depth);
      } else {
        ASSERT_FALSE(document);
        EXPECT_EQ(document.error().rfind(position_text(1, column_past_limit(form)), 0), 0u)
            << document.error().substr(0, 400);
        EXPECT_NE(document.error().find("nesting deeper than 128 levels"), std::string::npos);
        EXPECT_LT(document.error().size(), 1024u);
      }
    }
  }
}

TEST(ConfigNesting, LevelsAddUpAcrossHeadersKeysAndValuesAndArraysOfTables) {
  struct Case {
    std::string text;
    std::size_t line = 0, column = 0;  // line 0: the text reads
  };
  const std::string header = "[" + repeat("t.", 99) + "t]\n";  // a table at level 100
  std::string tables;  // each `[[a...]]` element sits two levels below the last
  for (std::size_t k = 1; k <= 65; ++k) tables += "[[" + repeat("a.", k - 1) + "a]]\n";
  const std::vector<Case> cases = {
      {header + repeat("k.", 27) + "k = 1\n"},
      {header + repeat("k.", 28) + "k = 1\n", 2, 57},
      // k at 101, the inline table at 102, b's arrays from 103 on
      {header + "k = [{b = " + repeat("[", 26) + repeat("]", 26) + "}]\n"},
      {header + "k = [{b = " + repeat("[", 27) + repeat("]", 27) + "}]\n", 2, 37},
      {header + "k = [{b = [{" + repeat("c.", 24) + "c = 1}]}]\n", 2, 61},
      {"[[" + repeat("a.", 126) + "a]]\n"},  // its element at 128
      {"[[" + repeat("a.", 127) + "a]]\n", 1, 258},
      // Arrays of tables nest deeper than their headers show: only the
      // conversion sees it, and it stops at the limit all the same.
      {tables.substr(0, tables.rfind("[[")), 0, 0},
      {tables, 65, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 300));
    auto document = parse_toml_document(c.text);
    if (c.line == 0) {
      EXPECT_TRUE(document) << document.error().substr(0, 400);
    } else {
      ASSERT_FALSE(document);
      EXPECT_EQ(document.error().rfind(position_text(c.line, c.column), 0), 0u) << document.error().substr(0, 400);
      EXPECT_NE(document.error().find("nesting deeper than 128 levels"), std::string::npos);
    }
  }
}

TEST(ConfigNesting, AHugeNestedFileIsRefusedAtStartUpAndKept) {
  ombrel_testing::TempDir dir;
  const fs::path path = dir / "config.toml";
  const std::string text = "volume = 0.5\n" + nested(Form::DottedKey, 11000) + nested(Form::Array, 200000);
  write_text(path, text);
  auto s = read_config_file(path);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().display().rfind("Invalid config at " + path.string() + ": " + position_text(2, 257), 0), 0u);
  EXPECT_EQ(read_text(path), text);
}

TEST(ConfigParseError, TheEchoedLineIsAWindowAroundTheColumn) {
  struct Case {
    std::string text;
    std::size_t column;
    bool cut_before, cut_after;
  };
  const std::string ten_mb(10'000'000, 'x');
  const std::vector<Case> cases = {
      // (The library takes seconds for 10 MB of string under the sanitizers.)
      {"a = \"" + ten_mb.substr(0, 1'000'000) + "\\q\"", 7 + 1'000'000, true, false},
      {"a = @ " + ten_mb, 5, false, true},
      {"a = \"" + ten_mb.substr(0, 3000) + "\\q" + ten_mb.substr(0, 3000) + "\"", 3007, true, true},
      {"a = [" + repeat("\xc3\xa9", 200) + "]", 6, false, true},  // a multi-byte character is never split
      {"a = [1, @]", 9, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 100));
    auto document = parse_toml_document(c.text);
    ASSERT_FALSE(document);
    const std::string& message = document.error();
    EXPECT_LT(message.size(), 1024u);
    ASSERT_EQ(message.rfind(position_text(1, c.column), 0), 0u) << message.substr(0, 300);
    // The echo line and the marker line.
    const std::size_t echo_at = message.find("\n1 | ") + 5;
    const std::string echo = message.substr(echo_at, message.find('\n', echo_at) - echo_at);
    const std::size_t marker_at = message.find("\n  | ", echo_at) + 5;
    const std::string marker = message.substr(marker_at, message.find('\n', marker_at) - marker_at);
    EXPECT_EQ(echo.rfind("...", 0) == 0, c.cut_before) << echo;
    EXPECT_EQ(echo.size() >= 3 && echo.substr(echo.size() - 3) == "...", c.cut_after) << echo;
    const std::size_t caret = marker.find('^');
    ASSERT_NE(caret, std::string::npos) << marker;
    if (c.cut_before) {
      EXPECT_EQ(caret, 3u + 80u);
      EXPECT_EQ(echo.substr(caret, 1), c.text.substr(c.column - 1, 1));
    } else {
      EXPECT_EQ(caret, c.column - 1);
    }
    if (c.cut_after) {
      EXPECT_LE(echo.size(), (c.cut_before ? 3u : 0u) + 160u * 2u + 3u);
    }
  }
}

}  // namespace
}  // namespace ombrel::config
