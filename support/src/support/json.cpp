/*
 * Parses JSON text into Value trees and offers a pull-style Reader that walks containers one
 * member at a time, with error texts that carry a line and column. The Reader moves one byte index
 * through the text. It tracks the nesting depth against a limit, keeps a flag for a key whose
 * colon has not yet been consumed, and holds a stack of open containers with a first-item flag for
 * each. Whole values go through parse_any, which calls the string, number, array and object
 * parsers recursively. Its lenient mode skips a value without keeping children or decoding
 * escapes. Streaming callers open a container, loop on next_key or next_element, read or skip each
 * value, and then call end, or call abandon after a failure; finish checks that only whitespace
 * remains.
 */
#include "support/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "support/text.h"

namespace support::json {

namespace {

// The reader's own failure texts.
constexpr std::string_view kEofWhileParsingList = "EOF while parsing a list";
constexpr std::string_view kEofWhileParsingObject = "EOF while parsing an object";
constexpr std::string_view kEofWhileParsingString = "EOF while parsing a string";
constexpr std::string_view kEofWhileParsingValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidUnicodeCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeAString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
// Raised by enter when the depth already equals max_depth, so a limit of 2 accepts [[1]] but
// rejects [[[1]]] at the third bracket.
constexpr std::string_view kRecursionLimitExceeded = "recursion limit exceeded";

// Only the four JSON whitespace bytes count; a form feed or vertical tab before a value becomes
// "expected value", and after the top-level value it becomes "trailing characters".
bool is_whitespace(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Decodes one UTF-8 sequence at s[i]; gives the code point and its length, or
// nothing for an invalid sequence.
std::optional<std::pair<char32_t, std::size_t>> decode_utf8(std::string_view s, std::size_t i) {
  // Decodes from the suffix starting at i, so the returned length is counted from i and the caller
  // advances by it.
  const auto d = support::decode_utf8(s.substr(i));
  if (!d) return std::nullopt;
  return std::pair{d->code, d->length};
}

bool valid_utf8(std::string_view s) { return support::is_valid_utf8(s); }

// Writes 1 to 4 UTF-8 bytes, chosen by the code point's range; for U+00E9, 0xE9 >> 6 = 3 gives
// 0xC3 and 0xE9 & 0x3F = 0x29 gives 0xA9. Callers here pass only non-surrogate BMP units or
// combined surrogate pairs, which are at most 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Correctly rounded decimal-to-double conversion, independent of the process
// locale. `number` is a JSON number. Gives nothing when the magnitude is too
// large for a double; values too small round to a subnormal or to zero.
std::optional<double> parse_double(std::string_view number) {
  // The text already matches JSON's grammar, and from_chars accepts it as is, including a leading
  // minus sign; every outcome except out-of-range returns the parsed value directly.
  double d = 0.0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), d);
  if (res.ec != std::errc::result_out_of_range) return d;
  // Out of range either way: the power of ten of the leading significant digit
  // tells overflow from underflow.
  const bool negative = number.front() == '-';
  // The mantissa excludes the sign and the exponent. When the text has an exponent, its length is
  // e minus the one byte skipped for a minus sign; otherwise npos takes the rest.
  const auto e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(negative ? 1 : 0, e == std::string_view::npos ? number.npos : e - (negative ? 1 : 0));
  const auto point = mantissa.find('.');
  const auto int_digits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
  // leading becomes the power of ten of the first nonzero digit: in "123.4" the 1 is at pos 0 with
  // 3 integer digits, giving 2; in "0.00012" the 1 is at i=5, which is pos 4 after the point is
  // removed, giving 1-1-4 = -4.
  long long leading = 0;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    const auto pos = static_cast<long long>(i) - (point != std::string_view::npos && i > point ? 1 : 0);
    leading = int_digits - 1 - pos;
    break;
  }
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool exp_negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // The exponent is clamped at one billion, so a very long run of exponent digits cannot
    // overflow the long long.
    for (char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (exp_negative) exponent = -exponent;
  }
  // A value that is out of range with a positive leading power can only be too large. For
  // "123.4e400", 2+400 = 402 > 0 gives nothing, while "0.00012e-400" gives -404 and becomes a
  // signed zero.
  if (leading + exponent > 0) return std::nullopt;
  return negative ? -0.0 : 0.0;
}

