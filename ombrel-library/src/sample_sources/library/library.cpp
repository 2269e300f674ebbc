/*
 * Serializes library database operations behind one process-wide mutex, marks that mutex once a
 * holder is left by an exception, and reports operation timing as debug events. The load and save
 * entry points hand their work to with_library_db, which takes the lock, opens the database and
 * reports timing.
 */
#include "sample_sources/library/library.h"

#include <atomic>
#include <exception>
#include <string>

#include "diagnostics/db_debug.h"
#include "sample_sources/library/sources.h"
#include "support/slog.h"

namespace ombrel_library::sample_sources::library {

namespace {

// A function-local static is built on first call, so the mutex exists before any guard uses it,
// whatever the order of static initialization.
std::mutex& library_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool> g_poisoned{false};

}  // namespace

// lock_ is declared before uncaught_at_start_, so the mutex is already held when the count is
// taken and the poison flag is read.
LibraryLockGuard::LibraryLockGuard(std::mutex& mutex) : lock_(mutex), uncaught_at_start_(std::uncaught_exceptions()) {
  if (g_poisoned.load(std::memory_order_acquire)) slog::warn(kLibraryTarget, kLibraryPoisonedWarning);
}

// The body runs before lock_ is destroyed, so the flag is stored while the mutex is still held and
// the next holder's acquire load sees it.
LibraryLockGuard::~LibraryLockGuard() {
  // Left while an exception unwinds: whatever the holder was doing may be
  // half done, which later holders are warned about.
  if (std::uncaught_exceptions() > uncaught_at_start_) g_poisoned.store(true, std::memory_order_release);
}

// The guard can be neither copied nor moved, so this return compiles only through C++17 guaranteed
// elision of the prvalue.
LibraryLockGuard lock_library_db() { return LibraryLockGuard(library_mutex()); }

bool library_lock_poisoned() { return g_poisoned.load(std::memory_order_acquire); }

void report_library_elapsed(std::string_view operation, std::chrono::nanoseconds elapsed, const LibraryError* error) {
  if (error) {
    const std::string text = error->display();
    diagnostics::emit_db_debug_event({operation, "library", "error", elapsed, text});
    return;
  }
  // Example: 20 ms without error is reported as slow, 10 ms is not reported; an error is reported
  // even at 1 ms and, because of the return above, never also as slow.
  if (elapsed >= kLibrarySlowThreshold) {
    diagnostics::emit_db_debug_event({operation, "library", "slow", elapsed, std::nullopt});
  }
}

void report_library_timing(std::string_view operation, LibraryClock::time_point started, const LibraryError* error) {
  report_library_elapsed(operation, LibraryClock::now() - started, error);
}

std::expected<std::vector<SampleSource>, LibraryError> load_library_state() {
  return with_library_db("library.load", [](LibraryDb& db) { return load_library_sources(db); });
}

std::expected<void, LibraryError> save_library_state(std::span<const SampleSource> sources) {
  return with_library_db("library.save", [sources](LibraryDb& db) { return replace_library_state(db, sources); });
}

}  // namespace ombrel_library::sample_sources::library
