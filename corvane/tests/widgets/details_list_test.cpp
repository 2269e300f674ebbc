// The details list: column reordering, the cells' size estimates, the text
// and button cells, the reorder index under the pointer and the header drag
// that ties them together.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "application/details_list/cells.h"
#include "application/details_list/header_drag.h"
#include "application/details_list/model.h"
#include "gui/element/element.h"
#include "widget_script.h"

namespace widgets_test {
namespace {

namespace dl = corvane::application::details_list;
namespace el = corvane::gui::element;
namespace ti = corvane::widgets::primitives::text_input;
namespace wp = corvane::widgets::primitives;
using corvane::gui::theme::StyleRole;
using corvane::gui::theme::Tone;

// Six columns given as key, label and width; the header-drag test's arithmetic rests on name's 240
// and rating's 68, so changing widths changes its expected positions.
dl::DetailsListModel sample_columns() {
  return {{{"name", "Name", 240},
           {"rating", "Rating", 68},
           {"collection", "Col", 58},
           {"extension", "Ext", 54},
           {"size", "Size", 78},
           {"modified", "Modified", 112}}};
}

// Keys in column order, so comparisons check the order only and ignore labels and widths.
std::vector<std::string> keys(const dl::DetailsListModel& m) {
  std::vector<std::string> out;
  for (const auto& c : m.columns) out.push_back(c.key);
  return out;
}

using Keys = std::vector<std::string>;

// The index is the position the column ends at: size, at 4, sent to 1 ends second, and rating, at
// 1, sent to 4 ends fifth. An index past the end clamps to the last place, true comes back only
// when the order changed, and keys match exactly, so neither a different case nor a longer name
// finds one.
TEST(DetailsListModel, MoveListItemToIndex) {
  struct MoveCase {
    std::string name;
    dl::DetailsListModel model;
    std::string key;
    std::uint64_t index;
    bool changed;
    Keys after;
  };
  const Keys all = {"name", "rating", "collection", "extension", "size", "modified"};
  // Two columns share key a and differ by label, so the test can tell which one moved: the
  // leftmost, labelled first, ends at index 2.
  dl::DetailsListModel twins{{{"a", "first", 1}, {"b", "", 2}, {"a", "second", 3}}};
  const std::vector<MoveCase> cases = {
      {"size to 1", sample_columns(), "size", 1, true,
       {"name", "size", "rating", "collection", "extension", "modified"}},
      {"rating to 4", sample_columns(), "rating", 4, true,
       {"name", "collection", "extension", "size", "rating", "modified"}},
      {"past the end goes last", sample_columns(), "name", 99, true,
       {"rating", "collection", "extension", "size", "modified", "name"}},
      {"the last one past the end", sample_columns(), "modified", 99, false, all},
      {"to its own position", sample_columns(), "extension", 3, false, all},
      {"unknown key", sample_columns(), "Name", 0, false, all},
      {"a prefix is not the key", sample_columns(), "size2", 0, false, all},
      {"empty list", {}, "name", 0, false, {}},
      {"the leftmost of two equal keys", twins, "a", 2, true, {"b", "a", "a"}},
  };
  for (const auto& c : cases) {
    // Each case moves a copy, so c.model keeps its length for the check that no column is lost or
    // duplicated.
    dl::DetailsListModel m = c.model;
    EXPECT_EQ(dl::move_list_item_to_index(m, c.key, c.index), c.changed) << c.name;
    EXPECT_EQ(keys(m), c.after) << c.name;
    EXPECT_EQ(m.columns.size(), c.model.columns.size()) << c.name;
  }
  // The table moved copies of twins; this moves twins itself and checks the label to prove the
  // leftmost a, not the later one, travelled to index 2.
  dl::move_list_item_to_index(twins, "a", 2);
  EXPECT_EQ(twins.columns[2].label, "first");
}

// Widths count characters, not bytes: four two-byte characters size like abcd. The expected widths
// fit 8 per character plus 24, held between 56 and 180, for a button, and 9 per character plus 36,
// held between 88 and 260, for a header; 19 characters give 8*19+24 = 176 and 9*19+36 = 207, while
// 25 give 261, capped to 260.
TEST(DetailsListCells, SizeEstimatesCountCharacters) {
  struct SizeCase {
    std::string label;
    float button;
    float header;
  };
  // One character encoded in two bytes, repeated four times below to show the count is per
  // character.
  const std::string two_byte = "\xc3\xa9";
  for (const auto& c : std::vector<SizeCase>{{"", 56, 88},
                                             {"abcd", 56, 88},
                                             {two_byte + two_byte + two_byte + two_byte, 56, 88},
                                             {std::string(19, 'x'), 176, 207},
                                             {std::string(20, 'x'), 180, 216},
                                             {std::string(24, 'x'), 180, 252},
                                             {std::string(25, 'x'), 180, 260},
                                             {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                                              "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",  // eight 3-byte characters
                                              88, 108}}) {
    const auto b = dl::estimate_cell_button_size(c.label);
    // Both size pairs carry the same width and height, 24 high for a button and 36 for a header;
    // only the width follows the label.
    EXPECT_EQ(b, (gw::SizeSpec{17.0f, {c.button, 24}, {c.button, 24}})) << c.label;
    const auto h = dl::estimate_header_cell_size(c.label);
    EXPECT_EQ(h, (gw::SizeSpec{23.0f, {c.header, 36}, {c.header, 36}})) << c.label;
  }
}

// Reaches the TextInput inside a widget element; std::get throws std::bad_variant_access when the
// element is not of the Widget kind.
const ti::TextInput& text_input_of(const el::Element& e) {
  const auto& builder = std::get<el::kind::Widget>(e.kind).builder;
  const auto* input = gw::widget_cast<ti::TextInput>(*builder->widget);
  EXPECT_NE(input, nullptr);
  return *input;
}

// A plain cell starts with caret and anchor both at 5, the character count, so nothing is selected
// and copy_text gives nothing. The cell's role 1 and tone 2 stay on the cell while the input's own
// layout stays Panel and Neutral; the wrapper turns the cell's pair into the element style.
TEST(DetailsListCells, TextCell) {
  dl::TextCell plain = dl::new_details_list_text_cell({.text = "hello", .role = 1, .tone = 2});
  EXPECT_EQ(plain.input.model, (ti::TextInputModel{"hello", 5, 5}));
  EXPECT_EQ(plain.input.copy_text(), std::nullopt);
  EXPECT_TRUE(plain.input.submit_on_enter);
  EXPECT_EQ(plain.input.max_chars, std::nullopt);
  EXPECT_EQ(plain.input.placeholder, nullptr);
  EXPECT_EQ(plain.role, 1);
  EXPECT_EQ(plain.tone, 2);
  const gw::WidgetLayout& h = plain.input.header();
  EXPECT_EQ(h.size, (gw::SizeSpec{26.0f, {180, 42}, {280, 42}}));
  EXPECT_EQ(h.focus(), gw::FocusMode::TabStop);
  EXPECT_EQ(h.role, static_cast<std::uint8_t>(StyleRole::Panel));
  EXPECT_EQ(h.tone, static_cast<std::uint8_t>(Tone::Neutral));
  EXPECT_TRUE(h.focus_ring && h.visible && !h.unclipped && !h.pointer_sensitive);

  // A selection spanning 0 to 5 covers all five characters, so copy_text returns the whole text.
  dl::TextCell all = dl::new_details_list_text_cell(
      {.selection = std::pair<std::uint64_t, std::uint64_t>{0, 5}, .text = "hello", .placeholder = "Name",
       .underline_only = true});
  EXPECT_EQ(all.input.copy_text(), std::optional<std::string_view>("hello"));
  ASSERT_NE(all.input.placeholder, nullptr);
  EXPECT_EQ(*all.input.placeholder, "Name");
  EXPECT_TRUE(all.input.underline_only);

  // A multi-byte text puts the caret after its last character, not its last byte.
  EXPECT_EQ(dl::new_details_list_text_cell({.text = "caf\xc3\xa9"}).input.model.cursor, 4u);
  // A file name that is not UTF-8 is edited through a lossy copy.
  EXPECT_EQ(dl::new_details_list_text_cell({.text = "a\xff"}).input.model.text, "a\xef\xbf\xbd");
}

// The cell's role and tone pick the wrapper's style: role 1 with tone 1 gives Panel and Accent,
// role 2 with tone 0 gives Filled and Neutral, and role 3 with tone 4 leaves the element unstyled.
// A null mapper is accepted.
TEST(DetailsListCells, TextCellWrapperStyleAndMapper) {
  struct StyleCase {
    std::uint8_t role;
    std::uint8_t tone;
    std::optional<corvane::gui::tree::ElementStyle> style;
  };
  for (const auto& c : std::vector<StyleCase>{
           {3, 4, std::nullopt},
           {1, 1, corvane::gui::tree::ElementStyle{StyleRole::Panel, Tone::Accent, false}},
           {2, 0, corvane::gui::tree::ElementStyle{StyleRole::Filled, Tone::Neutral, false}}}) {
    const el::Element e = dl::wrap_text_cell({.text = "x", .role = c.role, .tone = c.tone}, nullptr);
    EXPECT_EQ(e.style, c.style) << int(c.role);
    EXPECT_FALSE(e.explicit_id);
    EXPECT_EQ(text_input_of(e).model.text, "x");
  }

  struct Renamed {
    std::string text;
    bool submitted;
  };
  // Turns a TextInputEvent output into a Renamed message marking whether it was a submit; any
  // other output maps to no message.
  auto mapper = gw::make_message_mapper<Renamed>([](const gw::WidgetOutput& out) -> std::optional<Renamed> {
    const auto* ev = out.get<ti::TextInputEvent>();
    if (ev == nullptr) return std::nullopt;
    return Renamed{ev->text, ev->kind == ti::TextInputEvent::Kind::Submitted};
  });
  el::Element e = dl::wrap_text_cell({.text = "kick"}, mapper);
  auto& builder = std::get<el::kind::Widget>(e.kind).builder;
  // The wrapper keeps the very mapper it was given, compared here by identity.
  EXPECT_EQ(builder->mapper, mapper);
  // The field ignores keys until focused, so focus comes first; Enter then submits because
  // submit_on_enter is on by default.
  builder->widget->on_event(Rect{0, 0, 280, 42}, focus(true));
  const auto out = builder->widget->on_event(Rect{0, 0, 280, 42}, key(NavigationKey::Enter));
  ASSERT_TRUE(out.has_value());
  const auto msg = gw::take_message<Renamed>((*mapper)(*out));
  ASSERT_TRUE(msg.has_value());
  EXPECT_EQ(msg->text, "kick");
  EXPECT_TRUE(msg->submitted);
}

// Role 2 and tone 1 give Filled and Accent on the wrapper, as for text cells, while the button's
// own layout keeps the Flat role and the estimated size.
TEST(DetailsListCells, ButtonCell) {
  const el::Element e = dl::wrap_button_cell({el::arc_str_from_string("Rename"), 2, 1}, 42);
  EXPECT_EQ(e.style, (corvane::gui::tree::ElementStyle{StyleRole::Filled, Tone::Accent, false}));
  const auto& builder = std::get<el::kind::Widget>(e.kind).builder;
  const auto* button = gw::widget_cast<wp::Button>(*builder->widget);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(*button->label, "Rename");
  EXPECT_FALSE(button->armed);
  EXPECT_EQ(button->header().size, dl::estimate_cell_button_size("Rename"));
  EXPECT_EQ(button->header().role, static_cast<std::uint8_t>(StyleRole::Flat));
  EXPECT_EQ(button->header().focus(), gw::FocusMode::TabStop);

  // The activation maps to a copy of the message, every time; any other
  // output maps to none.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(gw::take_message<int>((*builder->mapper)(gw::WidgetOutput::unit())), 42);
  EXPECT_EQ(gw::take_message<int>((*builder->mapper)(gw::WidgetOutput::make(wp::SliderValue{0.5f}))), std::nullopt);

  // Role 3 with tone 4 again gives no style, as in the text-cell table.
  EXPECT_FALSE(dl::wrap_button_cell({el::arc_str_from_string(""), 3, 4}, 1).style.has_value());
  // A null label sizes like an empty one.
  EXPECT_EQ(dl::new_button_cell({nullptr})->header().size, dl::estimate_cell_button_size(""));

  // Header cells use the header estimate rather than the button one and are tab stops.
  const gw::WidgetLayout hh = dl::header_cell_layout("Modified");
  EXPECT_EQ(hh.size, dl::estimate_header_cell_size("Modified"));
  EXPECT_EQ(hh.role, static_cast<std::uint8_t>(StyleRole::Panel));
  EXPECT_EQ(hh.focus(), gw::FocusMode::TabStop);
}

// The index counts the other items whose midpoint lies strictly left of the pointer, each midpoint
// measured from left with the dragged item's own slot still taking room, and is capped at count -
// 1. For d at 200 with spacing 10, a 50 and b 135 lie left and c 210 does not, giving 2; with
// spacing 0, c's 190 lies left too, giving 3. An unknown dragged key gives false with the item
// count.
TEST(HeaderDrag, ReorderIndexUnderThePointer) {
  const std::vector<dl::ReorderItem> items = {{"a", 100}, {"b", 50}, {"c", 80}, {"d", 40}};
  struct IndexCase {
    std::string dragged;
    float x;
    float left;
    float spacing;
    dl::ReorderIndex expect;
  };
  // From left 0 with spacing 10 the midpoints are a 50, b 135, c 210, d 280;
  // without spacing c's is 190.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& c : std::vector<IndexCase>{{"b", 0, 0, 10, {true, 0}},
                                              {"b", 50, 0, 10, {true, 0}},  // strictly left of the pointer
                                              {"b", 51, 0, 10, {true, 1}},
                                              {"b", 215, 0, 10, {true, 2}},
                                              {"b", 1000, 0, 10, {true, 3}},  // count - 1
                                              {"a", 1000, 0, 10, {true, 3}},
                                              {"d", 200, 0, 10, {true, 2}},
                                              {"d", 200, 0, 0, {true, 3}},
                                              {"d", 200, 0, -30, {true, 3}},  // negative spacing counts as 0
                                              {"d", 200, 0, nan, {true, 3}},
                                              {"d", 160, 100, 10, {true, 1}},
                                              {"x", 100, 0, 10, {false, 4}}}) {
    EXPECT_EQ(dl::row_reorder_index_at(items, c.dragged, c.x, c.left, c.spacing), c.expect)
        << c.dragged << " at " << c.x << " spacing " << c.spacing;
  }
  // An empty list has no dragged item and gives false with 0.
  EXPECT_EQ(dl::row_reorder_index_at({}, "a", 0, 0, 10), (dl::ReorderIndex{false, 0}));
}

