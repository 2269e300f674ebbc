#pragma once
// Parsed SVG documents. A document is immutable once parsed and is shared by
// every primitive and scene that draws it; the renderer rasterises it once per
// on-screen size and keeps the result as a texture.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/scene/vector_scene.h"

typedef struct _RsvgHandle RsvgHandle;

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

class SvgDocument {
 public:
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;
  ~SvgDocument();

  // The document's size in its own units: its intrinsic size in pixels when
  // it states one, else the size of its view box, else 0 x 0.
  double width() const { return width_; }
  double height() const { return height_; }

  // Draws the whole document stretched over `pixel_width` x `pixel_height`
  // pixels (each axis scaled on its own). The result is premultiplied
  // 32-bit pixels in Cairo's ARGB32 layout (B, G, R, A bytes on a
  // little-endian machine), rows of 4 * pixel_width bytes, top row first.
  std::expected<std::vector<std::uint8_t>, std::string> rasterize(std::uint32_t pixel_width,
                                                                  std::uint32_t pixel_height) const;

 private:
  friend std::expected<SvgDocumentRef, std::string> parse_svg(std::span<const std::uint8_t> bytes);
  SvgDocument(RsvgHandle* handle, double width, double height) : handle_(handle), width_(width), height_(height) {}

  RsvgHandle* handle_;
  double width_;
  double height_;
};

// Parses SVG bytes. The document may not load anything from outside the
// bytes (there is no base location to resolve references against).
std::expected<SvgDocumentRef, std::string> parse_svg(std::span<const std::uint8_t> bytes);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
