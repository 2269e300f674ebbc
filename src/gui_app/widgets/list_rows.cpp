/*
 * Handles events and painting for the list rows. The folder tree row and the sample row use
 * DraggableRow's press, move and release bookkeeping to turn pointer events into click, drag,
 * secondary press, hover and drop outputs, while the collection swatch keeps a simpler press state
 * of its own. Each on_event updates the header's hover and press flags and returns at most one
 * output. Paint reads those flags together with the fields the view sets, such as selected,
 * drop_target and dragged, to choose fills and text. The collection marker and the rating badge
 * only paint.
 */
#include "gui_app/widgets/list_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <variant>

#include "gui/element/element.h"
#include "gui_app/widgets/paint_helpers.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace paint = corvane::gui::paint;

// Header shared by the three interactive rows: sized 1 by 22, pointer sensitive, and not
// focusable.
cw::WidgetLayout row_header() {
  cw::WidgetLayout h;
  h.size = cw::SizeSpec{std::nullopt, {1.0f, 22.0f}, {1.0f, 22.0f}};
  h.focus_mode = static_cast<std::uint8_t>(cw::FocusMode::NotFocusable);
  h.pointer_sensitive = true;
  return h;
}

// Header for the paint-only cells: not focusable, and unlike the row header it leaves the size and
// pointer sensitivity at their defaults.
cw::WidgetLayout paint_only_header() {
  cw::WidgetLayout h;
  h.focus_mode = static_cast<std::uint8_t>(cw::FocusMode::NotFocusable);
  return h;
}

using paint_helpers::fill;
using paint_helpers::stroke;
using paint_helpers::text;

// Wraps a drag phase and pointer position in a folder or sample row event; the sample event's
// modifiers stay empty.
cw::WidgetOutput drag_out(RowDragPhase phase, float x, float y, bool folder) {
  if (folder) return cw::WidgetOutput::make(FolderRowEvent{FolderRowEvent::Kind::Drag, phase, x, y});
  return cw::WidgetOutput::make(SampleRowEvent{SampleRowEvent::Kind::Drag, phase, x, y, {}});
}

}  // namespace

// ---- FolderTreeRow ------------------------------------------------------------

FolderTreeRow::FolderTreeRow() { header_ = row_header(); }

std::optional<cw::WidgetOutput> FolderTreeRow::on_event(Rect rect, cw::WidgetEvent event) {
  if (auto* m = std::get_if<cw::PointerMoveEvent>(&event)) {
    const bool in = in_rect(rect, m->x, m->y);
    header_.hovered = in;
    // A pressed or dragged row reports every move as a drag; the first move starts the drag only
    // when no other drag is active.
    if (header_.pressed || dragged) return drag_out(move_phase(!drag_active), m->x, m->y, true);
    // During a drag that this row is not already the target of, the row reports hover when it
    // could accept the drop.
    if (in && drag_active && !drop_target && (drop_valid || has_drop_target))
      return cw::WidgetOutput::make(FolderRowEvent{FolderRowEvent::Kind::Hover, RowDragPhase::Started, m->x, m->y});
    return std::nullopt;
  }
  if (auto* p = std::get_if<cw::PointerPressEvent>(&event)) {
    // press answers true only for a secondary press, which is reported at once; a primary press
    // only arms the drag.
    if (press(rect, *p))
      return cw::WidgetOutput::make(FolderRowEvent{FolderRowEvent::Kind::SecondaryPress, RowDragPhase::Started, p->x, p->y});
    return std::nullopt;
  }
  if (auto* r = std::get_if<cw::PointerReleaseEvent>(&event)) {
    // Any non-primary release cancels the press and emits nothing.
    if (r->button != 0) {
      cancel_press();
      return std::nullopt;
    }
    const bool in = in_rect(rect, r->x, r->y);
    // A release over this row while a drag runs that this row is not part of counts as a drop onto
    // it.
    if (drag_active && !dragged && in) {
      end_press(true);
      return cw::WidgetOutput::make(FolderRowEvent{FolderRowEvent::Kind::Drop});
    }
    // Otherwise the release ends this row's drag, clicks, or does nothing, by the rules of
    // primary_release.
    switch (primary_release(in, dragged, drag_active)) {
      case Release::DragEnded: return drag_out(RowDragPhase::Ended, r->x, r->y, true);
      case Release::Click: return cw::WidgetOutput::make(FolderRowEvent{FolderRowEvent::Kind::Click});
      case Release::Nothing: return std::nullopt;
    }
  }
  if (auto* d = std::get_if<cw::DropEvent>(&event)) {
    // A drop event counts only for the primary button and only inside the row.
    if (d->button == 0 && in_rect(rect, d->x, d->y)) return cw::WidgetOutput::make(FolderRowEvent{FolderRowEvent::Kind::Drop});
  }
  return std::nullopt;
}

