// Walks the characters of a UTF-8 text. An ill-formed part counts as one
// character U+FFFD, as the lossy conversion elsewhere shows it, so every text,
// valid or not, splits into characters whose byte ranges tile it.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

class Utf8Walk {
 public:
  explicit Utf8Walk(std::string_view text) : text_(text) { decode(); }

  bool done() const { return offset_ >= text_.size(); }
  void next() {
    offset_ += length_;
    decode();
  }
  char32_t code() const { return code_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t length() const { return length_; }

 private:
  void decode() {
    if (done()) {
      code_ = 0;
      length_ = 0;
      return;
    }
    std::size_t pos = offset_;
    const long c = support::utf8::decode_one(text_, pos);
    code_ = c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
    length_ = pos > offset_ ? pos - offset_ : 1;
  }

  std::string_view text_;
  std::size_t offset_ = 0;
  char32_t code_ = 0;
  std::size_t length_ = 0;
};

// Number of characters of `text`, as Utf8Walk splits it.
inline std::uint64_t character_count(std::string_view text) {
  std::uint64_t n = 0;
  for (Utf8Walk w(text); !w.done(); w.next()) ++n;
  return n;
}

}  // namespace corvane::gui_runtime::native_plume::text_renderer
