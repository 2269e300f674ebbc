#include "sample_sources/db/telemetry.h"

#include <string>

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

void report_source_db_open_phase(const std::filesystem::path& root, const std::filesystem::path& db_path,
                                 std::string_view role_label, std::string_view phase, bool read_only,
                                 std::chrono::nanoseconds elapsed, const SourceDbError* error) {
  const std::string operation = "source_db.open." + std::string(phase);
  const std::string source = root.string();
  if (error) {
    const std::string message = source_db_error_display(*error);
    diagnostics::emit_db_debug_event({operation, source, "error", elapsed, message});
    slog::warn(kOpenTelemetryTarget, "Source DB open phase failed",
               {{"action", "open_phase"},
                {"phase", phase},
                {"mode", role_label},
                {"read_only", read_only},
                {"elapsed_ms", elapsed_ms(elapsed)},
                {"busy", error->kind == SourceDbErrorKind::Busy},
                {"error", message},
                {"source_root", source},
                {"db_path", db_path.string()}});
    return;
  }
  if (!read_only && role_label == kJobWorker) return;
  if (elapsed < 15ms) return;
  diagnostics::emit_db_debug_event({operation, source, "slow", elapsed, std::nullopt});
  slog::info(kOpenTelemetryTarget, "Source DB open phase was slow",
             {{"action", "open_phase"},
              {"phase", phase},
              {"mode", role_label},
              {"read_only", read_only},
              {"elapsed_ms", elapsed_ms(elapsed)},
              {"source_root", source},
              {"db_path", db_path.string()}});
}

void report_source_db_open_total(const std::filesystem::path& root, const std::filesystem::path& db_path,
                                 std::string_view role_label, bool read_only, std::chrono::nanoseconds elapsed,
                                 const SourceDbError* error) {
  const auto threshold = (!read_only && role_label == kJobWorker) ? 150ms : 40ms;
  const std::string source = root.string();
  if (error) {
    const std::string message = source_db_error_display(*error);
    diagnostics::emit_db_debug_event({"source_db.open_total", source, "error", elapsed, message});
    slog::warn(kOpenTelemetryTarget, "Source DB open failed",
               {{"action", "open_total"},
                {"mode", role_label},
                {"read_only", read_only},
                {"elapsed_ms", elapsed_ms(elapsed)},
                {"busy", error->kind == SourceDbErrorKind::Busy},
                {"error", message},
                {"source_root", source},
                {"db_path", db_path.string()}});
    return;
  }
  if (elapsed < threshold) return;
  diagnostics::emit_db_debug_event({"source_db.open_total", source, "slow", elapsed, std::nullopt});
  slog::info(kOpenTelemetryTarget, "Source DB open completed",
             {{"action", "open_total"},
              {"mode", role_label},
              {"read_only", read_only},
              {"elapsed_ms", elapsed_ms(elapsed)},
              {"source_root", source},
              {"db_path", db_path.string()}});
}

}  // namespace ombrel_library::sample_sources::db
