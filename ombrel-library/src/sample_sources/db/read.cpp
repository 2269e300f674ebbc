#include "sample_sources/db/read.h"

#include <array>

#include "sample_sources/db/keys.h"
#include "sample_sources/db/migrations.h"
#include "sample_sources/db/text.h"
#include "support/json.h"
#include "support/utf8_text.h"
#include "support/slog.h"

namespace ombrel_library::sample_sources::db {

namespace {

constexpr std::array<std::string_view, 18> kSoundTypeNames = {
    "kick", "snare", "clap", "hat", "perc", "tom", "rim", "bass", "sub",
    "chord", "stab", "pad", "lead", "arp", "seq", "vocal", "fx", "texture",
};

constexpr std::string_view kFieldColumns =
    "path, file_size, modified_ns, content_hash, tag, looped, sound_type, locked, missing, last_played_at, "
    "user_tag, tag_named";
constexpr std::string_view kTagsColumn =
    "( SELECT json_group_array(display_label) FROM ( SELECT st.display_label FROM "
    "source_tags st JOIN wav_file_tags wft ON wft.tag_id = st.id WHERE wft.path = wav_files.path ORDER BY "
    "st.display_label COLLATE NOCASE ASC, st.normalized_text ASC ) ) AS normal_tags";

SourceDbError mapped(const sqlite::Error& e) { return map_sqlite_error(e); }

std::expected<bool, SourceDbError> flag(const sqlite::Statement& row, int index) {
  auto v = row.get_int64(index);
  if (!v) return std::unexpected(mapped(v.error()));
  return *v != 0;
}

}  // namespace

std::string_view sound_type_text(SoundType type) {
  const auto i = static_cast<std::size_t>(type);
  return i < kSoundTypeNames.size() ? kSoundTypeNames[i] : std::string_view();
}

SoundType parse_sound_type(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed == "SEQ") return SoundType::Seq;
  for (std::size_t i = 0; i < kSoundTypeNames.size(); ++i) {
    if (trimmed == kSoundTypeNames[i]) return static_cast<SoundType>(i);
  }
  return SoundType::None;
}

std::int8_t clamp_rating(std::int8_t rating) {
  if (rating < -3) return -3;
  if (rating > 3) return 3;
  return rating;
}

std::string wav_rows_statement() {
  return "SELECT " + std::string(kFieldColumns) + ", " + std::string(kTagsColumn) + "\n             FROM wav_files\n             WHERE " +
         supported_extension_filter() + "\n             ORDER BY path ASC";
}

std::expected<std::optional<std::filesystem::path>, SourceDbError> decode_wav_row_path(const sqlite::Statement& row,
                                                                                       std::string_view skip_message) {
  auto raw = row.get_raw_text(0);
  if (!raw) return std::unexpected(mapped(raw.error()));
  if (!support::utf8::is_valid(*raw)) {
    return std::unexpected(mapped(sqlite::layer_error(sqlite::ErrorKind::InvalidUtf8, "Invalid UTF-8 text at index: 0")));
  }
  auto checked = check_relative_path(std::filesystem::path(std::string(*raw)));
  if (!checked) {
    slog::warn(kDecodeTarget, std::string(skip_message) + ": " + std::string(*raw) + " (" +
                                  source_db_error_display(checked.error()) + ")", {});
    return std::optional<std::filesystem::path>();
  }
  return std::optional<std::filesystem::path>(std::move(*checked));
}

namespace {

// Columns 1..11 of a listing row into `out` (the path is read by the caller).
std::expected<void, SourceDbError> decode_wav_row_fields(const sqlite::Statement& row, WavRow& out) {
  auto file_size = row.get_int64(1);
  if (!file_size) return std::unexpected(mapped(file_size.error()));
  out.file_size = *file_size;
  auto modified = row.get_int64(2);
  if (!modified) return std::unexpected(mapped(modified.error()));
  out.modified_ns = *modified;
  auto hash = row.get_optional_text(3);
  if (!hash) return std::unexpected(mapped(hash.error()));
  out.content_hash = std::move(*hash);
  auto tag = row.get_int64(4);
  if (!tag) return std::unexpected(mapped(tag.error()));
  out.rating = static_cast<std::int8_t>(*tag < -3 ? -3 : (*tag > 3 ? 3 : *tag));
  auto looped = flag(row, 5);
  if (!looped) return std::unexpected(looped.error());
  out.looped = *looped;
  if (row.column_type(6) != sqlite::ColumnType::Null) {
    // Only the name matters here: read in place instead of copied out.
    auto sound = row.get_raw_text(6);
    if (!sound) return std::unexpected(mapped(sound.error()));
    if (!support::utf8::is_valid(*sound)) {
      return std::unexpected(
          mapped(sqlite::layer_error(sqlite::ErrorKind::InvalidUtf8, "Invalid UTF-8 text at index: 6")));
    }
    out.sound_type = parse_sound_type(*sound);
  }
  auto locked = flag(row, 7);
  if (!locked) return std::unexpected(locked.error());
  out.locked = *locked;
  auto missing = flag(row, 8);
  if (!missing) return std::unexpected(missing.error());
  out.missing = *missing;
  auto played = row.get_optional_int64(9);
  if (!played) return std::unexpected(mapped(played.error()));
  out.last_played_at = *played;
  auto user_tag = row.get_optional_text(10);
  if (!user_tag) return std::unexpected(mapped(user_tag.error()));
  out.user_tag = std::move(*user_tag);
  auto named = flag(row, 11);
  if (!named) return std::unexpected(named.error());
  out.tag_named = *named;
  return {};
}

}  // namespace

