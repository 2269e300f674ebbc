/*
 * Builds a null-terminated argument array, spawns argv[0] through a PATH lookup with standard
 * input and output on /dev/null and SIGPIPE reset to default, then waits for the child and maps
 * every failure to -1.
 */
#include "support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace support {

int run_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from `argv`, which stays alive until the spawn call has returned.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The program ignores SIGPIPE and an ignored signal survives exec: the child
  // gets the default back, as every program expects.
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attrs, &defaults);
  // The default set above takes effect only with this flag set.
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attrs, args.data(), environ);
  posix_spawnattr_destroy(&attrs);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // Retrying on EINTR keeps a signal from losing the child's status.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace support
