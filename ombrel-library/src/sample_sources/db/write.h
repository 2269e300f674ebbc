// Write batches: everything one user action records about samples, stored
// in one "BEGIN IMMEDIATE" transaction that ends with the revision counters,
// the commit and the WAL checkpoint policy. A batch dropped without a
// successful commit is rolled back.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sample_sources/db/errors.h"
#include "sample_sources/db/open.h"
#include "sqlite/connection.h"

namespace ombrel_library::sample_sources::db {

// What an upsert does with `content_hash` of an existing row (bound as the number).
enum class ContentHashUpdateKind : std::uint8_t { Keep = 0, Clear = 1, Set = 2 };
struct ContentHashUpdate {
  ContentHashUpdateKind kind = ContentHashUpdateKind::Keep;
  std::string text;  // Set only
};

struct WavFileUpsert {
  ContentHashUpdate content_hash;
  std::filesystem::path path;
  std::uint64_t file_size = 0;
  std::int64_t modified_ns = 0;
  std::optional<std::int8_t> rating;
  bool missing = false;
};

struct SourceTag {
  std::int64_t id = 0;
  std::string display_label;
  std::string normalized_text;

  friend bool operator==(const SourceTag&, const SourceTag&) = default;
};

// Borrows its SourceDb: nothing else may use the handle until the batch is
// committed or dropped.
class SourceWriteBatch {
 public:
  SourceWriteBatch(SourceWriteBatch&&) noexcept = default;
  SourceWriteBatch& operator=(SourceWriteBatch&&) = delete;
  ~SourceWriteBatch() = default;  // the transaction guard rolls back

  const std::filesystem::path& db_path() const { return db_path_; }
  std::string_view role_label() const { return role_label_; }
  bool paths_changed() const { return paths_changed_; }
  sqlite::Connection& connection() const { return transaction_.connection(); }

 private:
  friend std::expected<SourceWriteBatch, SourceDbError> begin_source_write_batch(SourceDb& db);
  friend std::expected<void, SourceDbError> ensure_wav_file_row(SourceWriteBatch&, const std::filesystem::path&,
                                                                std::uint64_t, std::int64_t);
  friend std::expected<void, SourceDbError> commit_source_write_batch(SourceWriteBatch batch);
  SourceWriteBatch(std::filesystem::path db_path, std::string_view role_label, sqlite::Transaction transaction)
      : db_path_(std::move(db_path)), role_label_(role_label), transaction_(std::move(transaction)) {}

  std::filesystem::path db_path_;
  std::string_view role_label_;
  sqlite::Transaction transaction_;
  bool paths_changed_ = false;
};

std::expected<SourceWriteBatch, SourceDbError> begin_source_write_batch(SourceDb& db);

// Makes sure the file has a row with this size and time: a new row starts
// unrated and unlocked; of an existing row only size, time, `missing`
// (cleared) and `extension` change, and `content_hash` is cleared when the
// size or time differs from the stored one. Also drops a pending rename.
std::expected<void, SourceDbError> ensure_wav_file_row(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       std::uint64_t file_size, std::int64_t modified_ns);
std::expected<void, SourceDbError> upsert_wav_file(SourceWriteBatch& batch, const WavFileUpsert& upsert);

// The setters change exactly one existing row (else UnexpectedResult).
std::expected<void, SourceDbError> set_wav_file_rating(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       std::int8_t rating);
std::expected<void, SourceDbError> set_wav_file_locked(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       bool locked);
std::expected<void, SourceDbError> set_wav_file_collection(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                           std::optional<std::uint8_t> slot);

// Links the file to the tag of the label, creating the tag when needed.
std::expected<SourceTag, SourceDbError> add_wav_file_tag(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                         std::string_view label);
// True when a link of the file was removed; the tag itself stays.
std::expected<bool, SourceDbError> remove_wav_file_tag(SourceWriteBatch& batch, const std::filesystem::path& path,
                                                       std::string_view label);

// Bumps the counters, commits, then runs the WAL checkpoint policy.
std::expected<void, SourceDbError> commit_source_write_batch(SourceWriteBatch batch);

}  // namespace ombrel_library::sample_sources::db
