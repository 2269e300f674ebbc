// The views' list builders, and the framework's conversion of a container's
// children into their layout records.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/tree/conversion.h"
#include "gui_app/view_lists/view_lists.h"

namespace ombrel::gui_app::view_lists {
namespace {

namespace el = corvane::gui::element;
namespace lc = corvane::gui::layout_core;

// A chip named after what built it, so a test can read the order back.
Element labelled(std::string label) { return el::chip(std::move(label), {0, 0, 10, 10}); }

// Reads back each element's chip label. An element that is not a chip, or has no label, reads as
// "?".
std::vector<std::string> labels(const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements) {
    const auto* chip = std::get_if<el::kind::Chip>(&e.kind);
    out.push_back(chip && chip->label ? *chip->label : "?");
  }
  return out;
}

// completion_rows keeps at most six rows. Every row gets the same hint: 0.48 × width, held between
// 70 and 140.
TEST(ViewLists, CompletionRowsStopAtSix) {
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("tag" + std::to_string(i));
  std::vector<float> widths;
  auto build = [&](const std::string& row, float hint) {
    widths.push_back(hint);
    return labelled(row);
  };
  EXPECT_EQ(labels(completion_rows<std::string>(ten, 100.0f, build)),
            (std::vector<std::string>{"tag0", "tag1", "tag2", "tag3", "tag4", "tag5"}));
  EXPECT_EQ(widths, std::vector<float>(6, 70.0f));  // 0.48 x 100 is raised to 70
  widths.clear();
  // Only two rows are given, so both are built. 0.48 × 250 = 120 lies within the bounds.
  EXPECT_EQ(labels(completion_rows<std::string>(std::span(ten).first(2), 250.0f, build)),
            (std::vector<std::string>{"tag0", "tag1"}));
  EXPECT_EQ(widths, (std::vector<float>{120.0f, 120.0f}));
  // 0.48 × 1000 = 480 is lowered to the 140 ceiling.
  EXPECT_EQ(completion_hint_width(1000.0f), 140.0f);
}

TEST(ViewLists, ChipsTakeThePairedCategoryAndTheFocusByteForByte) {
  const std::vector<std::pair<std::string, std::string>> tagged = {{"kick", "prefix"}, {"kick", "other"}};
  const auto infer = [](std::string_view) { return std::string("inferred"); };
  const std::optional<std::string> focused = "kick";
  // The category comes from the first pair whose tag matches exactly, "prefix" rather than
  // "other". The chip is focused because `focused` equals the tag.
  EXPECT_EQ(accepted_chip("kick", tagged, focused, infer), (AcceptedChip{"kick", "prefix", true}));
  // "Kick" matches no pair in case, so the category comes from `infer` and the chip is not
  // focused.
  EXPECT_EQ(accepted_chip("Kick", tagged, focused, infer), (AcceptedChip{"Kick", "inferred", false}));
  EXPECT_EQ(accepted_chip("kick", tagged, std::nullopt, infer), (AcceptedChip{"kick", "prefix", false}));

  const std::vector<TagRowItem> line = {{TagRowItem::Kind::AcceptedTag, "kick", 0},
                                        {TagRowItem::Kind::PendingCategory, "drums", 0},
                                        {TagRowItem::Kind::TagInput, "", 7},
                                        {TagRowItem::Kind::AcceptedTag, "snare", 0}};
  // One builder per item kind: accepted tags, pending categories and the tag input's value.
  const TagRowBuilders builders{
      [](const AcceptedChip& c) { return labelled(c.tag + "/" + c.category + (c.focused ? "*" : "")); },
      [](const std::string& category) { return labelled("pending " + category); },
      [](std::uint32_t value) { return labelled("input " + std::to_string(value)); }};
  // Items keep their order. "snare" has no pair, so it is inferred and unfocused, and the input
  // carries its value 7.
  EXPECT_EQ(labels(tag_row_items(line, tagged, focused, infer, builders)),
            (std::vector<std::string>{"kick/prefix*", "pending drums", "input 7", "snare/inferred"}));
}

TEST(ViewLists, PlainMapsAndNameTexts) {
  const std::vector<std::string> sources = {"a", "b", "c"};
  // map_rows passes each item with its index.
  EXPECT_EQ(labels(map_rows(sources, [](const std::string& s, std::size_t i) { return labelled(s + std::to_string(i)); })),
            (std::vector<std::string>{"a0", "b1", "c2"}));
  std::vector<std::string> rows = {"x", "y"};
  // map_rows_consumed hands each item to the builder by value, taking them from the moved vector.
  EXPECT_EQ(labels(map_rows_consumed(std::move(rows), [](std::string r) { return labelled(std::move(r)); })),
            (std::vector<std::string>{"x", "y"}));
  const std::vector<std::string> texts = {"", "dark", "", "kick"};
  // Empty strings are dropped, order is kept, and views into `texts` are returned.
  EXPECT_EQ(non_empty_texts(texts), (std::vector<std::string_view>{"dark", "kick"}));
  EXPECT_TRUE(non_empty_texts(std::vector<std::string>{"", ""}).empty());
}

// In a row the width is the main length and the height the cross length; a column swaps them.
// Negative amounts are raised to zero.
TEST(ViewLists, ChildLayoutRecordsOfRowsAndColumns) {
  auto child = [](el::Length width, el::Length height) {
    Element e = labelled("c");
    e.width = width;
    e.height = height;
    return e;
  };
  std::vector<Element> row_children;
  row_children.push_back(child(el::Length::fixed(-5.0f), el::Length::fixed(-2.0f)));
  row_children.push_back(child(el::Length::fill(-1.0f), el::Length::fraction(0.5f)));
  std::vector<Element> column_children;
  column_children.push_back(child(el::Length::fixed(30.0f), el::Length::automatic()));
  column_children.push_back(child(el::Length::automatic(), el::Length::fraction(-0.5f)));
  std::vector<Element> root;
  root.push_back(el::row(std::move(row_children), 0.0f));
  root.push_back(el::column(std::move(column_children), 0.0f));
  // The whole tree is built from one outer column whose children are the row and then the column.
  const auto tree = corvane::gui::tree::build_element_tree(el::column(std::move(root), 0.0f));
  const auto& outer = *tree.container();
  const auto& row = *outer.children.at(0).node.container();
  const auto& column = *outer.children.at(1).node.container();
  // fixed(-5) becomes fixed(0), and the height fixed(-2) becomes cross fixed(0).
  EXPECT_EQ(row.children[0].placement.main, lc::MainLength::fixed(0.0f));  // -5 gives 0
  EXPECT_EQ(row.children[0].placement.cross, lc::CrossLength::fixed(0.0f));
  EXPECT_EQ(row.children[1].placement.main, lc::MainLength::fill(0.0f));
  // A fraction given for the cross axis is recorded as a plain cross fill.
  EXPECT_EQ(row.children[1].placement.cross, lc::CrossLength::fill());
  EXPECT_EQ(column.children[0].placement.main, lc::MainLength::automatic());  // content
  EXPECT_EQ(column.children[0].placement.cross, lc::CrossLength::fixed(30.0f));
  // fraction(-0.5) on a column's main axis is raised to fraction(0).
  EXPECT_EQ(column.children[1].placement.main, lc::MainLength::fraction(0.0f));
  for (const auto* c : {&row, &column}) {
    // Every child slot gets unbounded constraints from the conversion.
    for (const auto& slot : c->children) EXPECT_EQ(slot.placement.constraints, lc::LayoutConstraints::unbounded());
  }
}

}  // namespace
}  // namespace ombrel::gui_app::view_lists
