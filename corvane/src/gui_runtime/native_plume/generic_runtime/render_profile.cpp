/*
 * Decides whether render and input profiling is on, and logs one structured event per presented
 * frame or routed input, with durations reduced to whole microseconds. The switch is the
 * environment flag, read once per process, unless a test override is stored. Each emit checks both
 * the switch and whether the slog target is enabled at Info before it builds its field list.
 * install_profile_sinks chains a setter of the shared start-up sink onto the window and popup
 * configuration callbacks.
 */
#include "gui_runtime/native_plume/generic_runtime/render_profile.h"

#include <atomic>
#include <mutex>

#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/startup/summary.h"
#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

namespace {

// -1: not overridden; 0 off; 1 on.
std::atomic<int> profile_override{-1};

}  // namespace

// The override is checked on every call, before the cached value, so tests can switch it at any
// time. The environment is read on the first call that gets past it, and the function-local static
// makes that read happen once even across threads.
bool render_profile_enabled() {
  const int forced = profile_override.load(std::memory_order_relaxed);
  if (forced >= 0) return forced == 1;
  static const bool enabled = startup::read_env_flag(kRenderProfileVariable);
  return enabled;
}

void override_render_profile_for_testing(std::optional<bool> enabled) {
  // Maps nullopt to -1, true to 1 and false to 0.
  profile_override.store(enabled ? (*enabled ? 1 : 0) : -1, std::memory_order_relaxed);
}

