#include "sqlite_wal/checkpoint.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "support/slog.h"

namespace ombrel_library::sqlite_wal {

namespace {

std::uint64_t whole_ms(std::chrono::nanoseconds elapsed) {
  // Negative durations clamp to 0 and the rest truncates, e.g. 1,999,999 ns gives 1 ms.
  return elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count()) / 1'000'000u;
}

std::expected<WalCheckpointRow, sqlite::Error> checkpoint(const std::filesystem::path& db_path) {
  auto connection = sqlite::Connection::open(db_path, sqlite::kOpenReadWrite);
  if (!connection) return std::unexpected(connection.error());
  // The busy timeout lets the checkpoint wait up to 250 ms for locks held by other connections.
  if (auto r = connection->pragma_update("busy_timeout", kCheckpointBusyTimeout.count()); !r) {
    return std::unexpected(r.error());
  }
  auto statement = connection->prepare(kCheckpointStatement);
  if (!statement) return std::unexpected(statement.error());
  // statement is destroyed before connection at return, in reverse declaration order, which keeps
  // it from outliving its connection.
  return read_wal_checkpoint_row(*statement);
}

}  // namespace

bool WalCheckpointAttempts::try_begin(const std::filesystem::path& db_path, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = last_attempt_.find(db_path);
  if (it != last_attempt_.end()) {
    // duration_cast truncates, so 14.9 s counts as 14 and is refused while 15.0 s is allowed. The
    // time is recorded before the checkpoint runs, so a failed attempt also holds off the next
    // one.
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - it->second);
    if (whole_seconds < kMinAttemptSpacing) return false;
    it->second = now;
    return true;
  }
  last_attempt_.emplace(db_path, now);
  return true;
}

WalCheckpointAttempts& wal_checkpoint_attempts() {
  static WalCheckpointAttempts attempts;
  return attempts;
}

std::optional<std::uint64_t> wal_file_size(const std::filesystem::path& wal_path) {
  struct stat st {};
  if (::stat(wal_path.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.st_size);
  const int error = errno;
  // A missing file, or a missing directory in its path, is the normal no-WAL case and stays
  // silent.
  if (error == ENOENT || error == ENOTDIR) return std::nullopt;
  slog::debug(kTarget, "Could not read WAL file metadata",
              {{"wal_path", wal_path.string()}, {"error", std::error_code(error, std::system_category()).message()}});
  return std::nullopt;
}

std::expected<WalCheckpointRow, sqlite::Error> read_wal_checkpoint_row(sqlite::Statement& statement) {
  if (auto p = statement.expect_parameter_count(0); !p) return std::unexpected(p.error());
  auto row = statement.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(sqlite::layer_error(sqlite::ErrorKind::NoRows, "Query returned no rows"));
  WalCheckpointRow out;
  auto busy = statement.get_int64(0);
  if (!busy) return std::unexpected(busy.error());
  auto log = statement.get_int64(1);
  if (!log) return std::unexpected(log.error());
  auto done = statement.get_int64(2);
  if (!done) return std::unexpected(done.error());
  out.busy = *busy != 0;
  out.log_frames = *log;
  out.checkpointed_frames = *done;
  // The reset ends the run so the statement can be stepped again from the start.
  statement.reset();
  return out;
}

void report_wal_checkpoint(std::string_view database_kind, std::string_view role_label, std::uint64_t bytes_before,
                           std::uint64_t bytes_after, std::chrono::nanoseconds elapsed,
                           const std::expected<WalCheckpointRow, sqlite::Error>& outcome) {
  const std::uint64_t ms = whole_ms(elapsed);
  if (!outcome) {
    slog::warn(kTarget, "WAL checkpoint policy evaluation failed",
               {{"action", "wal_checkpoint"},
                {"database_kind", database_kind},
                {"role", role_label},
                {"wal_bytes_before", bytes_before},
                {"wal_bytes_after", bytes_after},
                {"elapsed_ms", ms},
                {"error", outcome.error().display()}});
    return;
  }
  slog::info(kTarget, "Evaluated WAL checkpoint policy",
             {{"action", "wal_checkpoint"},
              {"database_kind", database_kind},
              {"role", role_label},
              {"mode", "passive"},
              {"wal_bytes_before", bytes_before},
              {"wal_bytes_after", bytes_after},
              {"busy", outcome->busy},
              {"log_frames", outcome->log_frames},
              {"checkpointed_frames", outcome->checkpointed_frames},
              {"elapsed_ms", ms}});
  // Needs all three, e.g. not busy, 40 MiB left and 60 ms elapsed; the nanosecond elapsed compares
  // with the millisecond constant through chrono's conversion.
  if (!outcome->busy && bytes_after >= kLargeWalBytes && elapsed >= kSlowCheckpoint) {
    slog::info(kTarget, "Passive WAL checkpoint completed slowly and left a large WAL file",
               {{"action", "wal_checkpoint_slow"},
                {"database_kind", database_kind},
                {"role", role_label},
                {"wal_bytes_after", bytes_after},
                {"elapsed_ms", ms}});
  }
}

void run_wal_checkpoint_policy_with(const std::filesystem::path& db_path, std::string_view database_kind,
                                    std::string_view role_label, WalCheckpointAttempts& attempts,
                                    const std::function<Clock::time_point()>& now) {
  std::filesystem::path wal_path = db_path;
  // Appends rather than replacing an extension: "/d/x.db" gives "/d/x.db-wal".
  wal_path += "-wal";
  const auto before = wal_file_size(wal_path);
  // No WAL file, or one under 32 MiB, ends the policy without touching the attempt map.
  if (!before || *before < kLargeWalBytes) return;
  if (!attempts.try_begin(db_path, now())) return;

  const auto start = now();
  const auto outcome = checkpoint(db_path);
  const auto elapsed = now() - start;
  // A WAL file gone after the checkpoint is reported as 0 bytes.
  const std::uint64_t after = wal_file_size(wal_path).value_or(0);
  report_wal_checkpoint(database_kind, role_label, *before, after, elapsed, outcome);
}

void run_wal_checkpoint_policy(const std::filesystem::path& db_path, std::string_view database_kind,
                               std::string_view role_label) {
  run_wal_checkpoint_policy_with(db_path, database_kind, role_label, wal_checkpoint_attempts(),
                                 [] { return Clock::now(); });
}

}  // namespace ombrel_library::sqlite_wal
