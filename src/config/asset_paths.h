// Files the program loads at run time from its asset folder, the `assets`
// folder that the build copies beside the executable.
#pragma once

#include <filesystem>

namespace ombrel::config {

// The interface font: the executable's folder joined with
// "assets/FORCED SQUARE.ttf". Whether the file exists is not checked.
std::filesystem::path interface_font_path();

}  // namespace ombrel::config
