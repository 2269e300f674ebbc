// The browser state the folder benchmarks start from: one source "bench"
// whose read tree is shown, its root selected and expanded.
#pragma once

#include <filesystem>

#include "gui_app/folder_browser/state.h"

namespace bench_support {

inline ombrel::gui_app::folder_browser::FolderBrowserState showing_bench_source(
    const ombrel::gui_app::folder_browser::FolderNode& node, const std::filesystem::path& root) {
  namespace fb = ombrel::gui_app::folder_browser;
  fb::FolderBrowserState state;
  fb::BrowserSource source = fb::new_source_entry("bench", "bench", root);
  source.tree = node;
  state.sources.push_back(source);
  state.selected_source_id = "bench";
  state.selected_folder = node->path;
  state.tree = {node};
  state.expanded = {node->path};
  return state;
}

}  // namespace bench_support
