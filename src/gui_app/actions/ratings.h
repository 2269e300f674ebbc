// Ratings and collections: the two rating keys, the collection keys 1 to 6
// and the drop of dragged samples on a collection row. The new values are
// written to each source's database in one batch per source, synchronously,
// and then shown in the cached rows, so the list needs no rescan.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/browser_queries.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::actions {

using browser_queries::CollectionChange;
using browser_queries::RatingChange;

// The changes by source root, roots in ascending order compared component by
// component, each list in the input's order.
template <class Change>
std::map<std::filesystem::path, std::vector<Change>> group_changes_by_source(std::vector<Change> changes) {
  std::map<std::filesystem::path, std::vector<Change>> groups;
  for (auto& change : changes) {
    const std::filesystem::path root = change.source_root;
    groups[root].push_back(std::move(change));
  }
  return groups;
}

// One write batch on one source's database: written whole or not at all.
// The error text when it failed.
std::optional<std::string> write_rating_changes(const std::filesystem::path& source_root,
                                                std::span<const RatingChange> changes);
std::optional<std::string> write_collection_changes(const std::filesystem::path& source_root,
                                                    std::span<const CollectionChange> changes);

// One rating step (only the sign of `delta` counts) for the selected rows.
void adjust_rating(GuiApp& app, std::int8_t delta, UpdateContext& context);
// Writes the planned ratings (grouped by source) and shows them; advances
// the focus after a success when the settings ask for it. `source` is "up"
// or "down" in the action event.
void apply_rating_changes(GuiApp& app, std::vector<RatingChange> changes, std::string_view source,
                          std::chrono::steady_clock::time_point started, UpdateContext& context);
// Puts the selected rows into collection `slot` (0 to 5).
void assign_collection_hotkey(GuiApp& app, std::uint8_t slot);
// Writes and shows the assignment; `source` names the caller in the action
// event ("hotkey" or "drop").
void assign_selection_to_collection(GuiApp& app, std::uint8_t slot, std::vector<CollectionChange> changes,
                                    std::string_view source);

}  // namespace ombrel::gui_app::actions