std::expected<std::optional<WavRow>, SourceDbError> decode_wav_row(const sqlite::Statement& row,
                                                                   std::string_view skip_message) {
  auto path = decode_wav_row_path(row, skip_message);
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::optional<WavRow>();

  WavRow out;
  out.path = std::move(**path);
  if (auto fields = decode_wav_row_fields(row, out); !fields) return std::unexpected(fields.error());
  auto tags = row.get_optional_text(12);
  if (!tags) return std::unexpected(mapped(tags.error()));
  if (*tags) out.normal_tags = parse_normal_tags(**tags);
  return std::optional<WavRow>(std::move(out));
}

std::vector<std::string> parse_normal_tags(std::string_view text) {
  if (text == "[]") return {};  // most rows carry no tag
  auto doc = support::json::parse(text, {.max_depth = 128});
  if (!doc) return {};
  const support::json::Array* array = doc->as_array();
  if (!array) return {};
  std::vector<std::string> labels;
  labels.reserve(array->size());
  for (const auto& element : *array) {
    const std::string* label = element.as_string();
    if (!label) return {};
    labels.push_back(*label);
  }
  return labels;
}

std::expected<std::vector<WavRow>, SourceDbError> query_wav_rows(SourceDb& db, std::string_view sql,
                                                                 std::string_view skip_message,
                                                                 std::size_t capacity_hint) {
  auto stmt = db.connection.prepare(sql);
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto p = stmt->expect_parameter_count(0); !p) return std::unexpected(SourceDbError::query_failed(p.error()));
  std::vector<WavRow> rows;
  rows.reserve(capacity_hint);
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(mapped(more.error()));
    if (!*more) break;
    auto row = decode_wav_row(*stmt, skip_message);
    if (!row) return std::unexpected(row.error());
    if (*row) rows.push_back(std::move(**row));
  }
  return rows;
}

