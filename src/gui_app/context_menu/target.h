// What an open context menu acts on. The menu stays open while the
// application state holds a target; dismissing it drops the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrel::gui_app::context_menu {

enum class ContextMenuKind : std::uint8_t { Source = 0, Folder = 1, Sample = 2, Tag = 3 };

struct ContextMenuTarget {
  std::filesystem::path path;  // the file, folder or source root the commands act on
  std::string label;           // the menu's title
  // The source id of a source that can be removed; none for the built-in
  // source and for every other kind.
  std::optional<std::string> source_id;
  std::optional<std::string> tag;  // for a tag target
  float x = 0.0f;                  // where the menu opens, logical pixels
  float y = 0.0f;
  ContextMenuKind kind = ContextMenuKind::Sample;
  friend bool operator==(const ContextMenuTarget&, const ContextMenuTarget&) = default;
};

}  // namespace ombrel::gui_app::context_menu
