#include "support/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Utf8Validity) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", true},
      {"\xFF", false},
      {"\xC3", false},                  // truncated
      {"\xC0\xAF", false},              // overlong '/'
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"ok\x80", false},                // stray continuation byte
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(support::is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  a b \t\n", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},          // no-break space, ideographic space
      {"\xE2\x80\x83\xE2\x80\xA8x\xC2\x85", "x"},  // em space, line separator, NEL
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},       // zero-width space is not white space
      {"\xFF x \xFF", "\xFF x \xFF"},           // invalid bytes are kept
      {" \t ", ""},
  };
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(support::trim_unicode_whitespace(text), trimmed) << testing::PrintToString(text);
  }
}

TEST(Text, AsciiCaseFolding) {
  EXPECT_EQ(support::ascii_lower("SandBox-\xC3\x89"), "sandbox-\xC3\x89");
  EXPECT_TRUE(support::ascii_iequals("AUTOMATED", "automated"));
  EXPECT_FALSE(support::ascii_iequals("automated", "automated-tests"));
}

}  // namespace
