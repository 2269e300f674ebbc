// The CLIPBOARD owner under Xvfb, read back by xclip as another program:
// a file list's three targets with their exact bytes, a text as UTF8_STRING,
// and a refused copy that leaves the earlier owner's text. Each case runs in
// a child process whose GTK loop keeps serving while xclip reads.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "gui_app/folder_browser/clipboard.h"
#include "gui_runtime/native_plume/generic_runtime/clipboard.h"
#include "os_fixture.h"

namespace {

namespace fb = ombrel::gui_app::folder_browser;
namespace cb = corvane::gui_runtime::native_plume::generic_runtime::clipboard;
using os_test::capture;

// The ClipboardWindow tests at the end of this file call this to run the ClipboardWindowChild case
// of the same name; every child case skips itself unless gui_test::in_child() is true.
bool run_child(const std::string& test) { return gui_test::run_child("ClipboardWindowChild", test); }

// Runs `reader` on its own thread while this thread serves the selection.
void serve_while(const std::function<void()>& reader) {
  // Atomic because the reader thread sets it while this thread polls it between loop iterations.
  std::atomic<bool> done{false};
  std::thread t([&] {
    reader();
    done = true;
  });
  // The loop turns the default GTK context without blocking, with a 2 ms pause between turns, so
  // this process can answer xclip's requests for as long as it owns the selection. After 20 s it
  // stops serving, but join still waits for the reader to return.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, FALSE), os_test::pause_ms(2);
  // The reader captures the caller's locals by reference, so the thread must be joined before they
  // go out of scope.
  t.join();
}

std::string read_target(const std::string& target) {
  // Only xclip's standard output is kept; a failed read gives whatever it printed, which the
  // expectations then reject.
  return capture({"xclip", "-selection", "clipboard", "-t", target, "-o"}).out;
}

TEST(ClipboardWindowChild, AFileListOffersItsThreeTargets) {
  if (!gui_test::in_child()) GTEST_SKIP();
  // Without a display the init fails, and the case stops here instead of touching a null
  // clipboard.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  os_test::TempDir dir("ombrel_clip");
  const std::filesystem::path a = dir.path() / "kick 01.wav";
  // A name that is not valid UTF-8, so each target's handling of such a byte is checked.
  const std::filesystem::path b = dir.path() / std::string("\xff.wav");
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  const std::vector<std::filesystem::path> paths = {a, b};
  // The copy itself must succeed; xclip receives the bytes only while serve_while turns this
  // process's loop.
  ASSERT_TRUE(fb::copy_files_checked(cb::gtk_clipboard_writer(), paths).has_value());
  const std::string d = dir.path().string();
  std::string targets, uris, gnome, plain;
  serve_while([&] {
    targets = read_target("TARGETS");
    uris = read_target("text/uri-list");
    gnome = read_target("x-special/gnome-copied-files");
    plain = read_target("UTF8_STRING");
  });
  EXPECT_NE(targets.find("text/uri-list"), std::string::npos) << targets;
  EXPECT_NE(targets.find("x-special/gnome-copied-files"), std::string::npos) << targets;
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  // URI list lines end in CRLF, the last one too; the space becomes %20 and the raw byte becomes
  // %FF.
  EXPECT_EQ(uris, "file://" + d + "/kick%2001.wav\r\nfile://" + d + "/%FF.wav\r\n");
  // The first line is "copy", then the URIs separated by LF, with no trailing newline.
  EXPECT_EQ(gnome, "copy\nfile://" + d + "/kick%2001.wav\nfile://" + d + "/%FF.wav");
  // Plain paths are separated by LF, with no trailing newline; the raw byte is replaced by the
  // three bytes shown, so UTF8_STRING carries no 0xFF.
  EXPECT_EQ(plain, d + "/kick 01.wav\n" + d + "/\xef\xbf\xbd.wav");
}

TEST(ClipboardWindowChild, ATextReadsBackAsUtf8String) {
  if (!gui_test::in_child()) GTEST_SKIP();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // Quotes, a space and a two-byte UTF-8 sequence, all expected back byte for byte.
  const std::string text = "\"/samples/kick 01.wav\" \xc3\xa9";
  ASSERT_TRUE(fb::copy_text_checked(cb::gtk_clipboard_writer(), text).has_value());
  std::string plain;
  serve_while([&] { plain = read_target("UTF8_STRING"); });
  EXPECT_EQ(plain, text);
}

TEST(ClipboardWindowChild, ARefusedCopyLeavesTheEarlierOwnersText) {
  if (!gui_test::in_child()) GTEST_SKIP();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // Another program owns the clipboard first.
  os_test::Process owner({"xclip", "-selection", "clipboard", "-i", "-quiet"});
  ASSERT_TRUE(owner.started());
  owner.write_stdin("earlier text");
  owner.close_stdin();
  std::string before;
  // Polls for up to 100 × 20 ms = 2 s until xclip serves the text.
  for (int i = 0; i < 100 && before != "earlier text"; ++i) {
    os_test::pause_ms(20);
    before = read_target("UTF8_STRING");
  }
  ASSERT_EQ(before, "earlier text");
  // Empty text and an empty file list are refused with these exact messages.
  EXPECT_EQ(fb::copy_text_checked(cb::gtk_clipboard_writer(), ""), std::unexpected(std::string("No text to copy")));
  EXPECT_EQ(fb::copy_files_checked(cb::gtk_clipboard_writer(), {}), std::unexpected(std::string("No files to copy")));
  std::string after;
  // The loop is still served, so if a refused copy had taken ownership, this process would answer;
  // reading "earlier text" shows that xclip still owns the clipboard.
  serve_while([&] { after = read_target("UTF8_STRING"); });
  EXPECT_EQ(after, "earlier text");
  owner.stop();
}

// Each outer test passes only when its child case passes in its own process.
TEST(ClipboardWindow, AFileListOffersItsThreeTargets) { EXPECT_TRUE(run_child("AFileListOffersItsThreeTargets")); }
TEST(ClipboardWindow, ATextReadsBackAsUtf8String) { EXPECT_TRUE(run_child("ATextReadsBackAsUtf8String")); }
TEST(ClipboardWindow, ARefusedCopyLeavesTheEarlierOwnersText) {
  EXPECT_TRUE(run_child("ARefusedCopyLeavesTheEarlierOwnersText"));
}

}  // namespace
