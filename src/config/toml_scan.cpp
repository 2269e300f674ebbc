#include "config/toml_scan.h"

#include <vector>

#include <fmt/format.h>

#include "support/utf8_text.h"

namespace ombrel::config {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One pass over the text. The modes say what the next significant character
// would be in a well-formed document; where the text is malformed the scan
// simply goes on, because the parser refuses it at that point anyway and never
// looks further.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<TomlTextFault> run() {
    while (at_ < text_.size() && !fault_) step();
    return std::move(fault_);
  }

 private:
  enum class Mode {
    LineStart,  // top level, at the start of a line: a header, a key or nothing
    Key,        // a (dotted) key, up to its `=`
    Header,     // inside `[...]` or `[[...]]`
    Value,      // a value is due
    After,      // a value was read
  };
  struct Frame {
    bool array = false;
    std::size_t level = 0;  // the array's or inline table's own level
  };

  char peek(std::size_t ahead) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }

  void fail(std::size_t offset, std::string reason) {
    std::size_t column = 1;
    for (std::size_t k = line_start_; k < offset; ++k) {
      if (!is_continuation(static_cast<unsigned char>(text_[k]))) ++column;
    }
    fault_ = TomlTextFault{line_, column, std::move(reason)};
  }

  // True when `level` is within the limit; otherwise records the fault at the
  // current character.
  bool within_limit(std::size_t level) {
    if (level <= kMaxTomlNesting) return true;
    fail(at_, toml_nesting_reason());
    return false;
  }

  // Counts the line break at the current character.
  void count_line() {
    ++line_;
    line_start_ = at_ + 1;
  }

  void start_key(std::size_t base) {
    mode_ = Mode::Key;
    key_base_ = base;
    key_parts_ = 0;
    part_due_ = true;
  }

  // A key component begins at the current character (a bare character or a
  // quote): in a header or key it adds one level.
  void key_part() {
    if (!part_due_) return;
    part_due_ = false;
    ++key_parts_;
    within_limit(key_base_ + key_parts_);
  }

  // After a value ends, or after `]` / `}` closes one.
  void value_done() { mode_ = Mode::After; }

  void open(bool array) {
    if (!within_limit(value_level_)) return;
    stack_.push_back({array, value_level_});
    if (array) {
      value_level_ = stack_.back().level + 1;
      mode_ = Mode::Value;
    } else {
      start_key(stack_.back().level);
    }
  }

  void close(bool array) {
    if (stack_.empty() || stack_.back().array != array) return;  // malformed; the parser says so
    stack_.pop_back();
    value_done();
  }

  void separator() {
    if (stack_.empty()) return;
    if (stack_.back().array) {
      value_level_ = stack_.back().level + 1;
      mode_ = Mode::Value;
    } else {
      start_key(stack_.back().level);
    }
  }

  // Skips an escape in a basic string, from its backslash. The library looks
  // at the character after a backslash, and after a line-ending backslash's
  // blanks and line breaks, as possible whitespace, which for a non-ASCII
  // character is the same undefined behaviour as outside strings; no escape
  // begins with one, but text after a line-ending backslash may, so that
  // refusal names the escape form that says the same.
  bool skip_escape(bool multi) {
    const char next = peek(1);
    if (static_cast<unsigned char>(next) >= 0x80) {
      non_ascii(at_ + 1, "after a backslash");
      return false;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (multi && blank(next)) {
      for (++at_; at_ < text_.size() && blank(text_[at_]); ++at_) {
        if (text_[at_] == '\n') count_line();
      }
      if (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) >= 0x80) {
        non_ascii(at_, "after a line-ending backslash (write it as an escape such as \\u00E9)");
        return false;
      }
      return true;
    }
    // The escaped character is skipped; a line break (unterminated) is left
    // to be counted.
    at_ += next == '\n' ? 1 : 2;
    return true;
  }

  // Skips a string of any of the four forms, starting at its first quote.
  void skip_string() {
    const char quote = text_[at_];
    const bool basic = quote == '"';
    const bool multi = peek(1) == quote && peek(2) == quote;
    at_ += multi ? 3 : 1;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        if (!multi) return;  // unterminated; the newline is the main loop's
        count_line();
        ++at_;
        continue;
      }
      if (basic && c == '\\') {
        if (!skip_escape(multi)) return;
        continue;
      }
      if (c != quote) {
        ++at_;
        continue;
      }
      if (!multi) {
        ++at_;
        return;
      }
      if (peek(1) == quote && peek(2) == quote) {
        at_ += 3;
        // Up to two more quotes belong to the content: `"""a"""""` is `a""`.
        for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra) ++at_;
        return;
      }
      ++at_;
    }
  }

  void string() {
    switch (mode_) {
      case Mode::LineStart: start_key(base_); key_part(); break;
      case Mode::Key:
      case Mode::Header: key_part(); break;
      case Mode::Value:
        if (!within_limit(value_level_)) return;
        value_done();
        break;
      case Mode::After: break;
    }
    if (!fault_) skip_string();
  }

  void non_ascii(std::size_t offset, std::string_view where = "outside a string or comment") {
    std::size_t end = offset;
    const long code = support::utf8::decode_one(text_, end);
    fail(offset, code >= 0 ? fmt::format("unexpected character U+{:04X} {}", code, where)
                           : fmt::format("unexpected byte 0x{:02X} {}", static_cast<unsigned char>(text_[offset]), where));
  }

  // The rest of a bare value (a number, boolean or date-time). The library
  // takes everything up to a value terminator as the value's text, quotes
  // included, so no string starts inside it; the terminators are whitespace,
  // `]`, `}`, `,` and `#`.
  void skip_bare() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || (c >= '\t' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#') return;
      if (static_cast<unsigned char>(c) >= 0x80) {
        non_ascii(at_);
        return;
      }
      ++at_;
    }
  }

  void header_end() {
    const bool array = header_array_;
    base_ = key_parts_ + (array ? 1 : 0);
    if (array && !within_limit(base_)) return;
    at_ += array && peek(1) == ']' ? 2 : 1;
    value_done();
  }

  void step() {
    const char c = text_[at_];
    if (c == '\n') {
      count_line();
      if (stack_.empty()) mode_ = Mode::LineStart;
      ++at_;
      return;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at_;
      return;
    }
    if (c == '#') {
      // Comments may hold any character; they end at the line break.
      const std::size_t end = text_.find('\n', at_);
      at_ = end == std::string_view::npos ? text_.size() : end;
      return;
    }
    if (c == '"' || c == '\'') {
      string();
      return;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      non_ascii(at_);
      return;
    }
    switch (mode_) {
      case Mode::LineStart:
        if (c == '[') {
          header_array_ = peek(1) == '[';
          at_ += header_array_ ? 2 : 1;
          mode_ = Mode::Header;
          key_base_ = 0;
          key_parts_ = 0;
          part_due_ = true;
          return;
        }
        start_key(base_);
        return;  // the same character again, as part of the key
      case Mode::Header:
        if (c == '.') {
          part_due_ = true;
        } else if (c == ']') {
          header_end();
          return;
        } else {
          key_part();
        }
        break;
      case Mode::Key:
        if (c == '.') {
          part_due_ = true;
        } else if (c == '=') {
          value_level_ = key_base_ + key_parts_;
          mode_ = Mode::Value;
        } else if (c == '}') {
          close(false);  // `{}`
        } else if (c == ',' || c == '[' || c == ']' || c == '{') {
          // Never part of a key; the parser stops here.
        } else {
          key_part();
        }
        break;
      case Mode::Value:
        if (c == '[' || c == '{') {
          open(c == '[');
        } else if (c == ']' || c == '}') {
          close(c == ']');  // `[]`, or a trailing comma before the bracket
        } else if (c == ',') {
          separator();
        } else if (within_limit(value_level_)) {
          value_done();  // a number, boolean or date-time
          ++at_;
          skip_bare();
          return;
        }
        break;
      case Mode::After:
        if (c == ',') {
          separator();
        } else if (c == ']' || c == '}') {
          close(c == ']');
        } else {
          // A date-time's time after its blank, or something malformed the
          // library reads as bare value text all the same.
          ++at_;
          skip_bare();
          return;
        }
        break;
    }
    if (!fault_) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  Mode mode_ = Mode::LineStart;
  std::vector<Frame> stack_;
  std::size_t base_ = 0;         // the level of the table the last header opened
  std::size_t key_base_ = 0;     // the level the current key starts from
  std::size_t key_parts_ = 0;    // components of the current key so far
  bool part_due_ = false;        // the next key character starts a component
  bool header_array_ = false;    // the header is `[[...]]`
  std::size_t value_level_ = 0;  // the level of the value that is due
  std::optional<TomlTextFault> fault_;
};

}  // namespace

std::string toml_nesting_reason() { return fmt::format("nesting deeper than {} levels", kMaxTomlNesting); }

std::optional<TomlTextFault> check_toml_text(std::string_view text) { return Scanner(text).run(); }

}  // namespace ombrel::config
