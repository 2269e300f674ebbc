/*
 * Drives the folder tree row, sample row and collection swatch through built pointer, move and
 * drop events, and checks the output each gesture yields. It then paints the rating badge,
 * collection marker, swatch and folder row into paint plans and checks the fills and texts. The
 * small builders each fill one event struct and wrap it in cw::WidgetEvent, and `as` unwraps a
 * widget output into the expected event type. Many gesture cases span two widgets: the first gets
 * the press, a fresh one takes over its state through retain_state, and later events go to the
 * fresh one, as when the view is rebuilt mid-gesture.
 */
#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

#include "gui/element/element.h"
#include "gui/theme/theme.h"
#include "gui_app/widgets/list_rows.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace paint = corvane::gui::paint;
// The row rectangle every case uses, 200 by 22 from the origin: points such as (10, 10) lie inside
// it, while (10, 40) and (300, 12) lie outside.
const Rect kRow{0, 0, 200, 22};

// Primary button unless told otherwise; the secondary-press cases pass 1, and the folder row's
// clearing case releases with 2.
cw::WidgetEvent press(float x, float y, std::uint8_t button = 0) {
  cw::PointerPressEvent e;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}
// The shift flag is the modifier the sample row copies into its Click event.
cw::WidgetEvent release(float x, float y, std::uint8_t button = 0, bool shift = false) {
  cw::PointerReleaseEvent e;
  e.button = button;
  e.shift = shift;
  e.x = x;
  e.y = y;
  return e;
}
// A DropEvent at (x, y), used where a dragged payload ends over a row or swatch.
cw::WidgetEvent drop_over(float x, float y) {
  cw::DropEvent e;
  e.x = x;
  e.y = y;
  return e;
}
cw::WidgetEvent move(float x, float y) { return cw::PointerMoveEvent{x, y}; }

// Returns nullopt when the widget produced nothing. An output of another type also records a test
// failure, so a wrong event kind can't pass as no output.
template <class Out>
std::optional<Out> as(const std::optional<cw::WidgetOutput>& o) {
  if (!o) return std::nullopt;
  const Out* v = o->get<Out>();
  EXPECT_NE(v, nullptr);
  if (v == nullptr) return std::nullopt;
  return *v;
}

using FK = FolderRowEvent::Kind;
using SK = SampleRowEvent::Kind;