// The shortest decimal text that reads back as `d`, written without an exponent
// ("1e21" as 1000000000000000000000, "1e-7" as 0.0000001, 1.0 as 1).
std::string plain_decimal(double d) {
  // NaN and infinities have no digits to lay out, so they get fixed words.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // With no precision given, to_chars writes the shortest round-trip digits; 64 bytes hold any
  // such form, for example -1.7976931348623157e+308.
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
  std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // Scientific output always has an 'e'. The digits before it are joined with the point removed,
  // so "1.2345e+02" yields "12345" and exponent 2.
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  const auto exp_text = sci.substr(e_pos + 1);
  // from_chars for integers rejects a '+' sign but accepts '-', so only a plus sign is stepped
  // over.
  std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(),
                  exponent);
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  // Worked cases: 1.5e-7 has point -6 and becomes "0." plus six zeros plus "15"; 1e21 has point 22
  // with 1 digit, so 21 zeros are appended; 123.45 has point 3 and is split as 123.45.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// Restores the nesting depth when a recursive parse step ends, however it ends.
class DepthGuard {
 public:
  explicit DepthGuard(std::size_t& depth) : depth_(depth) {}
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::size_t& depth_;
};

}  // namespace

// ---- Error ----

Error Error::custom(std::string message) { return Error{std::move(message), std::nullopt}; }

// Errors made with custom have no position until abandon supplies one, and only then is the
// location suffix added.
std::string Error::display() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

// ---- Value ----

Value Value::boolean(bool b) {
  Value v;
  v.data_.emplace<bool>(b);
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.data_.emplace<std::uint64_t>(u);
  return v;
}

Value Value::signed_integer(std::int64_t i) {
  // Non-negative numbers always go to the unsigned alternative, so the signed one holds only
  // negatives. Thus "5" and signed_integer(5) compare equal, and as_u64 works for both.
  if (i >= 0) return unsigned_integer(static_cast<std::uint64_t>(i));
  Value v;
  v.data_.emplace<std::int64_t>(i);
  return v;
}

Value Value::floating(double d) {
  Value v;
  v.data_.emplace<double>(d);
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.data_.emplace<std::string>(std::move(s));
  return v;
}

Value Value::array(Array elements) {
  Value v;
  v.data_.emplace<Array>(std::move(elements));
  return v;
}

Value Value::object(Object members) {
  Value v;
  v.data_.emplace<Object>(std::move(members));
  return v;
}

std::optional<bool> Value::as_bool() const {
  if (const auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  // A non-negative integer is stored as unsigned, so the unsigned case must also be accepted here,
  // up to INT64_MAX; larger unsigned values give nothing.
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return *i;
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(*u);
    }
  }
  return std::nullopt;
}

// Integers convert to double, so values above 2^53 may lose their low digits.
std::optional<double> Value::as_f64() const {
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  return std::nullopt;
}

const std::string* Value::as_string() const { return std::get_if<std::string>(&data_); }
const Array* Value::as_array() const { return std::get_if<Array>(&data_); }
const Object* Value::as_object() const { return std::get_if<Object>(&data_); }

// Comparison goes through the variant, so different alternatives are never equal: integer 1 and
// float 1.0 differ.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

// ---- Descriptions and messages ----

std::string describe_bool(bool b) { return fmt::format("boolean `{}`", b ? "true" : "false"); }
std::string describe_unsigned(std::uint64_t u) { return fmt::format("integer `{}`", u); }
std::string describe_signed(std::int64_t i) { return fmt::format("integer `{}`", i); }

