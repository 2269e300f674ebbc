#include "sample_sources/db/migrations.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "sample_sources/db/keys.h"
#include "sample_sources/db/tags.h"
#include "support/slog.h"

namespace ombrel_library::sample_sources::db {

namespace {

// Log target for rows dropped by remove_invalid_wav_paths.
constexpr std::string_view kInvalidPathsTarget = "ombrel_library::sample_sources::db::schema::migrations::invalid_paths";

// Every SQLite layer error here goes through map_sqlite_error, so SQLITE_BUSY surfaces as Busy and
// everything else as QueryFailed or UnexpectedResult.
SourceDbError mapped(const sqlite::Error& e) { return map_sqlite_error(e); }

std::expected<sqlite::Statement, SourceDbError> prepare_without_parameters(sqlite::Connection& connection,
                                                                          std::string_view sql) {
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto p = stmt->expect_parameter_count(0); !p) return std::unexpected(mapped(p.error()));
  return std::move(*stmt);
}

std::expected<void, SourceDbError> execute_plain(sqlite::Connection& connection, std::string_view sql) {
  auto stmt = prepare_without_parameters(connection, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto r = stmt->execute(); !r) return std::unexpected(mapped(r.error()));
  return {};
}

// Prepares a parameterless query and calls `on_row` for each row until the
// end or the first error (a step's or the callback's).
template <class OnRow>
std::expected<void, SourceDbError> each_row(sqlite::Connection& connection, std::string_view sql, OnRow&& on_row) {
  auto stmt = prepare_without_parameters(connection, sql);
  if (!stmt) return std::unexpected(stmt.error());
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(mapped(row.error()));
    // The step yields false once the rows are exhausted, which ends the loop with success.
    if (!*row) return {};
    // A callback error is returned as it is, without further mapping, and stops stepping.
    if (auto r = on_row(*stmt); !r) return r;
  }
}

template <class... Args>
std::expected<void, SourceDbError> execute_with(sqlite::Connection& connection, std::string_view sql,
                                                const Args&... args) {
  // Callers write ?1, ?2 and so on in the order the arguments are passed.
  if (auto r = connection.execute(sql, args...); !r) return std::unexpected(mapped(r.error()));
  return {};
}

std::expected<void, SourceDbError> add_columns(sqlite::Connection& connection, std::string_view table,
                                               std::initializer_list<std::pair<std::string_view, std::string_view>> list) {
  // The column set is read once, before any addition, and every listed column is checked against
  // that snapshot.
  auto columns = source_table_columns(connection, table);
  if (!columns) return std::unexpected(columns.error());
  for (const auto& [column, declaration] : list) {
    if (auto r = add_column_if_missing(connection, *columns, {table, column, declaration}); !r) return r;
  }
  return {};
}

// Runs `step` inside one savepoint: a column and the values it is filled
// with are stored together or not at all, so a process killed in between
// leaves the old table and the next open repeats the whole step.
template <class Step>
std::expected<void, SourceDbError> in_one_savepoint(sqlite::Connection& connection, Step&& step) {
  // A savepoint, unlike BEGIN, also works when the caller already holds a transaction, because it
  // nests inside it.
  if (auto r = connection.execute_batch("SAVEPOINT ombrel_migration_step"); !r) return std::unexpected(mapped(r.error()));
  auto result = step();
  // The rollback's own result is ignored, so the caller sees the step's error. RELEASE follows
  // because ROLLBACK TO leaves the savepoint on the stack.
  if (!result) {
    (void)connection.execute_batch("ROLLBACK TO ombrel_migration_step; RELEASE ombrel_migration_step");
    return result;
  }
  // A failed RELEASE leaves the savepoint open, so its changes are rolled back and the release
  // error is reported.
  if (auto r = connection.execute_batch("RELEASE ombrel_migration_step"); !r) {
    (void)connection.execute_batch("ROLLBACK TO ombrel_migration_step; RELEASE ombrel_migration_step");
    return std::unexpected(mapped(r.error()));
  }
  return {};
}

// Every row whose `extension` is '' gets the extension the row writer stores
// for its key. Runs whether or not the column was just added: a file whose
// backfill was cut off by an earlier build still holds '' in every row, and
// such rows are invisible to every listing until they are filled.
std::expected<void, SourceDbError> backfill_extensions(sqlite::Connection& connection) {
  std::vector<std::string> keys;
  // Keys are collected in full before any update, so no row of wav_files changes while this select
  // is still stepping over the table.
  auto read = each_row(connection, "SELECT path FROM wav_files WHERE extension = ''",
                       [&](const sqlite::Statement& row) -> std::expected<void, SourceDbError> {
                         // A key that is not text cannot be matched by a file; it keeps ''.
                         if (row.column_type(0) != sqlite::ColumnType::Text) return {};
                         auto key = row.get_raw_text(0);
                         if (!key) return std::unexpected(mapped(key.error()));
                         keys.emplace_back(*key);
                         return {};
                       });
  if (!read) return read;
  // With no empty rows, the update is never prepared.
  if (keys.empty()) return {};
  auto update = connection.prepare("UPDATE wav_files SET extension = ?1 WHERE path = ?2");
  if (!update) return std::unexpected(mapped(update.error()));
  for (const std::string& key : keys) {
    // Traced: the key "drums/Kick.WAV" gives "wav", while "notes" or ".hidden" give "" and are
    // skipped. Those rows keep '' and are read again on every later backfill.
    const std::string ext = stored_extension(std::filesystem::path(key));
    if (ext.empty()) continue;
    if (auto b = update->bind_all(ext, key); !b) return std::unexpected(mapped(b.error()));
    if (auto r = update->execute(); !r) return std::unexpected(mapped(r.error()));
  }
  return {};
}

// Adds a column when it is missing and fills it, in one savepoint; the
// fill runs whether or not the column was just added.
template <class Fill>
std::expected<void, SourceDbError> add_column_with_fill(sqlite::Connection& connection, const ColumnSet& columns,
                                                        const ColumnSpec& spec, Fill&& fill) {
  return in_one_savepoint(connection, [&]() -> std::expected<void, SourceDbError> {
    // add_column_if_missing does nothing when the snapshot already holds the column, and the fill
    // still runs, which heals rows an interrupted earlier fill left empty.
    if (auto r = add_column_if_missing(connection, columns, spec); !r) return r;
    return fill();
  });
}

std::expected<void, SourceDbError> add_extension_column(sqlite::Connection& connection, const ColumnSet& columns) {
  // When the column is added, existing rows take the declared default '', which is exactly what
  // the backfill selects.
  return add_column_with_fill(connection, columns, {"wav_files", "extension", "TEXT NOT NULL DEFAULT ''"},
                              [&] { return backfill_extensions(connection); });
}

std::expected<void, SourceDbError> migrate_wav_files_columns(sqlite::Connection& connection) {
  auto columns = source_table_columns(connection, "wav_files");
  if (!columns) return std::unexpected(columns.error());
  // These columns are added without any fill, so existing rows take the declared default, or NULL
  // where none is given.
  static constexpr std::pair<std::string_view, std::string_view> kBefore[] = {
      {"tag", "INTEGER NOT NULL DEFAULT 0"},    {"missing", "INTEGER NOT NULL DEFAULT 0"},
      {"looped", "INTEGER NOT NULL DEFAULT 0"}, {"locked", "INTEGER NOT NULL DEFAULT 0"},
      {"sound_type", "TEXT"},                   {"user_tag", "TEXT"},
      {"tag_named", "INTEGER NOT NULL DEFAULT 0"}, {"content_hash", "TEXT"},
  };
  for (const auto& [column, declaration] : kBefore) {
    if (auto r = add_column_if_missing(connection, *columns, {"wav_files", column, declaration}); !r) return r;
  }
  // The extension column is the only one here added together with a fill, and it runs inside its
  // own savepoint.
  if (auto r = add_extension_column(connection, *columns); !r) return r;
  if (auto r = add_column_if_missing(connection, *columns, {"wav_files", "last_played_at", "INTEGER"}); !r) return r;
  return add_column_if_missing(connection, *columns, {"wav_files", "collection", "INTEGER"});
}

