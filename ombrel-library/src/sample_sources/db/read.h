// The read side of a source database: sample rows with their tag labels,
// the collection slot of one file, sound types and rating clamps.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_sources/db/errors.h"
#include "sample_sources/db/open.h"
#include "sqlite/statement.h"

namespace ombrel_library::sample_sources::db {

enum class SoundType : std::uint8_t {
  Kick, Snare, Clap, Hat, Perc, Tom, Rim, Bass, Sub, Chord, Stab, Pad, Lead, Arp, Seq, Vocal, Fx, Texture,
  None,
};

struct WavRow {
  std::filesystem::path path;  // relative to the source root
  std::int64_t file_size = 0;
  std::int64_t modified_ns = 0;
  std::optional<std::string> content_hash;
  std::int8_t rating = 0;  // -3..3
  bool looped = false;
  SoundType sound_type = SoundType::None;
  bool locked = false;
  bool missing = false;
  std::optional<std::int64_t> last_played_at;
  std::optional<std::string> user_tag;
  bool tag_named = false;
  std::vector<std::string> normal_tags;  // display labels, sorted

  friend bool operator==(const WavRow&, const WavRow&) = default;
};

inline constexpr std::string_view kSkipInvalidRowMessage = "Skipping wav row with invalid relative path";
inline constexpr std::string_view kDecodeTarget = "ombrel_library::sample_sources::db::read::decode";

// Every listed row (extension "wav") in key order; rows with invalid keys are
// left out with one warning each. The rows and the tag labels are read in two
// ordered passes and merged; the result is the one of query_wav_rows with
// wav_rows_statement(), to which it falls back when a label is not plain text.
std::expected<std::vector<WavRow>, SourceDbError> list_wav_rows(SourceDb& db);

// The listing as one statement, labels from a subquery per row.
std::string wav_rows_statement();

// The collection slot 0..5 of a file, none for non-WAV paths, missing rows,
// NULL and values out of range.
std::expected<std::optional<std::uint8_t>, SourceDbError> read_wav_collection(SourceDb& db,
                                                                             const std::filesystem::path& path);

// What a folder walk merges into its file rows from one listed row.
struct WavRowFlags {
  std::filesystem::path path;  // relative to the source root
  bool locked = false;
  std::int8_t rating = 0;  // -3..3
  std::optional<std::uint8_t> collection;

  friend bool operator==(const WavRowFlags&, const WavRowFlags&) = default;
};

// The rows of list_wav_rows (the same keys skipped) with their locked flag,
// rating and collection slot, in one statement and in table order (walking
// the key index would cost a table seek per row): the slot follows
// read_wav_collection (0..5; anything else, NULL, a value that is not an
// integer or a missing column gives none).
std::expected<std::vector<WavRowFlags>, SourceDbError> list_wav_row_flags(SourceDb& db);

// The stored name of a sound type ("kick", ...); "" for None.
std::string_view sound_type_text(SoundType type);
// Trimmed text compared byte for byte with the names ("SEQ" also gives Seq).
SoundType parse_sound_type(std::string_view text);
std::int8_t clamp_rating(std::int8_t rating);

// Runs a parameterless statement and decodes its rows.
// `capacity_hint` only sizes the result vector.
std::expected<std::vector<WavRow>, SourceDbError> query_wav_rows(SourceDb& db, std::string_view sql,
                                                                 std::string_view skip_message,
                                                                 std::size_t capacity_hint = 0);
// One row of the listing statement, or none when its key is invalid.
std::expected<std::optional<WavRow>, SourceDbError> decode_wav_row(const sqlite::Statement& row,
                                                                   std::string_view skip_message);
std::expected<std::optional<std::filesystem::path>, SourceDbError> decode_wav_row_path(const sqlite::Statement& row,
                                                                                       std::string_view skip_message);
// A JSON array of strings; anything else gives an empty list.
std::vector<std::string> parse_normal_tags(std::string_view text);

}  // namespace ombrel_library::sample_sources::db