std::string describe_float(double d) {
  std::string text = plain_decimal(d);
  // Integral finite values get ".0" so they read as floats: 3.0 is shown as floating point `3.0`,
  // while NaN and inf keep their words.
  if (std::isfinite(d) && text.find('.') == std::string::npos) text += ".0";
  return fmt::format("floating point `{}`", text);
}

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  for (std::size_t i = 0; i < s.size();) {
    const auto d = decode_utf8(s, i);
    // An undecodable byte is replaced one byte at a time, so the loop always advances.
    if (!d) {  // not expected in parsed text; shown as the replacement character
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const char32_t cp = d->first;
    switch (cp) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        } else {
          out.append(s.substr(i, d->second));
        }
    }
    i += d->second;
  }
  out.push_back('"');
  return out;
}

// The wording of each kind follows the message style used by invalid_type below.
std::string describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return "unit value";
    case Value::Kind::Bool: return describe_bool(*value.as_bool());
    case Value::Kind::Unsigned: return describe_unsigned(*value.as_u64());
    case Value::Kind::Signed: return describe_signed(*value.as_i64());
    case Value::Kind::Float: return describe_float(*value.as_f64());
    case Value::Kind::String: return describe_string(*value.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  // Reached only if kind() returns a value outside the listed cases.
  return "unit value";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }
std::string duplicate_field(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

// One name becomes `a`, two become `a` or `b`, and three or more become "one of `a`, `b`, `c`".
// Empty input is handled by the caller unknown_variant, not here.
std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected) {
  if (expected.empty()) return fmt::format("unknown variant `{}`, there are no variants", found);
  return fmt::format("unknown variant `{}`, expected {}", found, one_of(expected));
}

// Chooses singular or plural, as in "1 element in sequence" versus "2 elements in sequence".
std::string elements_in_sequence(std::size_t count) {
  return count == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", count);
}

std::string struct_with_elements(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

// ---- Reader ----

Reader::Reader(std::string_view text, ParseOptions options)
    : text_(text), max_depth_(options.max_depth) {}

std::optional<unsigned char> Reader::peek() const {
  if (index_ < text_.size()) return static_cast<unsigned char>(text_[index_]);
  return std::nullopt;
}

// Returns the first non-whitespace byte without consuming it, or nothing at the end of the text.
std::optional<unsigned char> Reader::skip_whitespace() {
  while (index_ < text_.size() && is_whitespace(static_cast<unsigned char>(text_[index_]))) ++index_;
  return peek();
}

Position Reader::position_of(std::size_t index) const {
  const std::string_view before = text_.substr(0, index);
  const auto last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const auto lines = static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return Position{1 + lines, index - line_start};
}

Position Reader::position() const { return position_of(index_); }

Error Reader::error(std::string message) const { return Error{std::move(message), position()}; }

// Used after the offending byte has been consumed, so index_ already points one past it and the
// column is that byte's 1-based column.
Error Reader::error_taken(std::string_view message) const { return Error{std::string(message), position()}; }

// Used when the offending byte is only peeked; adding 1 gives that byte's 1-based column. The min
// keeps an end-of-text error at the text's end.
Error Reader::error_peeked(std::string_view message) const {
  return Error{std::string(message), position_of(std::min(text_.size(), index_ + 1))};
}

// The depth is checked before it is raised, and the opening bracket is consumed only on success.
// The caller owns the matching decrement, through DepthGuard, end or abandon.
std::expected<void, Error> Reader::enter() {
  if (depth_ >= max_depth_) return std::unexpected(error_peeked(kRecursionLimitExceeded));
  ++depth_;
  ++index_;  // the opening bracket
  return {};
}

// next_key leaves the ':' unread so that whichever read comes next, a value, a string, a container
// or a skip, consumes it first; the flag is cleared before checking so that a failure does not
// make a later call retry.
std::expected<void, Error> Reader::take_pending_colon() {
  if (!pending_colon_) return {};
  pending_colon_ = false;
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingObject));
  if (*c != ':') return std::unexpected(error_peeked(kExpectedColon));
  ++index_;
  return {};
}

std::expected<Value, Error> Reader::read_value() {
  if (auto colon = take_pending_colon(); !colon) return std::unexpected(colon.error());
  return parse_any(false);
}

std::expected<void, Error> Reader::skip_value() {
  if (auto colon = take_pending_colon(); !colon) return std::unexpected(colon.error());
  auto v = parse_any(true);
  if (!v) return std::unexpected(v.error());
  return {};
}

