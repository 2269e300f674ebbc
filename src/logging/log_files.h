// The per-run log files of the log directory and their pruning.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <vector>

#include "logging/error.h"

namespace ombrel::logging {

struct LogFileEntry {
  std::chrono::system_clock::time_point modified;  // the Unix epoch when unreadable
  std::filesystem::path path;
};

// True when the entry's extension is exactly "log" (case matters).
bool is_log_file(const std::filesystem::directory_entry& entry);

// Every regular file of the listing that `is_log_file`, in listing order.
// Directories, symbolic links, FIFOs, sockets and devices are skipped, as are
// entries that cannot be read.
std::vector<LogFileEntry> list_log_files(std::filesystem::directory_iterator listing);

// Deletes the oldest log files (by modification time, equal times in listing
// order) until `keep` remain. `current`, the running process's own file, is
// never deleted and counts among those kept, however its time compares (a
// clock set back leaves older runs' files dated in the future).
std::expected<void, LoggingSetupError> prune_log_directory(const std::filesystem::path& dir, std::size_t keep,
                                                           const std::filesystem::path& current = {});

}  // namespace ombrel::logging