TEST(ListRowWidgets, FolderRowGestures) {
  {  // press and release: click
    FolderTreeRow row;
    // A press alone yields no output but marks the header pressed; the click comes only with the
    // release.
    EXPECT_FALSE(row.on_event(kRow, press(10, 10)));
    EXPECT_TRUE(row.header().pressed);
    // The release at (12, 10) is 2 px from the press and still counts as a click.
    EXPECT_EQ(as<FolderRowEvent>(row.on_event(kRow, release(12, 10))), (FolderRowEvent{FK::Click}));
  }
  {  // press, move, release: drag start then end, no click
    FolderTreeRow row;
    row.on_event(kRow, press(10, 10));
    // A 20 px move while pressed starts a drag, and the event carries the move's pointer position.
    EXPECT_EQ(as<FolderRowEvent>(row.on_event(kRow, move(30, 11))),
              (FolderRowEvent{FK::Drag, RowDragPhase::Started, 30, 11}));
    // The view rebuilds mid-drag: a fresh row keeps the gesture and moves on.
    FolderTreeRow next;
    // retain_state carries the press and the started drag into the fresh row, so its first move
    // reports Moved rather than Started.
    next.retain_state(row);
    EXPECT_EQ(as<FolderRowEvent>(next.on_event(kRow, move(40, 12))),
              (FolderRowEvent{FK::Drag, RowDragPhase::Moved, 40, 12}));
    // Once dragging, a release at x 300, outside the 200 px row, still ends the drag and reports
    // its position.
    EXPECT_EQ(as<FolderRowEvent>(next.on_event(kRow, release(300, 12))),
              (FolderRowEvent{FK::Drag, RowDragPhase::Ended, 300, 12}));
  }
  {  // a release outside gives nothing
    FolderTreeRow row;
    row.on_event(kRow, press(10, 10));
    // With no drag started, a release outside the row drops the pending click and yields nothing.
    EXPECT_FALSE(row.on_event(kRow, release(10, 40)));
  }
  {  // secondary press never sets pressed; another button's release clears it
    FolderTreeRow row;
    // Button 1 reports at once, on the press, with the pointer position; the phase field holds
    // Started.
    EXPECT_EQ(as<FolderRowEvent>(row.on_event(kRow, press(5, 6, 1))),
              (FolderRowEvent{FK::SecondaryPress, RowDragPhase::Started, 5, 6}));
    EXPECT_FALSE(row.header().pressed);
    row.on_event(kRow, press(5, 6));
    // A release of button 2 after a primary press clears pressed and produces no click.
    EXPECT_FALSE(row.on_event(kRow, release(5, 6, 2)));
    EXPECT_FALSE(row.header().pressed);
  }
  {  // another folder is dragged: hover while not yet the target, then drop
    FolderTreeRow row;
    // The flags are set directly to stand for another folder being dragged while this row is a
    // valid place to drop it.
    row.drag_active = true;
    row.drop_valid = true;
    // With both flags set the row keeps tracking hover while a button is held; the idle row at the
    // end returns false.
    EXPECT_TRUE(row.tracks_hover_while_pressed());
    EXPECT_EQ(as<FolderRowEvent>(row.on_event(kRow, move(3, 4))),
              (FolderRowEvent{FK::Hover, RowDragPhase::Started, 3, 4}));
    row.drop_target = true;
    // Once the row is the drop target, further moves report nothing, so Hover is sent only until
    // drop_target is set.
    EXPECT_FALSE(row.on_event(kRow, move(3, 5)));
    EXPECT_EQ(as<FolderRowEvent>(row.on_event(kRow, release(3, 5))), (FolderRowEvent{FK::Drop}));
    // Both a primary release and a DropEvent over the target row yield Drop.
    EXPECT_EQ(as<FolderRowEvent>(row.on_event(kRow, drop_over(3, 5))), (FolderRowEvent{FK::Drop}));
  }
  FolderTreeRow idle;
  EXPECT_FALSE(idle.tracks_hover_while_pressed());
}

TEST(ListRowWidgets, SampleRowGestures) {
  {  // click with the release's modifiers
    SampleRow row;
    row.on_event(kRow, press(10, 10));
    // The release's shift lands in the first modifier slot, while x and y stay 0 for a click.
    EXPECT_EQ(as<SampleRowEvent>(row.on_event(kRow, release(10, 10, 0, true))),
              (SampleRowEvent{SK::Click, RowDragPhase::Started, 0, 0, {true, false, false}}));
  }
  {  // drag across a rebuild
    SampleRow row;
    row.on_event(kRow, press(10, 10));
    // The 10 px move starts the drag; only its phase is checked.
    EXPECT_EQ(as<SampleRowEvent>(row.on_event(kRow, move(20, 10)))->phase, RowDragPhase::Started);
    SampleRow next;
    // The fresh row is built with dragged and sample_drag already set, and retain_state then adds
    // the gesture from the old row.
    next.dragged = true;
    next.sample_drag = true;  // the browser now holds the payload
    next.retain_state(row);
    // A row that is dragged while the payload exists reports nothing on move.
    EXPECT_FALSE(next.on_event(kRow, move(25, 10)));
    // The release still ends the drag, even though the move before it was silent.
    EXPECT_EQ(as<SampleRowEvent>(next.on_event(kRow, release(25, 10)))->phase, RowDragPhase::Ended);
  }
  {  // resizing suppresses hover and drags, and a rebuild keeps hover cleared
    SampleRow row;
    row.on_event(kRow, press(10, 10));
    // With resizing set after the press, the next move neither starts a drag nor sets hovered.
    row.resizing = true;
    EXPECT_FALSE(row.on_event(kRow, move(30, 10)));
    EXPECT_FALSE(row.header().hovered);
    SampleRow next;
    next.retain_state(row);
    EXPECT_FALSE(next.header().hovered);
  }
  {  // secondary press
    SampleRow row;
    // As with the folder row, button 1 reports on the press and leaves pressed unset; the
    // modifiers are empty.
    EXPECT_EQ(as<SampleRowEvent>(row.on_event(kRow, press(7, 8, 1))),
              (SampleRowEvent{SK::SecondaryPress, RowDragPhase::Started, 7, 8, {}}));
    EXPECT_FALSE(row.header().pressed);
    EXPECT_FALSE(row.on_event(kRow, drop_over(7, 8)));  // a release over is ignored
  }
  SampleRow row;
  // Unlike the folder row and the swatch, a default sample row tracks hover while pressed with no
  // drag flag set.
  EXPECT_TRUE(row.tracks_hover_while_pressed());
}

