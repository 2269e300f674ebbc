#include "gui_app/views/scroll_window.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui_app/elements/view_helpers.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/elements/constructors.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace prim = corvane::widgets::primitives;
using ce::Length;

float LineGrid::extent() const {
  if (count == 0) return 0.0f;
  return static_cast<float>(count) * pitch() - spacing;
}

LineWindow visible_lines(const LineGrid& grid, ScrollPosition position, float content_height, float min_viewport,
                         std::size_t overscan) {
  if (grid.count == 0 || grid.pitch() <= 0.0f) return {};
  const float reported = std::isfinite(position.viewport_height) ? std::max(position.viewport_height, 0.0f) : 0.0f;
  const float range = std::max(content_height - reported, 0.0f);
  const float offset = std::isfinite(position.offset_y) ? std::clamp(position.offset_y, 0.0f, range) : 0.0f;
  const float viewport = std::max(reported, min_viewport);
  // Content coordinates of the viewport, relative to the first line's top.
  const float from = offset - grid.top;
  const float to = from + viewport;
  if (to <= 0.0f) return {0, std::min(overscan, grid.count)};
  const float pitch = grid.pitch();
  const auto clamp_index = [&](float v) {
    return v <= 0.0f ? std::size_t{0} : std::min(static_cast<std::size_t>(v), grid.count);
  };
  const std::size_t first_shown = clamp_index(std::floor(from / pitch));
  const std::size_t end_shown = clamp_index(std::ceil(to / pitch));
  LineWindow w;
  w.first = first_shown > overscan ? first_shown - overscan : 0;
  w.end = std::min(end_shown + overscan, grid.count);
  if (w.first >= w.end) w.first = w.end > overscan ? w.end - overscan : 0;
  return w;
}

void clamp_scroll_position(ScrollPosition& position, float content_height) {
  const float reported = std::isfinite(position.viewport_height) ? std::max(position.viewport_height, 0.0f) : 0.0f;
  const float range = std::max(content_height - reported, 0.0f);
  position.offset_y = std::isfinite(position.offset_y) ? std::clamp(position.offset_y, 0.0f, range) : 0.0f;
}

Element window_spacer(float height) {
  Element e = elements::new_paint_only_element(std::make_unique<prim::SpacerBox>());
  e.size_override = elements::exact_size(1.0f, 1.0f);
  return elements::sized(std::move(e), Length::fill(1.0f), Length::fixed(height));
}

float skipped_lines_height(const LineGrid& grid, std::size_t lines) {
  return static_cast<float>(lines) * grid.pitch() - grid.spacing;
}

bool follow_pane_scroll(GuiApp& app, std::uint64_t node, float offset_y, float viewport_height) {
  ScrollPosition* position = node == kFolderTreeScrollId   ? &app.folder_tree_scroll
                             : node == kTagLibraryScrollId ? &app.tag_library_scroll
                                                           : nullptr;
  if (position == nullptr) return false;
  *position = ScrollPosition{offset_y, viewport_height};
  return true;
}

}  // namespace ombrel::gui_app::views