std::expected<void, SourceDbError> migrate_pending_wav_renames_columns(sqlite::Connection& connection) {
  return add_columns(connection, "pending_wav_renames",
                     {{"sound_type", "TEXT"},
                      {"user_tag", "TEXT"},
                      {"normal_tags", "TEXT"},
                      {"collection", "INTEGER"},
                      {"tag_named", "INTEGER NOT NULL DEFAULT 0"}});
}

std::expected<void, SourceDbError> migrate_file_ops_journal_columns(sqlite::Connection& connection) {
  return add_columns(connection, "file_ops_journal", {{"locked", "INTEGER"}});
}

std::int64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A system clock set before 1970 gives a negative count, which is clamped to 0.
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

std::expected<void, SourceDbError> migrate_analysis_jobs_columns(sqlite::Connection& connection) {
  auto columns = source_table_columns(connection, "analysis_jobs");
  if (!columns) return std::unexpected(columns.error());
  // Each column is added together with its fill; a running job whose time
  // was never filled (an upgrade cut off by an earlier build) gets it now.
  auto running_at = add_column_with_fill(connection, *columns, {"analysis_jobs", "running_at", "INTEGER"}, [&] {
    // Jobs already running when the column appears get the time of this migration as their running
    // time.
    return execute_with(connection,
                        "UPDATE analysis_jobs SET running_at = ?1 WHERE status = 'running' AND running_at IS NULL",
                        unix_seconds_now());
  });
  if (!running_at) return running_at;
  auto source_id =
      add_column_with_fill(connection, *columns, {"analysis_jobs", "source_id", "TEXT NOT NULL DEFAULT ''"}, [&] {
        // sample_id is split at its first "::". For "src1::kicks/a.wav", instr gives 5, so
        // source_id becomes substr(…, 1, 4) = "src1". An id without "::" leaves source_id as it
        // was.
        return execute_plain(connection,
                             "UPDATE analysis_jobs SET source_id = CASE WHEN instr(sample_id, '::') > 0 THEN "
                             "substr(sample_id, 1, instr(sample_id, '::') - 1) ELSE source_id END "
                             "WHERE source_id = '' OR source_id IS NULL");
      });
  if (!source_id) return source_id;
  return add_column_with_fill(connection, *columns, {"analysis_jobs", "relative_path", "TEXT NOT NULL DEFAULT ''"}, [&] {
    // For the same id, relative_path becomes substr(sample_id, 5 + 2) = "kicks/a.wav", which is
    // everything after the first "::", including any later "::".
    return execute_plain(connection,
                         "UPDATE analysis_jobs SET relative_path = CASE WHEN instr(sample_id, '::') > 0 THEN "
                         "substr(sample_id, instr(sample_id, '::') + 2) ELSE relative_path END "
                         "WHERE relative_path = '' OR relative_path IS NULL");
  });
}

