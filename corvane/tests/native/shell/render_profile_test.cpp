// The start-up summary and its standard-error lines, and the render profile
// of a present.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/render_profile.h"
#include "gui_runtime/native_plume/startup/summary.h"
#include "shell_fakes.h"
#include "support/slog.h"

namespace {

using namespace shell_test;
namespace su = corvane::gui_runtime::native_plume::startup;
using su::StartupMark;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Each row pairs a raw value with the answer env_flag_value should give. The table expects true,
// 1, on and yes to count as on, in any letter case and with surrounding spaces, tabs or newlines
// trimmed. Every other word or digit, the empty string, an unset value and a stray byte count as
// off.
TEST(StartupProfile, EnvironmentSwitchValues) {
  struct Case {
    std::optional<std::string_view> value;
    bool on;
  };
  const Case cases[] = {{" TRUE ", true}, {"1", true},  {"on", true},        {"Yes", true}, {"\ttrue\n", true},
                        {"2", false},     {"y", false}, {"enabled", false},  {"", false},   {"0", false},
                        {"false", false}, {std::nullopt, false}, {"\xff", false}};
  // The value, or "(unset)" for an absent one, is streamed into the failure message so a failing
  // row names itself.
  for (const Case& c : cases) EXPECT_EQ(su::env_flag_value(c.value), c.on) << (c.value ? *c.value : "(unset)");
  ::setenv("CORVANE_TEST_SWITCH", " on ", 1);
  EXPECT_TRUE(su::read_env_flag("CORVANE_TEST_SWITCH"));
  ::unsetenv("CORVANE_TEST_SWITCH");
  // After unsetenv the variable is absent, which must read as off just like an unset optional
  // above.
  EXPECT_FALSE(su::read_env_flag("CORVANE_TEST_SWITCH"));
}

// Marks at t0 + the given milliseconds; a negative offset leaves the mark out.
su::StartupProfile profile_with(std::initializer_list<std::pair<StartupMark, int>> marks) {
  su::StartupProfile p;
  // A fixed base of 50 s past the clock's epoch keeps every mark at a known offset, so the summary
  // fields come out as exact whole milliseconds.
  const su::StartupProfile::Instant t0{std::chrono::seconds(50)};
  // Every pair is marked, at t0 plus its offset.
  for (auto [mark, ms] : marks) p.mark(mark, t0 + milliseconds(ms));
  return p;
}

TEST(StartupProfile, SummaryWithMissingMarks) {
  using M = StartupMark;
  const su::StartupProfile full = profile_with({{M::WindowCreationStarted, 0},
                                                {M::WindowCreated, 2},
                                                {M::WindowRevealed, 30},
                                                {M::KilnSurfaceCreated, 3},
                                                {M::KilnDeviceReady, 5},
                                                {M::SurfaceReady, 6},
                                                {M::RendererBuildStarted, 7},
                                                {M::RendererReady, 10},
                                                {M::FirstSceneReady, 12},
                                                {M::FirstRedrawStarted, 20},
                                                {M::FirstPresent, 25},
                                                {M::DeferredModelRefresh, 40}});
  auto s = su::compute_startup_summary(full);
  ASSERT_TRUE(s.has_value());
  // Durations are differences between marks. window_create_ms is 2 − 0 = 2 and
  // kiln_surface_create_ms is 3 − 2 = 1. renderer_build_ms is 10 − 7 = 3, first_present_draw_ms is
  // 25 − 20 = 5, and deferred_model_refresh_ms is 40 − 25 = 15.
  EXPECT_DOUBLE_EQ(s->window_create_ms, 2);
  EXPECT_DOUBLE_EQ(s->kiln_surface_create_ms, 1);
  EXPECT_DOUBLE_EQ(s->renderer_build_ms, 3);
  EXPECT_DOUBLE_EQ(s->first_present_draw_ms, 5);
  EXPECT_DOUBLE_EQ(s->deferred_model_refresh_ms, 15);
  // The total is measured from the start mark at 0, so it is 40 rather than the 15 counted from
  // the first present.
  EXPECT_DOUBLE_EQ(s->deferred_model_refresh_total_ms, 40);
  // The line carries the tag, then all thirteen fields in a fixed order with three decimals.
  // Offsets such as window_revealed_ms=30 and first_present_ms=25 sit beside the durations.
  EXPECT_EQ(su::startup_summary_line(*s),
            "[native-plume-startup] window_create_ms=2.000 window_revealed_ms=30.000 kiln_surface_create_ms=1.000 "
            "kiln_device_ready_ms=3.000 surface_ready_ms=6.000 renderer_ready_ms=10.000 renderer_build_ms=3.000 "
            "first_scene_ready_ms=12.000 first_redraw_started_ms=20.000 first_present_draw_ms=5.000 "
            "first_present_ms=25.000 deferred_model_refresh_ms=15.000 deferred_model_refresh_total_ms=40.000");

  // Only the three required marks: the others give way to the first present,
  // or to 0 where the field says so.
  s = su::compute_startup_summary(
      profile_with({{M::WindowCreationStarted, 0}, {M::WindowCreated, 2}, {M::FirstPresent, 25}}));
  ASSERT_TRUE(s.has_value());
  EXPECT_DOUBLE_EQ(s->renderer_build_ms, 0);
  // With RendererReady, WindowRevealed and FirstRedrawStarted unmarked, these offsets are expected
  // to fall back to the first present at 25. Durations that need an absent mark are expected to be
  // 0.
  EXPECT_DOUBLE_EQ(s->renderer_ready_ms, 25);
  EXPECT_DOUBLE_EQ(s->window_revealed_ms, 25);
  EXPECT_DOUBLE_EQ(s->kiln_device_ready_ms, 0);
  EXPECT_DOUBLE_EQ(s->first_present_draw_ms, 0);
  EXPECT_DOUBLE_EQ(s->first_redraw_started_ms, 25);
  EXPECT_DOUBLE_EQ(s->deferred_model_refresh_ms, 0);
  // A later instant before the earlier one counts as 0.
  s = su::compute_startup_summary(
      profile_with({{M::WindowCreationStarted, 10}, {M::WindowCreated, 2}, {M::FirstPresent, 25}}));
  EXPECT_DOUBLE_EQ(s->window_create_ms, 0);
  // Each of the three required marks is dropped in turn, and losing any one must leave no summary.
  // Every instant is the default, because only the presence of a mark matters here.
  for (const M missing : {M::WindowCreationStarted, M::WindowCreated, M::FirstPresent}) {
    su::StartupProfile p;
    for (const M m : {M::WindowCreationStarted, M::WindowCreated, M::FirstPresent})
      if (m != missing) p.mark(m, su::StartupProfile::Instant{});
    EXPECT_FALSE(su::compute_startup_summary(p).has_value());
  }
}

std::string read_all(std::FILE* f) {
  // Buffered writes are flushed and the file rewound, so the read covers everything written from
  // the start. Without this the read would begin at the end of the data and return nothing.
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) out.append(buffer, n);
  return out;
}

