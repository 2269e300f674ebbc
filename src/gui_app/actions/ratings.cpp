/*
 * Turns the browser's selection into per-file rating or collection changes and writes them, then
 * shows them without a rescan. The changes are grouped by source root, and each group is written
 * to that source's database in one write batch. Before a file's values are set, the batch makes
 * sure the file has a row, using a size and modification time that StampReader reads from disk. A
 * failed group leaves its cached rows as they were while the other groups still run. The last
 * error, or else a count of the rows shown, becomes the status, and every attempt emits an action
 * event whose outcome is "empty", "error" or "success".
 */
#include "gui_app/actions/ratings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <functional>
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

// The pane name given to every action event emitted here.
constexpr std::string_view kPane = "browser";

// A file's size in bytes and its modification time in nanoseconds, passed to ensure_wav_file_row
// for the file's row.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

// Reads the stamps of a batch's files. The folder of the last file stays
// open, so a run of files in one folder costs one path walk, not one each.
class StampReader {
 public:
  StampReader() = default;
  // Copying is deleted because the object owns an open folder descriptor that the destructor
  // closes, and a copy would close it a second time.
  StampReader(const StampReader&) = delete;
  StampReader& operator=(const StampReader&) = delete;
  ~StampReader() { close_folder(); }

  // errno is read right after the failed stat, before fmt::format can overwrite it. A negative
  // modification second is rejected, so modification_time_ns only receives times from the epoch
  // on.
  std::expected<FileStamp, std::string> read(const fs::path& path) {
    struct stat info {};
    if (stat_through_folder(path, info) != 0) {
      const int error = errno;
      return std::unexpected(
          fmt::format("Failed to read {}: {}", path.string(), std::system_category().message(error)));
    }
    if (info.st_mtim.tv_sec < 0) return std::unexpected(std::string("File modified time is before epoch"));
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     metadata_tags::modification_time_ns(info.st_mtim.tv_sec, info.st_mtim.tv_nsec)};
  }

 private:
  // Files /a/x.wav, /a/y.wav and /b/z.wav open /a once, stat two names through it, then close it
  // and open /b. A path with no parent or no filename skips the cache. When the open fails,
  // folder_fd_ stays -1, so the next call tries to open the folder again. fstatat with flags 0
  // follows symlinks, as stat does.
  int stat_through_folder(const fs::path& path, struct stat& info) {
    const fs::path folder = path.parent_path();
    const fs::path name = path.filename();
    if (folder.empty() || name.empty()) return ::stat(path.c_str(), &info);
    if (folder_fd_ < 0 || folder != folder_) {
      close_folder();
      folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_fd_ < 0) return ::stat(path.c_str(), &info);  // the error as the path gives it
      folder_ = folder;
    }
    return ::fstatat(folder_fd_, name.c_str(), &info, 0);
  }
  // Resetting to -1 lets the destructor, or a second call, skip the close.
  void close_folder() {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    folder_fd_ = -1;
  }

  // Compared only while folder_fd_ is open; it is set only after a successful open.
  fs::path folder_;
  int folder_fd_ = -1;
};

// The batch both writers share; `write_columns` stores one change's values.
template <class Change, class Write>
std::optional<std::string> write_changes(const fs::path& source_root, std::span<const Change> changes,
                                         const Write& write_columns) {
  // The user asked for these values: a source inside a personal library
  // folder is written too.
  auto opened = db::open_source_db_for_role(source_root, true, db::SourceDbRole::UserMetadataWrite);
  // On failure the error's display text is returned; nullopt means every change was committed.
  if (!opened) return db::source_db_error_display(opened.error());
  auto batch = db::begin_source_write_batch(*opened);
  if (!batch) return db::source_db_error_display(batch.error());
  // Leaving before the commit drops the batch, which rolls it back.
  StampReader stamps;
  // Each file's row is ensured with its current stamp before its columns are written. The first
  // failure returns at once, leaving the batch uncommitted.
  for (const Change& change : changes) {
    auto stamp = stamps.read(change.path);
    if (!stamp) return std::move(stamp.error());
    if (auto ensured = db::ensure_wav_file_row(*batch, change.relative_path, stamp->size, stamp->modified_ns);
        !ensured) {
      return db::source_db_error_display(ensured.error());
    }
    if (auto written = write_columns(*batch, change); !written) return db::source_db_error_display(written.error());
  }
  // The batch is moved into the commit, which happens only after every change has succeeded.
  if (auto committed = db::commit_source_write_batch(std::move(*batch)); !committed) {
    return db::source_db_error_display(committed.error());
  }
  return std::nullopt;
}

// Shows a written group in the cached rows of every tree and the displayed
// one; gives how many of its files had a row.
template <class Change>
std::size_t show_changes(GuiApp& app, const std::vector<Change>& group,
                         const std::function<void(std::size_t, folder_browser::FileEntry&)>& edit) {
  // Keys are built in the group's order, so the index that edit_file_entry_rows passes to `edit`
  // is the position in `group`.
  std::vector<folder_browser::PathKey> keys;
  keys.reserve(group.size());
  for (const Change& change : group) keys.push_back(folder_browser::path_to_lossy_string(change.path));
  // The result counts the true flags that edit_file_entry_rows returns.
  const std::vector<bool> held = folder_browser::edit_file_entry_rows(app.browser, keys, edit);
  // The displayed tree is rebuilt from the edited cached rows, so the new values appear at once.
  folder_browser::refresh_displayed_tree(app.browser);
  return static_cast<std::size_t>(std::ranges::count(held, true));
}

