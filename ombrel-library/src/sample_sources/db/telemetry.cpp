#include "sample_sources/db/telemetry.h"

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/db_debug.h"
#include "support/slog.h"

namespace ombrel_library::sample_sources::db {

namespace {
using namespace std::chrono_literals;
constexpr std::string_view kJobWorker = "job_worker";
}  // namespace

std::uint64_t elapsed_ms(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(elapsed.count()) / 1'000'000u;
}

namespace {

// One step of an open as the two reports name it.
struct OpenStep {
  std::string operation;                  // the database debug event's operation
  std::string_view action;                // "open_phase" or "open_total"
  std::optional<std::string_view> phase;  // a phase's name; none for the whole open
  std::string_view failed_message;
  std::string_view slow_message;
};

// A failed step is always reported (a warning); a step that went well only
// when `slow_at` is given and it took at least that long. Either also goes to
// the database debug events.
void report_open_step(const OpenStep& step, const std::filesystem::path& root, const std::filesystem::path& db_path,
                      std::string_view role_label, bool read_only, std::chrono::nanoseconds elapsed,
                      const SourceDbError* error, std::optional<std::chrono::nanoseconds> slow_at) {
  const std::string source = root.string();
  std::optional<std::string> message;
  if (error) {
    message = source_db_error_display(*error);
  } else if (!slow_at || elapsed < *slow_at) {
    return;
  }
  diagnostics::emit_db_debug_event({step.operation, source, error ? "error" : "slow", elapsed, message});
  const slog::Level level = error ? slog::Level::Warn : slog::Level::Info;
  if (!slog::enabled(level, kOpenTelemetryTarget)) return;
  std::vector<slog::Field> fields{{"action", step.action}};
  if (step.phase) fields.emplace_back("phase", *step.phase);
  fields.emplace_back("mode", role_label);
  fields.emplace_back("read_only", read_only);
  fields.emplace_back("elapsed_ms", elapsed_ms(elapsed));
  if (error) {
    fields.emplace_back("busy", error->kind == SourceDbErrorKind::Busy);
    fields.emplace_back("error", *message);
  }
  fields.emplace_back("source_root", source);
  fields.emplace_back("db_path", db_path.string());
  slog::emit(level, kOpenTelemetryTarget, error ? step.failed_message : step.slow_message, std::move(fields));
}

}  // namespace

void report_source_db_open_phase(const std::filesystem::path& root, const std::filesystem::path& db_path,
                                 std::string_view role_label, std::string_view phase, bool read_only,
                                 std::chrono::nanoseconds elapsed, const SourceDbError* error) {
  // A job worker's writable open reports its phases only when they fail.
  const bool quiet = !read_only && role_label == kJobWorker;
  report_open_step({"source_db.open." + std::string(phase), "open_phase", phase, "Source DB open phase failed",
                    "Source DB open phase was slow"},
                   root, db_path, role_label, read_only, elapsed, error,
                   quiet ? std::nullopt : std::optional<std::chrono::nanoseconds>(15ms));
}

void report_source_db_open_total(const std::filesystem::path& root, const std::filesystem::path& db_path,
                                 std::string_view role_label, bool read_only, std::chrono::nanoseconds elapsed,
                                 const SourceDbError* error) {
  const auto threshold = (!read_only && role_label == kJobWorker) ? 150ms : 40ms;
  report_open_step({"source_db.open_total", "open_total", std::nullopt, "Source DB open failed", "Source DB open completed"},
                   root, db_path, role_label, read_only, elapsed, error, threshold);
}

}  // namespace ombrel_library::sample_sources::db
