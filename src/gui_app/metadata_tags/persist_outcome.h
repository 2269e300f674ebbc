// The result of a background tag write, as the message that carries it back
// to the UI thread holds it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrel::gui_app::metadata_tags {

struct TagPersistOutcome {
  std::vector<std::string> tags;     // the tags that were written
  std::optional<std::string> error;  // the first failure's text
  bool added = true;                 // false: the tags were removed
  friend bool operator==(const TagPersistOutcome&, const TagPersistOutcome&) = default;
};

}  // namespace ombrel::gui_app::metadata_tags
