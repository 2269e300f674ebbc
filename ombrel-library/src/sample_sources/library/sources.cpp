/*
 * Keeps the stored list of sample sources and, beside it in the metadata table under
 * kKnownSourcesKey, a JSON list giving each normalised root the id it had at the last save.
 * load_library_sources reads the sources table in stored order. replace_library_state works inside
 * one IMMEDIATE transaction: it reads the mapping, rewrites the whole sources table with
 * sort_order taken from list position, merges each source into the mapping, sorts the mapping by
 * root and writes it back. Roots are matched and stored only through normalized_root_text, so
 * spellings that differ only in doubled or trailing separators or "." components share one entry.
 */
#include "sample_sources/library/sources.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "diagnostics/db_debug.h"
#include "sample_sources/library/library.h"
#include "sqlite/connection.h"
#include "support/json_write.h"
#include "support/utf8_text.h"

namespace ombrel_library::sample_sources::library {

namespace {

// Each stored entry is an object with the text fields root and source_id; parsing returns them in
// this order, so row[0] is the root and row[1] the id.
constexpr std::array<support::json::TextField, 2> kMappingFields{{{"root", "a string"}, {"source_id", "a string"}}};
constexpr support::json::TextRecord kMappingRecord{"KnownSourceMapping", kMappingFields};

std::unexpected<LibraryError> failed(const sqlite::Error& e) { return std::unexpected(LibraryError::query_failed(e)); }

// Emits a debug event only when the operation took at least kLibrarySlowThreshold; faster calls
// leave no trace.
void report_slow(std::string_view operation, LibraryClock::time_point started) {
  const auto elapsed = LibraryClock::now() - started;
  if (elapsed < kLibrarySlowThreshold) return;
  diagnostics::emit_db_debug_event({operation, "library", "slow", elapsed, std::nullopt});
}

}  // namespace

std::string library_path_text(const std::filesystem::path& path) { return support::utf8::lossy(path.native()); }

// Walks the components between slashes. For example, "/a//./b/./" gives "/a/b" and "./x/./y" gives
// "./x/y", while an empty path gives an empty string. A leading slash is written first, and an
// absolute path clears `first` so that no later "." survives.
std::string normalized_root_text(const std::filesystem::path& root) {
  const std::string& text = root.native();
  std::string out;
  bool first = true;
  if (!text.empty() && text.front() == '/') {
    out = "/";
    first = false;
  }
  bool need_separator = false;
  std::size_t pos = 0;
  // The loop runs through pos == size so that the component after the last slash is read; find
  // returns npos when no slash is left, and min clamps that to size.
  while (pos <= text.size()) {
    const std::size_t end = std::min(text.find('/', pos), text.size());
    const std::string_view part(text.data() + pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    // A "." is kept only as the first component of a relative path.
    const bool keep = part != "." || first;
    first = false;
    if (!keep) continue;
    if (need_separator) out.push_back('/');
    out += part;
    need_separator = true;
  }
  return support::utf8::lossy(out);
}

std::expected<std::vector<KnownSourceMapping>, support::json::Error> parse_known_source_mappings(
    std::string_view text) {
  auto rows = support::json::parse_text_record_list(text, kMappingRecord);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<KnownSourceMapping> out;
  out.reserve(rows->size());
  // A row is moved out of the parsed list field by field, in record order.
  for (auto& row : *rows) out.push_back({std::move(row[0]), std::move(row[1])});
  return out;
}

// Writes the entries in the given order as compact JSON. If append_string fails for any root or
// id, the partial text is dropped and that error is returned.
std::expected<std::string, support::json::Error> write_known_source_mappings(
    std::span<const KnownSourceMapping> mappings) {
  std::string out = "[";
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += "{\"root\":";
    if (auto r = support::json::append_string(out, mappings[i].root); !r) return std::unexpected(r.error());
    out += ",\"source_id\":";
    if (auto r = support::json::append_string(out, mappings[i].source_id); !r) return std::unexpected(r.error());
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

// Uses a linear search by root. If the list holds a root twice, only the first entry's id changes.
void upsert_known_source_mapping(std::vector<KnownSourceMapping>& mappings, const SampleSource& source) {
  std::string root = normalized_root_text(source.root);
  const auto found = std::ranges::find(mappings, root, &KnownSourceMapping::root);
  if (found != mappings.end()) {
    found->source_id = source.id;
  } else {
    mappings.push_back({std::move(root), source.id});
  }
}

std::expected<std::vector<SampleSource>, LibraryError> load_library_sources(LibraryDb& db) {
  const auto state_started = LibraryClock::now();
  const auto sources_started = state_started;
  std::vector<SampleSource> sources;
  {
    // The order is by sort_order, with ties broken by id, so the list keeps the order in which
    // replace_library_state wrote it.
    auto stmt = db.connection.prepare("SELECT id, root FROM sources ORDER BY sort_order ASC, id ASC");
    if (!stmt) return failed(stmt.error());
    while (true) {
      auto row = stmt->step();
      if (!row) return failed(row.error());
      // step yields false once the rows are exhausted.
      if (!*row) break;
      auto id = stmt->get_text(0);
      if (!id) return failed(id.error());
      auto root = stmt->get_text(1);
      if (!root) return failed(root.error());
      sources.push_back({std::move(*id), std::filesystem::path(std::move(*root))});
    }
    report_slow("library.load_sources", sources_started);
  }
  report_slow("library.load_state", state_started);
  return sources;
}

std::expected<std::vector<KnownSourceMapping>, LibraryError> read_known_source_mappings(LibraryDb& db) {
  auto stmt = db.connection.prepare("SELECT value FROM metadata WHERE key = ?1");
  if (!stmt) return failed(stmt.error());
  if (auto b = stmt->bind_text(1, kKnownSourcesKey); !b) return failed(b.error());
  auto row = stmt->step();
  if (!row) return failed(row.error());
  // When no metadata row exists yet, the mapping is empty rather than an error. A stored value
  // that fails to parse becomes a metadata_key_parse error that names the key.
  if (!*row) return std::vector<KnownSourceMapping>{};
  auto text = stmt->get_text(0);
  if (!text) return failed(text.error());
  auto mappings = parse_known_source_mappings(*text);
  if (!mappings) {
    return std::unexpected(LibraryError::metadata_key_parse(std::string(kKnownSourcesKey), mappings.error()));
  }
  return std::move(*mappings);
}

// The mapping is only ever added to or updated: roots of sources dropped from the list keep their
// last id. For example, with the stored mapping [/m→s1] and sources [s2 at "/m/", s3 at "/n"], the
// sources rows get sort_order 0 and 1, and the mapping becomes [/m→s2, /n→s3].
std::expected<void, LibraryError> replace_library_state(LibraryDb& db, std::span<const SampleSource> sources) {
  const auto started = LibraryClock::now();
  // IMMEDIATE takes the write lock before the mapping is read, so another
  // process cannot change it between our read and our write.
  auto tx = sqlite::Transaction::begin(db.connection, sqlite::TransactionBehavior::Immediate);
  if (!tx) return failed(tx.error());
  // Every early return below rolls the transaction back.
  auto mappings = read_known_source_mappings(db);
  if (!mappings) return std::unexpected(std::move(mappings.error()));
  // The table is emptied and refilled, so afterwards it holds exactly the given list; an empty
  // list leaves it empty.
  if (auto r = db.connection.execute_batch("DELETE FROM sources"); !r) return failed(r.error());
  if (!sources.empty()) {
    auto insert = db.connection.prepare("INSERT INTO sources (id, root, sort_order) VALUES (?1, ?2, ?3)");
    if (!insert) return failed(insert.error());
    for (std::size_t n = 0; n < sources.size(); ++n) {
      // A single prepared insert is reused for every row, reset before each new binding.
      insert->reset();
      if (auto b = insert->bind_all(std::string_view(sources[n].id), library_path_text(sources[n].root),
                                    static_cast<std::int64_t>(n));
          !b) {
        return failed(b.error());
      }
      if (auto r = insert->execute(); !r) return failed(r.error());
    }
  }
  for (const auto& source : sources) upsert_known_source_mapping(*mappings, source);
  // Sorting by root makes the stored JSON independent of source order. A stable sort keeps any
  // duplicate roots in their previous relative order.
  std::ranges::stable_sort(*mappings, {}, &KnownSourceMapping::root);
  auto json = write_known_source_mappings(*mappings);
  if (!json) return std::unexpected(LibraryError::metadata_parse(json.error()));
  // The upsert replaces the value of an existing key. SQLite accepts ON CONFLICT(key) only when
  // key carries a uniqueness constraint.
  if (auto r = db.connection.execute(
          "INSERT INTO metadata (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          kKnownSourcesKey, std::string_view(*json));
      !r) {
    return failed(r.error());
  }
  if (auto r = tx->commit(); !r) return failed(r.error());
  // Timing is reported only after a successful commit.
  report_library_timing("library.replace_state", started, nullptr);
  return {};
}

}  // namespace ombrel_library::sample_sources::library