// The row keeps receiving hover while pressed, while any drag runs, or while a drop target exists.
bool FolderTreeRow::tracks_hover_while_pressed() const {
  return header_.pressed || drag_active || dragged || has_drop_target;
}

void FolderTreeRow::paint(paint::PaintPlan& plan, Rect r, const LayoutOutput&, const Theme& theme) const {
  const auto id = header_.id;
  // Only one fill is drawn, chosen in this order of priority: drop target, then hover, then press,
  // then selection.
  if (drop_target) {
    fill(plan, r, id, {255, 130, 78, 150});
    stroke(plan, Rect{r.x0 + 0.5f, r.y0 + 0.5f, r.x1 - 0.5f, r.y1 - 0.5f}, id, {255, 180, 130, 210});
  } else if (header_.hovered) {
    // While hovered, a valid drop shows the drop tint; otherwise the press tint or the plain hover
    // tint is used.
    fill(plan, r, id, drop_valid ? Rgba{255, 122, 74, 110} : header_.pressed ? Rgba{255, 110, 85, 120} : Rgba{255, 110, 85, 80});
  } else if (header_.pressed) {
    fill(plan, r, id, {255, 110, 85, 120});
  } else if (selected) {
    fill(plan, r, id, {255, 82, 62, 105});
  }
  const float height = r.height();
  // Text size steps with the row height: 38 or more gives 18, 28 or more gives 14, otherwise 13,
  // so a 22-pixel row uses 13.
  const float size = height >= 38.0f ? 18.0f : height >= 28.0f ? 14.0f : 13.0f;
  const bool bright = drop_target || (header_.hovered && drop_valid) || selected;
  const Rgba colour = bright ? Rgba{255, 238, 224, 255} : theme.color(21);
  // Vertical text offset grows with size and height; for a 22-pixel row at size 13 it is
  // 0.35*13+11 = 15.55.
  text(plan, label, Rect{r.x0 + 4.0f, r.y0, r.x1 - 4.0f, r.y1}, id, size, colour, 0,
       std::max(0.0f, 0.35f * size + 0.5f * height));
}

// ---- CollectionSwatch ---------------------------------------------------------

CollectionSwatch::CollectionSwatch() { header_ = row_header(); }

std::optional<cw::WidgetOutput> CollectionSwatch::on_event(Rect rect, cw::WidgetEvent event) {
  auto& h = header_;
  if (auto* m = std::get_if<cw::PointerMoveEvent>(&event)) {
    const bool in = in_rect(rect, m->x, m->y);
    h.hovered = in;
    // Hover is reported only during a sample drag, and not once the swatch is already the drop
    // target.
    if (in && sample_drag && !drop_target)
      return cw::WidgetOutput::make(CollectionSwatchEvent{CollectionSwatchEvent::Kind::Hover, m->x, m->y});
    return std::nullopt;
  }
  if (auto* p = std::get_if<cw::PointerPressEvent>(&event)) {
    // Only a primary press inside the swatch arms the click; other buttons change nothing.
    if (p->button == 0 && in_rect(rect, p->x, p->y)) {
      h.pressed = 1;
      h.hovered = 1;
    }
    return std::nullopt;
  }
  if (auto* r = std::get_if<cw::PointerReleaseEvent>(&event)) {
    if (r->button != 0) return std::nullopt;  // pressed stays set
    // A click needs the press to have started here and the release to land inside; the press flag
    // clears either way.
    const bool click = h.pressed && in_rect(rect, r->x, r->y);
    h.pressed = 0;
    if (click) return cw::WidgetOutput::make(CollectionSwatchEvent{CollectionSwatchEvent::Kind::Click});
    return std::nullopt;
  }
  if (auto* d = std::get_if<cw::DropEvent>(&event)) {
    if (d->button == 0 && in_rect(rect, d->x, d->y))
      return cw::WidgetOutput::make(CollectionSwatchEvent{CollectionSwatchEvent::Kind::Drop});
  }
  return std::nullopt;
}