std::expected<Value, Error> Reader::parse_any(bool lenient) {
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingValue));
  switch (*c) {
    case 'n':
      ++index_;
      if (auto r = parse_literal("ull"); !r) return std::unexpected(r.error());
      return Value::null();
    case 't':
      ++index_;
      if (auto r = parse_literal("rue"); !r) return std::unexpected(r.error());
      return Value::boolean(true);
    case 'f':
      ++index_;
      if (auto r = parse_literal("alse"); !r) return std::unexpected(r.error());
      return Value::boolean(false);
    case '"': {
      ++index_;
      std::string s;
      if (auto r = parse_string(s, lenient); !r) return std::unexpected(r.error());
      return Value::string(std::move(s));
    }
    case '[': return parse_array(lenient);
    case '{': return parse_object(lenient);
    default:
      if (*c == '-' || is_digit(*c)) return parse_number(lenient);
      return std::unexpected(error_peeked(kExpectedValue));
  }
}

// Bytes are consumed one at a time, so "nulx" reports "expected ident" at the x, while "nul" at
// the end of the text reports EOF.
std::expected<void, Error> Reader::parse_literal(std::string_view rest) {
  for (char expected : rest) {
    const auto c = peek();
    if (!c) return std::unexpected(error_taken(kEofWhileParsingValue));
    ++index_;
    if (*c != static_cast<unsigned char>(expected)) return std::unexpected(error_taken(kExpectedIdent));
  }
  return {};
}

// Follows JSON's number grammar. "-x" and "01" give "invalid number", "1." at the end of the text
// gives EOF, "1.x" gives "invalid number", and an exponent needs at least one digit.
std::expected<Value, Error> Reader::parse_number(bool lenient) {
  const std::size_t start = index_;
  const bool negative = text_[index_] == '-';
  if (negative) ++index_;
  // Integer part: one 0, or a digit 1-9 and more digits.
  const auto first = peek();
  if (!first) return std::unexpected(error_taken(kEofWhileParsingValue));
  ++index_;
  if (*first == '0') {
    if (const auto c = peek(); c && is_digit(*c)) return std::unexpected(error_peeked(kInvalidNumber));
  } else if (is_digit(*first)) {
    while (const auto c = peek()) {
      if (!is_digit(*c)) break;
      ++index_;
    }
  } else {
    return std::unexpected(error_taken(kInvalidNumber));
  }
  bool integer = true;
  if (peek() == '.') {
    integer = false;
    ++index_;
    std::size_t digits = 0;
    while (const auto c = peek()) {
      if (!is_digit(*c)) break;
      ++index_;
      ++digits;
    }
    if (digits == 0) {
      return std::unexpected(error_peeked(peek() ? kInvalidNumber : kEofWhileParsingValue));
    }
  }
  if (const auto e = peek(); e == 'e' || e == 'E') {
    integer = false;
    ++index_;
    if (const auto sign = peek(); sign == '+' || sign == '-') ++index_;
    const auto d = peek();
    if (!d) return std::unexpected(error_taken(kEofWhileParsingValue));
    ++index_;
    if (!is_digit(*d)) return std::unexpected(error_taken(kInvalidNumber));
    while (const auto c = peek()) {
      if (!is_digit(*c)) break;
      ++index_;
    }
  }
  const std::string_view text = text_.substr(start, index_ - start);
  // Integers are read as an unsigned magnitude. A magnitude that does not fit 64 bits fails
  // from_chars and falls through to the float path, so "18446744073709551616" becomes a float.
  if (integer) {
    const std::string_view digits = negative ? text.substr(1) : text;
    std::uint64_t magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (res.ec == std::errc()) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;  // |i64 min|
      if (!negative) return Value::unsigned_integer(magnitude);
      // "-0" becomes unsigned 0, equal to "0"; only the float form "-0.0" keeps its sign.
      if (magnitude == 0) return Value::unsigned_integer(0);
      // Exactly 2^63 maps to INT64_MIN directly, since negating it as int64 would overflow;
      // "-9223372036854775809" exceeds this and is read as a float.
      if (magnitude <= kMinMagnitude) {
        return Value::signed_integer(
            magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(magnitude));
      }
    }
    // Beyond the 64-bit integer ranges: taken as a float.
  }
  const auto d = parse_double(text);
  if (!d) {
    // A skipped value's content is not kept, so an overflowing number inside it is not an error.
    if (lenient) return Value::null();
    return std::unexpected(error_taken(kNumberOutOfRange));
  }
  return Value::floating(*d);
}

