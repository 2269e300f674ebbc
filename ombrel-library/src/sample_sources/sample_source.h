// A configured source folder: its identifier and its root folder.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel_library::sample_sources {

struct SampleSource {
  std::string id;
  std::filesystem::path root;

  friend bool operator==(const SampleSource&, const SampleSource&) = default;
};

}  // namespace ombrel_library::sample_sources
