// The small label image shown under the cursor while files are dragged out.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag {

inline constexpr int kPreviewHeight = 30;
inline constexpr int kPreviewHotspotX = 18;
inline constexpr int kPreviewHotspotY = 16;

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

struct DragPreviewBitmap {
  std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;  // ARGB32, premultiplied
  int width = 0;
  int height = kPreviewHeight;
  int hotspot_x = kPreviewHotspotX;  // the cursor's place in the image
  int hotspot_y = kPreviewHotspotY;
};

// The shown text: the label trimmed of surrounding white space and cut to
// its first 80 characters; "Dragging" for a blank label.
std::string drag_preview_text(std::string_view label);
// 7 pixels per character plus 72, within 132..280.
int drag_preview_width(std::string_view text);

// A dark tile with an accent strip on the left and a light frame line at
// the top, bottom and right, the text in light grey in its box
// (17, 0, W - 10, 30), centred vertically and cut with an ellipsis; the rest
// of the image is transparent. A Cairo failure gives Cairo's status text.
std::expected<DragPreviewBitmap, std::string> build_drag_preview_bitmap(std::string_view label);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag
