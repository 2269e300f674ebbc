#include "config/asset_paths.h"

#include <system_error>

namespace ombrel::config {

namespace {

// The folder of the running executable; the working folder when the link
// cannot be read, so the font is still looked up in a predictable place.
std::filesystem::path asset_root() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) return std::filesystem::path(".");
  return exe.parent_path();
}

}  // namespace

std::filesystem::path interface_font_path() {
  return asset_root() / "assets/FORCED SQUARE.ttf";
}

std::filesystem::path asset_directory() { return asset_root() / "assets"; }

}  // namespace ombrel::config
