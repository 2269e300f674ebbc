// Timing and failure events of source database opens, per phase and per open.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "sample_sources/db/errors.h"

namespace ombrel_library::sample_sources::db {

inline constexpr std::string_view kOpenTelemetryTarget = "perf::source_db";

// Whole milliseconds, truncated.
std::uint64_t elapsed_ms(std::chrono::nanoseconds elapsed);

// `phase` is "connect", "pragmas" or "schema"; `error` is null on success.
void report_source_db_open_phase(const std::filesystem::path& root, const std::filesystem::path& db_path,
                                 std::string_view role_label, std::string_view phase, bool read_only,
                                 std::chrono::nanoseconds elapsed, const SourceDbError* error);

void report_source_db_open_total(const std::filesystem::path& root, const std::filesystem::path& db_path,
                                 std::string_view role_label, bool read_only, std::chrono::nanoseconds elapsed,
                                 const SourceDbError* error);

}  // namespace ombrel_library::sample_sources::db