bool CollectionSwatch::tracks_hover_while_pressed() const { return sample_drag || drop_target || header_.pressed; }

void CollectionSwatch::paint(paint::PaintPlan& plan, Rect r, const LayoutOutput&, const Theme& theme) const {
  using corvane::gui::theme::mix;
  const auto id = header_.id;
  bool outline = false;
  if (drop_target) {  // with or without selected
    fill(plan, r, id, mix(color, theme.color(1), 0.72f));
    outline = true;
  } else if (selected) {
    fill(plan, r, id, mix(theme.color(11), theme.color(1), 0.82f));
  } else if (header_.hovered) {
    fill(plan, r, id, mix(theme.color(2), theme.color(21), 0.1f));
  }
  // The outline uses the collection's own colour, inset by one pixel.
  if (outline) stroke(plan, Rect{r.x0 + 1.0f, r.y0 + 1.0f, r.x1 - 1.0f, r.y1 - 1.0f}, id, color);
  fill(plan, Rect{r.x0 + 6.0f, r.y0 + 6.0f, r.x0 + 16.0f, r.y0 + 16.0f}, id, color);
  const float height = r.height();
  // Draws the key character, two spaces and the name, leaving the right 38 pixels for the file
  // count.
  text(plan, std::string(1, key) + "  " + name, Rect{r.x0 + 22.0f, r.y0, r.x1 - 38.0f, r.y1}, id, 12.0f, theme.color(21), 0,
       std::max(0.0f, 0.5f * height + 4.2f));
  // A zero count is not drawn.
  if (file_count != 0)
    text(plan, std::to_string(file_count), Rect{r.x1 - 34.0f, r.y0, r.x1 - 6.0f, r.y1}, id, 11.0f, theme.color(22), 2,
         std::max(0.0f, 0.5f * height + 3.85f));
}

// ---- SampleRow ----------------------------------------------------------------

SampleRow::SampleRow() { header_ = row_header(); }

std::optional<cw::WidgetOutput> SampleRow::on_event(Rect rect, cw::WidgetEvent event) {
  if (auto* m = std::get_if<cw::PointerMoveEvent>(&event)) {
    // While a column resize runs, or while a sample drag runs that this row is not part of, the
    // row neither hovers nor emits drag events.
    if (resizing || (sample_drag && !dragged)) {
      header_.hovered = 0;
      return std::nullopt;
    }
    header_.hovered = in_rect(rect, m->x, m->y);
    // Reached only with sample_drag false, so a pressed or dragged row's first move starts the
    // drag and later moves continue it.
    if (!(sample_drag && dragged) && (dragged || header_.pressed))
      return drag_out(move_phase(!sample_drag), m->x, m->y, false);
    return std::nullopt;
  }
  if (auto* p = std::get_if<cw::PointerPressEvent>(&event)) {
    if (press(rect, *p))
      return cw::WidgetOutput::make(SampleRowEvent{SampleRowEvent::Kind::SecondaryPress, RowDragPhase::Started, p->x, p->y, {}});
    return std::nullopt;
  }
  if (auto* r = std::get_if<cw::PointerReleaseEvent>(&event)) {
    if (r->button != 0) {
      cancel_press();
      return std::nullopt;
    }
    // Releases follow the same rules as the folder row but have no drop case; a click carries the
    // shift, ctrl-or-super and alt state.
    switch (primary_release(in_rect(rect, r->x, r->y), dragged, sample_drag)) {
      case Release::DragEnded: return drag_out(RowDragPhase::Ended, r->x, r->y, false);
      case Release::Click:
        return cw::WidgetOutput::make(SampleRowEvent{SampleRowEvent::Kind::Click, RowDragPhase::Started, 0, 0,
                                                     messages::ClickModifiers{r->shift, r->ctrl_or_super, r->alt}});
      case Release::Nothing: return std::nullopt;
    }
  }
  return std::nullopt;
}

