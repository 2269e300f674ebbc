// The list rows of the sources pane and the sample list: the folder tree row,
// the collection swatch and the sample row (click, drag, drop and drop hover),
// and the two paint-only cells of a sample row (collection marker, rating
// badge). Hovered, pressed and drag_started survive a view rebuild, so a drag
// that began before the rebuild goes on with moves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui/paint/plan.h"
#include "gui/widget/widget.h"
#include "gui_app/widgets/paint_helpers.h"
#include "gui_app/widgets/row_events.h"
#include "gui_app/widgets/stateful_widget.h"

namespace ombrel::gui_app::widgets {

namespace cw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using corvane::gui::theme::Rgba;
using corvane::gui::theme::Theme;
using LayoutOutput = corvane::gui::layout_core::engine::LayoutOutput;
using paint_helpers::in_rect;

// The press and drag bookkeeping of a row that can be dragged (the folder row
// and the sample row): a primary press arms a drag, the first move while
// pressed starts it, a primary release ends it or, when the press stayed a
// press, clicks. `drag_started` survives a rebuild with the header, so a drag
// that began before the rebuild goes on with moves instead of starting again.
template <class Derived>
class DraggableRow : public StatefulWidget<Derived> {
 public:
  bool drag_started = false;

  void keep_more(const Derived& previous) { drag_started = previous.drag_started; }

 protected:
  // A press in the row: the primary button presses it, the secondary one only
  // hovers it. Answers whether it was a secondary press, which the row reports.
  bool press(Rect rect, const cw::PointerPressEvent& p) {
    if (p.button > 1 || !in_rect(rect, p.x, p.y)) return false;
    this->header_.hovered = 1;
    this->header_.pressed = p.button == 0;
    drag_started = false;
    return p.button == 1;
  }

  // The phase of a move while pressed or dragged: the first one starts the
  // drag unless one already runs elsewhere (`may_start` false).
  RowDragPhase move_phase(bool may_start) {
    if (may_start && !drag_started) {
      drag_started = true;
      return RowDragPhase::Started;
    }
    return RowDragPhase::Moved;
  }

  // The press is over without a click: another button was released.
  void cancel_press() {
    this->header_.pressed = 0;
    drag_started = false;
  }

  // The press is over; `in` is whether the pointer is still over the row.
  void end_press(bool in) {
    cancel_press();
    this->header_.hovered = in;
  }

  enum class Release { Nothing, DragEnded, Click };
  // A primary release. `dragged`: this row is among the dragged items;
  // `other_drag`: a drag already runs, so a press on this row ends that drag
  // instead of clicking.
  Release primary_release(bool in, bool dragged, bool other_drag) {
    const bool pressed = this->header_.pressed;
    const bool end = dragged || (pressed && (drag_started || other_drag));
    const bool click = pressed && !drag_started && !other_drag && !dragged && in;
    end_press(in);
    return end ? Release::DragEnded : click ? Release::Click : Release::Nothing;
  }
};

class FolderTreeRow : public DraggableRow<FolderTreeRow> {
 public:
  FolderTreeRow();  // 1 x 22, not focusable
  corvane::gui::paint::SharedText label;
  bool selected = false;
  bool drop_target = false;
  bool drag_active = false;
  bool dragged = false;
  bool drop_valid = false;
  bool has_drop_target = false;

  std::optional<cw::WidgetOutput> on_event(Rect rect, cw::WidgetEvent event) override;
  bool tracks_hover_while_pressed() const override;
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};

class CollectionSwatch : public StatefulWidget<CollectionSwatch> {
 public:
  CollectionSwatch();  // 1 x 22, not focusable
  std::string name;
  std::uint64_t file_count = 0;
  char key = '1';
  Rgba color;
  bool selected = false;
  bool drop_target = false;
  bool sample_drag = false;

  std::optional<cw::WidgetOutput> on_event(Rect rect, cw::WidgetEvent event) override;
  bool tracks_hover_while_pressed() const override;
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};

class SampleRow : public DraggableRow<SampleRow> {
 public:
  SampleRow();  // 1 x 22, not focusable
  bool selected = false;
  bool sample_drag = false;
  bool dragged = false;
  bool resizing = false;

  std::optional<cw::WidgetOutput> on_event(Rect rect, cw::WidgetEvent event) override;
  // Also drops the hover while a column resize runs on either side of the rebuild.
  void keep_more(const SampleRow& previous);
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};

// Paints the sample's collection colour; no events, no state.
class SampleCollectionMarker : public cw::WidgetBase<SampleCollectionMarker> {
 public:
  SampleCollectionMarker();
  std::optional<Rgba> color;
  bool is_stateful() const override { return false; }
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};

// Paints the rating as squares, or "KEEP" for a locked sample rated 3.
class SampleRatingBadge : public cw::WidgetBase<SampleRatingBadge> {
 public:
  SampleRatingBadge();
  bool locked = false;
  std::int8_t rating = 0;  // -3..3
  bool is_stateful() const override { return false; }
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};


}  // namespace ombrel::gui_app::widgets
