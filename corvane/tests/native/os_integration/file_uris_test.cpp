// File URIs and URI lists: what drags and the clipboard offer, and which
// dropped URIs name local files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/file_uris.h"

namespace {

namespace uris = corvane::gui_runtime::native_plume::generic_runtime::file_uris;
using std::filesystem::path;

TEST(FileUris, EncodingEscapesWhatAUriCannotHold) {
  struct Case {
    std::string path;
    std::string uri;
  };
  // Space, a non-ASCII byte, the percent sign and the hash are escaped with upper-case hex;
  // letters, digits, dots and slashes stay as they are.
  const std::vector<Case> cases = {
      {"/samples/kick 01.wav", "file:///samples/kick%2001.wav"},
      {std::string("/samples/\xff.wav"), "file:///samples/%FF.wav"},
      {"/a/100%/#1.wav", "file:///a/100%25/%231.wav"},
      {"/plain.wav", "file:///plain.wav"},
  };
  for (const auto& c : cases) {
    const auto uri = uris::path_to_file_uri(c.path);
    ASSERT_TRUE(uri.has_value()) << c.path;
    EXPECT_EQ(*uri, c.uri) << c.path;
    // Every encoded path comes back byte for byte.
    EXPECT_EQ(uris::decode_file_uri(*uri), std::optional<path>(c.path)) << c.uri;
  }
  // Only absolute paths can become file URIs.
  EXPECT_FALSE(uris::path_to_file_uri("relative/a.wav").has_value());
}

TEST(FileUris, TheListFormsOfTwoFiles) {
  const std::vector<path> paths = {"/s/a b.wav", std::string("/s/\xff.wav")};
  // The URI list ends every entry with CRLF, so an empty list is an empty string. The copied-files
  // form starts with the word copy and joins entries with LF and no trailing newline. The plain
  // list keeps paths unescaped and LF-joined, and does not pass the stray byte through unchanged.
  EXPECT_EQ(uris::encode_uri_list(paths), "file:///s/a%20b.wav\r\nfile:///s/%FF.wav\r\n");
  EXPECT_EQ(uris::encode_gnome_copied_files(paths), "copy\nfile:///s/a%20b.wav\nfile:///s/%FF.wav");
  EXPECT_EQ(uris::plain_path_list(paths), "/s/a b.wav\n/s/\xef\xbf\xbd.wav");
  EXPECT_EQ(uris::encode_uri_list({}), "");
  EXPECT_EQ(uris::encode_gnome_copied_files({}), "copy");
}

TEST(FileUris, DecodingKeepsOnlyLocalAbsoluteFiles) {
  struct Case {
    std::string uri;
    std::optional<path> expected;
  };
  // Scheme and host are matched without regard to case, the host must be empty or localhost, and
  // escapes accept either case of hex. Refused: other hosts and schemes, URIs without the two
  // slashes, an escaped NUL or slash, cut-off or non-hex escapes, and an empty path.
  const std::vector<Case> cases = {
      {"file:///a", path("/a")},
      {"file://localhost/a", path("/a")},
      {"FILE://LOCALHOST/a%20b", path("/a b")},
      {"file:///a/%ff", path(std::string("/a/\xff"))},
      {"file://otherhost/a", std::nullopt},
      {"http://localhost/a", std::nullopt},
      {"file:a", std::nullopt},
      {"file:/a", std::nullopt},
      {"", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a%2Fb", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file://", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(uris::decode_file_uri(c.uri), c.expected) << c.uri;
}

TEST(FileUris, AListKeepsTheAcceptedPathsInOrder) {
  // Comment and blank lines are skipped, and refused URIs are dropped without failing the list. LF
  // works as well as CRLF, and the last line needs no terminator.
  const std::string list =
      "# a comment\r\nfile:///one\r\n\r\nhttp://x/two\r\nfile://localhost/three\nfile://host/four\r\nfile:///five";
  EXPECT_EQ(uris::decode_uri_list(list), (std::vector<path>{"/one", "/three", "/five"}));
  EXPECT_TRUE(uris::decode_uri_list("").empty());
  EXPECT_TRUE(uris::decode_uri_list("\r\n\r\n").empty());
}

}  // namespace