TEST(ListRowWidgets, CollectionSwatchGestures) {
  CollectionSwatch s;
  s.on_event(kRow, press(5, 5));
  // A release of button 1 neither clicks nor clears pressed, unlike the folder row, whose
  // other-button release clears it.
  EXPECT_FALSE(s.on_event(kRow, release(5, 5, 1)));
  EXPECT_TRUE(s.header().pressed);  // another button changes nothing
  // Pressed survived the other button, so the primary release still clicks.
  EXPECT_EQ(as<CollectionSwatchEvent>(s.on_event(kRow, release(5, 5)))->kind, CollectionSwatchEvent::Kind::Click);
  s.sample_drag = true;
  // sample_drag alone turns on hover tracking for the swatch.
  EXPECT_TRUE(s.tracks_hover_while_pressed());
  // While the swatch is not yet the drop target, each move reports Hover with the pointer
  // position.
  EXPECT_EQ(as<CollectionSwatchEvent>(s.on_event(kRow, move(9, 9))), (CollectionSwatchEvent{CollectionSwatchEvent::Kind::Hover, 9, 9}));
  EXPECT_EQ(as<CollectionSwatchEvent>(s.on_event(kRow, drop_over(9, 9)))->kind, CollectionSwatchEvent::Kind::Drop);
  s.drop_target = true;
  // After drop_target is set, moves go quiet, as on the folder row.
  EXPECT_FALSE(s.on_event(kRow, move(9, 9)));
  CollectionSwatch idle;
  EXPECT_FALSE(idle.tracks_hover_while_pressed());
}

// Collects the plan's FillRect items in paint order and skips every other kind; texts below does
// the same for Text items.
std::vector<paint::item::FillRect> fills(const paint::PaintPlan& p) {
  std::vector<paint::item::FillRect> out;
  for (const auto& i : p.items)
    if (auto* f = std::get_if<paint::item::FillRect>(&i)) out.push_back(*f);
  return out;
}
std::vector<paint::item::Text> texts(const paint::PaintPlan& p) {
  std::vector<paint::item::Text> out;
  for (const auto& i : p.items)
    if (auto* t = std::get_if<paint::item::Text>(&i)) out.push_back(*t);
  return out;
}