std::expected<std::uint16_t, Error> Reader::parse_hex4() {
  // With fewer than 4 bytes left, the index jumps to the end so the EOF error points at the end of
  // the text.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return std::unexpected(error_taken(kEofWhileParsingString));
  }
  std::uint16_t value = 0;
  bool ok = true;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto c = static_cast<unsigned char>(text_[index_ + k]);
    std::uint16_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint16_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint16_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint16_t>(c - 'A' + 10);
    } else {
      ok = false;
      digit = 0;
    }
    value = static_cast<std::uint16_t>((value << 4) | digit);
  }
  index_ += 4;
  if (!ok) return std::unexpected(error_taken(kInvalidEscape));
  return value;
}

std::expected<void, Error> Reader::parse_escape(std::string& out, bool lenient) {
  const auto c = peek();
  if (!c) return std::unexpected(error_taken(kEofWhileParsingString));
  ++index_;
  switch (*c) {
    case '"': out.push_back('"'); return {};
    case '\\': out.push_back('\\'); return {};
    case '/': out.push_back('/'); return {};
    case 'b': out.push_back('\b'); return {};
    case 'f': out.push_back('\f'); return {};
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'u': break;
    default: return std::unexpected(error_taken(kInvalidEscape));
  }
  const auto unit = parse_hex4();
  if (!unit) return std::unexpected(unit.error());
  // A skipped string is not built, so surrogates are not paired or checked here.
  if (lenient) return {};  // skipped text: only the escape's form is checked
  const std::uint16_t n1 = *unit;
  // A trailing surrogate with no leading one before it is rejected at once.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return std::unexpected(error_taken(kLoneSurrogate));
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char expected : {'\\', 'u'}) {
    const auto next = peek();
    if (!next) return std::unexpected(error_taken(kEofWhileParsingString));
    ++index_;
    if (*next != static_cast<unsigned char>(expected)) {
      return std::unexpected(error_taken(kUnexpectedEndOfHexEscape));
    }
  }
  const auto second = parse_hex4();
  if (!second) return std::unexpected(second.error());
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return std::unexpected(error_taken(kLoneSurrogate));
  append_utf8(out, 0x10000 + ((static_cast<char32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)));
  return {};
}

// Copies runs of ordinary bytes in bulk, including raw bytes of 0x80 and above unchecked, and
// stops at a quote, a backslash or a control byte. The UTF-8 of the whole output is validated once
// at the closing quote.
std::expected<void, Error> Reader::parse_string(std::string& out, bool lenient) {
  while (true) {
    const std::size_t run = index_;
    while (index_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    out.append(text_.substr(run, index_ - run));
    if (index_ == text_.size()) return std::unexpected(error_taken(kEofWhileParsingString));
    const auto c = static_cast<unsigned char>(text_[index_]);
    ++index_;
    if (c == '"') {
      if (!lenient && !valid_utf8(out)) return std::unexpected(error_taken(kInvalidUnicodeCodePoint));
      return {};
    }
    if (c != '\\') return std::unexpected(error_taken(kControlCharacter));
    if (auto r = parse_escape(out, lenient); !r) return r;
  }
}

// first belongs to the caller: it is true before the first element and is cleared here. ']' is
// peeked but not consumed, since close_array does that. "[1,]" gives "trailing comma" and "[1 2]"
// gives "expected `,` or `]`".
std::expected<bool, Error> Reader::has_next_element(bool& first) {
  auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingList));
  if (*c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*c != ',') return std::unexpected(error_peeked(kExpectedListCommaOrEnd));
  ++index_;
  c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingValue));
  if (*c == ']') return std::unexpected(error_peeked(kTrailingComma));
  return true;
}

