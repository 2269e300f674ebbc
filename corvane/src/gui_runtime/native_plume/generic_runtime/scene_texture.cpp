/*
 * Builds a factory that, when called, creates a GlRenderer and wraps it in a per-frame callback.
 * Each time the callback runs, it asks the source for the scene and its scale and renders that
 * scene into the given framebuffer.
 */
#include "gui_runtime/native_plume/generic_runtime/scene_texture.h"

#include <memory>

#include "gui_runtime/native_plume/renderer/gl_renderer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

GlRendererFactory vector_renderer_factory(SceneSource source) {
  return [source = std::move(source)]() -> std::expected<GlSceneRenderer, std::string> {
    auto created = renderer::GlRenderer::create();
    if (!created) return std::unexpected(created.error());
    // The renderer is held in a shared_ptr so the captured lambda stays copyable while sharing one
    // renderer.
    std::shared_ptr<renderer::GlRenderer> gl = std::move(*created);
    return GlSceneRenderer([gl, source](std::uint32_t framebuffer, PhysicalSize size,
                                        std::uint32_t base_rgba) -> std::expected<void, std::string> {
      // The source is asked again every frame; with no source or a null scene, the callback
      // returns success without rendering.
      const SceneToDraw what = source ? source() : SceneToDraw{};
      if (what.scene == nullptr) return {};
      renderer::RenderParams params;
      params.base_color = scene::Color::from_packed(base_rgba);
      // The root transform scales logical units to pixels: a scale of 2.0 maps 100 to 200.
      params.root_transform = scene::Affine::scale(what.scale);
      auto drawn = gl->render(*what.scene,
                              {framebuffer, static_cast<int>(size.width), static_cast<int>(size.height)}, params);
      if (!drawn) return std::unexpected(drawn.error());
      return {};
    });
  };
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
