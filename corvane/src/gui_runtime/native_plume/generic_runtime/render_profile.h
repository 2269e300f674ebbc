// The render and input profiles: one structured event per presented frame
// (paint-plan, text, retained-surface and GPU-surface counters and the CPU
// time of each frame stage) and one per routed input event. Both are
// switched on together by CORVANE_NATIVE_RENDER_PROFILE, read once per
// process; with it off no event is built.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/scene/counters.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

struct NativeRunnerConfig;

inline constexpr std::string_view kRenderProfileTarget = "gui_runtime::native_plume::generic_runtime::render_profile";
inline constexpr std::string_view kInputProfileTarget =
    "gui_runtime::native_plume::generic_runtime::runtime_helpers::profile";
inline constexpr std::string_view kRenderProfileVariable = "CORVANE_NATIVE_RENDER_PROFILE";

using ProfileDuration = std::chrono::steady_clock::duration;

// Read on first use, then kept for the process.
bool render_profile_enabled();
// Takes the place of the variable in tests; nullopt goes back to it.
void override_render_profile_for_testing(std::optional<bool> enabled);

// The CPU time of a present's stages.
struct FrameTimings {
  ProfileDuration coalesced_wheel_route{};
  ProfileDuration refresh_surface{};  // the view refresh of the repaint step
  ProfileDuration paint_plan{};
  ProfileDuration deferred_scene_rebuild{};
  ProfileDuration full_screen_blit_encode{};  // the composition
  ProfileDuration composited_base_refresh{};
  ProfileDuration transient_overlay_paint{};
  ProfileDuration submit_present{};
  bool composited_base_cache_hit = false;
  std::uint64_t transient_overlay_primitives = 0;
};

// Whole microseconds, never negative.
std::uint64_t whole_micros(ProfileDuration d);

// "clean", "shaping_limited", "font_coverage_limited" or
// "shaping_and_font_coverage_limited".
std::string_view text_quality_status(const text_renderer::TextCounters& text);
// The stage durations summed (the deferred scene rebuild left out, the
// composited base refresh counted inside and beside the composition).
std::uint64_t frame_cpu_envelope_total_us(const FrameTimings& t, ProfileDuration render_to_texture);

void emit_render_profile(std::string_view reason, const scene::SceneCounters& scene,
                         const text_renderer::TextCounters& text, ProfileDuration render_to_texture,
                         const FrameTimings& timings, const gpu_surface::GpuSurfaceStats& gpu,
                         ProfileDuration since_last_present);

void emit_input_profile(std::string_view reason, ProfileDuration route, bool routed, bool redraw_requested,
                        bool repaint_requested);

// Gives every window of the run the start-up sink that logs its summary.
void install_profile_sinks(NativeRunnerConfig& config);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