// Started records the key and the row's left edge, Moved reorders while a key is stored, and Ended
// applies a last move and clears the key. Each call returns true only when the column order
// changed; both Started calls here return false.
TEST(HeaderDrag, DragAColumnHeader) {
  dl::DetailsListModel model = sample_columns();
  dl::ColumnHeaderDrag drag;
  using P = dl::HeaderDragPhase;

  // Unknown key: nothing stored, later phases do nothing.
  EXPECT_FALSE(dl::apply_column_header_drag(drag, model, P::Started, "bpm", 300));
  EXPECT_FALSE(drag.key.has_value());
  // Without a stored key, Moved changes nothing even for a known column.
  EXPECT_FALSE(dl::apply_column_header_drag(drag, model, P::Moved, "rating", 10));
  EXPECT_EQ(keys(model), keys(sample_columns()));

  // Grabbing "rating" at x 300: its cell starts at 300 - 34, the row at
  // 300 - (240 + 10) - 68 / 2 = 16.
  EXPECT_FALSE(dl::apply_column_header_drag(drag, model, P::Started, "rating", 300));
  ASSERT_EQ(drag.key, std::optional<std::string>("rating"));
  EXPECT_FLOAT_EQ(drag.left_edge, 16.0f);

  // Midpoints from 16 with spacing 10: name 136, collection 373, extension
  // 439, size 515, modified 620.
  EXPECT_FALSE(dl::apply_column_header_drag(drag, model, P::Moved, "rating", 370));  // still index 1
  // At 450 name, collection and extension lie left, so rating goes to index 3; the same left edge
  // of 16 then serves the next move.
  EXPECT_TRUE(dl::apply_column_header_drag(drag, model, P::Moved, "rating", 450));
  EXPECT_EQ(keys(model), (Keys{"name", "collection", "extension", "rating", "size", "modified"}));
  // At 100 not even name's midpoint of 136 lies left, so rating moves to the front.
  EXPECT_TRUE(dl::apply_column_header_drag(drag, model, P::Moved, "rating", 100));
  EXPECT_EQ(keys(model), (Keys{"rating", "name", "collection", "extension", "size", "modified"}));
  EXPECT_EQ(drag.key, std::optional<std::string>("rating"));

  // The end applies the last position and forgets the key.
  EXPECT_TRUE(dl::apply_column_header_drag(drag, model, P::Ended, "rating", 1000));
  // At 1000 all five other midpoints lie left, so rating ends last.
  EXPECT_EQ(keys(model), (Keys{"name", "collection", "extension", "size", "modified", "rating"}));
  EXPECT_FALSE(drag.key.has_value());
  // Once the key is cleared, Moved and Ended change nothing until another Started.
  EXPECT_FALSE(dl::apply_column_header_drag(drag, model, P::Moved, "rating", 0));
  EXPECT_FALSE(dl::apply_column_header_drag(drag, model, P::Ended, "rating", 0));
  EXPECT_EQ(keys(model), (Keys{"name", "collection", "extension", "size", "modified", "rating"}));
}

}  // namespace
}  // namespace widgets_test
