/*
 * Turns a window's start-up marks into thirteen millisecond durations, logs them once through slog
 * at the first present, and writes them to a stream as one line when the profile is enabled. A
 * window that ends without presenting gets a single failure line instead. The profile's
 * `summary_emitted` flag keeps the logging to once, and the failure report checks the same flag,
 * so a window that has already summarised never reports failure. Parsing of environment switches,
 * which sets the enabled flag, lives here too.
 */
#include "gui_runtime/native_plume/startup/summary.h"

#include <cstdlib>

#include <fmt/format.h>

#include "support/slog.h"
#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::startup {

namespace {

using Instant = StartupProfile::Instant;

// Only A to Z are folded, so non-ASCII bytes must match exactly; strings of different lengths
// never match.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// These are the six C-locale white-space characters, tested directly so the result does not depend
// on the current locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// later - earlier in milliseconds; 0 when later lies before earlier.
double ms_between(Instant earlier, Instant later) {
  if (later < earlier) return 0.0;
  return std::chrono::duration<double, std::milli>(later - earlier).count();
}

}  // namespace

bool env_flag_value(std::optional<std::string_view> value) {
  // Invalid UTF-8 is off before any trimming, so a value with one bad byte is off even if it would
  // otherwise read "yes".
  if (!value || !support::utf8::is_valid(*value)) return false;
  std::string_view v = *value;
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  // After trimming, " Yes\n" matches "yes" and is on, while "2", "enabled" and the empty string
  // match nothing and are off.
  for (std::string_view on : {"1", "on", "yes", "true"})
    if (ascii_equal_ignoring_case(v, on)) return true;
  return false;
}