TEST(StartupProfile, OneSummaryForTwoPresentsAndTheFailureLineOnlyWhenEnabled) {
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  {
    Rig rig;
    // The sink writes to the temporary file rather than standard error, so the output can be read
    // back and compared.
    rig.record->stages.profile = std::make_shared<su::LoggingProfileSink>(err);
    rig.record->startup.enabled = true;
    // Both marks take the same fake clock instant, which is why the expected line starts with
    // window_create_ms=0.000.
    rig.record->startup.mark(StartupMark::WindowCreationStarted, rig.loop.clock);
    rig.record->startup.mark(StartupMark::WindowCreated, rig.loop.clock);
    slog::CaptureGuard capture;
    gr::present_frame(*rig.record, rig.loop);
    gr::present_frame(*rig.record, rig.loop);
    // Two presents must yield exactly one summary event under the startup log target.
    EXPECT_EQ(capture.count("native plume startup timing summary", su::kStartupLogTarget), 1u);
  }  // released after presenting: no failure line
  const std::string after_presents = read_all(err);
  // rfind with position 0 matches only at the very start, so this checks the prefix. The newline
  // count then proves the file holds exactly one line.
  EXPECT_EQ(after_presents.rfind("[native-plume-startup] window_create_ms=0.000 ", 0), 0u) << after_presents;
  EXPECT_EQ(std::count(after_presents.begin(), after_presents.end(), '\n'), 1);
  std::fclose(err);

  // A record destroyed before any present writes the failure line only when startup profiling is
  // enabled. With profiling disabled the file stays empty.
  for (const bool enabled : {true, false}) {
    std::FILE* f = std::tmpfile();
    {
      Rig rig;
      rig.record->stages.profile = std::make_shared<su::LoggingProfileSink>(f);
      rig.record->startup.enabled = enabled;
      rig.record->startup.mark(StartupMark::WindowCreationStarted, rig.loop.clock);
    }
    EXPECT_EQ(read_all(f),
              enabled ? "[native-plume-startup] status=failed reason=startup_exited_before_first_present\n" : "");
    std::fclose(f);
  }
}