void SampleRow::keep_more(const SampleRow& previous) {
  DraggableRow::keep_more(previous);
  if (resizing || previous.resizing) header_.hovered = 0;
}

void SampleRow::paint(paint::PaintPlan& plan, Rect r, const LayoutOutput&, const Theme&) const {
  const auto id = header_.id;
  if (selected) fill(plan, r, id, {255, 82, 62, 120});
  // Press and hover tints are suppressed in the same cases in which on_event ignores moves.
  if (!(resizing || (sample_drag && !dragged))) {
    if (header_.pressed) {
      fill(plan, r, id, {255, 108, 88, 170});
    } else if (header_.hovered) {
      fill(plan, r, id, {255, 108, 88, 155});
    }
  }
  if (selected) {
    const float height = r.height();
    // Selection bar height is 8 pixels less than the row but at least 8, and never taller than the
    // row: a 22-pixel row gives 14, a 6-pixel row gives 6.
    const float f = std::min(height, std::max(height - 8.0f, 8.0f));
    const float top = r.y0 + (height - f) / 2.0f;
    fill(plan, Rect{r.x0 + 1.0f, top, r.x0 + 4.0f, top + f}, id, {255, 82, 62, 245});
  }
}

// ---- Paint-only cells ---------------------------------------------------------

SampleCollectionMarker::SampleCollectionMarker() { header_ = paint_only_header(); }

void SampleCollectionMarker::paint(paint::PaintPlan& plan, Rect r, const LayoutOutput&, const Theme&) const {
  // A sample without a collection colour draws nothing.
  if (!color) return;
  const float height = r.height();
  // A square of up to 10 pixels, centred vertically and inset 4 pixels from the right edge.
  const float s = std::clamp(height, 0.0f, 10.0f);
  const float top = r.y0 + (height - s) / 2.0f;
  fill(plan, Rect{r.x1 - s - 4.0f, top, r.x1 - 4.0f, top + s}, header_.id, *color);
}

SampleRatingBadge::SampleRatingBadge() { header_ = paint_only_header(); }

void SampleRatingBadge::paint(paint::PaintPlan& plan, Rect r, const LayoutOutput&, const Theme&) const {
  const auto id = header_.id;
  const float width = r.width();
  const float height = r.height();
  // A locked sample rated 3 shows a KEEP badge instead of squares.
  if (locked && rating == 3) {
    // The badge is at most 38 by 14 and shrinks with the cell; a cell with no width or height
    // draws nothing.
    const float bw = std::max(0.0f, std::min(width, 38.0f));
    const float bh = std::max(0.0f, std::min(height, 14.0f));
    if (!(bw > 0.0f) || !(bh > 0.0f)) return;
    const float top = r.y0 + (height - bh) / 2.0f;
    const Rect badge{r.x1 - 2.0f - bw, top, r.x1 - 2.0f, top + bh};
    const Rgba gold{221, 177, 54, 245};
    fill(plan, badge, id, {54, 43, 14, 170});
    stroke(plan, badge, id, gold);
    // For a 14-pixel badge the text offset is round(2.5+7.02), which is 10.
    text(plan, "KEEP", badge, id, 9.0f, gold, 1, std::round((bh - 9.0f) * 0.5f + 7.02f));
    return;
  }
  // One square per point of the rating's magnitude, capped at 3: rating -2 draws two red squares
  // and rating 2 draws two green ones.
  const int n = std::min(std::abs(static_cast<int>(rating)), 3);
  if (n == 0) return;
  const float s = std::clamp(height, 0.0f, 5.0f);
  const Rgba colour = rating > 0 ? Rgba{122, 226, 96, 235} : Rgba{238, 77, 67, 235};
  // Squares are right-aligned 4 pixels from the edge with 4-pixel gaps; for n 2 and s 5 the run is
  // 14 pixels wide and starts at x1-18.
  const float start = r.x1 - 4.0f - (static_cast<float>(n) * s + static_cast<float>(n - 1) * 4.0f);
  const float top = r.y0 + (height - s) / 2.0f;
  for (int i = 0; i < n; ++i) {
    const float x = start + static_cast<float>(i) * (s + 4.0f);
    fill(plan, Rect{x, top, x + s, top + s}, id, colour);
  }
}

}  // namespace ombrel::gui_app::widgets
