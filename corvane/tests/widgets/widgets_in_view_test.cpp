// The widgets inside a real view: converted, registered for focus and
// pointer input, laid out at their declared sizes and painted by the paint
// traversal.
#include <algorithm>

#include "application/details_list/cells.h"
#include "gui/paint/traversal.h"
#include "view/view_fixture.h"
#include "widget_script.h"
#include "widgets/primitives/controls.h"

namespace widgets_test {
namespace {

namespace dl = corvane::application::details_list;
namespace wp = corvane::widgets::primitives;
namespace vt = view_test;
using corvane::gui::NodeId;

// This is a linear membership test, so order is ignored here. tab_order below is instead compared
// exactly, order included.
bool has(const std::vector<NodeId>& ids, NodeId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(WidgetsInView, RegisteredLaidOutAndPainted) {
  // Maps every widget output to message 1. It exists only so the drag handle and the text cell can
  // be built; no message is checked.
  auto any_message = gw::make_message_mapper<int>([](const gw::WidgetOutput&) -> std::optional<int> { return 1; });
  vt::LaidOut v(corvane::gui::element::row(
                    vt::list(vt::with_id(dl::wrap_button_cell({corvane::gui::element::arc_str_from_string("Play")}, 7), 1),
                             vt::with_id(wp::wrap_drag_handle(any_message), 2),
                             vt::with_id(dl::wrap_text_cell({.text = "kick"}, any_message), 3)),
                    0.0f),
                Rect{0, 0, 800, 100});
  // Only the button (1) and the text cell (3) are in tab order, in declaration order. The drag
  // handle (2) is focusable but skipped by Tab, as the next check shows.
  EXPECT_EQ(v.index.tab_order, (std::vector<NodeId>{1, 3}));
  EXPECT_TRUE(has(v.index.focusable, 2));
  // Streaming id names the node that failed in the message.
  for (NodeId id : {1, 2, 3}) EXPECT_TRUE(has(v.index.pointer_targets, id)) << id;

  const auto* button = v.output.rect_of(1);
  const auto* handle = v.output.rect_of(2);
  ASSERT_TRUE(button && handle);
  // The button is laid out at the natural width estimated from its label, and the handle at a
  // fixed 24.
  EXPECT_EQ(button->width(), dl::estimate_cell_button_size("Play").natural_size.width);
  EXPECT_EQ(handle->width(), 24.0f);

  corvane::gui::paint::PaintPlan plan;
  corvane::gui::paint::paint_frame_display_list(v.root, v.output, corvane::gui::theme::default_theme(), {}, plan);
  std::size_t texts = 0;
  std::size_t polylines = 0;
  // Every Text item must be the button's "Play" label owned by node 1. Because exactly one is
  // expected, the text cell's "kick" must produce no Text item in this plan.
  for (const auto& p : plan.items) {
    if (const auto* t = std::get_if<corvane::gui::paint::item::Text>(&p)) {
      ++texts;
      EXPECT_EQ(t->owner, 1u);
      EXPECT_EQ(*t->text, "Play");
    }
    if (std::holds_alternative<corvane::gui::paint::item::StrokePolyline>(p)) ++polylines;
  }
  EXPECT_EQ(texts, 1u);
  // Exactly three stroke polylines are expected from the whole frame.
  EXPECT_EQ(polylines, 3u);
}

}  // namespace
}  // namespace widgets_test