std::expected<void, SourceDbError> seed_analysis_job_progress_snapshots(sqlite::Connection& connection) {
  // IF NOT EXISTS keeps an existing table and its counts.
  if (auto r = connection.execute_batch(
          "CREATE TABLE IF NOT EXISTS analysis_job_progress_snapshots (\n"
          "    job_type TEXT PRIMARY KEY,\n"
          "    pending INTEGER NOT NULL DEFAULT 0,\n"
          "    running INTEGER NOT NULL DEFAULT 0,\n"
          "    done INTEGER NOT NULL DEFAULT 0,\n"
          "    failed INTEGER NOT NULL DEFAULT 0\n"
          ") WITHOUT ROWID;");
      !r) {
    return std::unexpected(mapped(r.error()));
  }
  // The insert writes one row per job_type with a count for each status, and a status other than
  // the four adds to no column. Jobs of type analyze_sample count only when their relative_path is
  // a key in wav_files, while other types always count. A type whose rows are all filtered out
  // gets no row. ON CONFLICT DO NOTHING leaves any snapshot row already present untouched, so only
  // types not yet recorded are seeded.
  return execute_with(connection,
                      "INSERT INTO analysis_job_progress_snapshots (job_type, pending, running, done, failed) "
                      "SELECT aj.job_type, "
                      "SUM(CASE WHEN aj.status = 'pending' THEN 1 ELSE 0 END), "
                      "SUM(CASE WHEN aj.status = 'running' THEN 1 ELSE 0 END), "
                      "SUM(CASE WHEN aj.status = 'done' THEN 1 ELSE 0 END), "
                      "SUM(CASE WHEN aj.status = 'failed' THEN 1 ELSE 0 END) "
                      "FROM analysis_jobs aj "
                      "WHERE aj.job_type != ?1 OR EXISTS (SELECT 1 FROM wav_files wf WHERE wf.path = aj.relative_path) "
                      "GROUP BY aj.job_type "
                      "ON CONFLICT(job_type) DO NOTHING",
                      std::string_view("analyze_sample"));
}

std::expected<void, SourceDbError> migrate_samples_columns(sqlite::Connection& connection) {
  return add_columns(connection, "samples",
                     {{"duration_seconds", "REAL"},
                      {"sr_used", "INTEGER"},
                      {"analysis_version", "TEXT"},
                      {"bpm", "REAL"},
                      {"long_sample_mark", "INTEGER"}});
}

std::expected<void, SourceDbError> migrate_feature_columns(sqlite::Connection& connection, std::string_view table) {
  return add_columns(connection, table, {{"light_dsp_blob", "BLOB"}, {"rms", "REAL"}});
}

std::expected<void, SourceDbError> create_tag_tables(sqlite::Connection& connection) {
  // IF NOT EXISTS makes this a no-op on a file that already has the tables. The ON DELETE CASCADE
  // clauses act only on connections where SQLite foreign-key enforcement is on.
  auto r = connection.execute_batch(
      "CREATE TABLE IF NOT EXISTS source_tags (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    normalized_text TEXT NOT NULL UNIQUE,\n"
      "    display_label TEXT NOT NULL\n"
      ");\n"
      "CREATE TABLE IF NOT EXISTS wav_file_tags (\n"
      "    path TEXT NOT NULL,\n"
      "    tag_id INTEGER NOT NULL,\n"
      "    PRIMARY KEY (path, tag_id),\n"
      "    FOREIGN KEY(path) REFERENCES wav_files(path) ON DELETE CASCADE,\n"
      "    FOREIGN KEY(tag_id) REFERENCES source_tags(id) ON DELETE CASCADE\n"
      ") WITHOUT ROWID;\n"
      "CREATE INDEX IF NOT EXISTS idx_wav_file_tags_tag_id ON wav_file_tags (tag_id);");
  if (!r) return std::unexpected(mapped(r.error()));
  return {};
}

