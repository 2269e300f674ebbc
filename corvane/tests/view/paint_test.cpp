// The paint traversal into the display list: clip scopes, culling at the clip
// edge, virtualized windows, backgrounds, highlight bars, chips, scrollbars,
// debug outlines and the list's reset.
#include <type_traits>

#include "gui/paint/traversal.h"
#include "view_fixture.h"

namespace view_test {
namespace {

using paint::PaintPlan;
using paint::PrimitiveTag;
namespace item = paint::item;

// These pin the primitive variant's size and the positions of five alternatives, so adding or
// reordering alternatives fails at compile time.
static_assert(std::variant_size_v<paint::PaintPrimitive> == 17);
static_assert(std::is_same_v<std::variant_alternative_t<0, paint::PaintPrimitive>, item::PushClip>);
static_assert(std::is_same_v<std::variant_alternative_t<6, paint::PaintPrimitive>, item::StrokeRect>);
static_assert(std::is_same_v<std::variant_alternative_t<11, paint::PaintPrimitive>, item::Text>);
static_assert(std::is_same_v<std::variant_alternative_t<13, paint::PaintPrimitive>, item::TextInput>);
static_assert(std::is_same_v<std::variant_alternative_t<16, paint::PaintPrimitive>, item::CustomSurface>);

using Step = std::pair<PrimitiveTag, NodeId>;

// The requires-expression reads owner from the alternatives that have one; the rest report 0. A 0
// in a Step therefore means either no owner field or a real owner of 0.
NodeId owner_of(const paint::PaintPrimitive& p) {
  return std::visit(
      [](const auto& i) -> NodeId {
        if constexpr (requires { i.owner; }) {
          return i.owner;
        } else {
          return 0;
        }
      },
      p);
}

// Flattening the plan to (tag, owner) pairs lets each test compare the whole order of emitted
// items in one check.
std::vector<Step> steps(const PaintPlan& plan) {
  std::vector<Step> out;
  for (const auto& p : plan.items) out.emplace_back(paint::tag_of(p), owner_of(p));
  return out;
}

// Ids of the widgets whose paint ran (the probe's marker fill).
std::vector<NodeId> painted_widgets(const PaintPlan& plan) {
  // Only fills in the probe's marker colour count, so container backgrounds and scrollbar thumbs
  // stay out of the list.
  std::vector<NodeId> out;
  for (const auto& p : plan.items)
    if (const auto* f = std::get_if<item::FillRect>(&p); f && f->color == ProbeWidget::kMarker) out.push_back(f->owner);
  return out;
}

// Default paint parameters mean nothing is highlighted or hovered.
PaintPlan paint_view(const LaidOut& v, const paint::PaintParams& params = {}) {
  PaintPlan plan;
  paint::paint_frame_display_list(v.root, v.output, theme::default_theme(), params, plan);
  return plan;
}

constexpr auto kPush = PrimitiveTag::PushClip;
constexpr auto kPop = PrimitiveTag::PopClip;
constexpr auto kFill = PrimitiveTag::FillRect;
constexpr auto kStroke = PrimitiveTag::StrokeRect;
constexpr auto kText = PrimitiveTag::Text;

// The unstyled root column emits nothing. The panel row gives fill and stroke, probe 2 is wrapped
// in a clip pair, probe 3 is unclipped, and the hidden probe 4 keeps its clip pair with nothing
// inside.
TEST(PaintTraversal, WithoutScrollContainersOnlyWidgetsAreClipped) {
  Element styled = with_id(element::row(list(with_id(probe(), 2), with_id(probe({.unclipped = true}), 3)), 0.0f), 1);
  styled.style = tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Neutral, false};
  Element hidden = with_id(probe(), 4);
  hidden.hidden = true;
  LaidOut v(element::column(list(std::move(styled), std::move(hidden)), 0.0f), Rect{0, 0, 300, 200});
  const PaintPlan plan = paint_view(v);
  EXPECT_EQ(plan.background, theme::default_theme().base.packed());
  EXPECT_EQ(steps(plan), (std::vector<Step>{{kFill, 1}, {kStroke, 1},  // the row's background
                                            {kPush, 2}, {kFill, 2}, {kPop, 2},
                                            {kFill, 3},  // unclipped: no clip items
                                            {kPush, 4}, {kPop, 4}}));  // hidden: its clip pair, nothing inside
  // items[2] is widget 2's PushClip, after the row's two background items, and its rect is exactly
  // the widget's laid-out rect.
  const auto& clip = std::get<item::PushClip>(plan.items[2]);
  EXPECT_EQ(clip.rect, *v.output.rect_of(2));
}

// Four 100-wide cells in a 200-wide viewport start at x 0, 100, 200 and 300; a cell starting
// exactly at the edge counts as outside, so only 11 and 12 paint.
TEST(PaintTraversal, RowInsideScrollStopsAtTheClipEdge) {
  std::vector<Element> cells;
  for (NodeId id = 11; id <= 14; ++id) cells.push_back(sized(with_id(probe(), id), Length::fixed(100), Length::fill(1)));
  LaidOut v(with_id(element::scroll(with_id(element::row(std::move(cells), 0.0f), 10)), 1), Rect{0, 0, 200, 100});
  ASSERT_EQ(v.output.rect_of(13)->x0, 200.0f) << "the third cell starts exactly at the viewport's right edge";
  const PaintPlan plan = paint_view(v);
  EXPECT_EQ(painted_widgets(plan), (std::vector<NodeId>{11, 12}));
  EXPECT_EQ(steps(plan).front(), Step(kPush, 1));
  EXPECT_EQ(std::get<item::PushClip>(plan.items.front()).rect, (Rect{0, 0, 200, 100}));

  // The walk stops at the first cell past the edge: a later cell is not even
  // looked at, wherever it lies.
  v.output.rects[14] = Rect{50, 0, 90, 100};
  // Cell 14 now lies inside the viewport but still isn't painted, because the walk ended at cell
  // 13.
  EXPECT_EQ(painted_widgets(paint_view(v)), (std::vector<NodeId>{11, 12}));
}

TEST(PaintTraversal, WidgetWithoutRectanglePushesNothing) {
  LaidOut v(element::column(list(with_id(probe(), 5), with_id(probe(), 6)), 0.0f), Rect{0, 0, 100, 100});
  // A node with no rect emits nothing at all, not even a clip pair.
  v.output.rects.erase(6);  // culled
  const PaintPlan plan = paint_view(v);
  for (const Step& s : steps(plan)) EXPECT_NE(s.second, 6u);
  EXPECT_EQ(painted_widgets(plan), (std::vector<NodeId>{5}));
}

// Rows are 20 high with ids 1000 + i, inside a panel column 101 with zero padding, inside virtual
// scroll 100 in a 200×100 viewport; the constructor passes the scroll offset for container 100.
struct VirtualList {
  LaidOut view;
  static Element make(int rows) {
    std::vector<Element> items;
    for (int i = 0; i < rows; ++i)
      items.push_back(sized(with_id(probe({.natural = {100, 20}}), 1000 + i), Length::fill(1), Length::fixed(20)));
    Element content = with_id(element::column(std::move(items), 0.0f), 101);
    content.style = tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Neutral, false};
    content.padding = layout_core::Edges{};
    return with_id(element::virtual_scroll(std::move(content), 0.0f), 100);
  }
  explicit VirtualList(int rows, float offset = 0.0f)
      : view(make(rows), Rect{0, 0, 200, 100}, {}, {{100, {0.0f, offset}}}) {}
};

