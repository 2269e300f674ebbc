// Revealing in the file manager against a private session bus: each case
// runs in a child under dbus-run-session, with a mock FileManager1 that
// records its calls, or a fake xdg-open first on PATH that records its
// arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "gui_app/folder_browser/reveal.h"
#include "gui_runtime/native_plume/generic_runtime/file_uris.h"
#include "os_fixture.h"

namespace {

namespace fb = ombrel::gui_app::folder_browser;
namespace uris = corvane::gui_runtime::native_plume::generic_runtime::file_uris;
using std::filesystem::path;

// Runs `RevealChild.test` in a fresh session bus.
bool run_child(const std::string& test) {
  // Each case runs in its own forked process: the parent waits on the child, and the child sets
  // gui_test::kChildVariable to "1" before exec so the re-run binary inherits it and its
  // RevealChild cases run instead of skipping on gui_test::in_child().
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(gui_test::kChildVariable, "1", 1);
    const std::string filter = "--gtest_filter=RevealChild." + test;
    // The child re-runs this same test binary, found through /proc/self/exe, under
    // dbus-run-session, which gives it a private session bus. The filter keeps only the one
    // RevealChild case, so the mock's FileManager1 name and PATH changes stay inside that bus and
    // process.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    execlp("dbus-run-session", "dbus-run-session", "--", self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. Status 127 makes the parent see a failure, and _exit keeps
    // the forked copy from running the parent's exit handlers.
    _exit(127);
  }
  int status = 0;
  // A failed fork or waitpid counts as failure. Only a normal exit with status 0 passes, so a
  // crash or any failed expectation in the child fails the matching Reveal test.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that was never written reads as an empty string, so comparing the whole contents also
// checks that nothing extra was appended.
std::string read_file(const path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// value() throws if the path has no file URI, so a bad conversion stops the case instead of
// comparing against an empty URI.
std::string uri(const path& p) { return uris::path_to_file_uri(p).value(); }

// A folder with a sample, the mock's log, and a bin folder for the fake.
struct RevealRig {
  // Members initialise in declaration order, so dir exists before the paths built from it. The
  // spaces in "my samples" and "kick 01.wav" make the expected URIs depend on percent-encoding.
  os_test::TempDir dir{"ombrel_reveal"};
  path samples = dir.path() / "my samples";
  path file = samples / "kick 01.wav";
  path calls = dir.path() / "calls.log";
  path opened = dir.path() / "xdg-open.log";
  path bin = dir.path() / "bin";
  std::optional<os_test::Process> mock;

  RevealRig() {
    std::filesystem::create_directories(samples);
    std::filesystem::create_directories(bin);
    std::ofstream(file) << "x";
    // PATH holds only the fake's folder (and what the fake itself needs).
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void start_mock() {
    // The log path is the mock's single argument, and the mock appends one line per URI of each
    // call to it.
    mock.emplace(std::vector<std::string>{os_test::deps_file("ombrel_file_manager_mock").string(), calls.string()});
    // The mock prints "ready" only after it owns its bus name, so reveal calls made after this
    // point reach it rather than falling back.
    ASSERT_EQ(mock->read_line(std::chrono::seconds(5)), std::optional<std::string>("ready"));
  }
  void fake_xdg_open(int exit_code) {
    const path script = bin / "xdg-open";
    // The script writes its argument count and then each argument on its own line, so "1\n<uri>\n"
    // proves exactly one argument. The ">" truncates the log on each run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << opened.string() << "'\nexit "
                          << exit_code << "\n";
    // Without the execute bits the PATH lookup would skip the script.
    chmod(script.c_str(), 0755);
  }
  // No xdg-open anywhere on PATH.
  void no_xdg_open() {
    std::filesystem::remove(bin / "xdg-open");
    // With PATH cut down to bin alone, which no longer holds xdg-open, launching fails with "No
    // such file or directory".
    setenv("PATH", bin.string().c_str(), 1);
  }
};

TEST(RevealChild, TheFileManagerShowsTheFileOrTheFolder) {
  if (!gui_test::in_child()) GTEST_SKIP();
  RevealRig s;
  s.fake_xdg_open(0);
  s.start_mock();
  EXPECT_TRUE(fb::reveal_in_explorer(s.file).has_value());
  EXPECT_TRUE(fb::open_folder_in_explorer(s.samples).has_value());
  // The mock quotes the startup id, so "''" means the caller sent an empty one. The file goes
  // through ShowItems and the folder through ShowFolders.
  EXPECT_EQ(read_file(s.calls), "ShowItems " + uri(s.file) + " ''\nShowFolders " + uri(s.samples) + " ''\n");
  EXPECT_FALSE(std::filesystem::exists(s.opened));  // no fallback was needed
}

TEST(RevealChild, WithoutTheServiceXdgOpenGetsTheFolder) {
  if (!gui_test::in_child()) GTEST_SKIP();
  RevealRig s;
  s.fake_xdg_open(0);
  EXPECT_TRUE(fb::reveal_in_explorer(s.file).has_value());
  // Without the service, revealing the file opens its parent folder: one argument, the samples
  // folder's URI.
  EXPECT_EQ(read_file(s.opened), "1\n" + uri(s.samples) + "\n");
  // Removing the log first means the second expectation can only match output written by the
  // second call.
  std::filesystem::remove(s.opened);
  EXPECT_TRUE(fb::open_folder_in_explorer(s.samples).has_value());
  EXPECT_EQ(read_file(s.opened), "1\n" + uri(s.samples) + "\n");
}

TEST(RevealChild, AFailingOrMissingOpenerIsReported) {
  if (!gui_test::in_child()) GTEST_SKIP();
  RevealRig s;
  s.fake_xdg_open(3);
  // The fake exits with 3, and each function reports that as an error naming its own target path.
  EXPECT_EQ(fb::reveal_in_explorer(s.file),
            std::unexpected("File manager exited unsuccessfully for " + s.file.string()));
  EXPECT_EQ(fb::open_folder_in_explorer(s.samples),
            std::unexpected("File manager exited unsuccessfully for " + s.samples.string()));
  s.no_xdg_open();
  const auto missing = fb::reveal_in_explorer(s.file);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Failed to launch file manager: No such file or directory");
}

TEST(RevealChild, MissingOrWrongTargetsCallNothing) {
  if (!gui_test::in_child()) GTEST_SKIP();
  RevealRig s;
  s.fake_xdg_open(0);
  s.start_mock();
  std::filesystem::remove(s.file);
  EXPECT_EQ(fb::reveal_in_explorer(s.file), std::unexpected("File not found: " + s.file.string()));
  // Recreating the file makes the second check hit "Not a folder" rather than "File not found".
  std::ofstream(s.file) << "x";
  EXPECT_EQ(fb::open_folder_in_explorer(s.file), std::unexpected("Not a folder: " + s.file.string()));
  // Neither log exists, so the target checks ran before any D-Bus call or xdg-open launch.
  EXPECT_FALSE(std::filesystem::exists(s.calls));
  EXPECT_FALSE(std::filesystem::exists(s.opened));
}

TEST(RevealChild, AHostileNameArrivesAsOneUriAndRunsNothing) {
  if (!gui_test::in_child()) GTEST_SKIP();
  RevealRig s;
  s.fake_xdg_open(0);
  // The leading dashes, semicolons and $(...) would be read as options or commands if the path
  // went through a shell or an argument parser. Any such run would create a file named "pwned".
  const path hostile = s.samples / "-x; $(touch pwned) y";
  std::filesystem::create_directories(hostile);
  const path file = hostile / "-a; $(touch pwned).wav";
  std::ofstream(file) << "x";
  const path cwd = std::filesystem::current_path();
  // Moving into the temporary folder means a stray "touch pwned" would land where the recursive
  // scan below looks.
  std::filesystem::current_path(s.dir.path());
  // Through xdg-open: one argument, the folder's URI.
  EXPECT_TRUE(fb::open_folder_in_explorer(hostile).has_value());
  EXPECT_EQ(read_file(s.opened), "1\n" + uri(hostile) + "\n");
  // Through D-Bus: the file's URI, whole.
  s.start_mock();
  EXPECT_TRUE(fb::reveal_in_explorer(file).has_value());
  EXPECT_EQ(read_file(s.calls), "ShowItems " + uri(file) + " ''\n");
  // Decoding the logged URI gives back the exact path, so the odd characters survive the round
  // trip.
  EXPECT_EQ(uris::decode_file_uri(uri(file)), std::optional<path>(file));
  std::filesystem::current_path(cwd);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.dir.path())) {
    EXPECT_NE(entry.path().filename(), "pwned") << entry.path();
  }
}

// Each parent-side test only starts its child and passes or fails on the child's exit status.
TEST(Reveal, TheFileManagerShowsTheFileOrTheFolder) { EXPECT_TRUE(run_child("TheFileManagerShowsTheFileOrTheFolder")); }
TEST(Reveal, WithoutTheServiceXdgOpenGetsTheFolder) { EXPECT_TRUE(run_child("WithoutTheServiceXdgOpenGetsTheFolder")); }
TEST(Reveal, AFailingOrMissingOpenerIsReported) { EXPECT_TRUE(run_child("AFailingOrMissingOpenerIsReported")); }
TEST(Reveal, MissingOrWrongTargetsCallNothing) { EXPECT_TRUE(run_child("MissingOrWrongTargetsCallNothing")); }
TEST(Reveal, AHostileNameArrivesAsOneUriAndRunsNothing) {
  EXPECT_TRUE(run_child("AHostileNameArrivesAsOneUriAndRunsNothing"));
}

}  // namespace
