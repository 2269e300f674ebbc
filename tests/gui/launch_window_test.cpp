// The real `ombrel` program under Xvfb: its main window, the start-up and
// exit events in its log, a close through WM_DELETE_WINDOW, and the start-ups
// that fail (a broken config.toml, a panic in the runtime) or go on without
// logging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

// Last: the X11 headers define macros that clash with names above.
#include "x11_close.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path ombrel_exe() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "ombrel"; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program started with a temporary configuration home, its standard
// output and error in files.
class Program {
 public:
  // `prepare` gets the application folder before the program starts.
  explicit Program(std::vector<std::string> args, std::vector<std::string> extra_env = {},
                   const std::function<void(const fs::path&)>& prepare = {}) {
    if (prepare) prepare(app_dir());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("OMBREL_") || entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("NO_COLOR=")) continue;
      env.emplace_back(entry);
    }
    env.push_back("OMBREL_CONFIG_HOME=" + home().string());
    env.push_back("NO_COLOR=1");
    // GTK, fontconfig and Mesa keep allocations until exit: with the test
    // script's suppressions the program is checked for leaks of its own,
    // without them (a test run by hand) leaks are not checked.
    if (std::getenv("LSAN_OPTIONS") == nullptr) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    for (auto& e : extra_env) env.push_back(std::move(e));
    args.insert(args.begin(), ombrel_exe().string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_for(5s);
    }
  }

  // Where the configuration lives; made before the program starts.
  fs::path home() const {
    fs::create_directories(dir_ / "home");
    return dir_ / "home";
  }
  // The application folder inside it.
  fs::path app_dir() const {
    fs::create_directories(home() / ".ombrel");
    return home() / ".ombrel";
  }
  std::string err() const { return read_text(dir_ / "err"); }

  // The exit status, or nullopt when it is still running after `timeout`.
  std::optional<int> wait_for(std::chrono::milliseconds timeout) {
    return ombrel_testing::wait_for_exit(pid_, timeout);
  }

 private:
  ombrel_testing::TempDir dir_;
  pid_t pid_ = -1;
};

std::optional<unsigned long> find_main_window() {
  auto found = ombrel_testing::run_capture({"timeout", "30", "xdotool", "search", "--sync", "--name", "^Ombrel - alpha$"});
  if (!found || found->empty()) return std::nullopt;
  return std::stoul(found->substr(0, found->find('\n')));
}

using x11_close::send_delete_window;

TEST(LaunchWindow, OpensTheMainWindowLogsItsStartAndClosesOnRequest) {
  Program program({"-log"});
  const auto window = find_main_window();
  ASSERT_TRUE(window) << program.err();
  const std::string id = std::to_string(*window);
  const auto geometry = ombrel_testing::run_capture({"xdotool", "getwindowgeometry", id});
  ASSERT_TRUE(geometry);
  EXPECT_NE(geometry->find("960x540"), std::string::npos) << *geometry;
  // GTK sets the size hints once the window is realized, which may follow its name.
  std::optional<std::string> hints;
  for (int i = 0; i < 100; ++i) {
    hints = ombrel_testing::run_capture({"xprop", "-id", id, "WM_NORMAL_HINTS"});
    if (hints && hints->find("minimum size") != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(hints);
  EXPECT_NE(hints->find("minimum size: 640 by 360"), std::string::npos) << *hints;

  send_delete_window(*window);
  const auto status = program.wait_for(20s);
  ASSERT_TRUE(status) << "still running after the close request";
  EXPECT_EQ(*status, 0) << program.err();
  const std::string err = program.err();
  EXPECT_NE(err.find("default gui startup: process metadata captured"), std::string::npos) << err;
  EXPECT_NE(err.find("arg_count=2"), std::string::npos) << err;
  EXPECT_NE(err.find("default gui startup: persistence profile resolved"), std::string::npos) << err;
  EXPECT_NE(err.find("action=runtime.startup.load_default_state"), std::string::npos) << err;
  EXPECT_NE(err.find("action=runtime.startup.prepare_corvane_app"), std::string::npos) << err;
  EXPECT_NE(err.find("default gui: Corvane runtime exited normally"), std::string::npos) << err;
  EXPECT_NE(err.find("action=runtime.exit.corvane_app pane=background source= outcome=success"), std::string::npos)
      << err;
}

TEST(LaunchWindow, ABrokenConfigurationOpensNoWindow) {
  Program program({}, {}, [](const fs::path& app) { std::ofstream(app / "config.toml") << "volume = [\n"; });
  const auto status = program.wait_for(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  const std::string err = program.err();
  EXPECT_NE(err.find("Error: \"load app configuration:"), std::string::npos) << err;
  EXPECT_EQ(err.find("preparing Corvane application"), std::string::npos) << err;
}

TEST(LaunchWindow, WithoutItsLogFolderTheProgramStillStarts) {
  Program program({}, {}, [](const fs::path& app) { std::ofstream(app / "logs") << "not a folder"; });
  const auto window = find_main_window();
  const std::string err = program.err();
  EXPECT_TRUE(window) << err;
  EXPECT_NE(err.find("logging disabled: "), std::string::npos) << err;
  if (window) send_delete_window(*window);
  EXPECT_EQ(program.wait_for(20s), std::optional<int>(0)) << program.err();
}

TEST(LaunchWindow, APanicInTheRuntimeEndsTheStart) {
  Program program({}, {"OMBREL_TEST_RUNTIME_PANIC=view refused"});
  const auto status = program.wait_for(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  EXPECT_NE(program.err().find("Error: \"startup panic: view refused\""), std::string::npos) << program.err();
}

// Keys typed into the window reach the application: L toggles the loop,
// twice, through the window's key path, the shortcut resolver and update.
TEST(LaunchWindow, KeyPressesReachTheApplication) {
  Program program({"-log"});
  const auto window = find_main_window();
  ASSERT_TRUE(window) << program.err();
  const std::string id = std::to_string(*window);
  // No window manager: a click gives the window the keyboard focus.
  ASSERT_TRUE(ombrel_testing::run_capture({"xdotool", "mousemove", "--window", id, "100", "100", "click", "1"}));
  const auto toggles = [&] {
    const std::string err = program.err();
    std::size_t n = 0;
    for (auto at = err.find("action=playback.loop.toggle"); at != std::string::npos;
         at = err.find("action=playback.loop.toggle", at + 1)) {
      ++n;
    }
    return n;
  };
  for (std::size_t want = 1; want <= 2; ++want) {
    ASSERT_TRUE(ombrel_testing::run_capture({"xdotool", "key", "l"}));
    for (int i = 0; i < 200 && toggles() < want; ++i) std::this_thread::sleep_for(25ms);
    EXPECT_EQ(toggles(), want) << program.err();
  }
  send_delete_window(*window);
  EXPECT_EQ(program.wait_for(20s), std::optional<int>(0)) << program.err();
}

}  // namespace