// At offset 400 the first visible row is 400 / 20 = row 20 (id 1020), and a 100-high viewport
// holds five rows, 1020 to 1024; window rows outside the viewport are not painted.
TEST(PaintTraversal, VirtualizedListPaintsOnlyItsWindow) {
  VirtualList list(200, 400.0f);
  const auto& v = list.view;
  ASSERT_TRUE(v.output.virtualized.contains(100));
  const auto& range = v.output.virtualized.at(100);
  ASSERT_LT(range.first_index, range.end_index);
  const PaintPlan plan = paint_view(v);
  const std::vector<NodeId> painted = painted_widgets(plan);
  ASSERT_FALSE(painted.empty());
  // Only rows of the window, in order, and only those that meet the viewport.
  for (std::size_t k = 0; k < painted.size(); ++k) {
    const NodeId id = painted[k];
    EXPECT_GE(id, 1000 + range.first_index);
    EXPECT_LT(id, 1000 + range.end_index);
    if (k > 0) {
      EXPECT_EQ(id, painted[k - 1] + 1);
    }
    const Rect& r = *v.output.rect_of(id);
    EXPECT_LT(r.y0, 100.0f);
    EXPECT_GT(r.y1, 0.0f);
  }
  EXPECT_EQ(painted.front(), 1020u);  // 400 / 20
  EXPECT_EQ(painted.size(), 5u);
  // The scrollbar thumb comes last, after the viewport's PopClip.
  const auto s = steps(plan);
  ASSERT_GE(s.size(), 2u);
  // The thumb is a FillRect owned by the scroll container, emitted after its clip closes, so it
  // isn't clipped by the viewport.
  EXPECT_EQ(s[s.size() - 2], Step(kPop, 100));
  EXPECT_EQ(s.back(), Step(kFill, 100));
}

