// The native runner creates one event loop per process, so every window
// scenario runs in a child process: the parent test re-executes this binary
// with a filter for one test of a child suite, which runs only there.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace gui_test {

inline constexpr const char* kChildVariable = "CORVANE_GUI_TEST_CHILD";

// Runs `suite.test` in a fresh process; true when it passed.
inline bool run_child(const std::string& suite, const std::string& test) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kChildVariable, "1", 1);
    const std::string filter = "--gtest_filter=" + suite + "." + test;
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool in_child() { return std::getenv(kChildVariable) != nullptr; }

}  // namespace gui_test