std::expected<void, SourceDbError> migrate_tag_column(sqlite::Connection& connection, std::string_view column) {
  // The column name is spliced into the SQL text, so it must be one of this module's fixed column
  // names; migrate_tag_catalog passes only sound_type or user_tag.
  const std::string c(column);
  std::vector<std::pair<std::string, std::string>> rows;
  // All matching rows are read before any insert, so the tag tables are not written while this
  // select is stepping.
  auto read = each_row(connection,
                       "SELECT path, " + c + "\n         FROM wav_files\n         WHERE " + c +
                           " IS NOT NULL AND trim(" + c + ") != ''",
                       [&](const sqlite::Statement& row) -> std::expected<void, SourceDbError> {
                         auto path = row.get_text(0);
                         if (!path) return std::unexpected(mapped(path.error()));
                         auto text = row.get_text(1);
                         if (!text) return std::unexpected(mapped(text.error()));
                         rows.emplace_back(std::move(*path), std::move(*text));
                         return {};
                       });
  if (!read) return read;
  // Two rows whose texts normalize alike share one source_tags row. The second insert hits the
  // UNIQUE normalized_text conflict and adds nothing, and both rows then link to the id the lookup
  // returns.
  for (const auto& [path, text] : rows) {
    auto label = normalize_tag_label(text);
    if (!label) continue;  // only whitespace that SQLite's trim() keeps (a tab, say)
    if (auto r = execute_with(connection,
                              "INSERT INTO source_tags (normalized_text, display_label) VALUES (?1, ?2) "
                              "ON CONFLICT(normalized_text) DO NOTHING",
                              label->normalized_text, label->display_label);
        !r) {
      return r;
    }
    // The id is looked up rather than taken from the insert, because an insert skipped by the
    // conflict yields no new id.
    auto select = connection.prepare("SELECT id FROM source_tags WHERE normalized_text = ?1");
    if (!select) return std::unexpected(mapped(select.error()));
    if (auto b = select->bind_all(label->normalized_text); !b) return std::unexpected(mapped(b.error()));
    auto found = select->step();
    if (!found) return std::unexpected(mapped(found.error()));
    if (!*found) {
      // A missing row after the insert maps to QueryFailed, since NoRows is not one of the kinds
      // map_sqlite_error treats specially.
      return std::unexpected(mapped(sqlite::layer_error(sqlite::ErrorKind::NoRows, "Query returned no rows")));
    }
    auto id = select->get_int64(0);
    if (!id) return std::unexpected(mapped(id.error()));
    select->reset();
    // INSERT OR IGNORE skips a link already present, so a rerun, or a path tagged with the same
    // label by both sound_type and user_tag, adds only one link.
    if (auto r = execute_with(connection, "INSERT OR IGNORE INTO wav_file_tags (path, tag_id) VALUES (?1, ?2)", path,
                              *id);
        !r) {
      return r;
    }
  }
  return {};
}

}  // namespace

std::expected<ColumnSet, SourceDbError> source_table_columns(sqlite::Connection& connection, std::string_view table) {
  // Table names here are fixed words of this module, never outside input.
  ColumnSet columns;
  // A table that does not exist yields no rows, so the set is empty rather than an error. Field 1
  // of each table_info row is the column name.
  auto read = each_row(connection, "PRAGMA table_info(" + std::string(table) + ")",
                       [&](const sqlite::Statement& row) -> std::expected<void, SourceDbError> {
                         auto name = row.get_text(1);
                         if (!name) return std::unexpected(mapped(name.error()));
                         columns.insert(std::move(*name));
                         return {};
                       });
  if (!read) return std::unexpected(read.error());
  return columns;
}

std::expected<void, SourceDbError> add_column_if_missing(sqlite::Connection& connection, const ColumnSet& columns,
                                                         const ColumnSpec& spec) {
  // The check uses the caller's snapshot, not the live table. Adding a column that is already
  // present makes ALTER TABLE fail with a duplicate-column error.
  if (columns.contains(spec.column)) return {};
  return execute_plain(connection, "ALTER TABLE " + std::string(spec.table) + " ADD COLUMN " +
                                       std::string(spec.column) + " " + std::string(spec.declaration));
}

std::expected<void, SourceDbError> migrate_tag_catalog(sqlite::Connection& connection) {
  auto columns = source_table_columns(connection, "wav_files");
  if (!columns) return std::unexpected(columns.error());
  // Each column is migrated only while this file still has it, and sound_type is read before
  // user_tag.
  if (columns->contains("sound_type")) {
    if (auto r = migrate_tag_column(connection, "sound_type"); !r) return r;
  }
  if (columns->contains("user_tag")) return migrate_tag_column(connection, "user_tag");
  return {};
}

