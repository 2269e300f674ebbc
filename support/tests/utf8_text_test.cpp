/*
 * Round-trips the smallest and largest code point of each UTF-8 length, 1 to 4 bytes, through
 * append, is_valid and decode_one. A leading x makes decoding start at offset 1 and pos must end
 * exactly at the string's end.
 */
#include "support/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, AppendRoundTripsAtEveryLengthBoundary) {
  struct Case {
    char32_t code;
    std::size_t bytes;
  };
  for (const Case c : {Case{0x0, 1}, Case{0x7F, 1}, Case{0x80, 2}, Case{0x7FF, 2}, Case{0x800, 3}, Case{0xFFFF, 3},
                       Case{0x10000, 4}, Case{0x10FFFF, 4}}) {
    std::string out = "x";
    support::utf8::append(out, c.code);
    ASSERT_EQ(out.size(), 1 + c.bytes) << std::hex << static_cast<unsigned>(c.code);
    EXPECT_TRUE(support::utf8::is_valid(out));
    std::size_t pos = 1;
    EXPECT_EQ(support::utf8::decode_one(out, pos), static_cast<long>(c.code));
    EXPECT_EQ(pos, out.size());
  }
}

}  // namespace
