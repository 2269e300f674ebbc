#include "config/document.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "support/slog.h"

namespace ombrel::config {

DocInteger DocInteger::of(std::int64_t v) {
  if (v >= 0) return {false, static_cast<std::uint64_t>(v)};
  // -(v + 1) + 1 avoids overflowing on the most negative value.
  return {true, static_cast<std::uint64_t>(-(v + 1)) + 1};
}

namespace {

std::string integer_text(const DocInteger& v) {
  return v.negative ? fmt::format("-{}", v.magnitude) : fmt::format("{}", v.magnitude);
}

}  // namespace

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
  switch (value.kind()) {
    case DocKind::Null: return "unit value";
    case DocKind::Boolean: return fmt::format("boolean `{}`", std::get<bool>(value.value));
    case DocKind::Integer: return fmt::format("integer `{}`", integer_text(*value.integer()));
    case DocKind::Float:
      return fmt::format("floating point `{}`", format_float(std::get<double>(value.value)));
    case DocKind::String: return "string " + slog::quote(*value.string());
    case DocKind::Array: return "sequence";
    case DocKind::Table: return "map";
  }
  return "map";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::size_t expected_elements) {
  return fmt::format("invalid length {}, expected {} {} in sequence", length, expected_elements,
                     expected_elements == 1 ? "element" : "elements");
}

std::string unknown_variant(std::string_view found, const std::vector<std::string_view>& forms) {
  std::string expected;
  if (forms.size() == 1) {
    expected = fmt::format("`{}`", forms[0]);
  } else if (forms.size() == 2) {
    expected = fmt::format("`{}` or `{}`", forms[0], forms[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < forms.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", forms[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", found, expected);
}

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

}  // namespace ombrel::config
