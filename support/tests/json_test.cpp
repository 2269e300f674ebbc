/*
 * Tests the JSON parser, the describe helpers that build error text, the text-record list readers
 * and the pull Reader. Most tests use tables that pair an input with an exact expected value or
 * message. Positions are given as a line and the number of bytes already read on that line when
 * the error is found, so an empty text fails at column 0 and a newline starts a new line at column
 * 0. The last test writes random trees with random spacing and escapes, reads them back, and then
 * feeds cut and damaged text to check that every failure carries a position.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace json = support::json;
using json::Value;

// Short constructors keep the case tables readable.
Value str(std::string s) { return Value::string(std::move(s)); }
Value uint(std::uint64_t u) { return Value::unsigned_integer(u); }
Value sint(std::int64_t i) { return Value::signed_integer(i); }
Value flt(double d) { return Value::floating(d); }
Value arr(json::Array a) { return Value::array(std::move(a)); }
Value obj(json::Object o) { return Value::object(std::move(o)); }

// Turns a result into "ok" or the error's display text, so failure tables can compare plain
// strings.
std::string display(const std::expected<Value, json::Error>& r) {
  return r ? std::string("ok") : r.error().display();
}

TEST(JsonParse, ReadsDocumentsIntoOrderedTrees) {
  struct Case {
    std::string text;
    Value expected;
  };
  // Numbers that fit neither u64 nor i64 fall back to float, for example 18446744073709551616,
  // which is u64 max plus 1. Underflow such as 1e-400 gives 0.0 instead of an error.
  const std::vector<Case> cases = {
      {" \t\r\n null \n", Value::null()},
      {"true", Value::boolean(true)},
      {"[false]", arr({Value::boolean(false)})},
      {"\"\"", str("")},
      {R"("a\"b\\c\/d\b\f\n\r\t")", str("a\"b\\c/d\b\f\n\r\t")},
      {R"("\u00e9\u20AC\ud83c\udfb5")", str("\u00e9\u20ac\U0001F3B5")},
      {"\"\u00e9\u20ac\U0001F3B5\x7f\"", str("\u00e9\u20ac\U0001F3B5\x7f")},
      {R"("a\u0000b")", str(std::string("a\0b", 3))},
      // Integers stay integers; fractions and exponents make floats.
      {"0", uint(0)},
      {"-0", uint(0)},
      {"512", uint(512)},
      {"512.0", flt(512.0)},
      {"5e2", flt(500.0)},
      {"-1", sint(-1)},
      {"-0.0", flt(-0.0)},
      {"1.5E+3", flt(1500.0)},
      {"2.5e-3", flt(0.0025)},
      {"1e-400", flt(0.0)},
      {"-0.000001e-999999999999999999999", flt(-0.0)},
      {"5e-324", flt(4.9406564584124654e-324)},
      {"1.7976931348623157e308", flt(1.7976931348623157e308)},
      {"18446744073709551615", uint(std::numeric_limits<std::uint64_t>::max())},
      {"18446744073709551616", flt(18446744073709551616.0)},
      {"-9223372036854775808", sint(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", flt(-9223372036854775809.0)},
      {"0.30000000000000004", flt(0.1 + 0.2)},
      {"[ ]", arr({})},
      {"{ }", obj({})},
      // Members keep file order; a repeated key gives two members.
      {R"({"b": 1, "a": [2, {"c": null}], "b": "x"})",
       obj({{"b", uint(1)}, {"a", arr({uint(2), obj({{"c", Value::null()}})})}, {"b", str("x")}})},
  };
  for (const auto& c : cases) {
    const auto r = json::parse(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().display();
    EXPECT_EQ(*r, c.expected) << c.text;
    // Kind is compared on its own so that "512" must come back as an unsigned integer and "512.0"
    // as a float.
    EXPECT_EQ(r->kind(), c.expected.kind()) << c.text;
  }
}

TEST(JsonParse, ReportsSyntaxErrorsWithTheirPositions) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"NaN", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":})", "expected value at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"0.00000000001e320", "number out of range at line 1 column 17"},
      {"1.8e308", "number out of range at line 1 column 7"},
      {std::string(400, '9'), "number out of range at line 1 column 400"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {R"("a\x")", "invalid escape at line 1 column 4"},
      {R"("a\)", "EOF while parsing a string at line 1 column 3"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {R"("\u12G4")", "invalid escape at line 1 column 7"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uD800)", "EOF while parsing a string at line 1 column 7"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},     // overlong
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},  // encoded surrogate
      {"{\"\xff\":1}", "invalid unicode code point at line 1 column 4"},
      // Only whitespace may follow the value.
      {"{}x", "trailing characters at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"true false", "trailing characters at line 1 column 6"},
      {"[1]\n  x", "trailing characters at line 2 column 3"},
      {"1\f", "trailing characters at line 1 column 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display(json::parse(c.text)), c.message) << c.text;
  }
}

TEST(JsonParse, LimitsNesting) {
  const auto nested = [](std::size_t depth, bool objects) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += objects ? "{\"k\":" : "[";
    s += "0";
    for (std::size_t i = 0; i < depth; ++i) s += objects ? "}" : "]";
    return s;
  };
  // The default limit allows 128 levels. Each object level "{\"k\":" is five bytes, so the 129th
  // brace opens at column 128 * 5 + 1 = 641.
  EXPECT_TRUE(json::parse(nested(128, false)));
  EXPECT_TRUE(json::parse(nested(128, true)));
  EXPECT_EQ(display(json::parse(nested(129, false))), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(display(json::parse(nested(129, true))), "recursion limit exceeded at line 1 column 641");
  // A million opening brackets fail at the same 129th bracket, without the rest of the text being
  // read.
  EXPECT_EQ(display(json::parse(std::string(1'000'000, '['))), "recursion limit exceeded at line 1 column 129");
  // max_depth 3 allows exactly three levels, and the fourth '[' fails at column 4.
  EXPECT_TRUE(json::parse(nested(3, false), {.max_depth = 3}));
  EXPECT_EQ(display(json::parse(nested(4, false), {.max_depth = 3})),
            "recursion limit exceeded at line 1 column 4");
  // The limit counts every open level, also those the pull reader opened.
  const std::string deep = nested(129, false);
  json::Reader reader(deep);
  ASSERT_TRUE(reader.begin_array("a sequence"));
  ASSERT_TRUE(*reader.next_element());
  // begin_array and next_element have already opened one level, so read_value reaches the limit at
  // the same 129th bracket that parse does.
  EXPECT_EQ(reader.read_value().error().display(), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonDescribe, DescribesValuesAndBuildsRecordMessages) {
  struct Case {
    std::string got;
    std::string expected;
  };
  const std::vector<std::string_view> one = {"none"};
  const std::vector<std::string_view> two = {"stable", "nightly"};
  const std::vector<std::string_view> three = {"pcm16", "pcm24", "float32"};
  const std::vector<Case> cases = {
      {json::describe(Value::null()), "unit value"},
      {json::describe(Value::boolean(true)), "boolean `true`"},
      {json::describe(uint(5)), "integer `5`"},
      {json::describe(sint(-1)), "integer `-1`"},
      {json::describe(flt(512.0)), "floating point `512.0`"},
      {json::describe(flt(1.5)), "floating point `1.5`"},
      {json::describe(flt(-0.0)), "floating point `-0.0`"},
      {json::describe(flt(0.1 + 0.2)), "floating point `0.30000000000000004`"},
      {json::describe(flt(1e21)), "floating point `1000000000000000000000.0`"},
      {json::describe(flt(1e-7)), "floating point `0.0000001`"},
      {json::describe_float(std::numeric_limits<double>::quiet_NaN()), "floating point `NaN`"},
      {json::describe_float(-std::numeric_limits<double>::infinity()), "floating point `-inf`"},
      {json::describe(str("abc")), "string \"abc\""},
      {json::describe(str("a\"b\\c\n\t\r")), R"(string "a\"b\\c\n\t\r")"},
      {json::describe(str(std::string("\0\x1b\x7f", 3))), R"(string "\0\u{1b}\u{7f}")"},
      {json::describe(str("é'x")), "string \"é'x\""},
      {json::describe(arr({})), "sequence"},
      {json::describe(obj({})), "map"},
      {json::invalid_type(json::describe(flt(512.0)), "u32"), "invalid type: floating point `512.0`, expected u32"},
      {json::invalid_value("map", "map with a single key"), "invalid value: map, expected map with a single key"},
      {json::invalid_length(2, json::elements_in_sequence(1)), "invalid length 2, expected 1 element in sequence"},
      {json::elements_in_sequence(3), "3 elements in sequence"},
      {json::invalid_length(1, json::struct_with_elements("KnownSourceMapping", 2)),
       "invalid length 1, expected struct KnownSourceMapping with 2 elements"},
      {json::struct_with_elements("X", 1), "struct X with 1 element"},
      {json::missing_field("sources"), "missing field `sources`"},
      {json::duplicate_field("volume"), "duplicate field `volume`"},
      {json::unknown_variant("dither", one), "unknown variant `dither`, expected `none`"},
      {json::unknown_variant("Stable", two), "unknown variant `Stable`, expected `stable` or `nightly`"},
      {json::unknown_variant(" pcm16", three), "unknown variant ` pcm16`, expected one of `pcm16`, `pcm24`, `float32`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The known-source mapping's shape: records of two texts.
constexpr json::TextField kMappingFields[] = {{"root", "a string"}, {"source_id", "a string"}};
// A record of this shape must have exactly these two text fields. In object form it is matched by
// key; in array form it is matched by position, in this order.
constexpr json::TextRecord kMapping{"KnownSourceMapping", kMappingFields};

TEST(JsonTextRecords, ReadsObjectAndArrayFormsWithExactFailures) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    std::string text;
    std::string error;  // empty: success with `rows`
    Rows rows;
  };
  // Array-form records are read by position: too few elements gives invalid length, and a third
  // element gives trailing characters at that element. Note that a top-level map fails at column
  // 0, while a top-level string fails after the string is read.
  const std::vector<Case> cases = {
      {"[]", "", {}},
      {" [ {\"root\" : \"D:\\\\Kits\", \"source_id\":\"a\"} ,\n [\"E:/x\", \"b\"] ]\n",
       "",
       {{"D:\\Kits", "a"}, {"E:/x", "b"}}},
      {R"([{"source_id":"a","extra":{"deep":[1,{"x":null}]},"root":"r"}])", "", {{"r", "a"}}},
      // Skipped members are only checked for syntax.
      {R"([{"root":"r","n":1e999,"s":"\udc00","source_id":"a"}])", "", {{"r", "a"}}},
      {R"([{"root":"r","n":1e,"source_id":"a"}])", "invalid number at line 1 column 20"},
      {R"({"root":"r","source_id":"a"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {"  \"x\"", "invalid type: string \"x\", expected a sequence at line 1 column 5"},
      {"[5]", "invalid type: integer `5`, expected struct KnownSourceMapping at line 1 column 2"},
      {"[null]", "invalid type: unit value, expected struct KnownSourceMapping at line 1 column 5"},
      {R"([{"root":"a"}])", "missing field `source_id` at line 1 column 13"},
      {"[{\"source_id\":\"a\"}\n]", "missing field `root` at line 1 column 18"},
      {R"([{"root":"a","root":"b","source_id":"x"}])", "duplicate field `root` at line 1 column 19"},
      {R"([{"root":"a","root" :"b"}])", "duplicate field `root` at line 1 column 20"},
      {R"([{"root":1,"source_id":"x"}])", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"([{"root":[],"source_id":"x"}])", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"([["a"]])", "invalid length 1, expected struct KnownSourceMapping with 2 elements at line 1 column 6"},
      {R"([[ ]])", "invalid length 0, expected struct KnownSourceMapping with 2 elements at line 1 column 4"},
      {R"([["a","b","c"]])", "trailing characters at line 1 column 11"},
      {R"([["a",2]])", "invalid type: integer `2`, expected a string at line 1 column 7"},
      {R"([["a","b"],])", "trailing comma at line 1 column 12"},
      {R"([{"root":"a","source_id":"x"})", "EOF while parsing a list at line 1 column 29"},
      {R"([{"root":"a","source_id":"x"}] x)", "trailing characters at line 1 column 32"},
      {R"([{"root":"a","source_id":"x"}][])", "trailing characters at line 1 column 31"},
  };
  // An empty error string marks a success case; rows are compared only in that case.
  for (const auto& c : cases) {
    const auto r = json::parse_text_record_list(c.text, kMapping);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.text << ": " << r.error().display();
      EXPECT_EQ(*r, c.rows) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().display(), c.error) << c.text;
    }
  }
}

// A top-level record read member by member, as the legacy settings file is:
// `sources` read straight from the text, every other member kept in file order
// and checked only once the whole object has been taken in.
struct TopLevel {
  // Each record's two texts, in field order: id first, then root.
  std::vector<std::vector<std::string>> sources;
  // Every other member in file order, repeats included.
  json::Object others;
};

std::expected<TopLevel, json::Error> read_top_level(std::string_view text) {
  static constexpr json::TextField kSourceFields[] = {{"id", "a string"}, {"root", "path string"}};
  static constexpr json::TextRecord kSource{"SampleSource", kSourceFields};
  json::Reader reader(text);
  if (auto r = reader.begin_object("struct AppConfig"); !r) return std::unexpected(r.error());
  TopLevel out;
  // The member loop is a lambda so that every failure inside it leaves through a single place,
  // where it is passed to reader.abandon.
  auto body = [&]() -> std::expected<void, json::Error> {
    bool have_sources = false;
    while (true) {
      auto key = reader.next_key();
      if (!key) return std::unexpected(key.error());
      // An empty optional means the object's closing brace has been reached and there are no more
      // members.
      if (!*key) break;
      if (**key == "sources") {
        // The repeat is caught before the second list is read, so the error sits at the end of the
        // repeated key, column 25 in the table.
        if (have_sources) return std::unexpected(json::Error::custom(json::duplicate_field("sources")));
        auto list = json::read_text_record_list(reader, kSource);
        if (!list) return std::unexpected(list.error());
        out.sources = std::move(*list);
        have_sources = true;
        continue;
      }
      auto value = reader.read_value();
      if (!value) return std::unexpected(value.error());
      out.others.push_back({std::move(**key), std::move(*value)});
    }
    // This is checked after the loop, so the position is the end of the object: column 13 for
    // {"volume": 1}.
    if (!have_sources) return std::unexpected(json::Error::custom(json::missing_field("sources")));
    for (const auto& member : out.others) {  // stands in for the settings reading
      if (member.key == "volume" && !member.value.is_number()) {
        return std::unexpected(json::Error::custom(json::invalid_type(json::describe(member.value), "f32")));
      }
    }
    return {};
  };
  // According to the table, a repeated sources is still the error reported even when the text
  // after it has a syntax error.
  if (auto r = body(); !r) return std::unexpected(reader.abandon(std::move(r.error())));
  // end closes the object, and finish then rejects anything but whitespace after it, giving
  // trailing characters at column 16 when a second {} follows.
  if (auto r = reader.end(); !r) return std::unexpected(r.error());
  if (auto r = reader.finish(); !r) return std::unexpected(r.error());
  return out;
}

TEST(JsonReader, ReadsATopLevelRecordWithFailuresInFileOrder) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"[]", "invalid type: sequence, expected struct AppConfig at line 1 column 0"},
      {"\n  7", "invalid type: integer `7`, expected struct AppConfig at line 2 column 3"},
      {"null", "invalid type: unit value, expected struct AppConfig at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"volume": 1})", "missing field `sources` at line 1 column 13"},
      // Later members are checked after the object ends: the position is its closing brace.
      {"{\"volume\": null,\n \"sources\": []\n}\n", "invalid type: unit value, expected f32 at line 3 column 1"},
      {R"({"sources": [], "sources": []})", "duplicate field `sources` at line 1 column 25"},
      // A repeated `sources` comes before a syntax error later in the file.
      {R"({"sources": [], "sources": [], "x": })", "duplicate field `sources` at line 1 column 25"},
      {R"({"x": , "sources": [], "sources": []})", "expected value at line 1 column 7"},
      {R"({"sources": [{"id": "a"}], "x": })", "missing field `root` at line 1 column 24"},
      {R"({"sources": [["a", 1]]})", "invalid type: integer `1`, expected path string at line 1 column 20"},
      {R"({"sources": {}})", "invalid type: map, expected a sequence at line 1 column 12"},
      {R"({"sources": []}{})", "trailing characters at line 1 column 16"},
      {R"({"sources": [], "volume": 1,})", "trailing comma at line 1 column 29"},
  };
  for (const auto& c : cases) {
    const auto r = read_top_level(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.error) << c.text;
  }

  // Repeated keys are kept both at the top level and inside nested objects, and one sources list
  // may mix both record forms.
  const auto ok = read_top_level(
      R"({"volume": 0.5, "sources": [{"id": "a", "root": "/x"}, ["b", "/y"]], "z": {"k": 1, "k": 2}, "volume": 2})");
  ASSERT_TRUE(ok) << ok.error().display();
  EXPECT_EQ(ok->sources, (std::vector<std::vector<std::string>>{{"a", "/x"}, {"b", "/y"}}));
  const json::Object expected_others = {
      {"volume", flt(0.5)}, {"z", obj({{"k", uint(1)}, {"k", uint(2)}})}, {"volume", uint(2)}};
  EXPECT_EQ(ok->others, expected_others);
}

// Writes a tree as JSON text with random spacing and escapes, so that reading
// it back must give the same tree.
void write(const Value& v, std::mt19937& rng, std::string& out) {
  // The choice is among six spacings, two of them empty, so many tokens are written with no space
  // between them.
  const auto space = [&] {
    static const char* kSpaces[] = {"", "", " ", "\n", "\t ", "\r\n"};
    out += kSpaces[rng() % 6];
  };
  const auto write_string = [&](const std::string& s) {
    out.push_back('"');
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      // A quote or a backslash must always be escaped.
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c < 0x20 || rng() % 8 == 0) {
        if (c < 0x80) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
    out.push_back('"');
  };
  space();
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += *v.as_bool() ? "true" : "false"; break;
    case Value::Kind::Unsigned: out += std::to_string(*v.as_u64()); break;
    case Value::Kind::Signed: out += std::to_string(*v.as_i64()); break;
    case Value::Kind::Float: {
      char buf[64];
      // Seventeen digits after the point give more significant digits than a double needs to read
      // back as the same value.
      std::snprintf(buf, sizeof buf, "%.17e", *v.as_f64());
      out += buf;
      break;
    }
    case Value::Kind::String: write_string(*v.as_string()); break;
    case Value::Kind::Array:
      out.push_back('[');
      // A comma goes before each element after the first; each recursive write adds its own
      // leading and trailing space.
      for (std::size_t i = 0; i < v.as_array()->size(); ++i) {
        if (i > 0) out.push_back(',');
        write((*v.as_array())[i], rng, out);
      }
      space();
      out.push_back(']');
      break;
    case Value::Kind::Object:
      out.push_back('{');
      for (std::size_t i = 0; i < v.as_object()->size(); ++i) {
        if (i > 0) out.push_back(',');
        space();
        write_string((*v.as_object())[i].key);
        space();
        out.push_back(':');
        write((*v.as_object())[i].value, rng, out);
      }
      space();
      out.push_back('}');
      break;
  }
  space();
}

// Past depth 4, only the six scalar kinds can be drawn, which bounds how deep a tree can grow.
Value random_value(std::mt19937& rng, int depth) {
  static const std::vector<std::string> kTexts = {"", "a", "k", "é", "\xe2\x82\xac", "\U0001F3B5x",
                                                  "q\"uo\\te", std::string("\0\x01\x1f", 3), "line\nfeed"};
  switch (rng() % (depth > 4 ? 6 : 8)) {
    case 0: return Value::null();
    case 1: return Value::boolean(rng() % 2 == 0);
    // Two 32-bit draws fill 64 bits, so values above the i64 maximum occur.
    case 2: return uint((std::uint64_t{rng()} << 32) | rng());
    // The value is always negative, from -1 to -1000000, since the parser gives non-negative
    // integers the unsigned kind.
    case 3: return sint(-static_cast<std::int64_t>(rng() % 1000000) - 1);
    case 4: return flt(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
    case 5: return str(kTexts[rng() % kTexts.size()]);
    case 6: {
      json::Array a;
      for (unsigned n = rng() % 4; n > 0; --n) a.push_back(random_value(rng, depth + 1));
      return arr(std::move(a));
    }
    default: {
      json::Object o;
      for (unsigned n = rng() % 4; n > 0; --n) o.push_back({kTexts[rng() % kTexts.size()], random_value(rng, depth + 1)});
      return obj(std::move(o));
    }
  }
}

TEST(JsonParse, ReadsBackRandomTreesAndNeverFailsBadlyOnDamagedText) {
  // A fixed seed makes every run use the same trees and the same damage.
  std::mt19937 rng(20261215);
  // The damage bytes are drawn from JSON punctuation, digits, escape and literal letters,
  // whitespace and a few non-ASCII bytes, so damaged text stays close to valid.
  const std::string alphabet = "{}[]:,\"\\u0123456789abcdefABCDEF+-.eE ntrl\n\t\x01\x7f\xc3\xa9\xed\xff";
  // This only checks that a failure, if there is one, has a position and a message, and that its
  // line is within the text's line count; damaged text may still parse.
  const auto check_failure_is_placed = [](const std::string& text) {
    const auto r = json::parse(text);
    if (!r) {
      ASSERT_TRUE(r.error().position) << text;
      EXPECT_FALSE(r.error().message.empty());
      EXPECT_LE(r.error().position->line, 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    }
    const auto records = json::parse_text_record_list(text, kMapping);
    if (!records) {
      ASSERT_TRUE(records.error().position) << text;
    }
  };
  for (int round = 0; round < 300; ++round) {
    const Value tree = random_value(rng, 0);
    std::string text;
    write(tree, rng, text);
    const auto back = json::parse(text);
    ASSERT_TRUE(back) << text << ": " << back.error().display();
    ASSERT_EQ(*back, tree) << text;
    // Every cut and a few single-byte changes of the text.
    for (std::size_t cut = 0; cut < text.size(); cut += 1 + text.size() / 40) {
      check_failure_is_placed(text.substr(0, cut));
    }
    for (int k = 0; k < 5 && !text.empty(); ++k) {
      std::string damaged = text;
      damaged[rng() % damaged.size()] = alphabet[rng() % alphabet.size()];
      check_failure_is_placed(damaged);
    }
  }
  for (int round = 0; round < 2000; ++round) {
    std::string noise;
    // Noise texts are up to 39 bytes long, and some are empty.
    for (unsigned n = rng() % 40; n > 0; --n) noise.push_back(alphabet[rng() % alphabet.size()]);
    check_failure_is_placed(noise);
  }
}

}  // namespace
