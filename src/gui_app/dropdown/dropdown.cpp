/*
 * Builds the dropdown's toggle and its floating option menu as element trees. dropdown_view sizes
 * a toggle and, when open, stacks over it the overlay from build_dropdown_menu. That function
 * turns each option into a button with an index-based id, sizes the menu column with
 * dropdown_menu_height and hands it to place_floating_menu. The placement positions the menu with
 * empty label spacers on its four sides; only the top and left ones can be made shrinkable.
 */
#include "gui_app/dropdown/dropdown.h"

#include <cmath>
#include <fmt/format.h>
#include <utility>

#include "gui_app/child_lists/child_lists.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/view_helpers.h"

namespace ombrel::gui_app::dropdown {

namespace ce = corvane::gui::element;
using ce::Length;
using child_lists::collect_children;
using child_lists::collect_three_children;
using child_lists::collect_two_children;
using elements::sized;

namespace {

constexpr float kToggleHeight = 24.0f;
constexpr float kOptionHeight = 22.0f;
constexpr float kOptionGap = 3.0f;
constexpr float kMenuPadding = 4.0f;
constexpr float kFixedMenuWidth = 344.0f;
constexpr float kPlacementSpacing = 4.0f;
// In-place menus open just below the 24 px toggle.
constexpr float kInPlaceMenuY = 27.0f;

// A spacer is an empty text label forced to the given size; shrinkable lets the layout take space
// from it when its parent runs short.
Element spacer(Length width, Length height, bool shrinkable) {
  Element e = sized(elements::new_text_label(""), width, height);
  e.shrinkable = shrinkable;
  return e;
}

Element option_button(DropdownOption option, std::size_t index) {
  Element button = elements::new_styled_text_button(
      std::move(option.label), std::move(option.message),
      {option.selected ? elements::surface_style(2, 1) : elements::surface_style(0, 0), false, false});
  // Ids follow the option's position: the third option is "dropdown-option-2" on every rebuild,
  // whatever its label.
  button = ce::set_element_id(std::move(button), fmt::format("dropdown-option-{}", index));
  return sized(std::move(button), Length::fill(1.0f), Length::fixed(kOptionHeight));
}

}  // namespace

// An infinite offset would leave the layout's shrinking with inf - inf.
float offset_or_zero(float v) { return !std::isfinite(v) || v < 0.0f ? 0.0f : v; }

float dropdown_menu_height(std::size_t options) {
  // With no options only the padding is left: 4 + 4 = 8.
  if (options == 0) return 2.0f * kMenuPadding;
  const auto n = static_cast<float>(options);
  // Example: 3 options give 22 * 3 + 3 * 2 + 2 * 4 = 66 + 6 + 8 = 80.
  return kOptionHeight * n + kOptionGap * (n - 1.0f) + 2.0f * kMenuPadding;
}

std::string dropdown_toggle_text(std::string_view shown_text) { return fmt::format("{}  v", shown_text); }

Element place_floating_menu(Element menu, float x, float y, float menu_height, bool keep_inside) {
  // Shrinkable offsets give way, once the bottom and right fillers are used
  // up, to a menu that would otherwise run past the edge.
  Element top = spacer(Length::fill(1.0f), Length::fixed(offset_or_zero(y)), keep_inside);
  // The left spacer is 1 px high; its fixed width of x is what pushes the menu right.
  Element left = spacer(Length::fixed(offset_or_zero(x)), Length::fixed(1.0f), keep_inside);
  // The right and bottom fillers take whatever space remains and are never shrinkable, so the
  // layout uses them up before it touches the top and left offsets.
  Element right = spacer(Length::fill(1.0f), Length::fixed(1.0f), false);
  Element bottom = spacer(Length::fill(1.0f), Length::fill(1.0f), false);
  Element menu_row = child_lists::row_of(collect_three_children(std::move(left), std::move(menu), std::move(right)),
                                         kPlacementSpacing);
  // The row is exactly as high as the menu, so the bottom filler, not the row, takes the space
  // below it.
  menu_row = sized(std::move(menu_row), Length::fill(1.0f), Length::fixed(menu_height));
  Element column = child_lists::column_of(
      collect_three_children(std::move(top), std::move(menu_row), std::move(bottom)), kPlacementSpacing);
  // Zero padding makes x and y count from the overlay's own edge rather than from inside a padded
  // border.
  column.padding = corvane::gui::element::Edges{0.0f, 0.0f, 0.0f, 0.0f};
  return sized(std::move(column), Length::fill(1.0f), Length::fill(1.0f));
}

Element build_dropdown_menu(float x, float y, bool fixed_width, std::vector<DropdownOption> options,
                            bool keep_inside) {
  // The height is taken from the option count before the options are moved into buttons.
  const float height = dropdown_menu_height(options.size());
  std::vector<Element> buttons;
  buttons.reserve(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) buttons.push_back(option_button(std::move(options[i]), i));
  Element menu = child_lists::column_of(collect_children(std::move(buttons)), kOptionGap);
  menu = ce::set_element_id_str(std::move(menu), "dropdown-menu");
  menu.padding = corvane::gui::element::Edges{kMenuPadding, kMenuPadding, kMenuPadding, kMenuPadding};
  menu.style = elements::surface_style(2, 0);
  // A fixed-width menu is 344 px wide; otherwise it fills the width its row leaves after the
  // spacers.
  menu = sized(std::move(menu), fixed_width ? Length::fixed(kFixedMenuWidth) : Length::fill(1.0f),
               Length::fixed(height));
  Element overlay = place_floating_menu(std::move(menu), x, y, height, keep_inside);
  return ce::set_element_id_str(std::move(overlay), "dropdown-menu-overlay");
}

Element dropdown_view(DropdownSpec spec) {
  Element toggle = elements::new_styled_text_button(dropdown_toggle_text(spec.shown_text),
                                                    std::move(spec.toggle_message));
  toggle = sized(std::move(toggle), Length::fill(1.0f), Length::fixed(kToggleHeight));
  // Closed, the toggle itself carries the id "dropdown" and no overlay is built.
  if (!spec.open) return ce::set_element_id_str(std::move(toggle), "dropdown");
  toggle = ce::set_element_id_str(std::move(toggle), "dropdown-toggle");
  // The in-place menu opens at x 0 and y 27, without keep_inside, so it is never pushed back
  // inside an edge.
  Element overlay = build_dropdown_menu(0.0f, kInPlaceMenuY, false, std::move(spec.options));
  Element layers = child_lists::stack_of(collect_two_children(std::move(toggle), std::move(overlay)));
  layers = ce::set_element_id_str(std::move(layers), "dropdown");
  // The stack keeps the toggle's 24 px height, so the open dropdown claims the same space in its
  // parent as the closed one.
  return sized(std::move(layers), Length::fill(1.0f), Length::fixed(kToggleHeight));
}

}  // namespace ombrel::gui_app::dropdown