TEST(PaintTraversal, EmptyVirtualWindowPaintsBackgroundClipPairAndScrollbar) {
  VirtualList list(50);
  auto& range = list.view.output.virtualized.at(100);
  // Setting first and end to 7 makes the window empty while the content's background and the
  // scrollbar remain.
  range.first_index = range.end_index = 7;
  const theme::Theme theme = theme::default_theme();
  PaintPlan plan;
  // Naming container 100 as the hovered scrollbar switches the thumb to accent_hover, and its rect
  // matches the engine's scrollbar geometry.
  paint::paint_frame_display_list(list.view.root, list.view.output, theme, {.scrollbar_hovered = 100}, plan);
  EXPECT_EQ(steps(plan), (std::vector<Step>{{kPush, 100}, {kFill, 101}, {kStroke, 101}, {kPop, 100}, {kFill, 100}}));
  const auto& thumb = std::get<item::FillRect>(plan.items.back());
  EXPECT_EQ(thumb.color, theme.accent_hover);
  const auto geometry = layout_core::engine::vertical_scrollbar_geometry(100, 101, list.view.output);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(thumb.rect, geometry->thumb);

  // Not hovered: the idle thumb colour.
  paint::paint_frame_display_list(list.view.root, list.view.output, theme, {}, plan);
  EXPECT_EQ(std::get<item::FillRect>(plan.items.back()).color, theme.scrollbar_thumb);
}

TEST(PaintTraversal, EmptyScrollContainerGetsOnlyItsClipPair) {
  Element empty;
  // A Scroll kind with no child still emits a clip pair for its own id.
  empty.kind = element::kind::Scroll{};
  LaidOut v(element::column(list(with_id(std::move(empty), 9)), 0.0f), Rect{0, 0, 100, 100});
  EXPECT_EQ(steps(paint_view(v)), (std::vector<Step>{{kPush, 9}, {kPop, 9}}));
}

TEST(PaintTraversal, HighlightBarTable) {
  const theme::Theme theme = theme::default_theme();
  struct Case {
    float height;
    float bar;
  };
  // In this table each bar equals the height less 16, raised to 8 and capped at the height: 20→8,
  // 60→44, 6→6, 24→8.
  for (const Case c : {Case{20, 8}, Case{60, 44}, Case{6, 6}, Case{24, 8}}) {
    layout_core::engine::LayoutOutput out;
    out.rects[7] = Rect{10, 100, 210, 100 + c.height};
    PaintPlan plan;
    paint::paint_container_background(plan, 7, out, theme, 1, 0, true);
    ASSERT_EQ(steps(plan), (std::vector<Step>{{kFill, 7}, {kFill, 7}, {kStroke, 7}})) << c.height;
    const auto& fill = std::get<item::FillRect>(plan.items[0]);
    EXPECT_EQ(fill.color, theme::mix(theme.panel, theme.raised, theme.highlight_tint));
    const auto& bar = std::get<item::FillRect>(plan.items[1]);
    // The bar is centred vertically; for height 20 its top is 100 + (20 − 8) / 2 = 106, and it
    // spans x 11 to 14.
    const float top = 100 + (c.height - c.bar) * 0.5f;
    EXPECT_EQ(bar.rect, (Rect{11, top, 14, top + c.bar})) << c.height;
    EXPECT_EQ(bar.color, theme.danger);
    EXPECT_EQ(std::get<item::StrokeRect>(plan.items[2]).color, theme.border);
  }

  // Through the traversal: only the container named by the paint parameters.
  Element a = with_id(element::row(list(), 0.0f), 1);
  a.style = tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Neutral, true};
  Element b = with_id(element::row(list(), 0.0f), 2);
  b.style = a.style;
  LaidOut v(element::column(list(std::move(a), std::move(b)), 0.0f), Rect{0, 0, 100, 100});
  EXPECT_EQ(steps(paint_view(v, {.highlighted = 2})),
            (std::vector<Step>{{kFill, 1}, {kStroke, 1}, {kFill, 2}, {kFill, 2}, {kStroke, 2}}));
}