namespace {

// The listing's columns 0..11: the listing statement without its per-row tag
// subquery.
std::string wav_row_fields_statement() {
  return "SELECT " + std::string(kFieldColumns) + "\n             FROM wav_files\n             WHERE " +
         supported_extension_filter() + "\n             ORDER BY path ASC";
}

// Every tag link with its label, in key order (the order of wav_file_tags'
// primary key) and within one key in the listing's label order.
constexpr std::string_view kTagLinksStatement =
    "SELECT wft.path, st.display_label FROM wav_file_tags wft JOIN source_tags st ON st.id = wft.tag_id "
    "ORDER BY wft.path ASC, st.display_label COLLATE NOCASE ASC, st.normalized_text ASC";

// A label the tag pass may hand over as it is: text whose JSON round trip
// through the listing statement's subquery and parse_normal_tags gives it
// back unchanged. Other labels (not text, invalid UTF-8, control characters)
// are rare; a file holding one is listed by the one statement itself, which
// keeps its exact result, errors included.
bool is_plain_label(const sqlite::Statement& links) {
  if (links.column_type(1) != sqlite::ColumnType::Text) return false;
  auto label = links.get_raw_text(1);
  if (!label || !support::utf8::is_valid(*label)) return false;
  for (const char c : *label) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

struct KeyLabels {
  std::string key;
  std::vector<std::string> labels;
};

// The labels of every key with a tag link, keys in ascending byte order; none
// when a label is not plain.
std::expected<std::optional<std::vector<KeyLabels>>, SourceDbError> read_tag_links(SourceDb& db) {
  using Result = std::optional<std::vector<KeyLabels>>;
  auto links = db.connection.prepare_cached(kTagLinksStatement);
  if (!links) return std::unexpected(mapped(links.error()));
  std::vector<KeyLabels> keys;
  for (;;) {
    auto more = links->step();
    if (!more) return std::unexpected(mapped(more.error()));
    if (!*more) break;
    // A key of another storage class matches no listed key.
    if (links->column_type(0) != sqlite::ColumnType::Text) continue;
    if (!is_plain_label(*links)) return Result();
    const std::string_view key = *links->get_raw_text(0);
    if (keys.empty() || keys.back().key != key) keys.push_back({std::string(key), {}});
    keys.back().labels.emplace_back(*links->get_raw_text(1));
  }
  return Result(std::move(keys));
}

}  // namespace

std::expected<std::vector<WavRow>, SourceDbError> list_wav_rows(SourceDb& db) {
  // Sizing the result up front saves growing (and first touching) a large
  // vector several times over; a count that is already stale only costs
  // capacity.
  std::size_t hint = 0;
  if (auto count = db.connection.query_int64("SELECT count(*) FROM wav_files WHERE " + supported_extension_filter());
      count && *count > 0) {
    hint = static_cast<std::size_t>(*count);
  }
  // The labels come from one ordered pass over the tag links, merged in here,
  // instead of a subquery per row: most rows carry no tag, and the subquery's
  // lookup, its JSON text and the parse were close to half the listing's time.
  auto fields = db.connection.prepare_cached(wav_row_fields_statement());
  if (!fields) return std::unexpected(mapped(fields.error()));
  // The listing steps first, so that the tag pass runs inside its read
  // transaction and both see the same state of the file.
  auto more = fields->step();
  if (!more) return std::unexpected(mapped(more.error()));
  auto tags = read_tag_links(db);
  if (!tags) return std::unexpected(tags.error());
  if (!*tags) return query_wav_rows(db, wav_rows_statement(), kSkipInvalidRowMessage, hint);

  std::vector<WavRow> rows;
  rows.reserve(hint);
  auto next_tags = (*tags)->begin();
  const auto tags_end = (*tags)->end();
  for (;; more = fields->step()) {
    if (!more) return std::unexpected(mapped(more.error()));
    if (!*more) break;
    std::vector<std::string> labels;
    if (fields->column_type(0) == sqlite::ColumnType::Text) {
      // Both sides come in ascending byte order of the key.
      const std::string_view key = *fields->get_raw_text(0);
      while (next_tags != tags_end && std::string_view(next_tags->key) < key) ++next_tags;
      if (next_tags != tags_end && next_tags->key == key) labels = std::move(next_tags->labels);
    }
    auto path = decode_wav_row_path(*fields, kSkipInvalidRowMessage);
    if (!path) return std::unexpected(path.error());
    if (!*path) continue;
    WavRow& row = rows.emplace_back();
    row.path = std::move(**path);
    if (auto decoded = decode_wav_row_fields(*fields, row); !decoded) return std::unexpected(decoded.error());
    row.normal_tags = std::move(labels);
  }
  return rows;
}

std::expected<std::optional<std::uint8_t>, SourceDbError> read_wav_collection(SourceDb& db,
                                                                             const std::filesystem::path& path) {
  using Result = std::optional<std::uint8_t>;
  auto key = wav_key_if_wav_extension(path);
  if (!key) return std::unexpected(key.error());
  if (!*key) return Result();
  auto has_column = has_collection_column(db.connection);
  if (!has_column) return std::unexpected(has_column.error());
  if (!*has_column) return Result();
  auto stmt = db.connection.prepare("SELECT collection FROM wav_files WHERE path = ?1");
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  if (auto b = stmt->bind_all(**key); !b) return std::unexpected(mapped(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(mapped(row.error()));
  if (!*row) return Result();
  auto value = stmt->get_optional_int64(0);
  if (!value) return std::unexpected(mapped(value.error()));
  if (!*value) return Result();
  if (static_cast<std::uint64_t>(**value) <= 5u) return Result(static_cast<std::uint8_t>(**value));
  return Result();
}

std::expected<std::vector<WavRowFlags>, SourceDbError> list_wav_row_flags(SourceDb& db) {
  // A collection column that cannot be looked up counts as missing, as it
  // does for read_wav_collection's callers.
  const auto has_column = has_collection_column(db.connection);
  const bool with_collection = has_column && *has_column;
  const std::string sql = std::string("SELECT path, tag, locked, ") + (with_collection ? "collection" : "NULL") +
                          " FROM wav_files WHERE " + supported_extension_filter();
  auto stmt = db.connection.prepare(sql);
  if (!stmt) return std::unexpected(mapped(stmt.error()));
  std::vector<WavRowFlags> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(mapped(more.error()));
    if (!*more) break;
    auto path = decode_wav_row_path(*stmt, kSkipInvalidRowMessage);
    if (!path) return std::unexpected(path.error());
    if (!*path) continue;
    WavRowFlags row;
    row.path = std::move(**path);
    auto tag = stmt->get_int64(1);
    if (!tag) return std::unexpected(mapped(tag.error()));
    row.rating = static_cast<std::int8_t>(*tag < -3 ? -3 : (*tag > 3 ? 3 : *tag));
    auto locked = flag(*stmt, 2);
    if (!locked) return std::unexpected(locked.error());
    row.locked = *locked;
    if (stmt->column_type(3) == sqlite::ColumnType::Integer) {
      auto slot = stmt->get_int64(3);
      if (slot && static_cast<std::uint64_t>(*slot) <= 5u) row.collection = static_cast<std::uint8_t>(*slot);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace ombrel_library::sample_sources::db
