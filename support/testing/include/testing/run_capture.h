// Runs a program from an argument vector (never a shell) and returns what it
// wrote to standard output, for tests that check against a reference tool.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel_testing {

// argv[0] is looked up in PATH. With `env` the program gets exactly that
// environment, else this process's. None when it could not run or did not
// exit with status 0.
inline std::optional<std::string> run_capture(std::vector<std::string> args,
                                              std::optional<std::vector<std::string>> env = std::nullopt) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (env) {
    for (auto& e : *env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  TempDir io;
  const std::string out_path = (io / "stdout").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return read_whole_file(out_path);
}

}  // namespace ombrel_testing
