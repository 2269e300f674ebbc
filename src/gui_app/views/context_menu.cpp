/*
 * Builds the overlay for the state's context menu target. menu_entries picks the items for the
 * target's kind, and height_for turns their count into a height. context_menu_layer uses that one
 * height both to size the menu column and to place it with place_floating_menu, so the drawn size
 * and the placement agree. The layer stacks a hidden full-size dismiss button beneath the placed
 * menu.
 */
#include "gui_app/views/context_menu.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui_app/child_lists/child_lists.h"
#include "gui_app/dropdown/dropdown.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/view_helpers.h"
#include "gui_app/widgets/status_widgets.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace m = messages;
using ce::Length;
using context_menu::ContextMenuKind;
using context_menu::ContextMenuTarget;
using elements::sized;

namespace {

// These constants feed height_for; kItemHeight is also the size override in
// build_context_menu_item and the fixed height of each item row.
constexpr float kMenuWidth = 210.0f;
constexpr float kMenuPadding = 8.0f;
constexpr float kMenuSpacing = 5.0f;
constexpr float kTitleHeight = 22.0f;
constexpr float kItemHeight = 28.0f;

// One menu item: the label shown, the message sent when it is clicked, and the element id it is
// keyed by. The views point at string literals.
struct MenuEntry {
  std::string_view label;
  GuiMessage message;
  std::string_view id;
};

// The items of a kind, in order. On Linux the file manager takes Explorer's
// place in the labels; ids and messages stay.
std::vector<MenuEntry> menu_entries(const ContextMenuTarget& target) {
  // Open and Copy are shared by several kinds; each return copies them into a new vector.
  const MenuEntry open{"Open in File Manager", m::ContextOpenExplorer{}, "browser-context-open-explorer"};
  const MenuEntry copy{"Copy Path", m::ContextCopyPath{}, "browser-context-copy-path"};
  switch (target.kind) {
    case ContextMenuKind::Source:
      // Remove Source appears only when the target carries a source id. Without one, a source gets
      // the same two items as a folder.
      if (target.source_id) {
        return {open, copy, {"Remove Source", m::ContextRemoveSource{}, "browser-context-remove-source"}};
      }
      return {open, copy};
    case ContextMenuKind::Folder:
      return {open, copy};
    case ContextMenuKind::Sample:
      // Sample's first item uses a different label, but the same message and id as the Open item.
      return {{"Reveal in File Manager", m::ContextOpenExplorer{}, "browser-context-open-explorer"}, copy};
    case ContextMenuKind::Tag:
      return {{"Delete Tag", m::DeleteContextTag{}, "metadata-tag-context-delete"}};
  }
  // Reached only for a kind value outside the four cases, which gives an empty menu of just the
  // title.
  return {};
}

// Counts one spacing per item, the first being the gap under the title. For example, 2 items give
// 16 + 22 + 2 x 33 = 104.
float height_for(std::size_t items) {
  return 2.0f * kMenuPadding + kTitleHeight + (kMenuSpacing + kItemHeight) * static_cast<float>(items);
}

}  // namespace

Element build_context_menu_item(std::string_view label, GuiMessage message) {
  auto item = std::make_unique<widgets::ContextMenuItem>(std::string(label), std::move(message));
  Element e = elements::new_message_widget_element(std::move(item));
  const corvane::gui::widget::Size size{1.0f, kItemHeight};
  // Width 1 and height 28 are both the minimum and the maximum, so the item stays 28 px high.
  e.size_override = corvane::gui::widget::SizeSpec{std::nullopt, size, size};
  return e;
}

// Builds the entries only to count them, which keeps it in step with context_menu_layer's height
// for the same target.
float context_menu_height(const ContextMenuTarget& target) { return height_for(menu_entries(target).size()); }

Element context_menu_layer(const ContextMenuTarget& target) {
  Element dismiss = elements::new_styled_text_button("", m::DismissContextMenu{});
  dismiss = ce::set_element_id_str(std::move(dismiss), "browser-context-dismiss");
  dismiss.hidden = true;
  dismiss = sized(std::move(dismiss), Length::fill(1.0f), Length::fill(1.0f));

  std::vector<MenuEntry> entries = menu_entries(target);
  const float height = height_for(entries.size());
  std::vector<Element> rows;
  rows.reserve(entries.size() + 1);
  // The first row is the title, showing the target's label at 22 px.
  rows.push_back(sized(elements::new_text_label(target.label), Length::fill(1.0f), Length::fixed(kTitleHeight)));
  for (MenuEntry& entry : entries) {
    // The message is moved out of the local entries vector, which is not used again after this
    // loop.
    Element item = build_context_menu_item(entry.label, std::move(entry.message));
    item = ce::set_element_id_str(std::move(item), entry.id);
    rows.push_back(sized(std::move(item), Length::fill(1.0f), Length::fixed(kItemHeight)));
  }
  Element menu = child_lists::column_of(child_lists::collect_children(std::move(rows)), kMenuSpacing);
  menu.padding = ce::Edges{kMenuPadding, kMenuPadding, kMenuPadding, kMenuPadding};
  menu.style = elements::surface_style(2, 0);
  menu = sized(std::move(menu), Length::fixed(kMenuWidth), Length::fixed(height));

  // The menu is placed from the target's x and y together with its height, which must match the
  // height set on the menu just above.
  Element placed = dropdown::place_floating_menu(std::move(menu), target.x, target.y, height, true);
  Element layer = child_lists::stack_of(child_lists::collect_two_children(std::move(dismiss), std::move(placed)));
  return sized(std::move(layer), Length::fill(1.0f), Length::fill(1.0f));
}

// Returns nothing while the state holds no context menu target.
std::optional<Element> context_menu_overlay(const GuiApp& app) {
  if (!app.context_menu) return std::nullopt;
  return context_menu_layer(*app.context_menu);
}

}  // namespace ombrel::gui_app::views
