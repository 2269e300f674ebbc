// The library database's entry points: the process-wide lock, the frame every
// library operation runs in, and its timing report.
//
// No connection lives between operations: each one takes the lock, opens
// `library.db` afresh, does its work, reports its timing, closes the
// connection and releases the lock.
#pragma once

#include <chrono>
#include <expected>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_sources/library/errors.h"
#include "sample_sources/library/schema_defs.h"
#include "sample_sources/sample_source.h"

namespace ombrel_library::sample_sources::library {

inline constexpr std::string_view kLibraryTarget = "ombrel_library::sample_sources::library";
inline constexpr std::string_view kLibraryPoisonedWarning =
    "Library DB mutex poisoned; recovering to keep the app running.";
// Operations taking at least this long are reported as "slow".
inline constexpr std::chrono::nanoseconds kLibrarySlowThreshold = std::chrono::milliseconds(15);

using LibraryClock = std::chrono::steady_clock;

// A holder of the process-wide library lock. A holder that is left by an
// exception marks the lock; the mark is never cleared, and every later
// acquisition warns about it and goes on (an earlier failure must not stop
// the library from working).
class LibraryLockGuard {
 public:
  explicit LibraryLockGuard(std::mutex& mutex);
  ~LibraryLockGuard();
  LibraryLockGuard(const LibraryLockGuard&) = delete;
  LibraryLockGuard& operator=(const LibraryLockGuard&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  int uncaught_at_start_;
};

LibraryLockGuard lock_library_db();
// Whether a holder ever left the lock by an exception.
bool library_lock_poisoned();

// Reports an operation through the Database debug event: "error" with the
// error's text whenever an error is given, else "slow" once `elapsed` reaches
// the threshold, else nothing.
void report_library_elapsed(std::string_view operation, std::chrono::nanoseconds elapsed, const LibraryError* error);
void report_library_timing(std::string_view operation, LibraryClock::time_point started, const LibraryError* error);

// Runs `body(LibraryDb&)` (returning std::expected<T, LibraryError>) in the
// library operation frame: start instant, lock, open, body, timing report,
// close, unlock. A failed open is returned at once, without a report.
template <class Body>
auto with_library_db(std::string_view operation, Body&& body) -> decltype(body(std::declval<LibraryDb&>())) {
  const auto started = LibraryClock::now();
  LibraryLockGuard guard = lock_library_db();
  auto db = open_library_db();
  if (!db) return std::unexpected(std::move(db.error()));
  auto result = body(*db);
  report_library_timing(operation, started, result ? nullptr : &result.error());
  return result;
}

// The stored sources in their saved order (ties by id); empty when none was
// ever saved.
std::expected<std::vector<SampleSource>, LibraryError> load_library_state();
// Replaces the stored sources with `sources` and brings the known-source
// mapping up to date, in one transaction; on failure nothing changes.
std::expected<void, LibraryError> save_library_state(std::span<const SampleSource> sources);

}  // namespace ombrel_library::sample_sources::library
