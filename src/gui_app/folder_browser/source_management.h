// The browser's sources: selecting one (showing its tree, or asking for its
// scan when the tree was never read), adding a picked folder, removing one
// (the built-in source comes back when the last one goes) and finding the
// source that holds a path. Nothing here writes a file or a database; the
// caller persists the source list and queues the scans asked for.
//
// Source roots are compared as paths, component by component: a trailing
// separator, doubled separators and "." components make no difference,
// letter case does.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui_app/folder_browser/state.h"
#include "gui_app/folder_scan_actions/messages.h"

namespace ombrel::gui_app::folder_browser {

using folder_scan_actions::FolderScanRequest;

struct RemovedSource {
  std::string label;
  std::filesystem::path root;
  friend bool operator==(const RemovedSource&, const RemovedSource&) = default;
};

// Where a path lies: the root of the source holding it and the rest below it.
struct SourceLocation {
  std::filesystem::path root;
  std::filesystem::path relative_path;
  friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

inline constexpr std::string_view kSourceUnavailable = "Source is unavailable";
inline constexpr std::string_view kDefaultSourceNotRemovable = "Default source cannot be removed";

// Whether `path` is `root` or lies below it, compared component by component
// on the OS bytes.
bool source_root_contains(const std::filesystem::path& root, const std::filesystem::path& path);

// Shows the source: its tree when read, else its empty root while its scan
// runs; asks for a scan (with `scan_request`) only when none is running.
std::optional<FolderScanRequest> select_source_by_id(FolderBrowserState& state, std::string_view id,
                                                     std::uint64_t scan_request);

// Selects the source with the picked root, or appends and shows a new one and
// asks for its scan. A path that is not valid UTF-8 is refused (its source
// would be stored under another root) and nothing changes.
std::expected<std::optional<FolderScanRequest>, std::string> add_source_folder(FolderBrowserState& state,
                                                                               const std::filesystem::path& picked,
                                                                               std::uint64_t scan_request);

// Removes the source; when it was the last, the built-in source rooted at
// `asset_directory` is read at once and takes its place.
std::expected<RemovedSource, std::string> remove_source(FolderBrowserState& state, std::string_view id,
                                                        const std::filesystem::path& asset_directory,
                                                        const WallClock& clock = system_wall_clock());

// The innermost source root holding the path (the root with the most
// components; of equal roots the later source) and the rest of the path.
std::optional<SourceLocation> locate_source_for_path(const FolderBrowserState& state,
                                                     const std::filesystem::path& path);
// The same, giving the source itself.
const BrowserSource* find_innermost_source_for_path(const FolderBrowserState& state,
                                                    const std::filesystem::path& path);

}  // namespace ombrel::gui_app::folder_browser
