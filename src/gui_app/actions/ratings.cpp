#include "gui_app/actions/ratings.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <system_error>
#include <utility>

#include "gui_app/actions/navigation.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/metadata_tags/persist.h"
#include "logging/contract.h"
#include "sample_sources/db/errors.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"

namespace ombrel::gui_app::actions {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kPane = "browser";

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

std::expected<FileStamp, std::string> read_file_stamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    return std::unexpected(fmt::format("Failed to read {}: {}", path.string(), std::system_category().message(error)));
  }
  if (info.st_mtim.tv_sec < 0) return std::unexpected(std::string("File modified time is before epoch"));
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   metadata_tags::modification_time_ns(info.st_mtim.tv_sec, info.st_mtim.tv_nsec)};
}

// The batch both writers share; `write_columns` stores one change's values.
template <class Change, class Write>
std::optional<std::string> write_changes(const fs::path& source_root, std::span<const Change> changes,
                                         const Write& write_columns) {
  // The user asked for these values: a source inside a personal library
  // folder is written too.
  auto opened = db::open_source_db_for_role(source_root, true, db::SourceDbRole::UserMetadataWrite);
  if (!opened) return db::source_db_error_display(opened.error());
  auto batch = db::begin_source_write_batch(*opened);
  if (!batch) return db::source_db_error_display(batch.error());
  // Leaving before the commit drops the batch, which rolls it back.
  for (const Change& change : changes) {
    auto stamp = read_file_stamp(change.path);
    if (!stamp) return std::move(stamp.error());
    if (auto ensured = db::ensure_wav_file_row(*batch, change.relative_path, stamp->size, stamp->modified_ns);
        !ensured) {
      return db::source_db_error_display(ensured.error());
    }
    if (auto written = write_columns(*batch, change); !written) return db::source_db_error_display(written.error());
  }
  if (auto committed = db::commit_source_write_batch(std::move(*batch)); !committed) {
    return db::source_db_error_display(committed.error());
  }
  return std::nullopt;
}

std::string_view plural(std::size_t count) { return count == 1 ? "" : "s"; }

}  // namespace

std::optional<std::string> write_rating_changes(const fs::path& source_root, std::span<const RatingChange> changes) {
  return write_changes(source_root, changes,
                       [](db::SourceWriteBatch& batch, const RatingChange& change) -> std::expected<void, db::SourceDbError> {
                         if (auto rated = db::set_wav_file_rating(batch, change.relative_path, change.rating); !rated) {
                           return rated;
                         }
                         return db::set_wav_file_locked(batch, change.relative_path, change.locked);
                       });
}

std::optional<std::string> write_collection_changes(const fs::path& source_root,
                                                    std::span<const CollectionChange> changes) {
  return write_changes(source_root, changes, [](db::SourceWriteBatch& batch, const CollectionChange& change) {
    return db::set_wav_file_collection(batch, change.relative_path, change.slot);
  });
}

void adjust_rating(GuiApp& app, std::int8_t delta, UpdateContext& context) {
  const auto started = Clock::now();
  std::vector<RatingChange> changes;
  if (delta != 0) {
    const folder_browser::FileRowList rows = folder_browser::sorted_folder_files(app.browser);
    const auto entries = browser_queries::collect_selected_file_rows(
        rows.rows(), browser_queries::EffectiveSelection::of(app.browser));
    changes = browser_queries::collect_rating_changes(entries, app.browser, delta);
  }
  apply_rating_changes(app, std::move(changes), delta >= 0 ? "up" : "down", started, context);
}

void apply_rating_changes(GuiApp& app, std::vector<RatingChange> changes, std::string_view source,
                          std::chrono::steady_clock::time_point started, UpdateContext& context) {
  constexpr std::string_view action = "browser.rating.adjust";
  if (changes.empty()) {
    app.status = "Select a sample to rate";
    logging::emit_action_event(action, kPane, source, "empty", started, std::nullopt);
    return;
  }
  std::optional<std::string> error;
  std::size_t count = 0;
  for (const auto& [root, group] : group_changes_by_source(std::move(changes))) {
    if (auto failed = write_rating_changes(root, group)) {
      error = std::move(failed);  // the last failure is the one shown
      continue;
    }
    for (const RatingChange& change : group) {
      const bool found = folder_browser::edit_file_entry_rows(
          app.browser, folder_browser::path_to_lossy_string(change.path), [&](folder_browser::FileEntry& row) {
            row.rating = change.rating;
            row.locked = change.locked;
          });
      if (found) ++count;
    }
    folder_browser::refresh_displayed_tree(app.browser);
  }
  if (error) {
    app.status = fmt::format("Rating failed: {}", *error);
    logging::emit_action_event(action, kPane, source, "error", started, app.status);
    return;
  }
  app.status = fmt::format("Rated {} sample{}", count, plural(count));
  logging::emit_action_event(action, kPane, source, "success", started, std::nullopt);
  if (count > 0 && app.settings.controls.advance_after_rating) step_selection(app, 1, false, context);
}

void assign_collection_hotkey(GuiApp& app, std::uint8_t slot) {
  const folder_browser::FileRowList rows = folder_browser::sorted_folder_files(app.browser);
  const auto paths = browser_queries::collect_selected_row_paths(rows.rows(), app.browser);
  assign_selection_to_collection(app, slot, browser_queries::resolve_sample_sources(paths, app.browser, slot),
                                 "hotkey");
}

void assign_selection_to_collection(GuiApp& app, std::uint8_t slot, std::vector<CollectionChange> changes,
                                    std::string_view source) {
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.collection.assign";
  if (changes.empty()) {
    app.status = "Select a sample to add to a collection";
    logging::emit_action_event(action, kPane, source, "empty", started, std::nullopt);
    return;
  }
  std::optional<std::string> error;
  std::size_t count = 0;
  for (const auto& [root, group] : group_changes_by_source(std::move(changes))) {
    if (auto failed = write_collection_changes(root, group)) {
      error = std::move(failed);
      continue;
    }
    for (const CollectionChange& change : group) {
      const bool found = folder_browser::edit_file_entry_rows(
          app.browser, folder_browser::path_to_lossy_string(change.path),
          [&](folder_browser::FileEntry& row) { row.collection = slot; });
      if (found) ++count;
    }
    folder_browser::refresh_displayed_tree(app.browser);
  }
  if (error) {
    app.status = fmt::format("Collection update failed: {}", *error);
    logging::emit_action_event(action, kPane, source, "error", started, app.status);
    return;
  }
  // Named by its number, whatever name the user gave the collection.
  app.status = fmt::format("Added {} sample{} to Collection {}", count, plural(count), slot + 1);
  logging::emit_action_event(action, kPane, source, "success", started, std::nullopt);
}

}  // namespace ombrel::gui_app::actions
