// The per-frame paint counters of a window, returned by the scene encoding
// and read by the render profile. Every counter saturates at its maximum.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

struct SceneCounters {
  std::uint64_t paint_plan_primitives = 0;
  std::uint64_t scene_clip_layers = 0;
  std::uint64_t scene_text_primitives = 0;
  std::uint64_t scene_text_inputs = 0;
  // Runs handed to the text renderer by flushes, one per text input, and the
  // texts of the retained frames drawn.
  std::uint64_t scene_text_runs = 0;
  std::uint64_t scene_images = 0;
  std::uint64_t scene_gpu_surfaces = 0;
  std::uint64_t scene_custom_surfaces = 0;
  std::uint32_t scene_custom_surface_fallbacks = 0;
  std::uint32_t retained_bridge_calls = 0;
  std::uint32_t retained_cache_hits = 0;
  std::uint32_t retained_surface_misses = 0;
  std::uint64_t retained_frame_primitives = 0;
  std::uint64_t retained_frame_text_runs = 0;

  friend bool operator==(const SceneCounters&, const SceneCounters&) = default;
};

// counter += amount, stopping at the counter's maximum.
template <std::unsigned_integral C>
constexpr void saturating_add(C& counter, std::uint64_t amount) {
  constexpr std::uint64_t max = std::numeric_limits<C>::max();
  const std::uint64_t room = max - counter;
  counter = amount >= room ? static_cast<C>(max) : static_cast<C>(counter + amount);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
