/*
 * Sets up process logging once. Under g_init_mutex, init_logging_at resolves the log directory,
 * names a file after the start time in local time and creates it, then opens a non-blocking file
 * sink, prunes old files and installs that sink beside a console sink with the filter read from
 * the environment and arguments. A failing step is mapped to a LoggingSetupError kind and
 * returned, and g_initialised stays false, so a later call tries again. The debug flag and the
 * database debug switch are published, and the first INFO event written, only after the install
 * succeeds.
 */
#include "logging/setup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "app_dirs/resolution.h"
#include "diagnostics/db_debug.h"
#include "logging/filter.h"
#include "logging/log_files.h"
#include "logging/signals.h"
#include "support/slog.h"
#include "support/text.h"

namespace ombrel::logging {

namespace fs = std::filesystem;
using ombrel_library::app_dirs::AppDirsError;

namespace {

// Stored by init_logging_at only after the sinks are installed and read with relaxed order, so it
// reads false until then.
std::atomic<bool> g_debug_logging{false};
std::mutex g_init_mutex;
bool g_initialised = false;  // guarded by g_init_mutex; set once, never cleared

// Maps the app-dir failures onto logging errors: a missing base config dir becomes NoDataDir and a
// bad profile name carries the name. CreateDir, and any kind the switch does not list, fall
// through to PrepareDir with the path and the I/O error.
std::expected<fs::path, LoggingSetupError> prepare_log_dir() {
  auto dir = ombrel_library::app_dirs::resolve_log_dir();
  if (dir) return *dir;
  const AppDirsError& e = dir.error();
  switch (e.kind) {
    case AppDirsError::Kind::NoBaseConfigDir:
      return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::NoDataDir, {}, {}, {}});
    case AppDirsError::Kind::InvalidProfileName:
      return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::InvalidProfile, {}, {}, e.name});
    case AppDirsError::Kind::CreateDir:
      break;
  }
  return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::PrepareDir, e.path, e.io, {}});
}

// Local time, or UTC when the local offset cannot be determined.
std::expected<std::tm, LoggingSetupError> now_local(std::chrono::system_clock::time_point start) {
  // localtime_r is tried first. If it fails, gmtime_r fills the same tm and the file is named in
  // UTC. FormatTime is returned only when both fail.
  const std::time_t t = std::chrono::system_clock::to_time_t(start);
  std::tm tm{};
  if (localtime_r(&t, &tm) != nullptr || gmtime_r(&t, &tm) != nullptr) return tm;
  return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::FormatTime, {}, {},
                                           fmt::format("time {} is out of range", static_cast<long long>(t))});
}

// Creates the file, or opens an existing one for append, and closes it at once. An unwritable path
// is then reported with its own errno before any sink is built. The 0644 mode is reduced by the
// process umask.
std::expected<void, LoggingSetupError> create_log_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return std::unexpected(
        LoggingSetupError{LoggingSetupError::Kind::CreateFile, path, std::error_code(errno, std::generic_category()), {}});
  }
  ::close(fd);
  return {};
}

// Colour stays on unless NO_COLOR holds a non-empty, valid UTF-8 value; an empty or non-UTF-8
// value keeps colour.
bool console_colour() {
  const char* v = std::getenv("NO_COLOR");
  return v == nullptr || v[0] == '\0' || !support::is_valid_utf8(v);
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, hence the offsets. The zero-padded fields make the
// names sort by start time as plain strings.
std::string log_file_name(const std::tm& local) {
  return fmt::format("ombrel_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool is_debug_logging_enabled() { return g_debug_logging.load(std::memory_order_relaxed); }

std::expected<void, LoggingSetupError> init_logging(std::span<const std::string> args) {
  return init_logging_at(args, std::chrono::system_clock::now());
}

std::expected<void, LoggingSetupError> init_logging_at(std::span<const std::string> args,
                                                       std::chrono::system_clock::time_point start) {
  // The whole set-up runs under the lock, so a concurrent caller waits and then finds
  // g_initialised set. A failed attempt leaves it false and can be retried.
  std::lock_guard lock(g_init_mutex);
  if (g_initialised) return {};
  // The console copy must see EPIPE rather than end the process.
  ignore_broken_pipe_signal();

  LogFilterSettings settings = read_log_filter_env(args);

  auto dir = prepare_log_dir();
  if (!dir) return std::unexpected(dir.error());
  auto local = now_local(start);
  if (!local) return std::unexpected(local.error());
  const fs::path path = *dir / log_file_name(*local);
  // Returns CreateFile with errno when the path cannot be opened.
  if (auto created = create_log_file(path); !created) return created;

  // When the local offset is unknown, the sinks stamp times at offset zero.
  const std::chrono::seconds offset = slog::local_utc_offset().value_or(std::chrono::seconds(0));
  std::string open_error;
  auto file_sink = slog::make_nonblocking_file_sink(path.string(), offset, &open_error);
  if (!file_sink) {
    // The errno from the failed open is used while it is still set; otherwise EIO is reported, so
    // the error code is never 0.
    return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::CreateFile, path,
                                             std::error_code(errno ? errno : EIO, std::generic_category()), {}});
  }

  // On failure the writer just started goes away with `file_sink`.
  if (auto pruned = prune_log_directory(*dir, kLogFilesKept, path); !pruned) return pruned;

  auto console = slog::make_console_sink(offset, console_colour());
  // Fails when another process-wide logger is already present; the sinks built here are then
  // dropped on return.
  if (!slog::install(settings.filter, {file_sink, console})) {
    return std::unexpected(LoggingSetupError{LoggingSetupError::Kind::InstallSubscriber, {}, {},
                                             "a process-wide logger is already installed"});
  }
  // Set only after the install succeeds, so every earlier return leaves room for another attempt.
  g_initialised = true;

  g_debug_logging.store(settings.debug_enabled, std::memory_order_relaxed);
  ombrel_library::diagnostics::set_db_debug_events_enabled(settings.debug_enabled);

  slog::info(kLoggingTarget, "Logging initialized",
             {{"log_path", slog::Quoted{path.string()}},
              {"debug_logging_mode", settings.debug_enabled ? "debug" : "standard"},
              {"debug_logging_launch_arg", settings.log_arg},
              {"debug_logging_filter_source", settings.filter_source},
              {"debug_logging_filter", settings.directives}});
  // The bad value is reported only now, once there are sinks to carry the warning.
  if (settings.invalid_debug_value) {
    slog::warn(kLoggingTarget, "Ignoring invalid debug logging flag; expected one of 1/0/true/false/on/off/yes/no",
               {{"env_var", kDebugLoggingVariable}, {"invalid_value", *settings.invalid_debug_value}});
  }
  return {};
}

}  // namespace ombrel::logging
