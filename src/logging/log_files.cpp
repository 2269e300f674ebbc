/*
 * Lists the .log files of a log directory with their modification times and prunes the oldest ones
 * until a given number remain. prune_log_directory opens the listing and passes it to
 * list_log_files. It then sets aside the running process's own file, sorts the remaining files
 * oldest first and removes them from the front until the count reaches the limit.
 */
#include "logging/log_files.h"

#include <algorithm>

namespace ombrel::logging {

namespace fs = std::filesystem;

bool is_log_file(const fs::directory_entry& entry) { return entry.path().extension() == ".log"; }

std::vector<LogFileEntry> list_log_files(fs::directory_iterator listing) {
  std::vector<LogFileEntry> out;
  std::error_code ec;
  // An error while advancing ends the listing quietly and keeps the files found so far, because
  // the error-code increment reports the error instead of throwing.
  for (auto it = std::move(listing); it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // symlink_status examines the link itself, so a link to a log file is skipped rather than
    // followed.
    const fs::file_status st = entry.symlink_status(type_ec);
    if (type_ec || !fs::is_regular_file(st)) continue;
    if (!is_log_file(entry)) continue;
    std::error_code time_ec;
    const fs::file_time_type written = entry.last_write_time(time_ec);
    auto modified = std::chrono::system_clock::time_point{};
    // An unreadable time leaves the epoch, which sorts the file first, so it is deleted first.
    if (!time_ec) {
      modified = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(written));
    }
    out.push_back({modified, entry.path()});
  }
  return out;
}

std::expected<void, LoggingSetupError> prune_log_directory(const fs::path& dir, std::size_t keep,
                                                           const fs::path& current) {
  std::error_code ec;
  fs::directory_iterator listing(dir, ec);
  if (ec) return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::ReadDir, dir, ec, {}});
  std::vector<LogFileEntry> files = list_log_files(std::move(listing));
  if (!current.empty()) {
    const auto own = std::ranges::find_if(
        files, [&](const LogFileEntry& f) { return f.path.filename() == current.filename(); });
    if (own != files.end()) {
      files.erase(own);
      // The current file takes one of the kept places: with keep 5 and the current file present, 4
      // other files stay. A keep of 0 stays 0, so every other file is pruned.
      keep = keep > 0 ? keep - 1 : 0;
    }
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const LogFileEntry& a, const LogFileEntry& b) { return a.modified < b.modified; });
  std::size_t remaining = files.size();
  for (const auto& f : files) {
    // With 7 other files and keep 4, the 3 oldest are removed.
    if (remaining <= keep) break;
    // A false result with no error means the file was already gone, and it still counts as
    // removed.
    if (!fs::remove(f.path, ec) && ec) {
      return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::RemoveOldFile, f.path, ec, {}});
    }
    --remaining;
  }
  return {};
}

}  // namespace ombrel::logging
