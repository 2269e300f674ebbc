#pragma once
// The 2D vector scene: a recording of layers, fills, strokes, images and SVG
// documents in paint order. Recording is CPU-only; `renderer::GlRenderer`
// draws a finished scene into a framebuffer.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "gui/element/svg.h"
#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/scene/geometry.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

// Documents as the paint plan carries them; the renderer draws those parsed
// by `parse_svg` (svg_document.h).
using SvgDocumentRef = gui::element::SharedSvgDocument;

// Straight (not premultiplied) alpha, each channel 0..1.
struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  // Packed RGBA with red in the lowest byte and alpha in the highest.
  static constexpr Color from_packed(std::uint32_t rgba) {
    return {static_cast<float>(rgba & 0xffu) / 255.0f, static_cast<float>((rgba >> 8) & 0xffu) / 255.0f,
            static_cast<float>((rgba >> 16) & 0xffu) / 255.0f, static_cast<float>((rgba >> 24) & 0xffu) / 255.0f};
  }
  friend bool operator==(const Color&, const Color&) = default;
};

// Two stops, offset 0 at `start` and offset 1 at `end`, padded beyond both
// ends; colours are interpolated in sRGB with straight alpha. The points are
// in the coordinates of the shape the brush paints.
struct LinearGradient {
  Point start;
  Point end;
  Color start_color;
  Color end_color;
};

using Brush = std::variant<Color, LinearGradient>;

enum class FillRule { NonZero, EvenOdd };

// Strokes always have round joins and round caps at both ends and no dashes,
// so the miter limit never applies.
struct StrokeStyle {
  double width = 1.0;
};

// `Clip` only clips; `Normal` composites the layer source-over. With alpha 1
// the two look the same.
enum class BlendMode { Clip, Normal };

// 8-bit RGBA pixels with straight alpha, rows of 4 * width bytes, top row
// first, as the paint plan carries them. The renderer keeps one texture per
// shared `bytes` array while it lives.
using ImageData = gui::paint::ImagePixels;

struct PushLayer {
  BlendMode blend = BlendMode::Clip;
  float alpha = 1.0f;
  Affine transform;  // applies to the clip shape only
  Shape clip;
  FillRule clip_rule = FillRule::NonZero;
};
struct PopLayer {};
struct Fill {
  FillRule rule = FillRule::NonZero;
  Affine transform;
  Brush brush;
  Shape shape;
};
struct Stroke {
  StrokeStyle style;
  Affine transform;
  Brush brush;
  Shape shape;
};
// The image covers (0, 0)..(width, height) in the transform's source space.
struct DrawImage {
  ImageData image;
  Affine transform;
};
// The document covers (0, 0)..(its width, its height) in the transform's
// source space; it is rasterised at the size it has on screen.
struct DrawSvg {
  SvgDocumentRef document;
  Affine transform;
};

// The glyphs of one text run; glyph positions (logical pixels, baseline as
// y) are in the transform's source space. The renderer rasterises them at the
// size they have on screen.
struct DrawGlyphRun {
  text_renderer::GlyphRun run;
  Affine transform;
};

using SceneCommand = std::variant<PushLayer, PopLayer, Fill, Stroke, DrawImage, DrawSvg, DrawGlyphRun>;

// The scene is the sink the text renderer draws its runs into.
class Scene : public text_renderer::GlyphRunSink {
 public:
  // Empties the scene, keeping its storage.
  void reset() { commands_.clear(); }

  void push_layer(BlendMode blend, float alpha, const Affine& transform, Shape clip,
                  FillRule clip_rule = FillRule::NonZero);
  void pop_layer();
  void fill(FillRule rule, const Affine& transform, Brush brush, Shape shape);
  void stroke(const StrokeStyle& style, const Affine& transform, Brush brush, Shape shape);
  void draw_image(ImageData image, const Affine& transform);
  void draw_svg(SvgDocumentRef document, const Affine& transform);
  void draw_glyphs(text_renderer::GlyphRun run, const Affine& transform);
  // The text renderer's runs, under the identity transform.
  void draw_glyph_run(text_renderer::GlyphRun run) override { draw_glyphs(std::move(run), Affine::identity()); }
  // Appends every command of `other`, with `transform` applied before each
  // command's own transform.
  void append(const Scene& other, const std::optional<Affine>& transform = std::nullopt);

  const std::vector<SceneCommand>& commands() const { return commands_; }
  bool empty() const { return commands_.empty(); }

 private:
  std::vector<SceneCommand> commands_;
};

// The scene of a parsed SVG document: the document drawn at its own size,
// covering (0, 0)..(width, height). A null document gives an empty scene.
Scene import_svg(const SvgDocumentRef& document);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
