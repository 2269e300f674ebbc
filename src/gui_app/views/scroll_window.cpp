/*
 * Works out which lines of an evenly spaced list fall inside a scrolled viewport, and stores the
 * scroll positions the panes report. visible_lines clamps the reported offset exactly as
 * clamp_scroll_position does, turns the viewport into line indices, and widens them by the
 * overscan. window_spacer and skipped_lines_height supply the space that stands in for lines not
 * built. follow_pane_scroll sends a scroll report to either the folder tree's or the tag library's
 * stored position.
 */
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

namespace {

// A negative viewport height counts as 0, and so does a NaN or infinite one.
float reported_viewport(const ScrollPosition& position) {
  return std::isfinite(position.viewport_height) ? std::max(position.viewport_height, 0.0f) : 0.0f;
}

// The offset as the layout engine clamps it: within the scroll range, a
// non-finite one as 0.
float clamped_offset(const ScrollPosition& position, float content_height) {
  // For example, with content 500 and viewport 200 the range is 300, so a reported offset of 350
  // becomes 300 and -10 becomes 0.
  const float range = std::max(content_height - reported_viewport(position), 0.0f);
  return std::isfinite(position.offset_y) ? std::clamp(position.offset_y, 0.0f, range) : 0.0f;
}

}  // namespace

float LineGrid::extent() const {
  if (count == 0) return 0.0f;
  // The sum of count pitches less one spacing, since no spacing follows the last line.
  return static_cast<float>(count) * pitch() - spacing;
}

LineWindow visible_lines(const LineGrid& grid, ScrollPosition position, float content_height, float min_viewport,
                         std::size_t overscan) {
  // An empty grid or a pitch of zero or less gives an empty window, before any division by the
  // pitch.
  if (grid.count == 0 || grid.pitch() <= 0.0f) return {};
  const float offset = clamped_offset(position, content_height);
  // min_viewport covers a viewport reported as 0, for example before the first layout, so some
  // lines are still built.
  const float viewport = std::max(reported_viewport(position), min_viewport);
  // Content coordinates of the viewport, relative to the first line's top.
  const float from = offset - grid.top;
  const float to = from + viewport;
  // When the viewport ends above the first line, only the first overscan lines are kept.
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
  // When the viewport lies past the last line, first can reach end. The window then backs up to
  // the last overscan lines.
  if (w.first >= w.end) w.first = w.end > overscan ? w.end - overscan : 0;
  return w;
}

void clamp_scroll_position(ScrollPosition& position, float content_height) {
  position.offset_y = clamped_offset(position, content_height);
}

Element window_spacer(float height) {
  Element e = elements::new_paint_only_element(std::make_unique<prim::SpacerBox>());
  e.size_override = elements::exact_size(1.0f, 1.0f);
  return elements::sized(std::move(e), Length::fill(1.0f), Length::fixed(height));
}

// The same formula as LineGrid::extent, applied to a given number of lines and without its zero
// check.
float skipped_lines_height(const LineGrid& grid, std::size_t lines) {
  return static_cast<float>(lines) * grid.pitch() - grid.spacing;
}

// Only the folder tree and tag library ids are handled. Any other node returns false and leaves
// every position unchanged; a match replaces both fields without clamping.
bool follow_pane_scroll(GuiApp& app, std::uint64_t node, float offset_y, float viewport_height) {
  ScrollPosition* position = node == kFolderTreeScrollId   ? &app.folder_tree_scroll
                             : node == kTagLibraryScrollId ? &app.tag_library_scroll
                                                           : nullptr;
  if (position == nullptr) return false;
  *position = ScrollPosition{offset_y, viewport_height};
  return true;
}

}  // namespace ombrel::gui_app::views
