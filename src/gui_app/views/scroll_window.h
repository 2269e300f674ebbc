// Building only what a scroll container shows. A long list inside a scroll
// container is built as the lines its viewport shows (and a few either
// side) between two spacers that keep the content's height, so the scroll
// range, the position and every built line's rectangle are what the whole
// list would give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/element/element.h"
#include "gui_app/state/scroll_position.h"

namespace ombrel::gui_app {
struct GuiApp;
}

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

using gui_app::ScrollPosition;

// The scroll containers whose positions the views follow.
using gui_app::kFolderTreeScrollId;
using gui_app::kTagLibraryScrollId;

// Uniform lines of `line_height` with `spacing` between them, the content
// starting at `top` inside the container's content (the first line's top).
struct LineGrid {
  std::size_t count = 0;
  float line_height = 0.0f;
  float spacing = 0.0f;
  float top = 0.0f;
  float pitch() const { return line_height + spacing; }
  // The lines' own height: count lines and the gaps between them.
  float extent() const;
};

struct LineWindow {
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const LineWindow&, const LineWindow&) = default;
};

// A viewport is never taken as smaller than this, so a viewport that grew
// with the window since it last scrolled still has its lines built (a
// 4K-high screen's worth).
inline constexpr float kMinBuiltViewport = 2200.0f;
inline constexpr std::size_t kOverscanLines = 4;

// The lines a viewport at `position` shows, `overscan` more either side.
// `content_height` is the whole content's height: the offset is clamped to
// what the layout can show, as the layout itself clamps it.
LineWindow visible_lines(const LineGrid& grid, ScrollPosition position, float content_height,
                         float min_viewport = kMinBuiltViewport, std::size_t overscan = kOverscanLines);

// Clamps the remembered offset to what the layout can show for content of
// `content_height`, as the layout clamps its own: a list that shrank (a
// folded group, a collapsed folder) leaves the container at its new end,
// and the remembered offset must follow it there, not stay where the list
// was before it grew back.
void clamp_scroll_position(ScrollPosition& position, float content_height);

// A leaf that paints nothing, takes no input and fills the width at `height`.
Element window_spacer(float height);

// The height a spacer takes for `lines` lines left out of a grid, the
// spacing after it being the container's: lines x pitch - spacing.
float skipped_lines_height(const LineGrid& grid, std::size_t lines);

// Remembers the folder tree's or the tag library's position when the
// event is one of theirs; answers whether it was.
bool follow_pane_scroll(GuiApp& app, std::uint64_t node, float offset_y, float viewport_height);

}  // namespace ombrel::gui_app::views
