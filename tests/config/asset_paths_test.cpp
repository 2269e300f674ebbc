#include <gtest/gtest.h>

#include <filesystem>

#include "config/asset_paths.h"

namespace ombrel::config {
namespace {

TEST(AssetPaths, InterfaceFontLiesInTheAssetsFolderBesideTheExecutable) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path font = interface_font_path();
  EXPECT_EQ(font, exe.parent_path() / "assets" / "FORCED SQUARE.ttf");
  EXPECT_TRUE(font.is_absolute());
  // Test executables live in deps/, so this is deps/assets/... of the build.
  EXPECT_EQ(font.parent_path().parent_path().filename(), "deps");
}

TEST(AssetPaths, TheAssetDirectoryHoldsTheFont) {
  EXPECT_EQ(asset_directory(), interface_font_path().parent_path());
}

}  // namespace
}  // namespace ombrel::config
