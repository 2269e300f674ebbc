// The start-up summary of a window: thirteen durations from its start-up
// marks, logged once at its first present (and written to standard error as
// one line when CORVANE_NATIVE_STARTUP_PROFILE is on), and the failure line
// of a window that ends before it ever presented.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui_runtime/native_plume/startup/profile.h"

namespace corvane::gui_runtime::native_plume::startup {

inline constexpr std::string_view kStartupLogTarget = "gui_runtime::native_plume::startup::logging";
inline constexpr std::string_view kStartupProfileVariable = "CORVANE_NATIVE_STARTUP_PROFILE";

// A switch's value: on exactly for "1", "on", "yes" or "true" (ASCII case
// ignored, surrounding white space trimmed); absent or anything else is off.
bool env_flag_value(std::optional<std::string_view> value);
// The value of the environment variable `name` as a switch.
bool read_env_flag(std::string_view name);

struct StartupSummary {
  double window_create_ms = 0;
  double window_revealed_ms = 0;
  double kiln_surface_create_ms = 0;
  double kiln_device_ready_ms = 0;
  double surface_ready_ms = 0;
  double renderer_build_ms = 0;
  double renderer_ready_ms = 0;
  double first_scene_ready_ms = 0;
  double first_redraw_started_ms = 0;
  double first_present_draw_ms = 0;
  double first_present_ms = 0;
  double deferred_model_refresh_ms = 0;
  double deferred_model_refresh_total_ms = 0;
};

// Nothing unless window creation started, window created and first present
// are all marked; other missing marks are replaced as the fields say.
std::optional<StartupSummary> compute_startup_summary(const StartupProfile& profile);
// "[native-plume-startup] window_create_ms=..." (no line break).
std::string startup_summary_line(const StartupSummary& summary);

// Once per window: logs the summary, writes its line to `err` when the
// profile is enabled, and marks it emitted. Nothing when it cannot be
// computed. A failing write is ignored.
void emit_startup_summary(StartupProfile& profile, std::FILE* err = stderr);
// At the release of a window that never presented, with the profile
// enabled: the failure line on `err`.
void report_startup_failure(const StartupProfile& profile, std::FILE* err = stderr);

// The sink `run_app` gives its windows: the two functions above.
class LoggingProfileSink final : public ProfileSink {
 public:
  explicit LoggingProfileSink(std::FILE* err = stderr) : err_(err) {}
  void first_present(StartupProfile& profile) override { emit_startup_summary(profile, err_); }
  void window_ended(StartupProfile& profile, bool) override { report_startup_failure(profile, err_); }

 private:
  std::FILE* err_;
};

}  // namespace corvane::gui_runtime::native_plume::startup