bool read_env_flag(std::string_view name) {
  // The name is copied into a std::string because getenv needs a NUL-terminated string and a
  // string_view need not end in one.
  const char* value = std::getenv(std::string(name).c_str());
  return env_flag_value(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::optional<StartupSummary> compute_startup_summary(const StartupProfile& p) {
  const auto t0 = p.get(StartupMark::WindowCreationStarted);
  const auto created = p.get(StartupMark::WindowCreated);
  const auto present = p.get(StartupMark::FirstPresent);
  // These three are the anchors: every duration is measured from the creation start, the created
  // instant or the first present, so without any of them nothing is reported.
  if (!t0 || !created || !present) return std::nullopt;
  const Instant P = *present;
  // A missing mark counts as the first present, so its duration becomes the full time to present.
  // For example, with the start at 0, the present at 40 ms and no revealed mark,
  // window_revealed_ms is 40.
  const auto or_p = [&](StartupMark m) { return p.get(m).value_or(P); };
  StartupSummary s;
  s.window_create_ms = ms_between(*t0, *created);
  s.window_revealed_ms = ms_between(*t0, or_p(StartupMark::WindowRevealed));
  // The two kiln steps are measured from window creation finishing, not from the start, and stay 0
  // when unmarked.
  if (auto m = p.get(StartupMark::KilnSurfaceCreated)) s.kiln_surface_create_ms = ms_between(*created, *m);
  if (auto m = p.get(StartupMark::KilnDeviceReady)) s.kiln_device_ready_ms = ms_between(*created, *m);
  s.surface_ready_ms = ms_between(*t0, or_p(StartupMark::SurfaceReady));
  if (auto started = p.get(StartupMark::RendererBuildStarted))
    s.renderer_build_ms = ms_between(*started, or_p(StartupMark::RendererReady));
  s.renderer_ready_ms = ms_between(*t0, or_p(StartupMark::RendererReady));
  s.first_scene_ready_ms = ms_between(*t0, or_p(StartupMark::FirstSceneReady));
  // The redraw start falls back first to the first-scene mark and then to the present.
  const Instant redraw = p.get(StartupMark::FirstRedrawStarted).value_or(or_p(StartupMark::FirstSceneReady));
  s.first_redraw_started_ms = ms_between(*t0, redraw);
  if (auto m = p.get(StartupMark::FirstRedrawStarted)) s.first_present_draw_ms = ms_between(*m, P);
  s.first_present_ms = ms_between(*t0, P);
  // With no deferred refresh mark, both fields fall back to the present: 0 for the gap after
  // present, and the present time for the total.
  s.deferred_model_refresh_ms = ms_between(P, or_p(StartupMark::DeferredModelRefresh));
  s.deferred_model_refresh_total_ms = ms_between(*t0, or_p(StartupMark::DeferredModelRefresh));
  return s;
}

std::string startup_summary_line(const StartupSummary& s) {
  // renderer_ready_ms before renderer_build_ms on this line only.
  return fmt::format(
      "[native-plume-startup] window_create_ms={:.3f} window_revealed_ms={:.3f} kiln_surface_create_ms={:.3f} "
      "kiln_device_ready_ms={:.3f} surface_ready_ms={:.3f} renderer_ready_ms={:.3f} renderer_build_ms={:.3f} "
      "first_scene_ready_ms={:.3f} first_redraw_started_ms={:.3f} first_present_draw_ms={:.3f} "
      "first_present_ms={:.3f} deferred_model_refresh_ms={:.3f} deferred_model_refresh_total_ms={:.3f}",
      s.window_create_ms, s.window_revealed_ms, s.kiln_surface_create_ms, s.kiln_device_ready_ms, s.surface_ready_ms,
      s.renderer_ready_ms, s.renderer_build_ms, s.first_scene_ready_ms, s.first_redraw_started_ms,
      s.first_present_draw_ms, s.first_present_ms, s.deferred_model_refresh_ms, s.deferred_model_refresh_total_ms);
}

void emit_startup_summary(StartupProfile& profile, std::FILE* err) {
  // The flag is set only after a summary was computed, so a call made before the needed marks
  // exist leaves a later call free to emit.
  if (profile.summary_emitted) return;
  const std::optional<StartupSummary> s = compute_startup_summary(profile);
  if (!s) return;
  // Logged whether or not the profile is enabled; only the standard-error line depends on it.
  slog::info(kStartupLogTarget, "native plume startup timing summary",
             {{"window_create_ms", s->window_create_ms},
              {"window_revealed_ms", s->window_revealed_ms},
              {"kiln_surface_create_ms", s->kiln_surface_create_ms},
              {"kiln_device_ready_ms", s->kiln_device_ready_ms},
              {"surface_ready_ms", s->surface_ready_ms},
              {"renderer_build_ms", s->renderer_build_ms},
              {"renderer_ready_ms", s->renderer_ready_ms},
              {"first_scene_ready_ms", s->first_scene_ready_ms},
              {"first_redraw_started_ms", s->first_redraw_started_ms},
              {"first_present_draw_ms", s->first_present_draw_ms},
              {"first_present_ms", s->first_present_ms},
              {"deferred_model_refresh_ms", s->deferred_model_refresh_ms},
              {"deferred_model_refresh_total_ms", s->deferred_model_refresh_total_ms}});
  if (profile.enabled && err != nullptr) {
    // A failing write only loses the diagnostic line.
    (void)std::fputs((startup_summary_line(*s) + "\n").c_str(), err);
    (void)std::fflush(err);
  }
  profile.summary_emitted = true;
}

void report_startup_failure(const StartupProfile& profile, std::FILE* err) {
  // Silent when a summary went out, when the window did present, when start-up never began, when
  // profiling is off or when there is no stream.
  if (profile.summary_emitted || profile.get(StartupMark::FirstPresent) ||
      !profile.get(StartupMark::WindowCreationStarted) || !profile.enabled || err == nullptr)
    return;
  (void)std::fputs(fmt::format("{} status=failed reason={}\n", "[native-plume-startup]",
                               "startup_exited_before_first_present")
                       .c_str(),
                   err);
  (void)std::fflush(err);
}

}  // namespace corvane::gui_runtime::native_plume::startup
