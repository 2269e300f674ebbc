// The dropdown: a toggle showing the current choice with a "v" mark and,
// while open, a menu of options laid over what lies below it. Whether it is
// open lives in the application state; the element is rebuilt from a spec
// on every view pass and sends only the spec's messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element/element.h"
#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::dropdown {

using corvane::gui::element::Element;

struct DropdownOption {
  std::string label;
  GuiMessage message;
  bool selected = false;  // the option shows the current choice
};

struct DropdownSpec {
  std::string shown_text;
  std::vector<DropdownOption> options;
  GuiMessage toggle_message;
  bool open = false;
};

// Rows of 22, gaps of 3 and 4 of padding above and below; 8 for no options.
float dropdown_menu_height(std::size_t options);
// "{}  v": the text, two blanks and a lower-case v.
std::string dropdown_toggle_text(std::string_view shown_text);

// Closed: the toggle alone, id "dropdown". Open: Layers [toggle
// "dropdown-toggle", menu overlay] with the id "dropdown".
Element dropdown_view(DropdownSpec spec);

// The overlay "dropdown-menu-overlay": the menu "dropdown-menu" after a
// left spacer of x and below a top spacer of y (each spacing of 4 adds to
// them; negative, NaN or infinite offsets count as 0), 344 wide with `fixed_width`.
// With `keep_inside` a menu that would cross the right or bottom edge of the
// area the overlay covers ends 4 px inside it instead, and one larger than
// that area starts 4 px from its top left.
Element build_dropdown_menu(float x, float y, bool fixed_width, std::vector<DropdownOption> options,
                            bool keep_inside = false);

// The placement the dropdown menus and the context menu share: a column
// [top spacer, row [left spacer, menu, right spacer], bottom spacer] with
// spacings of 4, filling its parent; the row is `menu_height` high.
Element place_floating_menu(Element menu, float x, float y, float menu_height, bool keep_inside);

// max(v, 0), with NaN and infinities as 0.
float offset_or_zero(float v);

}  // namespace ombrel::gui_app::dropdown
