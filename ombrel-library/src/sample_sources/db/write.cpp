/*
 * Writes to a source database through a SourceWriteBatch that wraps one immediate transaction.
 * begin_source_write_batch opens the batch. The upsert, set and tag functions each turn a path
 * into its key with wav_path_key, failing before any SQL on an invalid path, and run their
 * statements on the batch's connection. commit_source_write_batch bumps the metadata revision
 * counters, commits, and then applies the WAL checkpoint policy. ensure_wav_file_row sets the
 * batch's paths_changed_ flag, which decides at commit whether the path revision counter also
 * moves.
 */
#include "sample_sources/db/write.h"

#include <optional>
#include <utility>

#include "sample_sources/db/keys.h"
#include "sample_sources/db/tags.h"
#include "sqlite_wal/checkpoint.h"

namespace ombrel_library::sample_sources::db {

namespace {

SourceDbError mapped(const sqlite::Error& e) { return map_sqlite_error(e); }

// Prepares (through the statement cache when asked), binds and runs.
template <class... Args>
std::expected<std::int64_t, SourceDbError> run(sqlite::Connection& c, bool cached, std::string_view sql,
                                               const Args&... args) {
  auto stmt = cached ? c.prepare_cached(sql) : c.prepare(sql);
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto b = stmt->bind_all(args...); !b) return std::unexpected(mapped(b.error()));
  // The value is the number of rows changed, which the single-row updates check and
  // remove_wav_file_tag turns into a bool.
  auto changes = stmt->execute();
  if (!changes) return std::unexpected(mapped(changes.error()));
  return *changes;
}

// Succeeds only when the key has a row. A missing row is reported as unexpected_result, so tag
// edits on an unknown path fail before any tag or link is written.
std::expected<void, SourceDbError> wav_row_exists(sqlite::Connection& c, const std::string& key) {
  auto stmt = c.prepare("SELECT 1 FROM wav_files WHERE path = ?1");
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto b = stmt->bind_all(key); !b) return std::unexpected(mapped(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(mapped(row.error()));
  if (!*row) return std::unexpected(SourceDbError::unexpected_result());
  return {};
}

// The stored size and time of a row; none when the row does not exist.
std::expected<std::optional<std::pair<std::int64_t, std::int64_t>>, SourceDbError> wav_row_stamp(
    sqlite::Connection& c, const std::string& key) {
  auto stmt = c.prepare_cached("SELECT file_size, modified_ns FROM wav_files WHERE path = ?1");
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto b = stmt->bind_all(key); !b) return std::unexpected(mapped(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(mapped(row.error()));
  // Having no row is a value, not an error, and the caller treats it as a new file.
  if (!*row) return std::optional<std::pair<std::int64_t, std::int64_t>>();
  auto size = stmt->get_int64(0);
  if (!size) return std::unexpected(mapped(size.error()));
  auto time = stmt->get_int64(1);
  if (!time) return std::unexpected(mapped(time.error()));
  return std::optional<std::pair<std::int64_t, std::int64_t>>(std::pair(*size, *time));
}

// Exactly one changed row is required, and zero, as for a path with no row, becomes
// unexpected_result. SQLite counts a row the UPDATE matched even when its value stays the same, so
// setting a rating to its current value still succeeds.
template <class... Args>
std::expected<void, SourceDbError> update_wav_file_single_row(SourceWriteBatch& batch, std::string_view sql,
                                                              const Args&... args) {
  auto changes = run(batch.connection(), true, sql, args...);
  if (!changes) return std::unexpected(changes.error());
  if (*changes != 1) return std::unexpected(SourceDbError::unexpected_result());
  return {};
}

// Inserts the tag only when its normalized text is new, then reads the stored row back, so an
// existing tag keeps its first display label. With "Kick" stored, adding "KICK" returns that row's
// id with display label "Kick".
std::expected<SourceTag, SourceDbError> upsert_source_tag(sqlite::Connection& c, std::string_view label) {
  auto normalized = normalize_tag_label(label);
  if (!normalized) return std::unexpected(normalized.error());
  if (auto r = run(c, true,
                   "INSERT INTO source_tags (normalized_text, display_label) VALUES (?1, ?2) "
                   "ON CONFLICT(normalized_text) DO NOTHING",
                   normalized->normalized_text, normalized->display_label);
      !r) {
    return std::unexpected(r.error());
  }
  auto stmt = c.prepare("SELECT id, display_label, normalized_text FROM source_tags WHERE normalized_text = ?1");
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto b = stmt->bind_all(normalized->normalized_text); !b) return std::unexpected(mapped(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(mapped(row.error()));
  // Reported as a query failure carrying a NoRows layer error, the same shape as a lookup that
  // finds nothing.
  if (!*row) {
    return std::unexpected(
        SourceDbError::query_failed(sqlite::layer_error(sqlite::ErrorKind::NoRows, "Query returned no rows")));
  }
  SourceTag tag;
  auto id = stmt->get_int64(0);
  if (!id) return std::unexpected(mapped(id.error()));
  auto display = stmt->get_text(1);
  if (!display) return std::unexpected(mapped(display.error()));
  auto text = stmt->get_text(2);
  if (!text) return std::unexpected(mapped(text.error()));
  tag.id = *id;
  tag.display_label = std::move(*display);
  tag.normalized_text = std::move(*text);
  return tag;
}

// The value is stored as text, so it is cast to an integer, increased and cast back: "41" becomes
// "42", and a first bump stores "1". Text that is not a number casts to 0 and so becomes "1".
std::expected<void, SourceDbError> bump_metadata_counter(sqlite::Connection& c, std::string_view key) {
  auto r = run(c, false,
               "INSERT INTO metadata (key, value) VALUES (?1, '1') "
               "ON CONFLICT(key) DO UPDATE SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT)",
               key);
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

std::expected<SourceWriteBatch, SourceDbError> begin_source_write_batch(SourceDb& db) {
  // An immediate transaction takes the write lock at its start, so a busy database fails here and
  // not half-way through a batch.
  auto tx = sqlite::Transaction::begin(db.connection, sqlite::TransactionBehavior::Immediate);
  if (!tx) return std::unexpected(mapped(tx.error()));
  return SourceWriteBatch(db.db_path, db.role_label, std::move(*tx));
}

std::expected<void, SourceDbError> upsert_wav_file(SourceWriteBatch& batch, const WavFileUpsert& upsert) {
  auto key = wav_path_key(upsert.path);
  if (!key) return std::unexpected(key.error());
  const std::string extension = stored_extension(upsert.path);
  // Only Set binds a hash; for Keep and Clear the inserted value is NULL.
  const std::optional<std::string_view> hash =
      upsert.content_hash.kind == ContentHashUpdateKind::Set ? std::optional<std::string_view>(upsert.content_hash.text)
                                                             : std::nullopt;
  // A new row takes every bound value, with looped and locked at 0. An existing row gets its size,
  // time, missing flag and extension replaced, while looped, locked, sound_type, user_tag and
  // collection stay as they are. ?10 is the hash kind as a number: 0 keeps the stored hash, 1 sets
  // NULL, and any other value stores ?4. ?11 is 0 when no rating was given, which keeps the stored
  // tag column.
  auto r = run(batch.connection(), true,
               "INSERT INTO wav_files (path, file_size, modified_ns, content_hash, tag, looped, locked, missing, "
               "extension) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(path) DO UPDATE SET "
               "file_size = excluded.file_size, modified_ns = excluded.modified_ns, content_hash = CASE ?10 "
               "WHEN 0 THEN wav_files.content_hash WHEN 1 THEN NULL ELSE excluded.content_hash END, tag = CASE ?11 "
               "WHEN 0 THEN wav_files.tag ELSE excluded.tag END, missing = excluded.missing, "
               "extension = excluded.extension",
               *key, static_cast<std::int64_t>(upsert.file_size), upsert.modified_ns, hash,
               static_cast<std::int64_t>(upsert.rating.value_or(0)), 0, 0, upsert.missing ? 1 : 0, extension,
               static_cast<std::int64_t>(upsert.content_hash.kind), upsert.rating ? 1 : 0);
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<void, SourceDbError> ensure_wav_file_row(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       std::uint64_t file_size, std::int64_t modified_ns) {
  // Set before the key is checked, so even a call that fails still makes a later commit bump the
  // path revision.
  batch.paths_changed_ = true;
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  // A file now confirmed at this path drops any pending rename row under the same key.
  if (auto r = run(batch.connection(), true, "DELETE FROM pending_wav_renames WHERE path = ?1", *key); !r) {
    return std::unexpected(r.error());
  }
  WavFileUpsert upsert;  // no rating, not missing
  // A hash describes the bytes it was computed from: a row whose size or time
  // changes loses it, so a stale hash never vouches for the new contents.
  auto stamp = wav_row_stamp(batch.connection(), *key);
  if (!stamp) return std::unexpected(stamp.error());
  // With no stored row the kind is Keep, and the insert stores no hash. A stored 1000 bytes at
  // time 5 against a new 1000 bytes at time 7 gives Clear, so the hash becomes NULL.
  const bool same_stamp = !*stamp || ((*stamp)->first == static_cast<std::int64_t>(file_size) &&
                                      (*stamp)->second == modified_ns);
  upsert.content_hash.kind = same_stamp ? ContentHashUpdateKind::Keep : ContentHashUpdateKind::Clear;
  upsert.path = path;
  upsert.file_size = file_size;
  upsert.modified_ns = modified_ns;
  return upsert_wav_file(batch, upsert);
}

std::expected<void, SourceDbError> set_wav_file_rating(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       std::int8_t rating) {
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  // The rating lives in the tag column and is stored as given, without clamping.
  return update_wav_file_single_row(batch, "UPDATE wav_files SET tag = ?1 WHERE path = ?2",
                                    static_cast<std::int64_t>(rating), *key);
}

std::expected<void, SourceDbError> set_wav_file_locked(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       bool locked) {
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  return update_wav_file_single_row(batch, "UPDATE wav_files SET locked = ?1 WHERE path = ?2", locked ? 1 : 0, *key);
}

std::expected<void, SourceDbError> set_wav_file_collection(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                           std::optional<std::uint8_t> slot) {
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  // No slot writes NULL, which reads back as no collection.
  if (!slot) return update_wav_file_single_row(batch, "UPDATE wav_files SET collection = NULL WHERE path = ?1", *key);
  return update_wav_file_single_row(batch, "UPDATE wav_files SET collection = ?1 WHERE path = ?2",
                                    static_cast<std::int64_t>(*slot), *key);
}

std::expected<SourceTag, SourceDbError> add_wav_file_tag(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                         std::string_view label) {
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  auto& c = batch.connection();
  if (auto r = wav_row_exists(c, *key); !r) return std::unexpected(r.error());
  auto tag = upsert_source_tag(c, label);
  if (!tag) return std::unexpected(tag.error());
  // A link that already exists is left alone, so adding the same tag twice succeeds and returns
  // it.
  if (auto r = run(c, true, "INSERT OR IGNORE INTO wav_file_tags (path, tag_id) VALUES (?1, ?2)", *key, tag->id);
      !r) {
    return std::unexpected(r.error());
  }
  return tag;
}

std::expected<bool, SourceDbError> remove_wav_file_tag(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       std::string_view label) {
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  auto& c = batch.connection();
  if (auto r = wav_row_exists(c, *key); !r) return std::unexpected(r.error());
  auto normalized = normalize_tag_label(label);
  if (!normalized) return std::unexpected(normalized.error());
  // An unknown tag makes the subquery NULL, which matches no link, so the call returns false
  // without an error.
  auto removed = run(c, true,
                     "DELETE FROM wav_file_tags WHERE path = ?1 AND tag_id = ( SELECT id FROM source_tags WHERE "
                     "normalized_text = ?2 )",
                     *key, normalized->normalized_text);
  if (!removed) return std::unexpected(removed.error());
  return *removed > 0;
}

std::expected<void, SourceDbError> commit_source_write_batch(SourceWriteBatch batch) {
  auto& c = batch.connection();
  if (auto r = bump_metadata_counter(c, "revision"); !r) return r;  // dropped: rolled back
  // The path counter moves only when ensure_wav_file_row ran in this batch.
  if (batch.paths_changed_) {
    if (auto r = bump_metadata_counter(c, "wav_paths_revision_v1"); !r) return r;
  }
  if (auto r = batch.transaction_.commit(); !r) return std::unexpected(mapped(r.error()));
  // Runs after the commit, outside the transaction, and nothing from it changes the returned
  // result.
  sqlite_wal::run_wal_checkpoint_policy(batch.db_path_, "source_db", batch.role_label_);
  return {};
}

}  // namespace ombrel_library::sample_sources::db
