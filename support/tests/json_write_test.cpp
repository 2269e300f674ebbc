/*
 * Checks that json::append_string writes each string in exactly the expected escaped JSON form,
 * and that json::parse reads that form back to the original text. Text that is not valid UTF-8
 * must give an error and leave the output string as it was.
 */
#include "support/json_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json.h"

namespace {

namespace json = support::json;

TEST(JsonWrite, StringsAreEscapedExactlyAndReadBackUnchanged) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain /path", R"("plain /path")"},
      {"q\"b\\s", R"("q\"b\\s")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x20\x7f", 5), "\"\\u0000\\u0001\\u001f \x7f\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5 </script>", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5 </script>\""},
  };
  for (const auto& c : cases) {
    // The opening bracket makes the closed result a one-element array the parser accepts;
    // substr(1) drops it for the exact comparison.
    std::string out = "[";
    ASSERT_TRUE(json::append_string(out, c.text));
    EXPECT_EQ(out.substr(1), c.written);
    out += "]";
    auto parsed = json::parse(out);
    ASSERT_TRUE(parsed) << out << ": " << parsed.error().display();
    ASSERT_EQ(parsed->as_array()->size(), 1u);
    EXPECT_EQ(*(*parsed->as_array())[0].as_string(), c.text);
  }
}

TEST(JsonWrite, TextThatIsNotUtf8IsRefusedAndNothingIsAppended) {
  for (const std::string bad : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
    std::string out = "kept";
    auto r = json::append_string(out, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "string is not valid UTF-8");
    // A refused string must not leave a partial escape behind.
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
