/*
 * Keeps the browser's list of sources, each a root folder with an optional scanned tree, and
 * decides what to show and when to ask for a scan. Selecting or adding a source returns a scan
 * request only for a source that has neither a tree nor an active scan. It first marks that source
 * `scan_active` with the caller's request number. Removal keeps the list non-empty by recreating
 * the assets source from the asset directory with its tree loaded at once. Path lookups compare
 * roots by components and pick the deepest root that contains the path.
 */
#include "gui_app/folder_browser/source_management.h"

#include <algorithm>
#include <fmt/format.h>

#include "config/config_io.h"
#include "gui_app/folder_scan_actions/walk.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::folder_browser {

namespace {

BrowserSource* find_source(FolderBrowserState& state, std::string_view id) {
  auto it = std::ranges::find_if(state.sources, [&](const BrowserSource& s) { return s.id == id; });
  return it == state.sources.end() ? nullptr : &*it;
}

FolderNode empty_root_entry(const BrowserSource& source) { return empty_folder_tree_node(source.root); }

FolderScanRequest scan_request_for(const BrowserSource& source) {
  return {source.id, source.label, source.root, source.scan_request};
}

bool is_built_in_source(const BrowserSource& source) {
  // The assets source counts as built-in only when its id matches and its root's last component is
  // that same id.
  if (source.id != kAssetsSourceId) return false;
  const auto parts = path_components(source.root.native());
  return !parts.empty() && parts.back() == kAssetsSourceId;
}

}  // namespace

bool source_root_contains(const std::filesystem::path& root, const std::filesystem::path& path) {
  // Component-wise, so a path equal to the root is contained, but "/s/kit" does not contain
  // "/s/kits".
  return path_starts_with(path.native(), root.native());
}

std::optional<FolderScanRequest> select_source_by_id(FolderBrowserState& state, std::string_view id,
                                                     std::uint64_t scan_request) {
  BrowserSource* source = find_source(state, id);
  if (!source) return std::nullopt;
  if (source->tree) {
    // A scanned source is shown from its tree, which is skipped if it is already the shown source;
    // no scan is asked for.
    if (source->id != state.selected_source_id) show_source_tree(state, source->id, *source->tree);
    return std::nullopt;
  }
  // While a scan runs, the empty root is shown and no second request is made.
  if (source->scan_active) {
    show_source_tree(state, source->id, empty_root_entry(*source));
    return std::nullopt;
  }
  source->scan_active = true;
  source->scan_request = scan_request;
  FolderScanRequest request = scan_request_for(*source);
  show_source_tree(state, request.source_id, empty_root_entry(*source));
  return request;
}

std::expected<std::optional<FolderScanRequest>, std::string> add_source_folder(FolderBrowserState& state,
                                                                               const std::filesystem::path& picked,
                                                                               std::uint64_t scan_request) {
  // The library stores roots as text with ill-formed bytes replaced: such a
  // source would come back under another path at the next start.
  if (!support::utf8::is_valid(picked.native())) {
    return std::unexpected(
        fmt::format("Add source failed: the folder path is not valid UTF-8 ({})", path_to_lossy_string(picked)));
  }
  // A source with the same root is selected instead of being added twice.
  auto same = std::ranges::find_if(state.sources,
                                   [&](const BrowserSource& s) { return config::same_path(s.root, picked); });
  if (same != state.sources.end()) return select_source_by_id(state, std::string(same->id), scan_request);

  // The new source's id is the picked path's lossy text and its label is its display name.
  BrowserSource source = new_source_entry(path_to_lossy_string(picked), file_display_name(picked), picked);
  source.scan_active = true;
  source.scan_request = scan_request;
  FolderScanRequest request = scan_request_for(source);
  FolderNode root = empty_root_entry(source);
  state.sources.push_back(std::move(source));
  show_source_tree(state, request.source_id, std::move(root));
  return request;
}

std::expected<RemovedSource, std::string> remove_source(FolderBrowserState& state, std::string_view id,
                                                        const std::filesystem::path& asset_directory,
                                                        const WallClock& clock) {
  auto it = std::ranges::find_if(state.sources, [&](const BrowserSource& s) { return s.id == id; });
  if (it == state.sources.end()) return std::unexpected(std::string(kSourceUnavailable));
  if (is_built_in_source(*it)) return std::unexpected(std::string(kDefaultSourceNotRemovable));

  RemovedSource removed{it->label, it->root};
  // Read before erase(), which invalidates `it`.
  const bool was_shown = it->id == state.selected_source_id;
  state.sources.erase(it);
  // Any internal drag and pending edits are dropped on every removal.
  end_internal_drag(state);
  drop_pending_edits(state);

  if (state.sources.empty()) {
    // Removing the last source brings back the assets source, with its tree loaded from disk at
    // once.
    BrowserSource assets =
        new_source_entry(std::string(kAssetsSourceId), std::string(kAssetsSourceLabel), asset_directory);
    assets.tree = folder_scan_actions::load_source_folder_tree(asset_directory, clock);
    state.sources.push_back(std::move(assets));
  }
  if (was_shown) {
    // Another source is shown only when the removed one was the shown source.
    const BrowserSource& first = state.sources.front();
    // No scan here: a first source never read shows its empty root until it
    // is selected again.
    show_source_tree(state, first.id, first.tree ? *first.tree : empty_root_entry(first));
  }
  return removed;
}

const BrowserSource* find_innermost_source_for_path(const FolderBrowserState& state,
                                                    const std::filesystem::path& path) {
  const BrowserSource* best = nullptr;
  std::size_t best_depth = 0;
  for (const auto& source : state.sources) {
    if (!source_root_contains(source.root, path)) continue;
    const std::size_t depth = path_components(source.root.native()).size();
    // With roots "/s" (depth 2) and "/s/kit" (depth 3) both containing "/s/kit/a.wav", "/s/kit"
    // wins; among equal depths the later source wins because of ">=".
    if (!best || depth >= best_depth) {
      best = &source;
      best_depth = depth;
    }
  }
  return best;
}

std::optional<SourceLocation> locate_source_for_path(const FolderBrowserState& state,
                                                     const std::filesystem::path& path) {
  const BrowserSource* source = find_innermost_source_for_path(state, path);
  if (!source) return std::nullopt;
  const auto whole = path_components(path.native());
  const std::size_t skip = path_components(source->root.native()).size();
  std::filesystem::path rest;
  // With root "/s/kit" and path "/s/kit/drums/a.wav", the rest is "drums/a.wav"; a path equal to
  // the root gives an empty rest.
  for (std::size_t i = skip; i < whole.size(); ++i) rest /= std::filesystem::path(std::string(whole[i]));
  return SourceLocation{source->root, std::move(rest)};
}

}  // namespace ombrel::gui_app::folder_browser
