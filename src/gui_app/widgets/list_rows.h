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

namespace ombrel::gui_app::widgets {

namespace cw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using corvane::gui::theme::Rgba;
using corvane::gui::theme::Theme;
using LayoutOutput = corvane::gui::layout_core::engine::LayoutOutput;
using paint_helpers::in_rect;

class FolderTreeRow : public cw::WidgetBase<FolderTreeRow> {
 public:
  FolderTreeRow();  // 1 x 22, not focusable
  corvane::gui::paint::SharedText label;
  bool selected = false;
  bool drop_target = false;
  bool drag_active = false;
  bool dragged = false;
  bool drop_valid = false;
  bool has_drop_target = false;
  bool drag_started = false;

  cw::WidgetLayout& header() { return header_; }
  const cw::WidgetLayout& header() const { return header_; }
  std::optional<cw::WidgetOutput> on_event(Rect rect, cw::WidgetEvent event) override;
  void retain_state(const cw::Widget& previous) override;
  bool tracks_hover_while_pressed() const override;
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};

class CollectionSwatch : public cw::WidgetBase<CollectionSwatch> {
 public:
  CollectionSwatch();  // 1 x 22, not focusable
  std::string name;
  std::uint64_t file_count = 0;
  char key = '1';
  Rgba color;
  bool selected = false;
  bool drop_target = false;
  bool sample_drag = false;

  cw::WidgetLayout& header() { return header_; }
  const cw::WidgetLayout& header() const { return header_; }
  std::optional<cw::WidgetOutput> on_event(Rect rect, cw::WidgetEvent event) override;
  void retain_state(const cw::Widget& previous) override;
  bool tracks_hover_while_pressed() const override;
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const LayoutOutput&, const Theme& theme) const override;
};

class SampleRow : public cw::WidgetBase<SampleRow> {
 public:
  SampleRow();  // 1 x 22, not focusable
  bool selected = false;
  bool sample_drag = false;
  bool dragged = false;
  bool resizing = false;
  bool drag_started = false;

  cw::WidgetLayout& header() { return header_; }
  const cw::WidgetLayout& header() const { return header_; }
  std::optional<cw::WidgetOutput> on_event(Rect rect, cw::WidgetEvent event) override;
  void retain_state(const cw::Widget& previous) override;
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