// `shown` is summed over the groups that were written. `error` is overwritten by each failing
// group, so it keeps the last one.
struct GroupsWritten {
  std::size_t shown = 0;              // changes whose row was found
  std::optional<std::string> error;   // the last failure
};

// One batch per source, in the groups' order; a failed group is skipped and
// its rows stay as they were, the others are written and shown.
template <class Change, class Write>
GroupsWritten write_and_show_groups(GuiApp& app, std::vector<Change> changes, const Write& write,
                                    const std::function<void(const Change&, folder_browser::FileEntry&)>& edit) {
  GroupsWritten written;
  // The changes move into group_changes_by_source, so the groups run in ascending root order.
  for (const auto& [root, group] : group_changes_by_source(std::move(changes))) {
    // `write` returns a message on failure; that group's rows are then not edited.
    if (auto failed = write(root, std::span<const Change>(group))) {
      written.error = std::move(failed);
      continue;
    }
    // Adapts the change-based `edit` to the index-based callback by looking the change up as
    // group[i].
    written.shown += show_changes(app, group, [&](std::size_t i, folder_browser::FileEntry& row) { edit(group[i], row); });
  }
  return written;
}

// Only exactly 1 drops the "s", so zero reads "0 samples".
std::string_view plural(std::size_t count) { return count == 1 ? "" : "s"; }

}  // namespace

// The rating is written first, then the lock flag. If the rating fails, the lock is not written
// and the error ends the batch.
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

// A zero delta leaves the change list empty, which reports "Select a sample to rate". The rows are
// the selected files, or the focused file alone when none are selected. Locked files and steps
// that change nothing are left out of the plan.
void adjust_rating(GuiApp& app, std::int8_t delta, UpdateContext& context) {
  const auto started = Clock::now();
  std::vector<RatingChange> changes;
  if (delta != 0) {
    const folder_browser::FileRowList rows = folder_browser::sorted_folder_files(app.browser);
    const auto entries = browser_queries::collect_selected_file_rows(
        rows.rows(), browser_queries::EffectiveSelection::of(app.browser));
    changes = browser_queries::collect_rating_changes(entries, app.browser, delta);
  }
  // Any delta from zero up is reported as "up".
  apply_rating_changes(app, std::move(changes), delta >= 0 ? "up" : "down", started, context);
}

void apply_rating_changes(GuiApp& app, std::vector<RatingChange> changes, std::string_view source,
                          std::chrono::steady_clock::time_point started, UpdateContext& context) {
  constexpr std::string_view action = "browser.rating.adjust";
  // An empty plan writes nothing and logs the outcome "empty".
  if (changes.empty()) {
    app.status = "Select a sample to rate";
    logging::emit_action_event(action, kPane, source, "empty", started, std::nullopt);
    return;
  }
  // Each shown row takes the planned rating and lock flag, so a step past 3 also shows the lock.
  const GroupsWritten written = write_and_show_groups<RatingChange>(
      app, std::move(changes), write_rating_changes, [](const RatingChange& change, folder_browser::FileEntry& row) {
        row.rating = change.rating;
        row.locked = change.locked;
      });
  const std::size_t count = written.shown;
  // If any group failed, the status shows only the last error even though the other groups stay
  // written and shown, and the focus does not advance.
  if (written.error) {
    app.status = fmt::format("Rating failed: {}", *written.error);
    logging::emit_action_event(action, kPane, source, "error", started, app.status);
    return;
  }
  app.status = fmt::format("Rated {} sample{}", count, plural(count));
  logging::emit_action_event(action, kPane, source, "success", started, std::nullopt);
  // The focus advances one row without extending the selection, and only when at least one row was
  // shown.
  if (count > 0 && app.settings.controls.advance_after_rating) step_selection(app, 1, false, context);
}

void assign_collection_hotkey(GuiApp& app, std::uint8_t slot) {
  const folder_browser::FileRowList rows = folder_browser::sorted_folder_files(app.browser);
  // resolve_sample_sources drops selected paths that lie in no known source.
  const auto paths = browser_queries::collect_selected_row_paths(rows.rows(), app.browser);
  assign_selection_to_collection(app, slot, browser_queries::resolve_sample_sources(paths, app.browser, slot),
                                 "hotkey");
}

void assign_selection_to_collection(GuiApp& app, std::uint8_t slot, std::vector<CollectionChange> changes,
                                    std::string_view source) {
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.collection.assign";
  // An empty list, such as a selection outside every source, writes nothing.
  if (changes.empty()) {
    app.status = "Select a sample to add to a collection";
    logging::emit_action_event(action, kPane, source, "empty", started, std::nullopt);
    return;
  }
  const GroupsWritten written = write_and_show_groups<CollectionChange>(
      app, std::move(changes), write_collection_changes,
      [slot](const CollectionChange&, folder_browser::FileEntry& row) { row.collection = slot; });
  const std::size_t count = written.shown;
  if (written.error) {
    app.status = fmt::format("Collection update failed: {}", *written.error);
    logging::emit_action_event(action, kPane, source, "error", started, app.status);
    return;
  }
  // Named by its number, whatever name the user gave the collection.
  app.status = fmt::format("Added {} sample{} to Collection {}", count, plural(count), slot + 1);
  logging::emit_action_event(action, kPane, source, "success", started, std::nullopt);
}

}  // namespace ombrel::gui_app::actions
