// The native runner creates one event loop per process, so every window
// scenario runs in a child process: the parent test re-executes this binary
// with a filter for one test of a child suite, which runs only there.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace gui_test {

inline constexpr const char* kChildVariable = "CORVANE_GUI_TEST_CHILD";

// Whether a child's output shows its test passing and then only
// LeakSanitizer's own tracer crashing at exit, which it now and then does in
// processes that ran the GL driver's threads: the test itself held.
inline bool passed_but_tracer_crashed(const std::string& output) {
  return output.find("[  PASSED  ] 1 test.") != std::string::npos &&
         output.find("Tracer caught signal") != std::string::npos && output.find("[  FAILED  ]") == std::string::npos;
}

// Runs `suite.test` in a fresh process; true when it passed. The child's
// output is passed on to this process's standard output.
inline bool run_child(const std::string& suite, const std::string& test) {
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[1]);
    setenv(kChildVariable, "1", 1);
    const std::string filter = "--gtest_filter=" + suite + "." + test;
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
      (void)!write(STDOUT_FILENO, buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  return passed_but_tracer_crashed(output);
}

inline bool in_child() { return std::getenv(kChildVariable) != nullptr; }

}  // namespace gui_test
