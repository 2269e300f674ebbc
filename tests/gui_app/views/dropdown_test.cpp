// The child lists' keyed-descendant flag, the dropdown's elements and, with
// the real layout engine, where its menu lands with and without keep-inside.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "gui_app/child_lists/child_lists.h"
#include "gui_app/dropdown/dropdown.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/elements/view_helpers.h"
#include "gui_app/views/layout_probe.h"
#include "gui_runtime/native_plume/widgets/push_button.h"

namespace ombrel::gui_app::dropdown {
namespace {

namespace ce = corvane::gui::element;
namespace np = corvane::gui_runtime::native_plume::widgets;
namespace m = messages;
using ce::Length;
using view_probe::find_element;
using view_probe::is_message;
using view_probe::Rect;
using view_probe::widget_of;

// keyed gives the label an explicit id equal to its text, which the child lists read back as the
// key.
Element label(const char* text) { return elements::new_text_label(text); }
Element keyed(const char* text) { return ce::set_element_id_str(label(text), text); }

// Each option sends SetSampleRate with 1000, 1001, and so on in list order, so option i carries
// 1000 + i.
std::vector<DropdownOption> options(std::initializer_list<std::pair<const char*, bool>> list) {
  std::vector<DropdownOption> out;
  std::uint32_t rate = 1000;
  for (const auto& [text, selected] : list) out.push_back({text, m::SetSampleRate{rate++}, selected});
  return out;
}

// Returns "<no button>" when the element is not a push button or has no label, so a wrong element
// fails the comparison rather than dereferencing null.
std::string button_label(const Element& e) {
  const auto* b = widget_of<np::PushButton>(e);
  return b && b->label ? std::string(*b->label) : std::string("<no button>");
}

TEST(Dropdown, ChildListsCarryTheKeyedDescendantFlag) {
  using child_lists::ChildList;
  // One keyed grandchild anywhere below sets the flag; unkeyed children do not.
  auto one = [](Element e) {
    std::vector<Element> v;
    v.push_back(std::move(e));
    return v;
  };
  // The keyed label sits two levels down, in a row inside a column.
  Element grandparent = ce::column(one(ce::row(one(keyed("deep")), 0.0f)), 0.0f);
  struct Case {
    const char* name;
    ChildList list;
    bool flag;
    std::size_t size;
  };
  std::vector<Case> cases;
  cases.push_back({"one plain", child_lists::collect_one_child(label("a")), false, 1});
  cases.push_back({"two plain", child_lists::collect_two_children(label("a"), label("b")), false, 2});
  cases.push_back({"three, last keyed", child_lists::collect_three_children(label("a"), label("b"), keyed("c")), true, 3});
  cases.push_back({"five, keyed grandchild",
                   child_lists::collect_five_children(label("a"), label("b"), label("c"), std::move(grandparent),
                                                      label("e")),
                   true, 5});
  std::vector<Element> plain;
  plain.push_back(label("x"));
  plain.push_back(label("y"));
  cases.push_back({"list plain", child_lists::collect_children(std::move(plain)), false, 2});
  cases.push_back({"empty list", child_lists::collect_children({}), false, 0});
  for (Case& c : cases) {
    EXPECT_EQ(c.list.has_keyed_descendant, c.flag) << c.name;
    ASSERT_EQ(c.list.children.size(), c.size) << c.name;
    // Read before the list is moved into row_of, whose row must carry the same flag as
    // subtree_has_explicit_id.
    const bool flag = c.list.has_keyed_descendant;
    const Element row = child_lists::row_of(std::move(c.list), 2.0f);
    EXPECT_EQ(row.subtree_has_explicit_id, flag) << c.name;
  }
  // Order is kept.
  ChildList three = child_lists::collect_three_children(keyed("first"), keyed("second"), keyed("third"));
  EXPECT_EQ(*three.children[0].key, "first");
  EXPECT_EQ(*three.children[2].key, "third");
}

// collect_tag_pills builds in order and stops at the first tag whose builder returns none: the
// empty tag stops it, so only snare and kick are kept, and kick's id sets the flag.
TEST(Dropdown, TagPillsStopAtTheFirstTagWithoutAPill) {
  std::vector<std::string> seen;
  auto build = [&](std::string tag) -> std::optional<Element> {
    seen.push_back(tag);
    if (tag.empty()) return std::nullopt;
    return tag == "kick" ? keyed("kick") : label("pill");
  };
  const auto list = child_lists::collect_tag_pills({"snare", "kick", "", "hat"}, build);
  EXPECT_EQ(list.children.size(), 2u);
  EXPECT_TRUE(list.has_keyed_descendant);
  EXPECT_EQ(seen, (std::vector<std::string>{"snare", "kick", ""}));  // "hat" is never built
  // Pills without an id leave the flag false.
  EXPECT_FALSE(child_lists::collect_tag_pills({"a", "b"}, [](std::string) { return std::optional(label("p")); })
                   .has_keyed_descendant);
}

// Closed, the view is the toggle button alone under the dropdown key, its text plus "  v", fill
// width and 24 px high. Open, it is a stack of the toggle and the menu overlay.
TEST(Dropdown, ClosedIsOneButtonAndOpenHoldsToggleAndOverlay) {
  // Closed: the toggle alone, renamed, options dropped.
  const Element closed = dropdown_view({"48 kHz", options({{"a", true}}), m::ToggleSampleRateDropdown{}, false});
  ASSERT_TRUE(closed.key.has_value());
  EXPECT_EQ(*closed.key, "dropdown");
  EXPECT_EQ(button_label(closed), "48 kHz  v");
  EXPECT_EQ(closed.width, Length::fill(1.0f));
  EXPECT_EQ(closed.height, Length::fixed(24.0f));
  EXPECT_EQ(find_element(closed, "dropdown-toggle"), nullptr);
  EXPECT_EQ(find_element(closed, "dropdown-menu"), nullptr);

  const Element open = dropdown_view({"", options({{"a", false}, {"b", true}, {"c", true}, {"d", false}}),
                                      m::ToggleSampleRateDropdown{}, true});
  EXPECT_EQ(*open.key, "dropdown");
  EXPECT_TRUE(std::holds_alternative<ce::kind::Stack>(open.kind));
  EXPECT_EQ(open.height, Length::fixed(24.0f));
  EXPECT_TRUE(open.subtree_has_explicit_id);
  const auto children = view_probe::children_of(open);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(*children[0]->key, "dropdown-toggle");
  EXPECT_EQ(button_label(*children[0]), "  v");  // an empty text still gets the mark
  EXPECT_EQ(*children[1]->key, "dropdown-menu-overlay");

  const Element* menu = find_element(open, "dropdown-menu");
  ASSERT_NE(menu, nullptr);
  // Four options: 22 each, 3 between each pair, plus 8, so 88 + 9 + 8 = 105.
  EXPECT_EQ(menu->height, Length::fixed(22.0f * 4 + 3.0f * 3 + 8.0f));
  EXPECT_EQ(menu->width, Length::fill(1.0f));
  // Ids from 0 in order; exactly the selected ones on surface 2, accent 1.
  const std::vector<std::pair<std::string, bool>> want = {{"a", false}, {"b", true}, {"c", true}, {"d", false}};
  // Options are keyed dropdown-option-0 onward; selected ones get surface_style(2, 1), the others
  // (0, 0), and none takes a secondary click or a drag.
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Element* option = find_element(open, "dropdown-option-" + std::to_string(i));
    ASSERT_NE(option, nullptr) << i;
    EXPECT_EQ(button_label(*option), want[i].first);
    ASSERT_TRUE(option->style.has_value());
    const auto expected = want[i].second ? elements::surface_style(2, 1) : elements::surface_style(0, 0);
    EXPECT_EQ(*option->style, expected) << i;
    EXPECT_EQ(option->height, Length::fixed(22.0f));
    EXPECT_FALSE(widget_of<np::PushButton>(*option)->secondary_click_enabled);
    EXPECT_EQ(widget_of<np::PushButton>(*option)->drag_enabled, 0);
  }
  EXPECT_EQ(find_element(open, "dropdown-option-4"), nullptr);
}

TEST(Dropdown, OptionsAndToggleSendTheirOwnMessages) {
  const Element open = dropdown_view({"x", options({{"a", false}, {"b", false}, {"c", false}}),
                                      m::ToggleBackendDropdown{}, true});
  auto message_of = [](const Element& e) -> std::optional<GuiMessage> {
    const auto& w = std::get<ce::kind::Widget>(e.kind);
    // Maps a default push-button outcome through the widget's mapper to get the message a press
    // would send.
    return elements::map_output(w.builder->mapper,
                                corvane::gui::widget::WidgetOutput::make(np::PushButtonOutcome{}));
  };
  EXPECT_TRUE(is_message(message_of(*find_element(open, "dropdown-toggle")), m::ToggleBackendDropdown{}));
  // Option 2 is the third rate, 1002.
  EXPECT_TRUE(is_message(message_of(*find_element(open, "dropdown-option-2")), m::SetSampleRate{1002}));
}

// dropdown_menu_height(n) is 22n + 3(n - 1) + 8 for at least one option and 8 for none: 1 gives
// 30, 3 gives 66 + 6 + 8 = 80.
TEST(Dropdown, MenuHeightAndOffsets) {
  EXPECT_FLOAT_EQ(dropdown_menu_height(0), 8.0f);
  EXPECT_FLOAT_EQ(dropdown_menu_height(1), 30.0f);
  EXPECT_FLOAT_EQ(dropdown_menu_height(3), 80.0f);
  const Element empty = build_dropdown_menu(0, 27, false, {});
  EXPECT_EQ(find_element(empty, "dropdown-menu")->height, Length::fixed(8.0f));
  EXPECT_EQ(find_element(empty, "dropdown-option-0"), nullptr);
  // With the third argument set the menu gets a fixed width of 344.
  EXPECT_EQ(find_element(build_dropdown_menu(0, 0, true, {}), "dropdown-menu")->width, Length::fixed(344.0f));

  // Laid out in a 360 x 344 window: the menu lies x + 4, y + 4 from the
  // corner; negative, NaN and infinite offsets count as 0.
  struct Case {
    float x, y;
    float want_x, want_y;
  };
  // The offset is raised to at least 0, non-finite values count as 0, then it is shifted by 4: (8,
  // 83) lands at (12, 87), while (-5, -40) and the NaN and infinite pairs land at (4, 4). Two
  // options make it 55 high; the overlay spans the whole window.
  const Case cases[] = {{8, 83, 12, 87}, {-5, -40, 4, 4}, {NAN, NAN, 4, 4}, {INFINITY, -INFINITY, 4, 4}, {0, 27, 4, 31}};
  for (const Case& c : cases) {
    view_probe::LaidOutView v(build_dropdown_menu(c.x, c.y, true, options({{"a", false}, {"b", false}})),
                              {0, 0, 360, 344});
    const auto r = v.rect("dropdown-menu");
    view_probe::expect_rect(r, {c.want_x, c.want_y, c.want_x + 344.0f, c.want_y + 55.0f},
                            "x " + std::to_string(c.x) + " y " + std::to_string(c.y));
    view_probe::expect_rect(v.rect("dropdown-menu-overlay"), {0, 0, 360, 344}, "overlay");
  }
}

// With keep-inside, a menu that would end closer than 4 px to the window's right or bottom edge is
// moved back so it ends there, but never above or left of (4, 4).
TEST(Dropdown, KeepInsideEndsTheMenuFourPixelsInsideTheWindow) {
  // Five options: 22 x 5 + 3 x 4 + 8 = 130 high.
  auto five = [] { return options({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}}); };
  struct Case {
    const char* name;
    float x, y;
    bool fixed, keep_inside;
    Rect window;
    Rect want;
  };
  // y 214 would put the 130-high menu at 218..348; kept inside it ends at 340 and starts at 210. x
  // 200 would end at 548, so it moves to 12..356. In a 300 x 100 window the menu cannot fit and
  // starts at (4, 4), overflowing.
  const Case cases[] = {
      {"fits: unchanged", 8, 83, true, true, {0, 0, 360, 344}, {12, 87, 356, 217}},
      {"near the bottom, kept inside", 8, 214, true, true, {0, 0, 360, 344}, {12, 210, 356, 340}},
      {"near the bottom, without the flag it stays", 8, 214, true, false, {0, 0, 360, 344}, {12, 218, 356, 348}},
      {"right edge too", 200, 300, true, true, {0, 0, 360, 344}, {12, 210, 356, 340}},
      {"larger than the window starts at (4, 4)", 50, 50, true, true, {0, 0, 300, 100}, {4, 4, 348, 134}},
  };
  for (const Case& c : cases) {
    view_probe::LaidOutView v(build_dropdown_menu(c.x, c.y, c.fixed, five(), c.keep_inside), c.window);
    view_probe::expect_rect(v.rect("dropdown-menu"), c.want, c.name);
  }
}

}  // namespace
}  // namespace ombrel::gui_app::dropdown
