/*
 * Parses SVG bytes with librsvg into an immutable document that owns its handle and records a
 * size, and rasterises that document through a Cairo image surface. parse_svg is the only code
 * that can build a SvgDocument, because the constructor is private and parse_svg is a friend. The
 * recorded size comes from the intrinsic pixel size, then the view box, then 0 x 0. rasterize
 * reads that size back to scale the drawing, and the destructor releases the handle.
 */
#include "gui_runtime/native_plume/generic_runtime/scene/svg_document.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

namespace corvane::gui_runtime::native_plume::generic_runtime::scene {

namespace {
// Takes ownership of the error, frees it and returns its message, or the fallback when there is no
// message; an error must pass through here at most once.
std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Rejects NaN, infinities, negatives and values above 3.0e38, so the later cast of the size to
// float stays finite.
bool usable_size(double w, double h) {
  return std::isfinite(w) && std::isfinite(h) && w >= 0.0 && h >= 0.0 && w <= 3.0e38 && h <= 3.0e38;
}
}  // namespace

SvgDocument::~SvgDocument() {
  if (handle_) g_object_unref(handle_);
}

std::expected<std::shared_ptr<const SvgDocument>, std::string> parse_svg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(std::string("SVG document is empty"));
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (!handle) return std::unexpected("SVG document could not be parsed: " + take_error(error, "unknown error"));
  // A handle can come back with an error set; that error is freed here so it does not leak, and
  // the handle is still used.
  if (error) g_error_free(error);

  double width = 0.0, height = 0.0;
  // When the intrinsic pixel size cannot be had or is unusable, the view box is tried instead: a
  // view box of 0 0 24 24 gives 24 x 24. Without a usable view box the size is 0 x 0.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || !usable_size(width, height)) {
    gboolean has_w = FALSE, has_h = FALSE, has_viewbox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &w, &has_h, &h, &has_viewbox, &viewbox);
    if (has_viewbox && usable_size(viewbox.width, viewbox.height)) {
      width = viewbox.width;
      height = viewbox.height;
    } else {
      width = 0.0;
      height = 0.0;
    }
  }
  // A plain new is used because make_shared cannot reach the private constructor.
  return std::shared_ptr<const SvgDocument>(
      new SvgDocument(handle, static_cast<float>(width), static_cast<float>(height)));
}

std::expected<gui::element::SharedSvgDocument, std::string> parse_svg_text(std::string_view text) {
  // The text's characters are viewed as bytes without copying; an empty text ends in the "SVG
  // document is empty" error.
  auto parsed = parse_svg({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!parsed) return std::unexpected(parsed.error());
  return gui::element::SharedSvgDocument(std::move(*parsed));
}

std::expected<std::vector<std::uint8_t>, std::string> SvgDocument::rasterize(std::uint32_t pixel_width,
                                                                             std::uint32_t pixel_height) const {
  // Each side must be 1..32767 before the unsigned sizes are cast to int for Cairo.
  if (pixel_width == 0 || pixel_height == 0 || pixel_width > 32767 || pixel_height > 32767)
    return std::unexpected(std::string("SVG raster size out of range"));
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixel_width), static_cast<int>(pixel_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string text = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return std::unexpected("SVG raster surface could not be created: " + text);
  }
  std::string failure;
  // A document of size 0 is not drawn; the result is the blank surface as Cairo created it, not an
  // error.
  if (width_ > 0.0 && height_ > 0.0) {
    cairo_t* cr = cairo_create(surface);
    // Each axis is scaled on its own: a 24 x 24 document drawn into 48 x 36 pixels gets a scale of
    // 2.0 x 1.5, and the viewport stays the document's own size.
    cairo_scale(cr, pixel_width / static_cast<double>(width_), pixel_height / static_cast<double>(height_));
    const RsvgRectangle viewport{0.0, 0.0, width_, height_};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(handle_, cr, &viewport, &error))
      failure = "SVG document could not be drawn: " + take_error(error, "unknown error");
    cairo_destroy(cr);
  }
  // Pending Cairo drawing must be flushed before the raw pixel data is read.
  cairo_surface_flush(surface);
  std::vector<std::uint8_t> pixels;
  if (failure.empty()) {
    // The surface's stride can be wider than 4 * width, so rows are copied one by one into tight
    // rows; a width of 10 gives 40-byte rows.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t row = static_cast<std::size_t>(pixel_width) * 4;
    pixels.resize(row * pixel_height);
    for (std::uint32_t y = 0; y < pixel_height; ++y)
      std::memcpy(pixels.data() + row * y, data + static_cast<std::size_t>(stride) * y, row);
  }
  // The surface is destroyed on both the success path and the failure path.
  cairo_surface_destroy(surface);
  if (!failure.empty()) return std::unexpected(failure);
  return pixels;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::scene
