// The WAL checkpoint policy of source databases: after a committed write,
// a passive checkpoint on a connection of its own when the -wal file has grown
// to 32 MiB or more, at most once every 15 seconds per database. It never
// fails the caller and never truncates or deletes a file itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "sqlite/connection.h"

namespace ombrel_library::sqlite_wal {

inline constexpr std::string_view kTarget = "perf::source_db";
inline constexpr std::uint64_t kLargeWalBytes = 33'554'432;  // 32 MiB
inline constexpr std::chrono::seconds kMinAttemptSpacing{15};
inline constexpr std::chrono::milliseconds kCheckpointBusyTimeout{250};
inline constexpr std::chrono::milliseconds kSlowCheckpoint{50};
inline constexpr std::string_view kCheckpointStatement = "PRAGMA wal_checkpoint(PASSIVE)";

struct WalCheckpointRow {
  bool busy = false;
  std::int64_t log_frames = 0;
  std::int64_t checkpointed_frames = 0;
};

using Clock = std::chrono::steady_clock;

// The instant of the last attempt per database path (paths compared as
// written, never resolved). Entries are added or replaced, never removed.
class WalCheckpointAttempts {
 public:
  // Records `now` for `db_path` and returns true, unless the last attempt on
  // that path was less than 15 whole seconds before `now`.
  bool try_begin(const std::filesystem::path& db_path, Clock::time_point now);

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, Clock::time_point> last_attempt_;
};

// The process-wide attempt map.
WalCheckpointAttempts& wal_checkpoint_attempts();

// The size of the WAL file; none without an event when it does not exist,
// none with a debug event when its metadata cannot be read otherwise.
std::optional<std::uint64_t> wal_file_size(const std::filesystem::path& wal_path);

// Runs a parameterless checkpoint statement and reads its single row.
std::expected<WalCheckpointRow, sqlite::Error> read_wal_checkpoint_row(sqlite::Statement& statement);

// After a committed write on `db_path`. `database_kind` and `role_label` go
// into the events.
void run_wal_checkpoint_policy(const std::filesystem::path& db_path, std::string_view database_kind,
                               std::string_view role_label);

// The same with the attempt map and the clock given (tests).
void run_wal_checkpoint_policy_with(const std::filesystem::path& db_path, std::string_view database_kind,
                                    std::string_view role_label, WalCheckpointAttempts& attempts,
                                    const std::function<Clock::time_point()>& now);

// The events of one finished attempt.
void report_wal_checkpoint(std::string_view database_kind, std::string_view role_label, std::uint64_t bytes_before,
                           std::uint64_t bytes_after, std::chrono::nanoseconds elapsed,
                           const std::expected<WalCheckpointRow, sqlite::Error>& outcome);

}  // namespace ombrel_library::sqlite_wal
