// Shared by the configuration tests: an application folder of the test's own
// (thread-scoped) and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app_dirs/resolution.h"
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

}  // namespace config_test
