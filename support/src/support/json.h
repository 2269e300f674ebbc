// JSON reading: a document parse into an ordered tree, a pull reader for
// reading records straight from the text, and the message texts of record
// deserialisation.
//
// The tree keeps every object member in file order, a key written twice as two
// members; numbers stay integers (unsigned, or signed when negative) unless they
// carry a fraction or an exponent or lie beyond the 64-bit integer ranges.
//
// Error positions. Lines count from 1, columns count bytes from the start of
// the line. A failure found at a character the reader looked at without taking
// it (trailing characters, an unexpected token) carries that character's
// column. A failure found after the reader took something (a bad escape, an
// unfinished literal, a record failure) carries the column of the last
// character taken, which is 0 when nothing on that line was taken yet. Text
// that ends early reports the position of its last character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace support::json {

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

struct Error {
  std::string message;
  // Absent for a failure found outside the reader (a record rule) that has not
  // been placed yet; Reader::abandon places it.
  std::optional<Position> position;

  // A failure without a position yet.
  static Error custom(std::string message);

  // "{message} at line {line} column {column}", or the message alone when the
  // failure has no position.
  std::string display() const;
};

struct ParseOptions {
  // Objects and arrays nested deeper than this fail with "recursion limit exceeded".
  std::size_t max_depth = 128;
};

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;  // file order, repeated keys kept

class Value {
 public:
  enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

  Value() = default;  // null
  static Value null();
  static Value boolean(bool b);
  static Value unsigned_integer(std::uint64_t u);
  // Negative values are kept as Signed; zero and above become Unsigned.
  static Value signed_integer(std::int64_t i);
  static Value floating(double d);
  static Value string(std::string s);
  static Value array(Array elements);
  static Value object(Object members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_integer() const { return kind() == Kind::Unsigned || kind() == Kind::Signed; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Each gives a value only for its own kind (as_f64: any number).
  std::optional<bool> as_bool() const;
  std::optional<std::uint64_t> as_u64() const;  // an integer >= 0
  std::optional<std::int64_t> as_i64() const;   // an integer within the i64 range
  std::optional<double> as_f64() const;         // any number, integers rounded to nearest
  const std::string* as_string() const;
  const Array* as_array() const;
  const Object* as_object() const;

  friend bool operator==(const Value&, const Value&);

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>
      data_;
};

struct Member {
  std::string key;
  Value value;

  friend bool operator==(const Member&, const Member&) = default;
};

// Defined here, where Member is complete: a Value's destructor destroys its
// members, and the standard library may refuse an incomplete element type
// where the destructor is needed.
inline Value Value::null() { return Value(); }

// Parses one whole document: a value with nothing but space, tab, line feed and
// carriage return around it.
std::expected<Value, Error> parse(std::string_view text, ParseOptions options = {});

// Descriptions of a value found, for "invalid type" and "invalid value" messages:
// boolean `true`, integer `5`, floating point `1.5` (a whole number keeps ".0"),
// string "a\"b" (backslash escapes), unit value (null), sequence, map.
std::string describe(const Value& value);
std::string describe_bool(bool b);
std::string describe_unsigned(std::uint64_t u);
std::string describe_signed(std::int64_t i);
std::string describe_float(double d);
std::string describe_string(std::string_view s);

// Message texts of record deserialisation.
std::string invalid_type(std::string_view found, std::string_view expected);   // "invalid type: {}, expected {}"
std::string invalid_value(std::string_view found, std::string_view expected);  // "invalid value: {}, expected {}"
std::string invalid_length(std::size_t length, std::string_view expected);     // "invalid length {}, expected {}"
std::string missing_field(std::string_view field);                             // "missing field `{}`"
std::string duplicate_field(std::string_view field);                           // "duplicate field `{}`"
// "unknown variant `{}`, expected {}" with the forms listed by one_of.
std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);
// "1 element in sequence", "{} elements in sequence".
std::string elements_in_sequence(std::size_t count);
// "struct {} with 1 element", "struct {} with {} elements".
std::string struct_with_elements(std::string_view name, std::size_t count);

// Reads values, objects and arrays one step at a time, so a record can be read
// straight from the text and its failures come in file order with the position
// at which the reader stood. After any failure the reader is finished: report
// the error and do not call it again. The reader views `text`: keep the text
// alive while the reader is in use.
//
// Reading an object:
//   begin_object / begin_record, then next_key until it gives no key; after each
//   key read its value (read_value, read_string, skip_value, begin_*), then end().
//   A failure of the caller's own inside the object goes through abandon().
// Reading an array: begin_array / begin_record, next_element until false, one
// value after each true, then end().
class Reader {
 public:
  explicit Reader(std::string_view text, ParseOptions options = {});