// An empty result means '}' was seen but not consumed. "{,}" reaches the first-member branch,
// finds no quote and reports "key must be a string". The key is always strictly decoded and
// validated.
std::expected<std::optional<std::string>, Error> Reader::next_key_in(bool& first) {
  auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingObject));
  if (*c == '}') return std::optional<std::string>();
  if (*c == ',' && !first) {
    ++index_;
    c = skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(error_peeked(kExpectedObjectCommaOrEnd));
  }
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingValue));
  if (*c == '}') return std::unexpected(error_peeked(kTrailingComma));
  if (*c != '"') return std::unexpected(error_peeked(kKeyMustBeAString));
  ++index_;
  std::string key;
  if (auto r = parse_string(key, false); !r) return std::unexpected(r.error());
  return std::optional<std::string>(std::move(key));
}

// After the element loop it finds ']'. The other branches are reached when end() is called on an
// array that still has elements: "[\"a\",\"b\",\"c\"]" read for two fields sees ',' and then '"',
// which gives "trailing characters".
std::expected<void, Error> Reader::close_array() {
  auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingList));
  if (*c == ']') {
    ++index_;
    return {};
  }
  if (*c == ',') {
    ++index_;
    c = skip_whitespace();
    return std::unexpected(error_peeked(c == ']' ? kTrailingComma : kTrailingCharacters));
  }
  return std::unexpected(error_peeked(kTrailingCharacters));
}

std::expected<void, Error> Reader::close_object() {
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingObject));
  if (*c == '}') {
    ++index_;
    return {};
  }
  return std::unexpected(error_peeked(*c == ',' ? kTrailingComma : kTrailingCharacters));
}

// In lenient mode the elements are parsed but not kept, so a skipped array yields an empty Array.
std::expected<Value, Error> Reader::parse_array(bool lenient) {
  if (auto r = enter(); !r) return std::unexpected(r.error());
  DepthGuard guard(depth_);
  Array elements;
  bool first = true;
  while (true) {
    const auto more = has_next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto v = parse_any(lenient);
    if (!v) return std::unexpected(v.error());
    if (!lenient) elements.push_back(std::move(*v));
  }
  if (auto r = close_array(); !r) return std::unexpected(r.error());
  return Value::array(std::move(elements));
}

// Members are appended in text order with no duplicate check, so repeated keys are all kept. The
// colon is taken right after each key through the same flag that the streaming API uses.
std::expected<Value, Error> Reader::parse_object(bool lenient) {
  if (auto r = enter(); !r) return std::unexpected(r.error());
  DepthGuard guard(depth_);
  Object members;
  bool first = true;
  while (true) {
    auto key = next_key_in(first);
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    pending_colon_ = true;
    if (auto colon = take_pending_colon(); !colon) return std::unexpected(colon.error());
    auto v = parse_any(lenient);
    if (!v) return std::unexpected(v.error());
    if (!lenient) members.push_back(Member{std::move(**key), std::move(*v)});
  }
  if (auto r = close_object(); !r) return std::unexpected(r.error());
  return Value::object(std::move(members));
}

// A container is named without being parsed. A scalar is parsed strictly so its value can appear
// in the message, which consumes it and puts the error position after it. An unparsable scalar's
// own error replaces the type error.
Error Reader::invalid_type_here(std::string_view expected) {
  const auto c = peek();
  if (c == '[') return error(invalid_type("sequence", expected));
  if (c == '{') return error(invalid_type("map", expected));
  if (!c || !(*c == 'n' || *c == 't' || *c == 'f' || *c == '"' || *c == '-' || is_digit(*c))) {
    return error_peeked(kExpectedValue);
  }
  auto v = parse_any(false);  // a scalar: no nesting
  if (!v) return v.error();
  return error(invalid_type(describe(*v), expected));
}