TEST(PaintTraversal, ChipTable) {
  const theme::Theme theme = theme::default_theme();
  struct Case {
    float height;
    float font;
  };
  // Heights come in pairs on each side of a font change: 40 and 38 use 18, 30 and 28 use 14, 20
  // and 4 use 13.
  for (const Case c : {Case{40, 18}, Case{38, 18}, Case{30, 14}, Case{28, 14}, Case{20, 13}, Case{4, 13}}) {
    const Rect r{10, 20, 110, 20 + c.height};
    PaintPlan plan;
    paint::paint_chip(plan, 5, r, element::arc_str_from_string("Kick.wav"), theme, 1, 0);
    ASSERT_EQ(steps(plan), (std::vector<Step>{{kFill, 5}, {kFill, 5}, {kStroke, 5}, {kText, 5}})) << c.height;
    const auto& shadow = std::get<item::FillRect>(plan.items[0]);
    // The shadow is the chip rect moved 4 right and 6 down.
    EXPECT_EQ(shadow.rect, (Rect{14, 26, 114, 26 + c.height}));
    EXPECT_EQ(shadow.color, (theme::Rgba{0, 0, 0, 96}));
    // Panel Neutral, active: engaged, so the raised fill, then 30 % toward raised.
    EXPECT_EQ(std::get<item::FillRect>(plan.items[1]).color, theme.raised);
    EXPECT_EQ(std::get<item::StrokeRect>(plan.items[2]).color, theme.text);
    const auto& text = std::get<item::Text>(plan.items[3]);
    EXPECT_EQ(text.font_size, c.font) << c.height;
    // The text rect is inset 10 horizontally and 3 vertically. For height 40 and font 18 the
    // baseline offset is (40 − 6) / 2 + 0.35 × 18 = 23.3, floored at 0.
    EXPECT_EQ(text.rect, (Rect{20, 23, 100, 17 + c.height}));
    EXPECT_TRUE(text.baseline_given);
    EXPECT_FLOAT_EQ(text.baseline_offset, std::max((c.height - 6) * 0.5f + 0.35f * c.font, 0.0f)) << c.height;
    EXPECT_EQ(*text.text, "Kick.wav");
    EXPECT_EQ(text.color, theme.text);
    EXPECT_EQ(text.option, 0);
    EXPECT_EQ(text.alignment, 0);
  }

  PaintPlan plan;
  // Without text and with these other arguments, the chip emits a single fill in the warning
  // colour.
  paint::paint_chip(plan, 5, Rect{0, 0, 10, 10}, nullptr, theme, 2, 3);
  ASSERT_EQ(steps(plan), (std::vector<Step>{{kFill, 5}}));
  EXPECT_EQ(std::get<item::FillRect>(plan.items[0]).color, theme.warning);
}

TEST(PaintTraversal, DragPreviewChip) {
  const theme::Theme theme = theme::default_theme();
  EXPECT_EQ(paint::kDragPreviewOwner, 0xfffffffffffffbffull);
  PaintPlan plan;
  // All four items carry the fixed drag-preview owner, and the 32-high rect gives font 14.
  paint::paint_drag_preview(plan, Rect{114, 218, 254, 250}, element::arc_str_from_string("3 samples"), theme);
  ASSERT_EQ(plan.items.size(), 4u);
  for (const auto& p : plan.items) EXPECT_EQ(owner_of(p), paint::kDragPreviewOwner);
  EXPECT_EQ(std::get<item::FillRect>(plan.items[1]).color, theme::mix(theme.accent, theme.raised, 0.3f));
  EXPECT_EQ(std::get<item::StrokeRect>(plan.items[2]).color, theme.accent);
  EXPECT_EQ(std::get<item::Text>(plan.items[3]).font_size, 14.0f);  // 32 high
}

