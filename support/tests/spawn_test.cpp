#include <signal.h>

#include <gtest/gtest.h>

#include "support/spawn.h"

namespace {

TEST(RunAndWait, ReturnsTheExitStatusAndPassesArgumentsVerbatim) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const std::vector<Case> cases = {
      {{"true"}, 0},
      {{"false"}, 1},
      // Shell syntax in an argument stays one literal argument.
      {{"test", "a; exit 7", "=", "a; exit 7"}, 0},
      {{"test", "$(echo x)", "=", "x"}, 1},
      {{"ombrel-no-such-program"}, -1},
      {{}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::run_and_wait(c.argv), c.status) << (c.argv.empty() ? "" : c.argv[0]);
  }
}

// The program ignores SIGPIPE; the programs it starts must not inherit that.
TEST(RunAndWait, TheChildGetsTheDefaultSigpipeBack) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  // Killed by its own SIGPIPE (-1) unless the signal is ignored (status 0).
  EXPECT_EQ(support::run_and_wait({"sh", "-c", "kill -PIPE $$; exit 0"}), -1);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