// For example, with expected "a string" and input 5, the result is "invalid type: integer `5`,
// expected a string".
std::expected<std::string, Error> Reader::read_string(std::string_view expected) {
  if (auto colon = take_pending_colon(); !colon) return std::unexpected(colon.error());
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingValue));
  if (*c != '"') return std::unexpected(invalid_type_here(expected));
  ++index_;
  std::string s;
  if (auto r = parse_string(s, false); !r) return std::unexpected(r.error());
  return s;
}

// object and array say which brackets are accepted. The shape recorded on the frame comes from the
// bracket actually found, and its first flag starts true for the first next_key or next_element.
std::expected<Reader::Shape, Error> Reader::open(bool object, bool array, std::string_view expected) {
  if (auto colon = take_pending_colon(); !colon) return std::unexpected(colon.error());
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(error_peeked(kEofWhileParsingValue));
  if (!((object && *c == '{') || (array && *c == '['))) return std::unexpected(invalid_type_here(expected));
  if (auto r = enter(); !r) return std::unexpected(r.error());
  const Shape shape = *c == '{' ? Shape::Object : Shape::Array;
  frames_.push_back(Frame{shape, true});
  return shape;
}

// Either bracket is accepted, so a record may be given as an object with keys or as a positional
// array.
std::expected<Reader::Shape, Error> Reader::begin_record(std::string_view expected) {
  return open(true, true, expected);
}

std::expected<void, Error> Reader::begin_object(std::string_view expected) {
  if (auto r = open(true, false, expected); !r) return std::unexpected(r.error());
  return {};
}

std::expected<void, Error> Reader::begin_array(std::string_view expected) {
  if (auto r = open(false, true, expected); !r) return std::unexpected(r.error());
  return {};
}

std::expected<std::optional<std::string>, Error> Reader::next_key() {
  if (frames_.empty() || frames_.back().shape != Shape::Object) {
    return std::unexpected(error("next_key outside an object"));
  }
  // When a caller reads a key and ignores its value, the value is skipped here, so the loop can
  // move on to the next key.
  if (pending_colon_) {  // the previous member's value was not read: skip it
    if (auto r = skip_value(); !r) return std::unexpected(r.error());
  }
  auto key = next_key_in(frames_.back().first);
  // Only a real key leaves a colon pending; at '}' nothing is consumed.
  if (key && *key) pending_colon_ = true;
  return key;
}

std::expected<bool, Error> Reader::next_element() {
  if (frames_.empty() || frames_.back().shape != Shape::Array) {
    return std::unexpected(error("next_element outside an array"));
  }
  return has_next_element(frames_.back().first);
}

// Consumes the closing bracket, then pops the frame and lowers the depth raised by open's enter.
// If the close fails, the frame stays open.
std::expected<void, Error> Reader::end() {
  if (frames_.empty()) return std::unexpected(error("end outside an object or array"));
  pending_colon_ = false;
  const Shape shape = frames_.back().shape;
  auto r = shape == Shape::Object ? close_object() : close_array();
  if (!r) return r;
  frames_.pop_back();
  --depth_;
  return {};
}

// Closes the innermost frame as far as one step allows: a closing bracket right ahead is consumed,
// and in an array a comma is also stepped over. The frame is popped and the depth lowered either
// way. Errors without a position, such as those built by Error::custom, get the current one.
Error Reader::abandon(Error failure) {
  if (!frames_.empty()) {
    pending_colon_ = false;
    const Shape shape = frames_.back().shape;
    const auto c = skip_whitespace();
    if (shape == Shape::Object) {
      if (c == '}') ++index_;
    } else if (c == ']') {
      ++index_;
    } else if (c == ',') {
      ++index_;
      skip_whitespace();
    }
    frames_.pop_back();
    --depth_;
  }
  if (!failure.position) failure.position = position();
  return failure;
}

// Only whitespace may follow the top-level value.
std::expected<void, Error> Reader::finish() {
  if (skip_whitespace()) return std::unexpected(error_peeked(kTrailingCharacters));
  return {};
}

// Reads exactly one value and then requires the end of the text, so "1 2" fails with "trailing
// characters".
std::expected<Value, Error> parse(std::string_view text, ParseOptions options) {
  Reader reader(text, options);
  auto value = reader.read_value();
  if (!value) return value;
  if (auto r = reader.finish(); !r) return std::unexpected(r.error());
  return value;
}

