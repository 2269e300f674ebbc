// In-memory folder trees for the browser's selection and query tests: rows
// are built from their paths alone (nothing is read from disk).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folder_test_support.h"
#include "gui_app/folder_browser/state.h"

namespace ombrel_test {

namespace fb = ombrel::gui_app::folder_browser;

inline fb::FileNode file_row(const fs::path& path, std::int8_t rating = 0, bool locked = false,
                             std::optional<std::string> kind = std::nullopt) {
  fb::FileEntry row = fb::build_file_entry_from_metadata(path, fb::FileMetadata{10, fixed_now()}, rating, locked,
                                                         std::nullopt, fixed_now());
  if (kind) row.kind_label = *kind;
  return row;
}

inline fb::FolderNode folder_node(const fs::path& path, std::vector<fb::FolderNode> children = {},
                                  std::vector<fb::FileNode> files = {}) {
  fb::FolderEntry entry = fb::empty_folder_tree_node(path);
  for (auto& child : children) fb::insert_child_sorted(entry.children, std::move(child));
  entry.files = std::move(files);
  fb::sort_file_rows(entry.files);
  return entry;
}

// `count` audio rows "/lib/<folder>/r000.wav", ... in a folder of the root.
inline std::vector<fb::FileNode> numbered_rows(const fs::path& folder, std::size_t count) {
  std::vector<fb::FileNode> rows;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%03zu.wav", i);
    rows.push_back(file_row(folder / name));
  }
  return rows;
}

inline std::string key_of(const fs::path& path) { return fb::path_to_lossy_string(path); }

// A state showing one source "lib" rooted at `root` with the tree given.
inline fb::FolderBrowserState state_showing(fb::FolderNode root, const fs::path& root_path) {
  fb::FolderBrowserState state;
  fb::BrowserSource source = fb::new_source_entry("lib", "lib", root_path);
  source.tree = root;
  state.sources.push_back(std::move(source));
  state.selected_source_id = "lib";
  state.selected_folder = root->path;
  state.expanded = {root->path};
  state.tree = {root};
  state.collections = fb::build_default_collections(0, 6);
  state.columns = fb::build_default_sample_columns();
  return state;
}

}  // namespace ombrel_test
