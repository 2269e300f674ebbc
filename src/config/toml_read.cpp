#include "config/toml_read.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include <fmt/format.h>

// Only the parser is used; our own writer produces the settings document.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace ombrel::config {

namespace {

template <class T>
std::string date_time_text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

DocValue convert(const toml::node& node);

DocTable convert_table(const toml::table& table) {
  DocTable out;
  out.reserve(table.size());
  for (const auto& [key, node] : table) out.push_back({std::string(key.str()), convert(node)});
  std::stable_sort(out.begin(), out.end(),
                   [](const DocEntry& a, const DocEntry& b) { return a.key < b.key; });
  return out;
}

DocValue convert(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return convert_table(*node.as_table());
    case toml::node_type::array: {
      DocArray out;
      const toml::array& array = *node.as_array();
      out.reserve(array.size());
      for (const toml::node& element : array) out.push_back(convert(element));
      return out;
    }
    case toml::node_type::string: return std::string(node.as_string()->get());
    case toml::node_type::integer:
      return DocInteger::of(static_cast<std::int64_t>(node.as_integer()->get()));
    case toml::node_type::floating_point: return node.as_floating_point()->get();
    case toml::node_type::boolean: return node.as_boolean()->get();
    case toml::node_type::date: return date_time_text(node.as_date()->get());
    case toml::node_type::time: return date_time_text(node.as_time()->get());
    case toml::node_type::date_time: return date_time_text(node.as_date_time()->get());
    case toml::node_type::none: break;
  }
  return DocNull{};
}

// The text of one-based line `number`, without its line break.
std::string_view line_of(std::string_view text, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t line = 1; line < number; ++line) {
    const std::size_t next = text.find('\n', start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string syntax_error_text(std::string_view text, const toml::parse_error& error) {
  const toml::source_region& where = error.source();
  const std::size_t line = std::max<std::size_t>(where.begin.line, 1);
  const std::size_t column = std::max<std::size_t>(where.begin.column, 1);
  std::size_t width = 1;
  if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
    width = where.end.column - where.begin.column;
  }
  const std::string number = fmt::format("{}", line);
  const std::string gutter(number.size(), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}", line,
                     column, gutter, number, line_of(text, line), gutter,
                     std::string(column - 1, ' '), std::string(width, '^'), error.description());
}

}  // namespace

std::expected<DocTable, std::string> parse_toml_document(std::string_view text) {
  try {
    const toml::table root = toml::parse(text);
    return convert_table(root);
  } catch (const toml::parse_error& error) {
    return std::unexpected(syntax_error_text(text, error));
  }
}

}  // namespace ombrel::config