TEST(ListRowWidgets, PaintPlans) {
  // Label colours are compared against theme.color lookups on this palette rather than literals,
  // except the badge colours in the table.
  const corvane::gui::theme::Theme theme = corvane::gui::theme::theme_palette_with_accent(2);
  const corvane::gui::layout_core::engine::LayoutOutput layout{};
  {  // rating squares: 3 and -2, and a 3 px cell
    // One badge case: the rating, the cell height, the expected square count, and the side and
    // colour of the first square.
    struct C {
      std::int8_t rating;
      float height;
      std::size_t count;
      float side;
      corvane::gui::theme::Rgba colour;
    };
    // Ratings 3 and -2 draw one square per point, in a colour chosen by sign. A 3 px tall cell
    // shrinks the squares to 3 px, and rating 0 draws nothing.
    for (const C c : {C{3, 22, 3, 5, {122, 226, 96, 235}}, C{-2, 22, 2, 5, {238, 77, 67, 235}}, C{3, 3, 3, 3, {122, 226, 96, 235}},
                      C{0, 22, 0, 0, {}}}) {
      SampleRatingBadge b;
      b.rating = c.rating;
      paint::PaintPlan plan;
      b.paint(plan, Rect{0, 0, 60, c.height}, layout, theme);
      const auto f = fills(plan);
      ASSERT_EQ(f.size(), c.count) << int(c.rating);
      if (c.count == 0) continue;
      EXPECT_FLOAT_EQ(f.back().rect.x1, 56.0f);  // the last ends 4 px before the edge
      // The side is 5 px in a 22 px cell and equals the height in the 3 px cell.
      EXPECT_FLOAT_EQ(f[0].rect.height(), c.side);
      if (c.count > 1) {
        // Squares sit 4 px apart, the same margin kept at the right edge: with side 5, three
        // squares cover x 33..38, 42..47 and 51..56.
        EXPECT_FLOAT_EQ(f[1].rect.x0 - f[0].rect.x1, 4.0f);
      }
      EXPECT_EQ(f[0].color, c.colour);
    }
    SampleRatingBadge keep;
    // A locked badge draws a KEEP label over a single 38 by 14 fill instead of the rating squares.
    keep.locked = true;
    keep.rating = 3;
    paint::PaintPlan plan;
    keep.paint(plan, Rect{0, 0, 60, 22}, layout, theme);
    ASSERT_EQ(texts(plan).size(), 1u);
    EXPECT_EQ(*texts(plan)[0].text, "KEEP");
    EXPECT_FLOAT_EQ(fills(plan)[0].rect.width(), 38.0f);
    EXPECT_FLOAT_EQ(fills(plan)[0].rect.height(), 14.0f);
  }
  {  // a 0 px marker cell draws a 0 px square
    SampleCollectionMarker m;
    m.color = corvane::gui::theme::Rgba{1, 2, 3, 255};
    paint::PaintPlan plan;
    // Rect{0, 10, 30, 10} has equal y0 and y1, so the cell is 0 px tall and the square shrinks to
    // 0 rather than being skipped.
    m.paint(plan, Rect{0, 10, 30, 10}, layout, theme);
    ASSERT_EQ(fills(plan).size(), 1u);
    EXPECT_FLOAT_EQ(fills(plan)[0].rect.height(), 0.0f);
  }
  {  // count 0 is not drawn; labels read the theme's palette
    CollectionSwatch s;
    // The label is the key, two spaces, then the name.
    s.name = "Kicks";
    s.key = '2';
    paint::PaintPlan plan;
    s.paint(plan, kRow, layout, theme);
    ASSERT_EQ(texts(plan).size(), 1u);
    EXPECT_EQ(*texts(plan)[0].text, "2  Kicks");
    EXPECT_EQ(texts(plan)[0].color, theme.color(21));
    // With file_count 12 the count is drawn as a second text item; at the default 0 it is left
    // out.
    s.file_count = 12;
    paint::PaintPlan counted;
    s.paint(counted, kRow, layout, theme);
    ASSERT_EQ(texts(counted).size(), 2u);
    EXPECT_EQ(*texts(counted)[1].text, "12");
    EXPECT_EQ(texts(counted)[1].color, theme.color(22));
    EXPECT_EQ(texts(counted)[1].alignment, 2);
  }
  {  // folder-row fonts by height
    // Row height picks the label font size: 22 gives 13, 28 gives 14, and 38 gives 18.
    for (auto [height, size] : {std::pair{22.0f, 13.0f}, {28.0f, 14.0f}, {38.0f, 18.0f}}) {
      FolderTreeRow row;
      row.label = corvane::gui::element::arc_str_from_string("Drums");
      paint::PaintPlan plan;
      row.paint(plan, Rect{0, 0, 100, height}, layout, theme);
      ASSERT_EQ(texts(plan).size(), 1u);
      EXPECT_FLOAT_EQ(texts(plan)[0].font_size, size);
      EXPECT_EQ(texts(plan)[0].color, theme.color(21));
    }
  }
}

}  // namespace
}  // namespace ombrel::gui_app::widgets
