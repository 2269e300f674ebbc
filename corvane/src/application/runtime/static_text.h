// Names that must outlive whatever carries them: job names and subscription
// ids are written as literals by the application and travel to other threads
// with their jobs, so only compile-time text is accepted.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::application::runtime {

class StaticText {
 public:
  template <std::size_t N>
  consteval StaticText(const char (&text)[N]) : text_(text, N - 1) {}
  consteval explicit StaticText(std::string_view text) : text_(text) {}

  constexpr std::string_view view() const { return text_; }
  constexpr operator std::string_view() const { return text_; }

  friend constexpr bool operator==(StaticText a, StaticText b) { return a.text_ == b.text_; }

 private:
  std::string_view text_;
};

}  // namespace corvane::application::runtime
