// Stack, Grid, Wrap and Layer layouts.
#include <cmath>
#include <vector>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"

namespace corvane::gui::layout_core::engine {

// Every child is stacked at the box's top edge (y is always box.y0, whatever its top margin). The
// cross length sizes both axes: Fixed uses the same value for width and height, Fill takes the
// whole box, and Auto takes the measured size.
void layout_stack(LayoutNode container, Rect box, LayoutPass& pass) {
  const float cw = box.x1 - box.x0;
  const float ch = box.y1 - box.y0;
  for (const LayoutNode child : container.children()) {
    const ChildPlacement& p = child.placement();
    const Size m = measure_node_cached(child, p.constraints, pass);
    float width = 0.0f, height = 0.0f;
    switch (p.cross.kind) {
      case CrossLength::Kind::Fixed:
        width = p.cross.value;
        height = p.cross.value;
        break;
      case CrossLength::Kind::Fill:
        width = cw;
        height = ch;
        break;
      case CrossLength::Kind::Auto:
        width = m.width;
        height = m.height;
        break;
    }
    // Each axis is clamped against the child's own constraints before alignment.
    width = clamp_size(pass, child.id(), p.constraints, width, true);
    height = clamp_size(pass, child.id(), p.constraints, height, false);
    float x = box.x0 + p.margins.left;
    switch (p.align_self.value_or(container.layout().cross_alignment)) {
      case CrossAxisAlignment::Start: x = box.x0 + p.margins.left; break;
      // Centring ignores margins. With cw 200 and width 50, x is x0 + 75.
      case CrossAxisAlignment::Center: x = box.x0 + (cw - width) * 0.5f; break;
      case CrossAxisAlignment::End: x = box.x1 - width - p.margins.right; break;
      case CrossAxisAlignment::Stretch:
        x = box.x0 + p.margins.left;
        // Stretch replaces the clamped width with the box width minus the horizontal margins, and
        // this width is not clamped again.
        width = cw - p.margins.left - p.margins.right;
        break;
    }
    const Rect rect = rect_xywh(x, box.y0, width, height);
    record_rect_diagnostic(pass, child.id(), rect, p.margins);
    layout_node(child, rect, pass);
  }
}

void layout_grid(LayoutNode container, Rect box, LayoutPass& pass) {
  const std::size_t n = container.child_count();
  if (n == 0) return;
  const ContainerLayout& layout = container.layout();
  const float cw = box.x1 - box.x0;
  const float ch = box.y1 - box.y0;
  // A column count of 0 is treated as 1, which avoids dividing by zero.
  const std::uint64_t cols_u = layout.grid_columns == 0 ? 1 : layout.grid_columns;
  const float cols = static_cast<float>(cols_u);
  const float sx = max0(layout.grid_spacing.column);
  const float sy = max0(layout.grid_spacing.row);
  // Column width is the box width minus the gaps, split evenly. With cw 320, 3 columns and spacing
  // 10, each column is 100.
  const float col_w = max0((cw - (cols - 1.0f) * sx) / cols);

  // One common row height serves every row, so every child is measured first.
  std::vector<Size> measured;
  measured.reserve(n);
  // NaN marks "no row yet", so the first child sets the row height directly.
  float row_h = NAN;
  for (const LayoutNode child : container.children()) {
    const ChildPlacement& p = child.placement();
    const LayoutConstraints& c = p.constraints;
    const float min_w = max0(c.min_width);
    const float min_h = max0(c.min_height);
    // The cell limits a child's width to the column width and its height to the box height, but
    // never below the child's own minimums.
    const LayoutConstraints cell{min_w, std::fmax(min_w, std::fmin(col_w, c.max_width)), min_h,
                                 std::fmax(min_h, std::fmin(ch, c.max_height))};
    const Size m = measure_node_cached(child, cell, pass);
    measured.push_back(m);
    const float v = m.height + p.margins.top + p.margins.bottom;
    row_h = std::isnan(row_h) ? v : std::fmax(row_h, v);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const LayoutNode child = container.child(i);
    const ChildPlacement& p = child.placement();
    // Children fill rows left to right. With 3 columns, child 4 goes to column 1, row 1, at x0 +
    // 110 in the example above.
    const float c = static_cast<float>(i % cols_u);
    const float r = static_cast<float>(i / cols_u);
    const float cell_x = box.x0 + c * (col_w + sx);
    const float cell_y = box.y0 + r * (row_h + sy);
    const Size m = measured[i];
    float width = 0.0f, height = 0.0f;
    // The main length sizes both axes against the cell. Fraction is limited to 0..1 of col_w and
    // of row_h.
    switch (p.main.kind) {
      case MainLength::Kind::Fixed:
        width = p.main.value;
        height = p.main.value;
        break;
      case MainLength::Kind::Fill:
        width = col_w;
        height = row_h;
        break;
      case MainLength::Kind::Fraction:
        width = limit(p.main.value, 0.0f, 1.0f) * col_w;
        height = limit(p.main.value, 0.0f, 1.0f) * row_h;
        break;
      case MainLength::Kind::Auto:
        width = m.width;
        height = m.height;
        break;
    }
    width = clamp_size(pass, child.id(), p.constraints, width, true);
    height = clamp_size(pass, child.id(), p.constraints, height, false);
    float x = cell_x;
    // Cross alignment positions the child horizontally within its column. Stretch sets the width
    // to col_w after clamping.
    switch (p.align_self.value_or(layout.cross_alignment)) {
      case CrossAxisAlignment::Start: x = cell_x; break;
      case CrossAxisAlignment::Center: x = cell_x + (col_w - width) * 0.5f; break;
      case CrossAxisAlignment::End: x = cell_x + col_w - width; break;
      case CrossAxisAlignment::Stretch:
        x = cell_x;
        width = col_w;
        break;
    }
    float y = cell_y;
    // Main alignment positions the child vertically within the row height, and Start keeps the
    // child at the cell's top. Margins only enlarge row_h; they do not offset the child.
    if (layout.main_alignment == MainAxisAlignment::Center) {
      y = cell_y + (row_h - height) * 0.5f;
    } else if (layout.main_alignment == MainAxisAlignment::End) {
      y = cell_y + row_h - height;
    }
    const Rect rect = rect_xywh(x, y, width, height);
    record_rect_diagnostic(pass, child.id(), rect, p.margins);
    layout_node(child, rect, pass);
  }
  // The row count is rounded up, so 7 children in 3 columns make 3 rows. Only vertical overflow is
  // checked and reported.
  const float rows = static_cast<float>((n + cols_u - 1) / cols_u);
  if (rows * row_h + (rows - 1.0f) * sy > ch) {
    record_node_overflow(pass, container.id(), layout.overflow, false, true);
  }
}

// Items flow left to right and break onto a new line when they reach the right edge. The main
// length sets the width against the box width, and the cross length sets the height.
void layout_wrap(LayoutNode container, Rect box, LayoutPass& pass) {
  const ContainerLayout& layout = container.layout();
  const float cw = box.x1 - box.x0;
  const float ch = box.y1 - box.y0;
  const float gap = max0(layout.wrap_spacing.item);
  const float line_gap = max0(layout.wrap_spacing.line);
  float x = box.x0;
  float y = box.y0;
  float line_h = 0.0f;
  for (const LayoutNode child : container.children()) {
    const ChildPlacement& p = child.placement();
    const Size m = wrap_item_measure(child, pass, false);
    float width = 0.0f;
    switch (p.main.kind) {
      case MainLength::Kind::Fixed: width = p.main.value; break;
      case MainLength::Kind::Fill: width = cw; break;
      case MainLength::Kind::Fraction: width = limit(p.main.value, 0.0f, 1.0f) * cw; break;
      case MainLength::Kind::Auto: width = m.width; break;
    }
    width = clamp_size(pass, child.id(), p.constraints, width, true);
    float height = 0.0f;
    switch (p.cross.kind) {
      case CrossLength::Kind::Auto: height = m.height; break;
      case CrossLength::Kind::Fill: height = ch; break;
      case CrossLength::Kind::Fixed: height = p.cross.value; break;
    }
    height = clamp_size(pass, child.id(), p.constraints, height, false);
    const float outer = width + p.margins.left + p.margins.right;
    // The first item of a line never breaks, however wide.
    if (x > box.x0 && x + outer > box.x1) {
      y += line_h + line_gap;
      line_h = 0.0f;
      x = box.x0;
    }
    const Rect rect = rect_xywh(x + p.margins.left, y + p.margins.top, width, height);
    record_rect_diagnostic(pass, child.id(), rect, p.margins);
    layout_node(child, rect, pass);
    // The gap is added after every item, including the last one on a line, but a break resets x,
    // so the gap does not carry over.
    x += outer + gap;
    const float item_h = height + p.margins.top + p.margins.bottom;
    // The line height is the tallest outer height, margins included, seen since the last break.
    line_h = std::isnan(line_h) ? item_h : std::fmax(line_h, item_h);
  }
  // Only vertical overflow is possible here, because overlong items stay on their own line.
  if (y + line_h > box.y1) record_node_overflow(pass, container.id(), layout.overflow, false, true);
}

void layout_layer(LayoutNode container, Rect box, LayoutPass& pass) {
  // Only the first child is placed. It is not measured or clamped: its rectangle comes from the
  // layer's offset and size, with negative sizes floored at 0.
  if (container.child_count() == 0) return;
  const ContainerLayout& layout = container.layout();
  const LayoutNode child = container.child(0);
  const Rect rect = rect_xywh(box.x0 + layout.layer_offset.x, box.y0 + layout.layer_offset.y,
                              max0(layout.layer_size.width), max0(layout.layer_size.height));
  record_rect_diagnostic(pass, child.id(), rect, child.placement().margins);
  layout_node(child, rect, pass);
}

}  // namespace corvane::gui::layout_core::engine