// duration_cast truncates toward zero, so 1999 ns gives 1. A negative count gives 0.
std::uint64_t whole_micros(ProfileDuration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

// Shaping counts as limited when any unsupported run or scalar was seen. Coverage counts as
// limited when any fallback or missing glyph was seen.
std::string_view text_quality_status(const text_renderer::TextCounters& t) {
  const bool shaping = t.text_unsupported_shaping_runs != 0 || t.text_unsupported_shaping_scalars != 0;
  const bool coverage = t.text_fallback_glyphs != 0 || t.text_missing_glyphs != 0;
  if (shaping && coverage) return "shaping_and_font_coverage_limited";
  if (shaping) return "shaping_limited";
  if (coverage) return "font_coverage_limited";
  return "clean";
}

// Each term is truncated on its own before the sum. Eight stages of 999 ns each therefore add up
// to 0 even though nearly 8 us were spent.
std::uint64_t frame_cpu_envelope_total_us(const FrameTimings& t, ProfileDuration render_to_texture) {
  return whole_micros(t.coalesced_wheel_route) + whole_micros(t.refresh_surface) + whole_micros(t.paint_plan) +
         whole_micros(render_to_texture) + whole_micros(t.full_screen_blit_encode) +
         whole_micros(t.composited_base_refresh) + whole_micros(t.transient_overlay_paint) +
         whole_micros(t.submit_present);
}

void emit_render_profile(std::string_view reason, const scene::SceneCounters& s, const text_renderer::TextCounters& t,
                         ProfileDuration render_to_texture, const FrameTimings& f,
                         const gpu_surface::GpuSurfaceStats& g, ProfileDuration since_last_present) {
  // Checked before the initializer list is built, so with profiling off or the target filtered out
  // nothing is formatted.
  if (!render_profile_enabled() || !slog::enabled(slog::Level::Info, kRenderProfileTarget)) return;
  // gpu_timing_status is always "cpu_envelope_only": every time here was measured on the CPU
  // around encoding and submit.
  slog::emit(slog::Level::Info, kRenderProfileTarget, "corvane native render profile",
             {{"reason", reason},
              {"paint_plan_primitives", s.paint_plan_primitives},
              {"scene_clip_layers", s.scene_clip_layers},
              {"scene_text_primitives", s.scene_text_primitives},
              {"scene_text_inputs", s.scene_text_inputs},
              {"scene_text_runs", s.scene_text_runs},
              {"scene_images", s.scene_images},
              {"scene_gpu_surfaces", s.scene_gpu_surfaces},
              {"scene_custom_surfaces", s.scene_custom_surfaces},
              {"scene_custom_surface_fallbacks", s.scene_custom_surface_fallbacks},
              {"text_layout_cache_hits", t.text_layout_cache_hits},
              {"text_layout_cache_misses", t.text_layout_cache_misses},
              {"text_layout_cache_evictions", t.text_layout_cache_evictions},
              {"text_atom_cache_hits", t.text_atom_cache_hits},
              {"text_atom_cache_misses", t.text_atom_cache_misses},
              {"text_atom_cache_evictions", t.text_atom_cache_evictions},
              {"text_unsupported_shaping_runs", t.text_unsupported_shaping_runs},
              {"text_unsupported_shaping_scalars", t.text_unsupported_shaping_scalars},
              {"text_fallback_glyphs", t.text_fallback_glyphs},
              {"text_missing_glyphs", t.text_missing_glyphs},
              {"text_quality_status", text_quality_status(t)},
              {"retained_bridge_calls", s.retained_bridge_calls},
              {"retained_cache_hits", s.retained_cache_hits},
              {"retained_surface_misses", s.retained_surface_misses},
              {"retained_frame_primitives", s.retained_frame_primitives},
              {"retained_frame_text_runs", s.retained_frame_text_runs},
              {"gpu_surface_atlas_texture_uploads", g.gpu_surface_atlas_texture_uploads},
              {"gpu_surface_atlas_texture_cache_hits", g.gpu_surface_atlas_texture_cache_hits},
              {"gpu_signal_summary_builds", g.gpu_signal_summary_builds},
              {"gpu_signal_summary_cache_hits", g.gpu_signal_summary_cache_hits},
              {"refresh_surface_us", whole_micros(f.refresh_surface)},
              {"paint_plan_us", whole_micros(f.paint_plan)},
              {"deferred_scene_rebuild_us", whole_micros(f.deferred_scene_rebuild)},
              {"render_to_texture_us", whole_micros(render_to_texture)},
              {"full_screen_blit_encode_us", whole_micros(f.full_screen_blit_encode)},
              {"coalesced_wheel_route_us", whole_micros(f.coalesced_wheel_route)},
              {"gpu_signal_body_renders", g.gpu_signal_body_renders},
              {"gpu_signal_body_cache_hits", g.gpu_signal_body_cache_hits},
              {"gpu_signal_body_encode_us", g.gpu_signal_body_encode_us},
              {"gpu_surface_composite_binding_rebuilds", g.gpu_surface_composite_binding_rebuilds},
              {"gpu_surface_composite_binding_cache_hits", g.gpu_surface_composite_binding_cache_hits},
              {"gpu_surface_custom_shader_surfaces_rendered", g.gpu_surface_custom_shader_surfaces_rendered},
              {"gpu_surface_custom_shader_pipeline_rebuilds", g.gpu_surface_custom_shader_pipeline_rebuilds},
              {"gpu_surface_custom_shader_binding_rebuilds", g.gpu_surface_custom_shader_binding_rebuilds},
              {"gpu_surface_custom_shader_binding_cache_hits", g.gpu_surface_custom_shader_binding_cache_hits},
              {"gpu_surface_custom_shader_surfaces_failed", g.gpu_surface_custom_shader_surfaces_failed},
              {"gpu_surface_custom_shader_shader_module_failures", g.gpu_surface_custom_shader_shader_module_failures},
              {"gpu_surface_custom_shader_pipeline_failures", g.gpu_surface_custom_shader_pipeline_failures},
              {"gpu_surface_custom_shader_binding_failures", g.gpu_surface_custom_shader_binding_failures},
              {"gpu_surface_unsupported_custom_shader_surfaces", g.gpu_surface_unsupported_custom_shader_surfaces},
              {"gpu_surface_unsupported_custom_shader_vertices", g.gpu_surface_unsupported_custom_shader_vertices},
              {"gpu_surface_unsupported_custom_shader_source_bytes",
               g.gpu_surface_unsupported_custom_shader_source_bytes},
              {"gpu_surface_unsupported_custom_shader_uniform_bytes",
               g.gpu_surface_unsupported_custom_shader_uniform_bytes},
              {"gpu_surface_unsupported_custom_shader_storage_bytes",
               g.gpu_surface_unsupported_custom_shader_storage_bytes},
              {"gpu_surface_composite_encode_us", g.gpu_surface_composite_encode_us},
              {"frame_cpu_envelope_total_us", frame_cpu_envelope_total_us(f, render_to_texture)},
              {"gpu_timing_status", "cpu_envelope_only"},
              {"composited_base_refresh_us", whole_micros(f.composited_base_refresh)},
              {"composited_base_cache_hit", f.composited_base_cache_hit},
              {"transient_overlay_paint_us", whole_micros(f.transient_overlay_paint)},
              {"transient_overlay_primitives", f.transient_overlay_primitives},
              {"submit_present_us", whole_micros(f.submit_present)},
              {"since_last_present_us", whole_micros(since_last_present)}});
}

void emit_input_profile(std::string_view reason, ProfileDuration route, bool routed, bool redraw_requested,
                        bool repaint_requested) {
  // The same switch gates input events, but they have their own log target, so either can be
  // filtered on its own.
  if (!render_profile_enabled() || !slog::enabled(slog::Level::Info, kInputProfileTarget)) return;
  slog::emit(slog::Level::Info, kInputProfileTarget, "corvane native input profile",
             {{"reason", reason},
              {"event_route_us", whole_micros(route)},
              {"routed", routed},
              {"redraw_requested", redraw_requested},
              {"repaint_requested", repaint_requested}});
}

// One sink is shared by every main and popup window of the run.
void install_profile_sinks(NativeRunnerConfig& config) {
  auto sink = std::make_shared<startup::LoggingProfileSink>();
  const auto wrap = [sink](std::function<void(GenericRuntimeWindow&)> previous) {
    // The sink is set before the earlier callback runs, so that callback still runs and can
    // replace stages.profile. An empty earlier callback is skipped.
    return [sink, previous = std::move(previous)](GenericRuntimeWindow& window) {
      window.stages.profile = sink;
      if (previous) previous(window);
    };
  };
  config.configure_window = wrap(std::move(config.configure_window));
  config.configure_popup_window = wrap(std::move(config.configure_popup_window));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