std::expected<void, SourceDbError> migrate_source_db_schema(sqlite::Connection& connection) {
  // wav_files columns come first because the tag catalog step reads the sound_type and user_tag
  // columns added there.
  if (auto r = migrate_wav_files_columns(connection); !r) return r;
  if (auto r = migrate_pending_wav_renames_columns(connection); !r) return r;
  if (auto r = migrate_file_ops_journal_columns(connection); !r) return r;
  if (auto r = migrate_analysis_jobs_columns(connection); !r) return r;
  // Seeding follows the analysis_jobs step because its query reads aj.relative_path, which that
  // step may have just added.
  if (auto r = seed_analysis_job_progress_snapshots(connection); !r) return r;
  if (auto r = migrate_samples_columns(connection); !r) return r;
  if (auto r = migrate_feature_columns(connection, "features"); !r) return r;
  if (auto r = migrate_feature_columns(connection, "analysis_cache_features"); !r) return r;
  // The tag tables are created before the catalog step inserts into them.
  if (auto r = create_tag_tables(connection); !r) return r;
  return migrate_tag_catalog(connection);
}

std::expected<void, SourceDbError> ensure_current_columns(sqlite::Connection& connection) {
  auto columns = source_table_columns(connection, "wav_files");
  if (!columns) return std::unexpected(columns.error());
  // Only the collection column is added here. This pass never adds the extension column; it only
  // backfills it when present.
  if (auto r = add_column_if_missing(connection, *columns, {"wav_files", "collection", "INTEGER"}); !r) return r;
  if (auto r = migrate_pending_wav_renames_columns(connection); !r) return r;
  // A file brought to this version by a build whose backfill could be cut
  // off heals here; the lookup uses the extension index and finds only
  // extensionless keys in a sound file.
  if (!columns->contains("extension")) return {};
  return in_one_savepoint(connection, [&] { return backfill_extensions(connection); });
}

std::expected<void, SourceDbError> remove_invalid_wav_paths(sqlite::Connection& connection) {
  std::vector<std::string> invalid;
  auto read = each_row(connection, "SELECT path FROM wav_files",
                       [&](const sqlite::Statement& row) -> std::expected<void, SourceDbError> {
                         auto key = row.get_text(0);
                         if (!key) return std::unexpected(mapped(key.error()));
                         // Keys that need only rebuilding, such as "a/./b.wav" or "a//b.wav", pass
                         // the check and stay. Keys like "../b.wav", "/b.wav", "C:b.wav" or
                         // "a\b.wav" fail and are removed.
                         if (!check_relative_path(std::filesystem::path(*key))) invalid.push_back(std::move(*key));
                         return {};
                       });
  if (!read) return read;
  if (invalid.empty()) return {};
  // Deletion waits until the select has finished, and each removed key is logged with a warning
  // first.
  auto del = connection.prepare("DELETE FROM wav_files WHERE path = ?1");
  if (!del) return std::unexpected(mapped(del.error()));
  for (const std::string& key : invalid) {
    slog::warn(kInvalidPathsTarget, "Removing wav row with invalid relative path: " + key, {});
    if (auto b = del->bind_all(key); !b) return std::unexpected(mapped(b.error()));
    if (auto r = del->execute(); !r) return std::unexpected(mapped(r.error()));
  }
  return {};
}

std::expected<bool, SourceDbError> has_collection_column(sqlite::Connection& connection) {
  // Returns false when the table is missing, since its column set is then empty.
  auto columns = source_table_columns(connection, "wav_files");
  if (!columns) return std::unexpected(columns.error());
  return columns->contains("collection");
}

}  // namespace ombrel_library::sample_sources::db