  // The next value as a tree.
  std::expected<Value, Error> read_value();
  // The next value checked for syntax and dropped. Numbers are not checked for
  // range and strings neither for surrogate pairs nor for UTF-8.
  std::expected<void, Error> skip_value();
  // The next value, which must be a string; otherwise "invalid type: {found},
  // expected {expected}".
  std::expected<std::string, Error> read_string(std::string_view expected);

  enum class Shape { Object, Array };
  // Opens the object (or array, or either) that comes next; any other value
  // fails with "invalid type: {found}, expected {expected}".
  std::expected<void, Error> begin_object(std::string_view expected);
  std::expected<void, Error> begin_array(std::string_view expected);
  std::expected<Shape, Error> begin_record(std::string_view expected);

  // In an open object: the next member's key, or none at the closing brace
  // (which end() then takes).
  std::expected<std::optional<std::string>, Error> next_key();
  // In an open array: true when another element follows.
  std::expected<bool, Error> next_element();
  // Closes the innermost open object or array.
  std::expected<void, Error> end();
  // Closes the innermost open object or array after `failure` happened inside
  // it, taking the closing bracket when it comes next, and gives the failure
  // the reader's position unless it has one. Returns the failure.
  Error abandon(Error failure);
  // After the top-level value: only whitespace may follow.
  std::expected<void, Error> finish();

  // The position after the last character taken.
  Position position() const;
  // A failure at position().
  Error error(std::string message) const;

 private:
  struct Frame {
    Shape shape;
    bool first;
  };

  std::optional<unsigned char> peek() const;
  std::optional<unsigned char> skip_whitespace();
  Position position_of(std::size_t index) const;
  Error error_taken(std::string_view message) const;  // at the last character taken
  Error error_peeked(std::string_view message) const;  // at the character looked at

  std::expected<void, Error> take_pending_colon();
  std::expected<Value, Error> parse_any(bool lenient);
  std::expected<Value, Error> parse_array(bool lenient);
  std::expected<Value, Error> parse_object(bool lenient);
  std::expected<Value, Error> parse_number(bool lenient);
  std::expected<void, Error> parse_literal(std::string_view rest);
  std::expected<void, Error> parse_string(std::string& out, bool lenient);
  std::expected<void, Error> parse_escape(std::string& out, bool lenient);
  std::expected<std::uint16_t, Error> parse_hex4();
  std::expected<bool, Error> has_next_element(bool& first);
  std::expected<std::optional<std::string>, Error> next_key_in(bool& first);
  std::expected<void, Error> close_object();
  std::expected<void, Error> close_array();
  std::expected<void, Error> enter();  // depth check before an opening bracket
  std::expected<Shape, Error> open(bool object, bool array, std::string_view expected);
  Error invalid_type_here(std::string_view expected);

  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  bool pending_colon_ = false;
  std::vector<Frame> frames_;
};

// A record whose fields are all text: read from an object (fields by key, each
// at most once and all required, other members skipped) or from an array of
// exactly the fields in order.
struct TextField {
  std::string_view key;
  std::string_view expected;  // for a value that is not a string: "a string", "path string"
};
struct TextRecord {
  std::string_view name;  // failures expect "struct {name}"
  std::span<const TextField> fields;
};

// One record; the field values in the order of `record.fields`.
std::expected<std::vector<std::string>, Error> read_text_record(Reader& reader,
                                                                const TextRecord& record);
// An array of such records ("a sequence" expected).
std::expected<std::vector<std::vector<std::string>>, Error> read_text_record_list(
    Reader& reader, const TextRecord& record);
// A whole document holding an array of such records.
std::expected<std::vector<std::vector<std::string>>, Error> parse_text_record_list(
    std::string_view text, const TextRecord& record, ParseOptions options = {});

}  // namespace support::json
