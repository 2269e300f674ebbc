/*
 * Records scene commands by appending them as variants, in call order, to one vector; each
 * recording method stores its arguments as given. append copies another scene's commands,
 * optionally composing a transform into each one, and import_svg wraps a document in a scene of a
 * single command. min_scale and max_scale measure how much an affine's linear part stretches.
 */
#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

#include <algorithm>
#include <cmath>

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

namespace {
// Singular values of the 2x2 linear part.
void singular_values(const Affine& m, double& lo, double& hi) {
  // t is the sum of the squared singular values and det is their product, so each squared singular
  // value is (t ± sqrt(t² − 4det²)) / 2. For scale(2, 3): t = 13, det = 6, disc = 5, hi = 3, lo =
  // 2. The max(…, 0) guards keep rounding from taking a square root of a negative.
  const double t = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
  const double det = m.determinant();
  const double disc = std::sqrt(std::max(t * t - 4.0 * det * det, 0.0));
  hi = std::sqrt(std::max((t + disc) * 0.5, 0.0));
  lo = std::sqrt(std::max((t - disc) * 0.5, 0.0));
}
}  // namespace

// The smallest stretch of the linear part; 0 for a transform that collapses an axis.
double Affine::min_scale() const {
  double lo = 0.0, hi = 0.0;
  singular_values(*this, lo, hi);
  return lo;
}

double Affine::max_scale() const {
  double lo = 0.0, hi = 0.0;
  singular_values(*this, lo, hi);
  return hi;
}

void Scene::push_layer(BlendMode blend, float alpha, const Affine& transform, Shape clip, FillRule clip_rule) {
  commands_.emplace_back(PushLayer{blend, alpha, transform, std::move(clip), clip_rule});
}

void Scene::pop_layer() { commands_.emplace_back(PopLayer{}); }

void Scene::fill(FillRule rule, const Affine& transform, Brush brush, Shape shape) {
  commands_.emplace_back(Fill{rule, transform, std::move(brush), std::move(shape)});
}

void Scene::stroke(const StrokeStyle& style, const Affine& transform, Brush brush, Shape shape) {
  commands_.emplace_back(Stroke{style, transform, std::move(brush), std::move(shape)});
}

void Scene::draw_image(ImageData image, const Affine& transform) {
  commands_.emplace_back(DrawImage{std::move(image), transform});
}

void Scene::draw_svg(SvgDocumentRef document, const Affine& transform) {
  commands_.emplace_back(DrawSvg{std::move(document), transform});
}

void Scene::draw_glyphs(text_renderer::GlyphRun run, const Affine& transform) {
  commands_.emplace_back(DrawGlyphRun{std::move(run), transform});
}

void Scene::append(const Scene& other, const std::optional<Affine>& transform) {
  // A scene appended to itself is copied first, because emplace_back into the same vector while
  // iterating it would invalidate the loop.
  if (&other == this) {
    const Scene copy = other;
    append(copy, transform);
    return;
  }
  // Reserving once keeps the loop from reallocating as commands are added.
  commands_.reserve(commands_.size() + other.commands_.size());
  for (const SceneCommand& command : other.commands_) {
    SceneCommand& added = commands_.emplace_back(command);
    if (!transform) continue;
    std::visit(
        [&](auto& c) {
          // Only commands with a transform field get the composition (*transform * c.transform);
          // PopLayer has no such field and is copied unchanged.
          if constexpr (requires { c.transform; }) c.transform = *transform * c.transform;
        },
        added);
  }
}

Scene import_svg(const SvgDocumentRef& document) {
  Scene scene;
  // A null document gives an empty scene.
  if (document) scene.draw_svg(document, Affine::identity());
  return scene;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
