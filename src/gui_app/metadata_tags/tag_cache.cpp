/*
 * Loads one source's tags into the sample tag cache. It opens the source's database for UI
 * reading, lists every row, and stores each tagged row's list under the source root joined with
 * the row's path.
 */
#include "gui_app/metadata_tags/tag_cache.h"

#include <utility>

#include "gui_app/folder_browser/paths.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"

namespace ombrel::gui_app::metadata_tags {

namespace db = ombrel_library::sample_sources::db;

std::optional<std::string> load_source_tag_cache(const std::filesystem::path& root, SampleTagCache& cache) {
  auto opened = db::open_source_db_for_role(root, false, db::SourceDbRole::UiRead);
  if (!opened) {
    // A source with no database file yet counts as having no tags, so the call succeeds and the
    // cache is left untouched.
    if (opened.error().kind == db::SourceDbErrorKind::ReadOnlyMissingFile) return std::nullopt;
    return db::source_db_error_display(opened.error());
  }
  // Every row is listed before the first insert, so a failure inserts nothing.
  auto rows = db::list_wav_rows(*opened);
  if (!rows) return db::source_db_error_display(rows.error());
  for (auto& row : *rows) {
    if (row.normal_tags.empty()) continue;
    cache.insert_or_assign(folder_browser::path_to_lossy_string(root / row.path), std::move(row.normal_tags));
  }
  return std::nullopt;
}

}  // namespace ombrel::gui_app::metadata_tags
