// Helpers for tests of logging set-up in child processes: where the log
// directory of a temporary base directory is, and the text of its log file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace ombrel_test_logging {

namespace fs = std::filesystem;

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
