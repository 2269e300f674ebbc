// Document values: the self-contained tree that both settings files are
// converted into before any field is read, so config.toml and the legacy
// config.json go through one reader. Tables keep their pairs in the order the
// source gave them (sorted for TOML, file order with repeats for JSON).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ombrel::config {

struct DocValue;
struct DocEntry;
using DocArray = std::vector<DocValue>;
using DocTable = std::vector<DocEntry>;

struct DocNull {
  friend bool operator==(DocNull, DocNull) = default;
};

// An integer as the source wrote it: every value from -2^63 to 2^64 - 1.
struct DocInteger {
  bool negative = false;
  std::uint64_t magnitude = 0;

  static DocInteger of(std::int64_t v);
  static DocInteger of_unsigned(std::uint64_t v) { return {false, v}; }
  friend bool operator==(const DocInteger&, const DocInteger&) = default;
};

enum class DocKind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Table };

struct DocValue {
  std::variant<DocNull, bool, DocInteger, double, std::string, DocArray, DocTable> value;

  // Defined below DocEntry: constructing the variant needs its destructor,
  // and so a complete DocEntry.
  DocValue() = default;
  DocValue(DocNull v);
  DocValue(bool v);
  DocValue(DocInteger v);
  DocValue(std::int64_t v);
  DocValue(int v);
  DocValue(double v);
  DocValue(std::string v);
  DocValue(const char* v);
  DocValue(DocArray v);
  DocValue(DocTable v);

  DocKind kind() const { return static_cast<DocKind>(value.index()); }
  bool is(DocKind k) const { return kind() == k; }
  const std::string* string() const { return std::get_if<std::string>(&value); }
  const DocArray* array() const { return std::get_if<DocArray>(&value); }
  const DocTable* table() const { return std::get_if<DocTable>(&value); }
  const DocInteger* integer() const { return std::get_if<DocInteger>(&value); }

  friend bool operator==(const DocValue&, const DocValue&) = default;
};

struct DocEntry {
  std::string key;
  DocValue value;
  friend bool operator==(const DocEntry&, const DocEntry&) = default;
};

inline DocValue::DocValue(DocNull v) : value(v) {}
inline DocValue::DocValue(bool v) : value(v) {}
inline DocValue::DocValue(DocInteger v) : value(v) {}
inline DocValue::DocValue(std::int64_t v) : value(DocInteger::of(v)) {}
inline DocValue::DocValue(int v) : value(DocInteger::of(v)) {}
inline DocValue::DocValue(double v) : value(v) {}
inline DocValue::DocValue(std::string v) : value(std::move(v)) {}
inline DocValue::DocValue(const char* v) : value(std::string(v)) {}
inline DocValue::DocValue(DocArray v) : value(std::move(v)) {}
inline DocValue::DocValue(DocTable v) : value(std::move(v)) {}

// The description of a value found, as reader messages insert it, in the
// same words as the JSON reader's: boolean `true`, integer `-1`,
// floating point `1.5`, string "a\"b", unit value, sequence, map.
std::string describe(const DocValue& value);

// The decimal form of a 64-bit float used by the TOML writer and the value
// descriptions: the shortest text that reads back as the same number, in plain
// notation without an exponent, ".0" added to a whole number; nan (no sign),
// inf and -inf for the special values.
std::string format_float(double value);

}  // namespace ombrel::config
