/*
 * Builds the child lists of container elements and the containers made from them. The collect
 * helpers move elements into a ChildList and record whether any element is keyed itself or holds a
 * keyed subtree; row_of, column_of and stack_of then hand the children to the element builders and
 * OR that record into the new container's subtree_has_explicit_id.
 */
#include "gui_app/child_lists/child_lists.h"

#include <utility>

namespace ombrel::gui_app::child_lists {

namespace ce = corvane::gui::element;

namespace {

// An element counts as keyed when it has its own explicit id or already reports one somewhere
// below it.
bool is_keyed(const Element& e) { return e.explicit_id || e.subtree_has_explicit_id; }

template <class... E>
ChildList collect_fixed(E&&... elements) {
  ChildList list;
  // In the fold that follows, steps run left to right, and within each step is_keyed reads the
  // element before push_back moves it out; swapping the two would test a moved-from element.
  list.children.reserve(sizeof...(E));
  ((list.has_keyed_descendant = list.has_keyed_descendant || is_keyed(elements),
    list.children.push_back(std::move(elements))),
   ...);
  return list;
}

Element with_flag(Element container, bool flag) {
  // An OR, so a flag the builder already set is never cleared by a list without keyed children.
  container.subtree_has_explicit_id = container.subtree_has_explicit_id || flag;
  return container;
}

}  // namespace

ChildList collect_one_child(Element a) { return collect_fixed(std::move(a)); }
ChildList collect_two_children(Element a, Element b) { return collect_fixed(std::move(a), std::move(b)); }
ChildList collect_three_children(Element a, Element b, Element c) {
  return collect_fixed(std::move(a), std::move(b), std::move(c));
}
ChildList collect_five_children(Element a, Element b, Element c, Element d, Element e) {
  return collect_fixed(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e));
}

ChildList collect_children(std::vector<Element> elements) {
  ChildList list;
  // The scan stops at the first keyed element; an empty vector leaves the flag false.
  for (const Element& e : elements) {
    if (is_keyed(e)) {
      list.has_keyed_descendant = true;
      break;
    }
  }
  list.children = std::move(elements);
  return list;
}

Element row_of(ChildList list, float spacing) {
  return with_flag(ce::row(std::move(list.children), spacing), list.has_keyed_descendant);
}
Element column_of(ChildList list, float spacing) {
  return with_flag(ce::column(std::move(list.children), spacing), list.has_keyed_descendant);
}
Element stack_of(ChildList list) { return with_flag(ce::stack(std::move(list.children)), list.has_keyed_descendant); }

}  // namespace ombrel::gui_app::child_lists
