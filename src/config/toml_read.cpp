#include "config/toml_read.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include <fmt/format.h>

#include "config/toml_scan.h"

// Only the parser is used; our own writer produces the settings document.
#define TOML_ENABLE_FORMATTERS 0
// The library's assertions abort a Debug build on malformed input the release
// build reports as a syntax error (`[@`, `a=[}`); either build must give the
// user the error. This is the only file that includes the library.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

namespace ombrel::config {

namespace {

template <class T>
std::string date_time_text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A node below the nesting limit. The text check bounds what the syntax nests;
// arrays of tables can still nest deeper than their headers show (`[[a]]`,
// `[[a.a]]`, ... puts each table inside the previous array's last element),
// and this keeps the conversion's recursion to the limit whatever the parser
// built.
struct TooDeep {
  toml::source_position where;
};

DocValue convert(const toml::node& node, std::size_t level);

DocTable convert_table(const toml::table& table, std::size_t level) {
  DocTable out;
  out.reserve(table.size());
  for (const auto& [key, node] : table) out.push_back({std::string(key.str()), convert(node, level + 1)});
  std::stable_sort(out.begin(), out.end(),
                   [](const DocEntry& a, const DocEntry& b) { return a.key < b.key; });
  return out;
}

DocValue convert(const toml::node& node, std::size_t level) {
  if (level > kMaxTomlNesting) throw TooDeep{node.source().begin};
  switch (node.type()) {
    case toml::node_type::table: return convert_table(*node.as_table(), level);
    case toml::node_type::array: {
      DocArray out;
      const toml::array& array = *node.as_array();
      out.reserve(array.size());
      for (const toml::node& element : array) out.push_back(convert(element, level + 1));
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

// The echoed line is cut to this many characters on each side of the column,
// so a huge one-line file gives a short message.
constexpr std::size_t kEchoWindow = 80;

// The byte offset where character `index` of `line` starts (the line's size
// when it has fewer characters), counting on from character `from_index` at
// byte `from_byte`.
std::size_t byte_of_character(std::string_view line, std::size_t index, std::size_t from_index = 0,
                              std::size_t from_byte = 0) {
  std::size_t character = from_index;
  for (std::size_t k = from_byte; k < line.size(); ++k) {
    if ((static_cast<unsigned char>(line[k]) & 0xC0) == 0x80) continue;
    if (character == index) return k;
    ++character;
  }
  return line.size();
}

// "TOML parse error at line {}, column {}", the offending line (at most
// kEchoWindow characters either side of the column, a cut marked "..."), a
// marker under the offending span and the reason.
std::string syntax_error_text(std::string_view text, std::size_t line, std::size_t column, std::size_t width,
                              std::string_view reason) {
  line = std::max<std::size_t>(line, 1);
  column = std::max<std::size_t>(column, 1);
  width = std::max<std::size_t>(width, 1);
  const std::string_view whole = line_of(text, line);
  const std::size_t at = column - 1;
  const std::size_t first = at > kEchoWindow ? at - kEchoWindow : 0;
  const std::size_t begin = byte_of_character(whole, first);
  const std::size_t end = byte_of_character(whole, at + kEchoWindow, first, begin);  // one past the window
  std::string echoed = first > 0 ? "..." : "";
  echoed += whole.substr(begin, end - begin);
  if (end < whole.size()) echoed += "...";
  const std::size_t indent = (first > 0 ? 3 : 0) + (at - first);
  width = std::min(width, kEchoWindow);
  const std::string number = fmt::format("{}", line);
  const std::string gutter(number.size(), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}", line, column, gutter,
                     number, echoed, gutter, std::string(indent, ' '), std::string(width, '^'), reason);
}

std::string syntax_error_text(std::string_view text, const toml::parse_error& error) {
  const toml::source_region& where = error.source();
  std::size_t width = 1;
  if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
    width = where.end.column - where.begin.column;
  }
  return syntax_error_text(text, where.begin.line, where.begin.column, width, error.description());
}

}  // namespace

std::expected<DocTable, std::string> parse_toml_document(std::string_view text) {
  // The library is given only text it handles safely.
  if (const auto fault = check_toml_text(text)) {
    return std::unexpected(syntax_error_text(text, fault->line, fault->column, 1, fault->reason));
  }
  try {
    const toml::table root = toml::parse(text);
    return convert_table(root, 0);
  } catch (const toml::parse_error& error) {
    return std::unexpected(syntax_error_text(text, error));
  } catch (const TooDeep& deep) {
    return std::unexpected(
        syntax_error_text(text, deep.where.line, deep.where.column, 1, toml_nesting_reason()));
  }
}

}  // namespace ombrel::config
