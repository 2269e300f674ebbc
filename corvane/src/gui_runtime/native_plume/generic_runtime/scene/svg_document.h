#pragma once
// Parsed SVG documents. A document is immutable once parsed and is shared by
// every primitive and scene that draws it; the renderer rasterises it once per
// on-screen size and keeps the result as a texture.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

typedef struct _RsvgHandle RsvgHandle;

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

class SvgDocument final : public gui::element::SvgDocument {
 public:
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;
  ~SvgDocument() override;

  // The document's size in its own units: its intrinsic size in pixels when
  // it states one, else the size of its view box, else 0 x 0.
  float width() const override { return width_; }
  float height() const override { return height_; }

  // Draws the whole document stretched over `pixel_width` x `pixel_height`
  // pixels (each axis scaled on its own). The result is premultiplied
  // 32-bit pixels in Cairo's ARGB32 layout (B, G, R, A bytes on a
  // little-endian machine), rows of 4 * pixel_width bytes, top row first.
  std::expected<std::vector<std::uint8_t>, std::string> rasterize(std::uint32_t pixel_width,
                                                                  std::uint32_t pixel_height) const;

 private:
  friend std::expected<std::shared_ptr<const SvgDocument>, std::string> parse_svg(std::span<const std::uint8_t>);
  SvgDocument(RsvgHandle* handle, float width, float height) : handle_(handle), width_(width), height_(height) {}

  RsvgHandle* handle_;
  float width_;
  float height_;
};

// Parses SVG bytes. The document may not load anything from outside the
// bytes (there is no base location to resolve references against).
std::expected<std::shared_ptr<const SvgDocument>, std::string> parse_svg(std::span<const std::uint8_t> bytes);

// The same for text, in the shape of the framework's icon parser
// (`gui::element::install_svg_parser(&parse_svg_text)`).
std::expected<gui::element::SharedSvgDocument, std::string> parse_svg_text(std::string_view text);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
