// Elements and the widget interface: overrides applied when a widget becomes
// a node, ids set by key, builders, outputs and mappers, icon parsing through
// the parser seam, and the walks over the converted tree.
#include "gui/element/svg.h"
#include "view_fixture.h"

namespace view_test {
namespace {

TEST(Element, OverridesApplyInOrderAndStyleOptionLast) {
  ProbeWidget w;
  element::ElementOverrides o;
  o.id = 77;
  o.size_override = widget::SizeSpec{17.0f, {10, 5}, {60, 24}};
  o.role = 2;
  o.tone = 4;
  o.hidden = true;
  o.style_flag = true;
  o.style_option = 2;
  element::apply_element_overrides(o, w);
  const widget::WidgetLayout& h = w.layout();
  EXPECT_EQ(h.id, 77u);
  EXPECT_EQ(h.size.natural_size, (Size{60, 24}));
  EXPECT_EQ(h.size.baseline, 17.0f);
  EXPECT_EQ(h.role, 2);
  EXPECT_EQ(h.tone, 4);
  EXPECT_FALSE(h.visible);
  EXPECT_EQ(w.setter_calls, (std::vector<std::pair<char, int>>{{'f', 1}, {'o', 2}}));

  // Nothing optional present: only the id changes.
  ProbeWidget plain;
  const widget::WidgetLayout before = plain.layout();
  element::ElementOverrides id_only;
  id_only.id = 5;
  element::apply_element_overrides(id_only, plain);
  EXPECT_EQ(plain.layout().id, 5u);
  EXPECT_EQ(plain.layout().size, before.size);
  EXPECT_TRUE(plain.layout().visible);
  EXPECT_TRUE(plain.setter_calls.empty());
}

// The element's style, size override, style option and hidden flag all reach the widget's layout
// when the tree is built. Filled is expected as role 2 and Accent as tone 1, and the only setter
// call logged is the style option 1.
TEST(Element, ConversionHandsTheElementFieldsToTheWidget) {
  Element e = probe();
  e.style = tree::ElementStyle{theme::StyleRole::Filled, theme::Tone::Accent, false};
  e.size_override = widget::SizeSpec{std::nullopt, {1, 1}, {90, 30}};
  e.style_option = 1;
  e.hidden = true;
  // The element is placed in a column to give build_element_tree a root container. find_node_by_id
  // then finds it by the id 9 that with_id gave it.
  const tree::ViewNode root = tree::build_element_tree(element::column(list(with_id(std::move(e), 9)), 0.0f));
  const tree::WidgetNode* w = tree::find_node_by_id(root, 9);
  ASSERT_NE(w, nullptr);
  const auto& h = w->widget->layout();
  EXPECT_EQ(h.role, 2);
  EXPECT_EQ(h.tone, 1);
  EXPECT_EQ(h.size.natural_size, (Size{90, 30}));
  EXPECT_FALSE(h.visible);
  EXPECT_EQ(widget::widget_cast<ProbeWidget>(*w->widget)->setter_calls, (std::vector<std::pair<char, int>>{{'o', 1}}));
}

// set_element_id_str replaces the key of an element that already had one. The numeric id set in
// between stays, and explicit_id stays true.
TEST(Element, SetElementIdReplacesTheKey) {
  Element e = element::set_element_id(probe(), "first");
  e.numeric_id = 3;
  e = element::set_element_id_str(std::move(e), "second");
  EXPECT_EQ(e.key, "second");
  EXPECT_TRUE(e.explicit_id);
  EXPECT_EQ(e.numeric_id, 3u);
}

// subtree_has_explicit_id must rise from any child given an id through with_id. This holds through
// row, column, stack, scroll, layer and grid, and through nested levels whose own builder already
// marked them.
TEST(Element, BuildersMarkSubtreesHoldingExplicitIds) {
  EXPECT_FALSE(element::row(list(probe(), probe()), 0).subtree_has_explicit_id);
  EXPECT_TRUE(element::row(list(probe(), with_id(probe(), 1)), 0).subtree_has_explicit_id);
  // Marked through an unmarked middle level only when that level is marked.
  Element inner = element::column(list(with_id(probe(), 1)), 0);
  EXPECT_TRUE(element::stack(list(std::move(inner))).subtree_has_explicit_id);
  EXPECT_TRUE(element::scroll(with_id(probe(), 1)).subtree_has_explicit_id);
  EXPECT_TRUE(element::layer(element::grid(list(with_id(probe(), 1)), 2, 0, 0), 0, 0, 1, 1, false)
                  .subtree_has_explicit_id);
  // A widget element built without with_id has no explicit id, automatic width and no padding, and
  // it keeps the tone of the style passed in.
  const Element w = element::wrap_widget_element(
      tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Muted, false}, std::make_unique<ProbeWidget>(), nullptr);
  EXPECT_FALSE(w.explicit_id);
  EXPECT_EQ(w.width, Length::automatic());
  EXPECT_FALSE(w.padding.has_value());
  EXPECT_EQ(w.style->tone, theme::Tone::Muted);
}

struct Selected {
  int row;
};

// get<T> returns null unless the held value is a T. type_id equals type_identity_of for a const
// reference to the held type, so a unit output and a Selected output differ.
TEST(Element, OutputsAndMappers) {
  const widget::WidgetOutput unit = widget::WidgetOutput::unit();
  EXPECT_TRUE(unit.holds<widget::UnitOutput>());
  EXPECT_EQ(unit.get<Selected>(), nullptr);
  const widget::WidgetOutput sel = widget::WidgetOutput::make(Selected{4});
  ASSERT_NE(sel.get<Selected>(), nullptr);
  EXPECT_EQ(sel.get<Selected>()->row, 4);
  EXPECT_NE(sel.type_id(), unit.type_id());
  EXPECT_EQ(sel.type_id(), widget::type_identity_of<const Selected&>());

  // The mapper returns nullopt for any output that is not a Selected, so a unit output yields no
  // message. take_message with a message type other than the mapper's also yields nullopt.
  const widget::MessageMapper mapper =
      widget::make_message_mapper<std::string>([](const widget::WidgetOutput& out) -> std::optional<std::string> {
        if (const Selected* s = out.get<Selected>()) return "row " + std::to_string(s->row);
        return std::nullopt;
      });
  EXPECT_EQ(widget::take_message<std::string>((*mapper)(sel)), "row 4");
  EXPECT_FALSE((*mapper)(unit).has_value());
  EXPECT_EQ(widget::take_message<int>((*mapper)(sel)), std::nullopt) << "another message type";
}

// A widget that derives from WidgetBase and overrides nothing reports these defaults. It is
// stateful, wants pointer moves, tracks hover while pressed, has cursor icon 12, and has its focus
// ring and visibility on. Both setters and on_event return false.
TEST(Element, WidgetDefaultsAndCast) {
  struct Bare : widget::WidgetBase<Bare> {};
  Bare bare;
  const widget::Widget& w = bare;
  EXPECT_TRUE(w.is_stateful());
  EXPECT_FALSE(w.exposes_text());
  EXPECT_FALSE(w.accepts_wheel());
  EXPECT_TRUE(w.wants_pointer_moves());
  EXPECT_TRUE(w.tracks_hover_while_pressed());
  EXPECT_EQ(w.cursor_icon(Rect{}, 0, 0), 12);
  EXPECT_FALSE(w.light_hover());
  EXPECT_FALSE(w.copy_text().has_value());
  EXPECT_FALSE(w.text_value().has_value());
  EXPECT_FALSE(bare.set_style_flag(true));
  EXPECT_FALSE(bare.set_style_option(1));
  EXPECT_FALSE(bare.on_event(Rect{}, widget::TextEditEvent{{widget::TextEditCommand::Kind::Insert, false, "x"}}));
  const widget::WidgetLayout& h = w.layout();
  EXPECT_TRUE(h.focus_ring);
  EXPECT_TRUE(h.visible);
  EXPECT_FALSE(h.unclipped);
  EXPECT_FALSE(h.pointer_sensitive);
  EXPECT_EQ(widget::widget_cast<Bare>(w), &bare);
  EXPECT_EQ(widget::widget_cast<ProbeWidget>(w), nullptr);
  // clone_box yields a separate object with the same type_id, so widget_cast on the copy gives a
  // different address.
  const auto copy = w.clone_box();
  EXPECT_EQ(copy->type_id(), w.type_id());
  EXPECT_NE(widget::widget_cast<Bare>(*copy), &bare);
}

// fake_parser accepts any text that begins with <svg and returns a fixed 16 by 16 document. Other
// text, including the empty string, yields an error.
std::expected<element::SharedSvgDocument, std::string> fake_parser(std::string_view text) {
  struct Doc : element::SvgDocument {
    float width() const override { return 16; }
    float height() const override { return 16; }
  };
  if (!text.starts_with("<svg")) return std::unexpected(std::string("not svg"));
  return std::make_shared<const Doc>();
}

TEST(Element, SvgIconsThroughTheParserSeam) {
  // install_svg_parser sets shared state. It is cleared at the start so that parsing fails with no
  // parser installed, and cleared again at the end so later tests also start with none.
  element::install_svg_parser(nullptr);
  EXPECT_FALSE(element::parse_svg_icon("<svg/>").has_value()) << "no parser installed";
  element::install_svg_parser(&fake_parser);
  const auto doc = element::parse_svg_icon("<svg/>");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ((*doc)->width(), 16.0f);
  EXPECT_FALSE(element::parse_svg_icon("<html>").has_value());
  EXPECT_FALSE(element::parse_svg_icon("").has_value());
  element::install_svg_parser(nullptr);
}

TEST(Element, SharedValues) {
  const paint::SharedText s = element::arc_str_from_string("label");
  EXPECT_EQ(*s, "label");
  // arc_bytes_from_slice takes a raw array, and its contents are compared as a vector of the same
  // three bytes.
  const std::uint8_t raw[] = {1, 2, 3};
  const auto bytes = element::arc_bytes_from_slice(raw);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

// The tree mixes a scroll of two probes, a highlighted row, a chip with id 7 and a layer built
// with its last argument false holding probe 8. Neither the chip nor probe 8 can be reached
// through find_node_by_id.
TEST(ViewTree, FindCloneAndStatistics) {
  Element sc = element::scroll(element::column(list(with_id(probe(), 4), with_id(probe({.stateful = false}), 5)), 0));
  Element hl = element::row(list(with_id(probe(), 6)), 0);
  hl.style = tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Neutral, true};
  Element root =
      element::column(list(std::move(sc), std::move(hl), with_id(element::chip(std::string("c"), Rect{}), 7),
                           element::layer(with_id(probe(), 8), 0, 0, 1, 1, false)),
                      0);
  tree::ViewNode tree_root = tree::build_element_tree(std::move(root));

  EXPECT_NE(tree::find_node_by_id(tree_root, 5), nullptr);
  EXPECT_EQ(tree::find_node_by_id(tree_root, 7), nullptr) << "chips never match";
  EXPECT_EQ(tree::find_node_by_id(tree_root, 8), nullptr) << "passive layer";

  tree::TreeStats stats = tree::measure_tree_stats(tree_root);
  // Probe 5 is built with stateful false, so stateful_count is one less than widget_count. The
  // single highlight comes from the row whose style has its third field set to true.
  EXPECT_EQ(stats, (tree::TreeStats{.widget_count = 3,
                                    .stateful_count = 2,
                                    .scroll_count = 1,
                                    .scrolled_container_count = 1,
                                    .highlight_count = 1,
                                    .max_depth = 3,
                                    .max_scroll_depth = 1}));

  // The clone must give the same preorder ids. Setting hovered on the original widget 4 must leave
  // the copy's widget at 0, at a different address, while the chip labels compare equal.
  const tree::ViewNode copy = tree::clone_tree_node(tree_root);
  EXPECT_EQ(preorder_ids(copy), preorder_ids(tree_root));
  tree::WidgetNode* original = tree::find_node_by_id(tree_root, 4);
  original->widget->layout_mut().hovered = 1;
  const tree::WidgetNode* cloned = tree::find_node_by_id(copy, 4);
  EXPECT_EQ(cloned->widget->layout().hovered, 0) << "widgets are deep copies";
  EXPECT_NE(cloned->widget.get(), original->widget.get());
  // children[2] is the chip with id 7, the third child of the root column in both trees.
  const auto* chip_copy = copy.container()->children[2].node.chip();
  const auto* chip_orig = tree_root.container()->children[2].node.chip();
  EXPECT_EQ(chip_copy->label, chip_orig->label) << "labels are shared";
}

}  // namespace
}  // namespace view_test