// The named field's text in an event.
std::string field(const slog::Event& e, std::string_view name) {
  // Returns the first field with that name. An absent field yields a "(missing …)" marker, which
  // shows in the failure output and cannot match an expected value.
  for (const auto& f : e.fields)
    if (f.name == name) return slog::value_text(f.value);
  return "(missing " + std::string(name) + ")";
}

TEST(RenderProfile, OneEventPerPresentAndNoneWhenOff) {
  Rig rig;
  // Each present advances the fake clock by 250 µs and nothing else moves it. submit_present_us,
  // frame_cpu_envelope_total_us and the gap between two presents are therefore all expected to be
  // exactly 250.
  rig.gpu->on_present = [&] { rig.loop.advance(microseconds(250)); };
  gr::present_frame(*rig.record, rig.loop);  // settle
  // A pending size is set before the profiled presents. The first is expected to take the Direct
  // path, and the second is described as composed.
  rig.record->pending_surface_size = gr::PhysicalSize{1024, 768};
  // Profiling is forced on regardless of the environment. It is reset to nullopt at the end, so
  // later tests see the default again.
  gr::override_render_profile_for_testing(true);
  {
    slog::CaptureGuard capture;
    gr::present_frame(*rig.record, rig.loop);
    ASSERT_EQ(rig.record->last_frame.path, gr::FrameReport::Path::Direct);
    gr::present_frame(*rig.record, rig.loop);  // composed
    const auto events = capture.events(gr::kRenderProfileTarget);
    ASSERT_EQ(events.size(), 2u);
    const slog::Event& direct = events[0];
    EXPECT_EQ(direct.message, "corvane native render profile");
    // 63 fields are expected, from reason first to since_last_present_us last.
    EXPECT_EQ(direct.fields.size(), 63u);  // every field of the record, in order
    EXPECT_EQ(direct.fields.front().name, "reason");
    EXPECT_EQ(direct.fields.back().name, "since_last_present_us");
    EXPECT_EQ(field(direct, "submit_present_us"), "250");
    // The Rig's scene has no overlays and no GPU surfaces, so the blit, overlay and GPU-surface
    // counters of a direct present are expected to read 0.
    for (const char* zero : {"full_screen_blit_encode_us", "composited_base_refresh_us", "transient_overlay_paint_us",
                             "gpu_surface_atlas_texture_uploads", "gpu_surface_composite_encode_us",
                             "gpu_surface_custom_shader_surfaces_rendered"})
      EXPECT_EQ(field(direct, zero), "0") << zero;
    EXPECT_EQ(field(direct, "gpu_timing_status"), "cpu_envelope_only");
    EXPECT_EQ(field(direct, "text_quality_status"), "clean");
    EXPECT_EQ(field(direct, "frame_cpu_envelope_total_us"), "250");
    // The second event's gap is measured from the first profiled present, which is 250 µs earlier.
    EXPECT_EQ(field(events[1], "since_last_present_us"), "250");
  }
  gr::override_render_profile_for_testing(false);
  {
    slog::CaptureGuard capture;
    gr::present_frame(*rig.record, rig.loop);
    EXPECT_TRUE(capture.events(gr::kRenderProfileTarget).empty());
  }
  gr::override_render_profile_for_testing(std::nullopt);
}

TEST(RenderProfile, TextQualityStatus) {
  struct Case {
    std::uint64_t runs, fallback;
    const char* status;
  };
  // Nonzero unsupported shaping runs select shaping_limited, and nonzero missing glyphs select
  // font_coverage_limited. Both together select the combined status, and zero in both gives clean.
  const Case cases[] = {{0, 0, "clean"},
                        {1, 0, "shaping_limited"},
                        {0, 2, "font_coverage_limited"},
                        {3, 4, "shaping_and_font_coverage_limited"}};
  for (const Case& c : cases) {
    corvane::gui_runtime::native_plume::text_renderer::TextCounters t;
    t.text_unsupported_shaping_runs = c.runs;
    t.text_missing_glyphs = c.fallback;
    EXPECT_EQ(gr::text_quality_status(t), c.status);
  }
}

}  // namespace
