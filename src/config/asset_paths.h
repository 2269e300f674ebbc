// Files the program loads at run time from its asset folder, the `assets`
// folder that the build copies beside the executable.
#pragma once

#include <filesystem>

namespace ombrel::config {

// The interface font: the executable's folder joined with
// "assets/FORCED SQUARE.ttf". Whether the file exists is not checked.
std::filesystem::path interface_font_path();

// The asset folder itself: the executable's folder joined with "assets", the
// root of the built-in "assets" source.
std::filesystem::path asset_directory();

}  // namespace ombrel::config
