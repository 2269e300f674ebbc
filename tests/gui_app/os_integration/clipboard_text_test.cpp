// The browser's copy actions and path texts without a display: refusals
// come before the clipboard is touched, and the texts a path gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_app/folder_browser/clipboard.h"
#include "gui_app/folder_browser/reveal.h"

namespace {

namespace fb = ombrel::gui_app::folder_browser;
using std::filesystem::path;

// Each call is recorded before the failure flag is checked, so a test can see the clipboard was
// reached even when the write fails.
class RecordingClipboard final : public fb::ClipboardWriter {
 public:
  std::expected<void, std::string> write_files(std::span<const path> paths) override {
    files.emplace_back(paths.begin(), paths.end());
    if (fails) return std::unexpected(std::string("Clipboard write failed: refused"));
    return {};
  }
  std::expected<void, std::string> write_text(std::string_view text) override {
    texts.emplace_back(text);
    if (fails) return std::unexpected(std::string("Clipboard write failed (text): refused"));
    return {};
  }
  std::vector<std::vector<path>> files;
  std::vector<std::string> texts;
  bool fails = false;
};

TEST(ClipboardWrite, EmptyRequestsAreRefusedBeforeTheClipboardAndOthersPassItsAnswerOn) {
  RecordingClipboard clipboard;
  // An empty path list and empty text are each refused with their own message.
  EXPECT_EQ(fb::copy_files_checked(clipboard, {}), std::unexpected(std::string("No files to copy")));
  EXPECT_EQ(fb::copy_text_checked(clipboard, ""), std::unexpected(std::string("No text to copy")));
  // Nothing was recorded, so both refusals came before any writer call.
  EXPECT_TRUE(clipboard.files.empty());
  EXPECT_TRUE(clipboard.texts.empty());

  const std::vector<path> two = {"/s/a.wav", "/s/b.wav"};
  EXPECT_TRUE(fb::copy_files_checked(clipboard, two).has_value());
  EXPECT_TRUE(fb::copy_text_checked(clipboard, "/s/a.wav").has_value());
  clipboard.fails = true;
  // When the writer fails, its error string is passed on unchanged.
  EXPECT_EQ(fb::copy_files_checked(clipboard, two), std::unexpected(std::string("Clipboard write failed: refused")));
  EXPECT_EQ(fb::copy_text_checked(clipboard, "x"),
            std::unexpected(std::string("Clipboard write failed (text): refused")));
  // The failing calls were still made, giving two recorded entries of each kind.
  EXPECT_EQ(clipboard.files, (std::vector<std::vector<path>>{two, two}));
  EXPECT_EQ(clipboard.texts, (std::vector<std::string>{"/s/a.wav", "x"}));
}

TEST(Reveal, PathTextsKeepTheirSeparatorsAndQuoteASpace) {
  struct Case {
    path p;
    std::string copy_text;
    std::string display_name;
  };
  // Copy text wraps a path containing a space in double quotes and leaves others as they are,
  // keeping backslashes. An ill-formed byte is replaced in both texts. The display name is the
  // last component, but "/" and "/a/.." are shown whole and a trailing "." is skipped, so "/a/b/."
  // shows "b".
  const std::vector<Case> cases = {
      {"/samples/kick 01.wav", "\"/samples/kick 01.wav\"", "kick 01.wav"},
      {"/samples/kick.wav", "/samples/kick.wav", "kick.wav"},
      {"/samples/back\\slash.wav", "/samples/back\\slash.wav", "back\\slash.wav"},
      {path(std::string("/samples/\xff.wav")), "/samples/\xef\xbf\xbd.wav", "\xef\xbf\xbd.wav"},
      {"/", "/", "/"},
      {"/a/..", "/a/..", "/a/.."},
      {"/a/b/.", "/a/b/.", "b"},
      {"relative dir/x", "\"relative dir/x\"", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fb::copy_path_text(c.p), c.copy_text) << c.p;
    EXPECT_EQ(fb::pathbuf_display_name(c.p), c.display_name) << c.p;
  }
}

TEST(Reveal, MissingTargetsAreRefusedBeforeAnyFileManagerCall) {
  // The folder name carries the process id, so parallel test processes do not share it.
  const path dir = std::filesystem::temp_directory_path() / ("ombrel_reveal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const path file = dir / "kick.wav";
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  // A missing file, a missing folder and a file given as a folder are each refused with a message
  // naming the path.
  EXPECT_EQ(fb::reveal_in_explorer(dir / "gone.wav"),
            std::unexpected("File not found: " + (dir / "gone.wav").string()));
  EXPECT_EQ(fb::open_folder_in_explorer(dir / "gone"), std::unexpected("Folder not found: " + (dir / "gone").string()));
  EXPECT_EQ(fb::open_folder_in_explorer(file), std::unexpected("Not a folder: " + file.string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