TEST(PaintTraversal, ChipNodesPaintAtTheirOwnRectangle) {
  // The chip paints at its own rect (300, 300)–(400, 330), outside the 100×100 viewport, rather
  // than at a slot from the stack.
  Element c = element::chip(std::string("drag"), Rect{300, 300, 400, 330});
  c.style = tree::ElementStyle{theme::StyleRole::Filled, theme::Tone::Accent, false};
  LaidOut v(element::stack(list(with_id(std::move(c), 3))), Rect{0, 0, 100, 100});
  const PaintPlan plan = paint_view(v);
  ASSERT_EQ(steps(plan), (std::vector<Step>{{kFill, 3}, {kFill, 3}, {kStroke, 3}, {kText, 3}}));
  EXPECT_EQ(std::get<item::FillRect>(plan.items[1]).rect, (Rect{300, 300, 400, 330}));
}

TEST(DisplayList, ResetReservesFromTheLaidOutNodeCount) {
  struct Case {
    std::size_t rects;
    std::size_t capacity;
  };
  // Capacity is five items per rect, capped at 1024: 10→50, 204→1020, 205→1025 capped to 1024,
  // 300→1024, and 0→0.
  for (const Case c : {Case{10, 50}, Case{300, 1024}, Case{0, 0}, Case{204, 1020}, Case{205, 1024}}) {
    layout_core::engine::LayoutOutput out;
    for (std::size_t i = 0; i < c.rects; ++i) out.rects[i] = Rect{};
    PaintPlan plan;
    paint::reset_display_list(plan, out, 0xff181818u);
    EXPECT_EQ(plan.items.capacity(), c.capacity) << c.rects;
    EXPECT_EQ(plan.background, 0xff181818u);
  }
  PaintPlan used;
  // Reset empties a used plan without shrinking it: the 2000-item capacity remains and the
  // background is replaced.
  used.items.reserve(2000);
  used.items.emplace_back(item::PopClip{1});
  paint::reset_display_list(used, {}, 7u);
  EXPECT_TRUE(used.items.empty());
  EXPECT_EQ(used.items.capacity(), 2000u);
  EXPECT_EQ(used.background, 7u);
}

TEST(DisplayList, DebugOutlinesForDrawableRecordedRects) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  using layout_core::engine::DiagnosticKind;
  // Node 2 has zero width and node 3 a NaN coordinate, so neither is drawn; content boxes like
  // node 4 are outlined too.
  const std::vector<layout_core::engine::LayoutDiagnostic> diagnostics{
      {1, Rect{0, 0, 10, 10}, DiagnosticKind::NodeRect},
      {2, Rect{0, 0, 0, 10}, DiagnosticKind::NodeRect},
      {3, Rect{kNaN, 0, 10, 10}, DiagnosticKind::NodeRect},
      {4, Rect{5, 5, 6, 7}, DiagnosticKind::ContentBox},
  };
  PaintPlan plan;
  paint::push_debug_outlines(plan, diagnostics);
  ASSERT_EQ(steps(plan), (std::vector<Step>{{kStroke, 1}, {kStroke, 4}}));
  const auto& outline = std::get<item::StrokeRect>(plan.items[0]);
  EXPECT_EQ(outline.color, (theme::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(outline.width, 1.0f);

  // A frame with the layout-debug options ends with one outline per node.
  LaidOut v(element::column(list(with_id(probe(), 2), with_id(probe(), 3)), 0.0f), Rect{0, 0, 100, 100},
            layout_core::engine::LayoutOptions::debug_layout());
  const PaintPlan frame = paint_view(v);
  const auto s = steps(frame);
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(std::vector<Step>(s.end() - 3, s.end()),
            (std::vector<Step>{{kStroke, v.root.id()}, {kStroke, 2}, {kStroke, 3}}));
}

}  // namespace
}  // namespace view_test
