// Runs the current GoogleTest test again in a fresh process, for behaviour that
// exists once per process (logging set-up, a process-wide override that is never
// cleared) or that ends the process (a panic report).
//
//   TEST(Suite, Name) {
//     if (auto c = ombrel_testing::child_case()) { ...the child's side...; return; }
//     auto r = ombrel_testing::run_in_child("case", {.set = {{"VAR", "value"}}});
//     EXPECT_EQ(r.exit_code, 0) << r.err;
//   }
//
// The child is the test executable itself, started with a filter naming only the
// current test and an environment marker naming the case; its GoogleTest
// assertions decide its exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

extern char** environ;

namespace ombrel_testing {

inline constexpr const char* kChildCaseVariable = "OMBREL_TEST_CHILD_CASE";

// The case this process runs as a child, or nullopt in the parent.
inline std::optional<std::string> child_case() {
  const char* v = std::getenv(kChildCaseVariable);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

struct ChildEnv {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;
};

struct ChildResult {
  int exit_code = -1;  // -1 when the child ended by a signal
  int signal = 0;      // the signal that ended it, else 0
  std::string out;
  std::string err;
  // Everything the child wrote, for failure messages.
  std::string output() const { return "--- stdout\n" + out + "--- stderr\n" + err; }
};

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls a started child until it ends: its exit status (128 + the signal
// when a signal ended it), or nullopt while it still runs after `timeout`.
// `pid` becomes -1 once the child is reaped.
inline std::optional<int> wait_for_exit(pid_t& pid, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (pid > 0) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// Runs the current test in a child process as case `name`.
inline ChildResult run_in_child(const std::string& name, const ChildEnv& env = {}) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();

  std::vector<std::string> env_text;
  auto overridden = [&](std::string_view entry) {
    const auto eq = entry.find('=');
    const std::string_view key = entry.substr(0, eq);
    if (key == kChildCaseVariable) return true;
    for (const auto& u : env.unset)
      if (key == u) return true;
    for (const auto& [k, v] : env.set)
      if (key == k) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env_text.emplace_back(*e);
  }
  for (const auto& [k, v] : env.set) env_text.push_back(k + "=" + v);
  env_text.push_back(std::string(kChildCaseVariable) + "=" + name);

  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe_arg = exe;
  std::string filter_arg = filter;
  std::string brief_arg = "--gtest_brief=1";
  char* argv[] = {exe_arg.data(), filter_arg.data(), brief_arg.data(), nullptr};

  TempDir io;
  const std::string out_path = (io / "stdout").string();
  const std::string err_path = (io / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildResult result;
  if (rc != 0) {
    result.err = std::string("posix_spawn failed: ") + std::strerror(rc);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_whole_file(out_path);
  result.err = read_whole_file(err_path);
  // A filter that matched nothing also exits with 0: make sure the test ran.
  if (result.exit_code == 0 && result.out.find("[  PASSED  ] 1 test.") == std::string::npos) {
    ADD_FAILURE() << "child case " << name << " did not run " << filter << "\n" << result.output();
  }
  return result;
}

}  // namespace ombrel_testing