// ---- Text records ----

std::expected<std::vector<std::string>, Error> read_text_record(Reader& reader, const TextRecord& record) {
  // Reads one record whose fields are all strings. In the array form, the fields must come in
  // order; in the object form, they are matched by key and unknown keys are skipped whatever their
  // value.
  const std::string expected = fmt::format("struct {}", record.name);
  const auto shape = reader.begin_record(expected);
  if (!shape) return std::unexpected(shape.error());
  // One optional slot per field tells a missing field from an empty string and detects a second
  // occurrence.
  std::vector<std::optional<std::string>> values(record.fields.size());
  auto body = [&]() -> std::expected<void, Error> {
    if (*shape == Reader::Shape::Array) {
      for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const auto more = reader.next_element();
        if (!more) return std::unexpected(more.error());
        // Too few elements: for record P with 3 fields and a one-string array, the message is
        // "invalid length 1, expected struct P with 3 elements". Extra elements are caught later
        // by end() as trailing characters.
        if (!*more) {
          return std::unexpected(Error::custom(
              invalid_length(i, struct_with_elements(record.name, record.fields.size()))));
        }
        auto s = reader.read_string(record.fields[i].expected);
        if (!s) return std::unexpected(s.error());
        values[i] = std::move(*s);
      }
      return {};
    }
    while (true) {
      auto key = reader.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      const auto field = std::find_if(record.fields.begin(), record.fields.end(),
                                      [&](const TextField& f) { return f.key == **key; });
      if (field == record.fields.end()) {
        if (auto r = reader.skip_value(); !r) return r;
        continue;
      }
      auto& slot = values[static_cast<std::size_t>(field - record.fields.begin())];
      // Only known keys are checked for duplicates; an unknown key may repeat, since each
      // occurrence is skipped.
      if (slot) return std::unexpected(Error::custom(duplicate_field(field->key)));
      auto s = reader.read_string(field->expected);
      if (!s) return std::unexpected(s.error());
      slot = std::move(*s);
    }
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      if (!values[i]) return std::unexpected(Error::custom(missing_field(record.fields[i].key)));
    }
    return {};
  };
  // A failing body goes through abandon, which pops this record's frame and gives custom errors a
  // position. On success, end() consumes the closing bracket.
  if (auto r = body(); !r) return std::unexpected(reader.abandon(std::move(r.error())));
  if (auto r = reader.end(); !r) return std::unexpected(r.error());
  std::vector<std::string> out;
  out.reserve(values.size());
  // Every slot is filled here: the array path fills each index or returns early, and the object
  // path has already rejected missing fields.
  for (auto& v : values) out.push_back(std::move(*v));
  return out;
}

std::expected<std::vector<std::vector<std::string>>, Error> read_text_record_list(Reader& reader,
                                                                                 const TextRecord& record) {
  // The outer list must be a JSON array; its elements are read with read_text_record using the
  // same field spec.
  if (auto r = reader.begin_array("a sequence"); !r) return std::unexpected(r.error());
  std::vector<std::vector<std::string>> out;
  while (true) {
    const auto more = reader.next_element();
    // Failures inside the loop are passed through abandon, so the list's frame and depth are
    // released along with any position that is still missing.
    if (!more) return std::unexpected(reader.abandon(more.error()));
    if (!*more) break;
    auto item = read_text_record(reader, record);
    if (!item) return std::unexpected(reader.abandon(std::move(item.error())));
    out.push_back(std::move(*item));
  }
  if (auto r = reader.end(); !r) return std::unexpected(r.error());
  return out;
}

// Reads a whole text that must be exactly one list of records, followed only by whitespace.
std::expected<std::vector<std::vector<std::string>>, Error> parse_text_record_list(std::string_view text,
                                                                                  const TextRecord& record,
                                                                                  ParseOptions options) {
  Reader reader(text, options);
  auto list = read_text_record_list(reader, record);
  if (!list) return list;
  if (auto r = reader.finish(); !r) return std::unexpected(r.error());
  return list;
}

}  // namespace support::json
