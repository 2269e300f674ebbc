/*
 * Builds the preview tile shown under the cursor. The label is trimmed and cut to 80 UTF-8
 * characters, and that count sets the tile width. Cairo then paints a framed dark tile, and Pango
 * lays out the text in GTK's interface font, clipped to a box. A bad surface or a drawing error
 * returns Cairo's status text instead of an image.
 */
#include "gui_runtime/native_plume/generic_runtime/external_drag/preview.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "support/text.h"
#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag {

namespace {

constexpr std::size_t kMaxCharacters = 80;

std::size_t count_characters(std::string_view text) {
  std::size_t n = 0;
  // Counts one character for each decode_one step, which moves pos past one decoded sequence.
  for (std::size_t pos = 0; pos < text.size(); ++n) support::utf8::decode_one(text, pos);
  return n;
}

// Takes edges rather than a size, so the filled area spans left to right and top to bottom; the
// colour components range over 0..255.
void fill(cairo_t* cr, int left, int top, int right, int bottom, int r, int g, int b) {
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
}

// GTK's default interface font; a plain sans face before GTK has a display.
std::string default_font_name() {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gchar* name = nullptr;
    // g_object_get hands back a newly allocated copy of the string, which is freed once it has
    // been copied into out.
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (name != nullptr) {
      std::string out(name);
      g_free(name);
      if (!out.empty()) return out;
    }
  }
  return "Sans 10";
}

}  // namespace

std::string drag_preview_text(std::string_view label) {
  const std::string_view trimmed = support::trim_unicode_whitespace(label);
  if (trimmed.empty()) return "Dragging";
  std::size_t pos = 0;
  // pos is a byte offset that only ever advances by whole decoded sequences, so the cut falls on a
  // character boundary. lossy then replaces any invalid bytes.
  for (std::size_t n = 0; n < kMaxCharacters && pos < trimmed.size(); ++n) support::utf8::decode_one(trimmed, pos);
  return support::utf8::lossy(trimmed.substr(0, pos));
}

int drag_preview_width(std::string_view text) {
  // The cap of 1000 keeps 7 * n from overflowing int. Examples: 10 characters give 142, 5 give 107
  // (raised to 132), and 29 give 275. At 30 or more the result is 282 or above, held at 280.
  const std::size_t n = std::min<std::size_t>(count_characters(text), 1000);
  return std::clamp(7 * static_cast<int>(n) + 72, 132, 280);
}

std::expected<DragPreviewBitmap, std::string> build_drag_preview_bitmap(std::string_view label) {
  const std::string text = drag_preview_text(label);
  const int w = drag_preview_width(text);
  const int h = kPreviewHeight;
  DragPreviewBitmap out;
  out.width = w;
  out.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // A failed creation gives a surface in an error state rather than null, so its status is checked
  // before any drawing.
  if (cairo_surface_status(out.surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(out.surface.get()))));
  }
  cairo_t* cr = cairo_create(out.surface.get());
  // Where a colour-keyed bitmap would show its key, this image is clear.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The tile is inset by one pixel on every side. The accent strip covers x 1..8, and the frame
  // lines are row 1, row 28 and column w - 2.
  fill(cr, 1, 1, w - 1, 29, 34, 34, 34);
  fill(cr, 1, 1, 8, 29, 255, 92, 70);
  fill(cr, 8, 1, w - 1, 2, 87, 87, 87);
  fill(cr, 8, 28, w - 1, 29, 87, 87, 87);
  fill(cr, w - 2, 1, w - 1, 29, 87, 87, 87);

  const int box_left = 17;
  const int box_right = w - 10;
  cairo_save(cr);
  cairo_rectangle(cr, box_left, 0, box_right - box_left, h);
  // The clip keeps glyphs from painting over the frame even if the layout overruns the box.
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(default_font_name().c_str());
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // The layout width is given in Pango units so that the ellipsis lands at the box's right edge.
  pango_layout_set_width(layout, (box_right - box_left) * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int text_w = 0, text_h = 0;
  pango_layout_get_pixel_size(layout, &text_w, &text_h);
  cairo_set_source_rgb(cr, 238 / 255.0, 238 / 255.0, 238 / 255.0);
  // Centres the text vertically: for example, a 17-pixel line starts at y 6.5.
  cairo_move_to(cr, box_left, (h - text_h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);

  // The status is read before cr is destroyed, because it reports any error from the drawing calls
  // above.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(std::string(cairo_status_to_string(status)));
  // The surface is flushed so that all pending drawing reaches its pixel data before the bitmap is
  // returned.
  cairo_surface_flush(out.surface.get());
  return out;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag
