// A process killed while it saves config.toml never leaves the file missing
// or half written: a real child process saves in a loop and is killed with
// SIGKILL while one of its temporary files exists.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_io.h"
#include "config/toml_write.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

// environ is copied so the child gets the parent's environment plus the two extra variables.
extern char** environ;

namespace ombrel::config {
namespace {

namespace fs = std::filesystem;

// This variable carries the config.toml path from the parent to the child.
constexpr const char* kPathVariable = "OMBREL_TEST_SAVE_PATH";

// Two settings records of some size, so a write takes a while.
AppSettings settings_variant(int which) {
  AppSettings s = default_app_settings();
  s.volume = which == 0 ? 0.25f : 0.75f;
  // The 2000 keys end in the variant number, so the two serialized texts differ and each write
  // takes noticeable time.
  for (int i = 0; i < 2000; ++i) {
    s.tag_dictionary["tag-" + std::to_string(i) + "-" + std::to_string(which)] = "category-" + std::to_string(which);
  }
  return s;
}

// Any entry with the temporary-name prefix counts. If the folder cannot be listed, ec absorbs the
// error and the result is false.
bool temporary_file_present(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().starts_with("config.toml.tmp-")) return true;
  }
  return false;
}

// The test binary is re-run, filtered to the current test, with the child-case variable set to
// "saver" and the path variable set. Its stdout is discarded, and the result is the child's pid or
// -1.
pid_t start_saver(const fs::path& path) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string(ombrel_testing::kChildCaseVariable) + "=saver");
  env.push_back(std::string(kPathVariable) + "=" + path.string());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {exe.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

TEST(ConfigSaveKill, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  if (ombrel_testing::child_case()) {
    const fs::path path = std::getenv(kPathVariable);
    const AppSettings variants[] = {settings_variant(0), settings_variant(1)};
    // The loop never ends by itself. Only SIGKILL stops it, while a failed save exits with code 3
    // so the parent's WIFSIGNALED check fails.
    for (unsigned long i = 0;; ++i) {
      if (!save_config_atomic(variants[i % 2], path)) std::_Exit(3);
    }
  }
  const std::string texts[] = {*serialize_settings_toml(settings_variant(0)),
                               *serialize_settings_toml(settings_variant(1))};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ombrel_testing::TempDir dir;
    const fs::path path = dir / "config.toml";
    {
      // The file starts as variant 0, so it exists before the child's first save.
      std::ofstream(path, std::ios::binary) << texts[0];
    }
    const pid_t pid = start_saver(path);
    ASSERT_GT(pid, 0);
    // Kill it while a save is under way: after a few replacements, at a
    // moment when one of its temporary files exists.
    int seen = 0;
    bool killed = false;
    // seen counts polls that saw a temporary file, not distinct saves. The kill comes on the 1st
    // sighting in round 0, the 4th in round 1 and the 7th in round 2.
    for (long polls = 0; polls < 50'000'000 && !killed; ++polls) {
      if (temporary_file_present(dir.path()) && ++seen > round * 3) {
        ::kill(pid, SIGKILL);
        killed = true;
      } else {
        std::this_thread::yield();
      }
    }
    // The child is killed and reaped even when no temporary file was ever seen, so none is left
    // running when the asserts below fail.
    if (!killed) ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(killed) << "the saver never started a save";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;

    std::ifstream in(path, std::ios::binary);
    const std::string now(std::istreambuf_iterator<char>(in), {});
    // The file must equal one whole text, never a mix or a truncation.
    EXPECT_TRUE(now == texts[0] || now == texts[1]) << "config.toml holds " << now.size() << " bytes";
    auto read = read_config_file(path);
    ASSERT_TRUE(read) << read.error().display();
  }
}

}  // namespace
}  // namespace ombrel::config
