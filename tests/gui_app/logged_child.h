// Tests of the events an action logs set up logging, which exists once per
// process, so they run in a child of their own: debug logging on, a fresh
// configuration home, and no logging setting of the caller's environment.
//
//   TEST(Suite, Events) {
//     if (ombrel_testing::child_case()) { init_debug_logging(); ...; return; }
//     expect_logged_child_passes("events");
//   }
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/setup.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::testing {

// Logging as "-log" sets it up: debug events on.
inline void init_debug_logging() {
  const std::vector<std::string> args = {"ombrel", "-log"};
  ASSERT_TRUE(logging::init_logging(args).has_value());
}

// Runs the current test's child case `name` and expects it to pass.
inline void expect_logged_child_passes(const std::string& name) {
  ombrel_testing::TempDir home;
  auto r = ombrel_testing::run_in_child(
      name, {.set = {{"OMBREL_CONFIG_HOME", home.path().string()}},
             .unset = {"OMBREL_CONFIG_PROFILE", "OMBREL_DEBUG_LOGGING", "OMBREL_LOG", "NO_COLOR"}});
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

}  // namespace ombrel::gui_app::testing
