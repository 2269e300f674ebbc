// The window's 2D scene drawn by the vector renderer into the frame's target
// (the render surface's target texture, or the surface itself on the direct
// way), at the window's effective scale.
#pragma once

#include <functional>

#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// The scene to draw now and its scale; a null scene draws nothing over the
// base colour.
struct SceneToDraw {
  const scene::Scene* scene = nullptr;
  float scale = 1.0f;
};
using SceneSource = std::function<SceneToDraw()>;

// Builds the vector renderer in the window's context (its shaders compiled
// and linked there); a failure is the renderer-creation error.
GlRendererFactory vector_renderer_factory(SceneSource source);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
