// Shared by the configuration tests: an application folder of the test's own
// (thread-scoped), whole-file reads and writes, and the sources the library
// database holds.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_dirs/resolution.h"
#include "sample_sources/library/library.h"
#include "testing/temp_dir.h"

namespace config_test {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct AppFolder {
  ombrel_testing::TempDir dir;
  ombrel_library::app_dirs::ScopedThreadOverrides overrides{std::nullopt, std::nullopt, dir.path()};
  std::filesystem::path config() const { return dir / "config.toml"; }
  std::filesystem::path legacy() const { return dir / "config.json"; }
  std::filesystem::path backup() const { return dir / "config.json.bak"; }
};

using Sources = std::vector<ombrel_library::sample_sources::SampleSource>;

// The sources stored in the library database now; none (and a failure) when
// it cannot be read.
inline Sources stored_sources() {
  auto s = ombrel_library::sample_sources::library::load_library_state();
  EXPECT_TRUE(s) << s.error().display();
  return s.value_or(Sources{});
}

}  // namespace config_test
