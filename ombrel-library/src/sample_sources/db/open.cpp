#include "sample_sources/db/open.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "sample_sources/db/schema.h"
#include "sample_sources/db/telemetry.h"
#include "sqlite_ext/load.h"
#include "support/slog.h"
#include "support/utf8_text.h"

namespace ombrel_library::sample_sources::db {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// WAL journal, NORMAL sync, foreign keys, a 5000 ms busy timeout and in-memory temp tables; a
// negative cache_size counts KiB (about 32 MB), and mmap_size 134217728 is 128 MiB.
constexpr std::string_view kReadWritePragmaBatchText =
    "PRAGMA journal_mode=WAL;\n"
    "             PRAGMA synchronous = NORMAL;\n"
    "             PRAGMA foreign_keys=ON;\n"
    "             PRAGMA busy_timeout=5000;\n"
    "             PRAGMA temp_store=MEMORY;\n"
    "             PRAGMA cache_size=-32000;\n"
    "             PRAGMA mmap_size=134217728;";
// The WAL checkpoints every 4096 pages, and its file is cut back to 67108864 bytes (64 MiB) after
// a checkpoint.
constexpr std::string_view kWalPragmaBatchText =
    "PRAGMA wal_autocheckpoint=4096;\n"
    "                 PRAGMA journal_size_limit=67108864;";
// The read-write batch without journal_mode and synchronous.
constexpr std::string_view kReadOnlyPragmaBatchText =
    "PRAGMA foreign_keys=ON;\n"
    "             PRAGMA busy_timeout=5000;\n"
    "             PRAGMA temp_store=MEMORY;\n"
    "             PRAGMA cache_size=-32000;\n"
    "             PRAGMA mmap_size=134217728;";
// These lengths count every byte of the texts, including the spaces inside them, so any edit to a
// batch, even of whitespace, stops compiling until its count is updated.
static_assert(kReadWritePragmaBatchText.size() == 261);
static_assert(kWalPragmaBatchText.size() == 84);
static_assert(kReadOnlyPragmaBatchText.size() == 181);

const std::string_view kReadWritePragmaBatch = kReadWritePragmaBatchText;
const std::string_view kWalPragmaBatch = kWalPragmaBatchText;
const std::string_view kReadOnlyPragmaBatch = kReadOnlyPragmaBatchText;

namespace {

constexpr std::string_view kDbTarget = "ombrel_library::sample_sources::db";

SourceDbError mapped(const sqlite::Error& e) { return map_sqlite_error(e); }

// A missing or failing extension never fails the open; it is only logged at debug level.
void load_extension(sqlite::Connection& connection) {
  if (auto r = sqlite_ext::load_sqlite_extension(connection); !r) {
    slog::debug(kDbTarget, "SQLite extension not loaded: " + r.error().display(), {});
  }
}

// The error_code overloads never throw: any filesystem error reads as false, and a dangling link
// counts as not existing.
bool exists_following_links(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool directory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Appends to the whole file name, unlike replace_extension: "/r/.ombrel.db" with "-wal" gives
// "/r/.ombrel.db-wal".
fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// An unset variable or one whose value is not valid UTF-8 both read as absent.
std::optional<std::string> env_text(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw) return std::nullopt;
  std::string value(raw);
  if (!support::utf8::is_valid(value)) return std::nullopt;
  return value;
}

std::chrono::nanoseconds since(Clock::time_point start) { return Clock::now() - start; }

}  // namespace

std::string_view source_db_role_label(SourceDbRole role) {
  switch (role) {
    case SourceDbRole::UiRead: return "ui_read";
    case SourceDbRole::JobWorker: return "job_worker";
    case SourceDbRole::UserMetadataWrite: return "user_metadata_write";
    case SourceDbRole::Maintenance: return "maintenance";
  }
  // Reached only by a value outside the four enumerators.
  return "ui_read";
}

std::expected<void, SourceDbError> open_source_db_read_write_connection(sqlite::Connection& connection) {
  if (auto r = connection.execute_batch(kReadWritePragmaBatch); !r) return std::unexpected(mapped(r.error()));
  if (auto r = connection.execute_batch(kWalPragmaBatch); !r) return std::unexpected(mapped(r.error()));
  if (auto r = connection.pragma_update("wal_autocheckpoint", 4096); !r) return std::unexpected(mapped(r.error()));
  if (auto r = connection.pragma_update("journal_size_limit", 67108864); !r) {
    return std::unexpected(mapped(r.error()));
  }
  load_extension(connection);
  return {};
}

std::expected<void, SourceDbError> open_source_db_read_only_connection(sqlite::Connection& connection) {
  if (auto r = connection.execute_batch(kReadOnlyPragmaBatch); !r) return std::unexpected(mapped(r.error()));
  load_extension(connection);
  return {};
}

// When neither file is a regular file this still returns the current name, which the read-only
// open then reports as missing.
fs::path source_db_file_path(const fs::path& root) {
  const fs::path current = root / kSourceDbFileName;
  if (regular_file(current)) return current;
  const fs::path legacy = root / kLegacySourceDbFileName;
  if (regular_file(legacy)) return legacy;
  return current;
}

// Nothing moves when the current name already exists or no legacy file exists; either way the
// current path is returned.
std::expected<fs::path, SourceDbError> migrate_legacy_source_db_file(const fs::path& root) {
  const fs::path current = root / kSourceDbFileName;
  if (exists_following_links(current)) return current;
  const fs::path legacy = root / kLegacySourceDbFileName;
  if (!exists_following_links(legacy)) return current;

  static constexpr std::array<std::string_view, 2> kSuffixes = {"-wal", "-shm"};
  // Side files of an earlier current database that the legacy file's own side
  // files will not replace would otherwise be taken for the renamed
  // database's log: SQLite could replay a foreign log into it.
  for (std::string_view suffix : kSuffixes) {
    // A legacy side file will be renamed over this one, so a stale file is deleted only when the
    // legacy file has no side file of that suffix.
    const fs::path stale = with_suffix(current, suffix);
    if (exists_following_links(with_suffix(legacy, suffix))) continue;
    std::error_code ec;
    // symlink_status rather than exists, so that a dangling link at the stale name is removed as
    // well.
    const auto status = fs::symlink_status(stale, ec);
    if (ec || !fs::exists(status)) continue;
    // remove returns false without an error when there was nothing to remove; only a set error
    // fails the move.
    if (!fs::remove(stale, ec) && ec) return std::unexpected(SourceDbError::migration_failed(stale, current, ec));
  }

  std::error_code ec;
  // The database itself moves first and its side files after it, each one only when present.
  fs::rename(legacy, current, ec);
  if (ec) return std::unexpected(SourceDbError::migration_failed(legacy, current, ec));
  for (std::string_view suffix : kSuffixes) {
    const fs::path side = with_suffix(legacy, suffix);
    if (!exists_following_links(side)) continue;
    const fs::path target = with_suffix(current, suffix);
    fs::rename(side, target, ec);
    if (ec) return std::unexpected(SourceDbError::migration_failed(side, target, ec));
  }
  return current;
}

std::expected<void, SourceDbError> ensure_db_parent_dir(const fs::path& db_path) {
  const fs::path parent = db_path.parent_path();
  // A bare file name has no folder to create, and an existing parent is accepted as it is.
  if (parent.empty()) return {};
  if (exists_following_links(parent)) return {};
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(SourceDbError::write_failed(parent, ec));
  return {};
}

bool is_user_library_like_path(const fs::path& root) {
  // The home folder comes from HOME, else HOMEDRIVE joined with HOMEPATH, else USERPROFILE.
  std::optional<std::string> home = env_text("HOME");
  if (!home) {
    const auto drive = env_text("HOMEDRIVE");
    const auto path = env_text("HOMEPATH");
    if (drive && path) {
      home = *drive + *path;
    } else {
      home = env_text("USERPROFILE");
    }
  }
  if (!home) return false;
  std::error_code ec;
  // Both paths are canonicalised, so links and relative parts cannot hide that the root lies below
  // the home folder; when either fails the root is not treated as a library.
  const fs::path canonical_home = fs::canonical(fs::path(*home), ec);
  if (ec) return false;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return false;

  auto r = canonical_root.begin();
  // The home folder must be a leading component-by-component prefix of the root.
  for (auto h = canonical_home.begin(); h != canonical_home.end(); ++h, ++r) {
    if (h->empty()) continue;
    if (r == canonical_root.end() || *r != *h) return false;
  }
  if (r == canonical_root.end()) return false;  // the home folder itself
  const std::string first = r->string();
  // Only the first component below home is checked, lowercased in ASCII: with home /home/a, root
  // /home/a/Downloads/kits gives "downloads" and is refused, while /home/a/samples is not.
  if (first.empty() || first == "." || first == ".." || first == "/") return false;
  std::string name = support::utf8::lossy(first);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kLibraries[] = {"music",    "video",     "videos",   "movies",
                                                    "desktop",  "download",  "downloads", "pictures",
                                                    "onedrive", "documents"};
  for (std::string_view library : kLibraries) {
    if (name == library) return true;
  }
  return false;
}

bool is_user_library_db_write_allowed() { return sqlite_ext::read_env_flag("OMBREL_ALLOW_USER_LIBRARY_DB_WRITE"); }

std::expected<SourceDb, SourceDbError> open_source_db_writable(const fs::path& root, bool allow_user_library_write,
                                                               bool purge_invalid_paths, std::string_view label) {
  // The checks before the first phase fail without telemetry, because the reporting lambda needs
  // the resolved database path.
  const auto start = Clock::now();
  if (!directory(root)) return std::unexpected(SourceDbError::source_not_directory(root));
  const bool user_library = is_user_library_like_path(root);
  if (!allow_user_library_write && user_library) return std::unexpected(SourceDbError::user_library_refused(root));
  auto db_path = migrate_legacy_source_db_file(root);
  if (!db_path) return std::unexpected(db_path.error());
  if (auto r = ensure_db_parent_dir(*db_path); !r) return std::unexpected(r.error());

  // Reports the failed phase and the open's total with the error, then returns the error.
  auto fail = [&](std::string_view phase, Clock::time_point phase_start, SourceDbError error) {
    report_source_db_open_phase(root, *db_path, label, phase, false, since(phase_start), &error);
    report_source_db_open_total(root, *db_path, label, false, since(start), &error);
    return std::unexpected(std::move(error));
  };

  auto phase_start = Clock::now();
  // kOpenCreate makes a new empty database when the file does not exist yet.
  auto connection = sqlite::Connection::open(*db_path, sqlite::kOpenReadWrite | sqlite::kOpenCreate);
  if (!connection) return fail("connect", phase_start, SourceDbError::query_failed(connection.error()));
  report_source_db_open_phase(root, *db_path, label, "connect", false, since(phase_start), nullptr);

  SourceDb db{*db_path, root, std::move(*connection), label};

  phase_start = Clock::now();
  if (auto r = open_source_db_read_write_connection(db.connection); !r) return fail("pragmas", phase_start, r.error());
  report_source_db_open_phase(root, *db_path, label, "pragmas", false, since(phase_start), nullptr);

  phase_start = Clock::now();
  // purge_invalid_paths is true only for the Maintenance role.
  if (auto r = ensure_source_db_schema(db.connection, purge_invalid_paths); !r) {
    return fail("schema", phase_start, r.error());
  }
  report_source_db_open_phase(root, *db_path, label, "schema", false, since(phase_start), nullptr);

  report_source_db_open_total(root, *db_path, label, false, since(start), nullptr);
  return db;
}

// No library check, no legacy move and no file creation: a read-only open only finds an existing
// file.
std::expected<SourceDb, SourceDbError> open_source_db_read_only(const fs::path& root, SourceDbRole role) {
  const auto start = Clock::now();
  const std::string_view label = source_db_role_label(role);
  if (!directory(root)) return std::unexpected(SourceDbError::source_not_directory(root));
  const fs::path db_path = source_db_file_path(root);
  if (!regular_file(db_path)) return std::unexpected(SourceDbError::read_only_missing_file(db_path));

  auto fail = [&](std::string_view phase, Clock::time_point phase_start, SourceDbError error) {
    report_source_db_open_phase(root, db_path, label, phase, true, since(phase_start), &error);
    report_source_db_open_total(root, db_path, label, true, since(start), &error);
    return std::unexpected(std::move(error));
  };

  auto phase_start = Clock::now();
  // Opened without kOpenCreate, so a file that vanishes after the check fails in the connect
  // phase.
  auto connection = sqlite::Connection::open(db_path, sqlite::kOpenReadOnly);
  if (!connection) return fail("connect", phase_start, SourceDbError::query_failed(connection.error()));
  report_source_db_open_phase(root, db_path, label, "connect", true, since(phase_start), nullptr);

  SourceDb db{db_path, root, std::move(*connection), label};

  phase_start = Clock::now();
  if (auto r = open_source_db_read_only_connection(db.connection); !r) return fail("pragmas", phase_start, r.error());
  report_source_db_open_phase(root, db_path, label, "pragmas", true, since(phase_start), nullptr);

  report_source_db_open_total(root, db_path, label, true, since(start), nullptr);
  return db;
}

std::expected<SourceDb, SourceDbError> open_source_db_for_role(const fs::path& root, bool allow_user_library_write,
                                                               SourceDbRole role) {
  // UiRead is the only read-only role, and it ignores allow_user_library_write; among the writable
  // roles only Maintenance purges invalid paths.
  switch (role) {
    case SourceDbRole::UiRead:
      return open_source_db_read_only(root, SourceDbRole::UiRead);
    case SourceDbRole::JobWorker:
    case SourceDbRole::UserMetadataWrite:
      return open_source_db_writable(root, allow_user_library_write, false, source_db_role_label(role));
    case SourceDbRole::Maintenance:
      return open_source_db_writable(root, allow_user_library_write, true, source_db_role_label(role));
  }
  // Reached only by a value outside the four enumerators, which opens read-only like UiRead.
  return open_source_db_read_only(root, SourceDbRole::UiRead);
}

}  // namespace ombrel_library::sample_sources::db
