#include "config/document.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/json.h"

namespace ombrel::config {

DocInteger DocInteger::of(std::int64_t v) {
  if (v >= 0) return {false, static_cast<std::uint64_t>(v)};
  // -(v + 1) + 1 avoids overflowing on the most negative value.
  return {true, static_cast<std::uint64_t>(-(v + 1)) + 1};
}

std::string format_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Plain notation of the largest double has 309 digits; the smallest
  // subnormal needs 324 fractional digits.
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe(const DocValue& value) {
  namespace json = support::json;
  switch (value.kind()) {
    case DocKind::Null: return "unit value";
    case DocKind::Boolean: return json::describe_bool(std::get<bool>(value.value));
    case DocKind::Integer: {
      const DocInteger& i = *value.integer();
      if (!i.negative) return json::describe_unsigned(i.magnitude);
      // The magnitude of a negative integer is at most 2^63.
      return json::describe_signed(static_cast<std::int64_t>(0 - i.magnitude));
    }
    case DocKind::Float: return json::describe_float(std::get<double>(value.value));
    case DocKind::String: return json::describe_string(*value.string());
    case DocKind::Array: return "sequence";
    case DocKind::Table: return "map";
  }
  return "map";
}

}  // namespace ombrel::config
