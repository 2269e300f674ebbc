// Helpers for tests of logging set-up in child processes: the child's
// environment, where the log directory of a temporary base directory is, and
// the text of its log file.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"

namespace ombrel_test_logging {

namespace fs = std::filesystem;

// A logging child's environment: its base directory is `root` (named again in
// TEST_ROOT for the child's own checks), and no profile, debug-logging or
// filter setting of the caller's environment leaks in. `extra` is set and
// `unset` cleared on top of that.
inline ombrel_testing::ChildEnv logging_child_env(const fs::path& root,
                                                  std::vector<std::pair<std::string, std::string>> extra = {},
                                                  std::vector<std::string> unset = {}) {
  ombrel_testing::ChildEnv env;
  env.set = {{"OMBREL_CONFIG_HOME", root.string()}, {"TEST_ROOT", root.string()}};
  for (auto& kv : extra) env.set.push_back(std::move(kv));
  env.unset = {"OMBREL_CONFIG_PROFILE", "OMBREL_DEBUG_LOGGING", "OMBREL_LOG"};
  for (auto& u : unset) env.unset.push_back(std::move(u));
  return env;
}

// The log directory when OMBREL_CONFIG_HOME is `root` and the profile is the
// automated-test profile (this executable lives in deps/).
inline fs::path log_dir_under(const fs::path& root) { return root / ".ombrel/profiles/automated-tests/logs"; }

inline std::vector<fs::path> log_files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file() && !e.is_symlink() && e.path().extension() == ".log") out.push_back(e.path());
  }
  return out;
}

// Text of every log file in the directory, in no particular order.
inline std::string all_log_text(const fs::path& dir) {
  std::string text;
  for (const auto& f : log_files_in(dir)) text += ombrel_testing::read_whole_file(f);
  return text;
}

}  // namespace ombrel_test_logging
