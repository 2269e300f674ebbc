// Child lists of the views' containers. Each helper moves its elements into
// one list and answers whether any of them is keyed or holds a keyed
// element, so the container built from the list can say so and the key
// collection walks into it only then.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/element/element.h"

namespace ombrel::gui_app::child_lists {

using corvane::gui::element::Element;

struct ChildList {
  std::vector<Element> children;
  bool has_keyed_descendant = false;
};

ChildList collect_one_child(Element a);
ChildList collect_two_children(Element a, Element b);
ChildList collect_three_children(Element a, Element b, Element c);
ChildList collect_five_children(Element a, Element b, Element c, Element d, Element e);
ChildList collect_children(std::vector<Element> elements);

// One pill per tag text, in order, from `build_pill` (given the text, moved;
// the caller captures the parameters the pills share). The first text the
// builder yields no pill for ends the list: the texts after it are dropped.
template <class BuildPill>
ChildList collect_tag_pills(std::vector<std::string> tags, BuildPill&& build_pill) {
  std::vector<Element> pills;
  pills.reserve(tags.size());
  for (std::string& tag : tags) {
    std::optional<Element> pill = build_pill(std::move(tag));
    if (!pill) break;
    pills.push_back(std::move(*pill));
  }
  return collect_children(std::move(pills));
}

// The containers of a list, carrying its flag; every other field keeps the
// landed builders' defaults.
Element row_of(ChildList list, float spacing);
Element column_of(ChildList list, float spacing);
Element stack_of(ChildList list);

}  // namespace ombrel::gui_app::child_lists
