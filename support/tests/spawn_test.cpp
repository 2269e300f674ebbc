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

}  // namespace
