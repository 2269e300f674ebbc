#include "gui_app/folder_scan_actions/ui.h"

namespace ombrel::gui_app::folder_scan_actions {

namespace {

folder_browser::BrowserSource* waiting_source(folder_browser::FolderBrowserState& state, std::string_view source_id,
                                              std::uint64_t scan_request) {
  for (auto& source : state.sources) {
    if (source.id != source_id) continue;
    return source.scan_active && source.scan_request == scan_request ? &source : nullptr;
  }
  return nullptr;
}

}  // namespace

bool merge_discovery_batch(folder_browser::FolderBrowserState& state, const DiscoveryBatch& batch) {
  folder_browser::BrowserSource* source = waiting_source(state, batch.source_id, batch.scan_request);
  if (!source) return false;
  if (!source->tree) source->tree = folder_browser::FolderNode(folder_browser::empty_folder_tree_node(source->root));
  // The first change copies the path from the root to the changed folder
  // (the displayed tree still shares the old one); later changes of the same
  // batch find those copies unshared and change them in place.
  bool changed = false;
  for (const auto& entry : batch.entries) changed = folder_browser::insert_discovered_entry(*source->tree, entry) || changed;
  if (changed && source->id == state.selected_source_id) state.tree = {*source->tree};
  return changed;
}

bool apply_finished_scan(folder_browser::FolderBrowserState& state, const ScanResult& result) {
  folder_browser::BrowserSource* source = waiting_source(state, result.source_id, result.scan_request);
  if (!source) return false;
  source->scan_active = false;
  source->tree = result.root;
  if (source->id == state.selected_source_id) folder_browser::show_source_tree(state, source->id, result.root);
  return true;
}

}  // namespace ombrel::gui_app::folder_scan_actions
