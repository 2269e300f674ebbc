/*
 * Fills and empties a TreeIndex, the lists and maps of ids that a layout-tree pass rebuilds. A
 * pass first sizes the index from TreeStats with new_tree_index_with_capacity or reset_tree_index.
 * It then feeds one WidgetRecord per widget and one ContainerRecord per container, and each
 * record's flags pick which lists take the id. clear_tree_index empties everything but keeps the
 * storage, so a relayout refills the same vectors.
 */
#include "gui/tree/index.h"

namespace corvane::gui::tree {

namespace {

// Any widget may land in every per-widget list, so each of those reserves widget_count.
// clip_chains reserves only when some scroll container exists, because only widgets below one
// bring a non-empty chain.
void reserve_all(TreeIndex& index, const TreeStats& s) {
  const std::size_t widgets = s.widget_count;
  index.all_ids.reserve(widgets);
  index.focusable.reserve(widgets);
  index.tab_order.reserve(widgets);
  index.pointer_targets.reserve(widgets);
  index.wheel_targets.reserve(widgets);
  index.id_paths.reserve(widgets);
  index.highlight_blockers.reserve(widgets);
  index.stateful_ids.reserve(s.stateful_count);
  index.highlight_targets.reserve(s.highlight_count);
  index.scroll_containers.reserve(s.scroll_count);
  index.scroll_content.reserve(s.scroll_count);
  if (s.scroll_count > 0) index.clip_chains.reserve(widgets);
  index.container_clip_chains.reserve(s.scrolled_container_count);
}

}  // namespace

TreeIndex new_tree_index_with_capacity(const TreeStats& stats) {
  TreeIndex index;
  reserve_all(index, stats);
  return index;
}

void clear_tree_index(TreeIndex& index) {
  index.all_ids.clear();
  index.focusable.clear();
  index.tab_order.clear();
  index.pointer_targets.clear();
  index.wheel_targets.clear();
  index.stateful_ids.clear();
  index.highlight_targets.clear();
  index.scroll_containers.clear();
  index.id_paths.clear();
  index.highlight_blockers.clear();
  index.clip_chains.clear();
  index.container_clip_chains.clear();
  index.scroll_content.clear();
}

void reset_tree_index(TreeIndex& index, const TreeStats& stats) {
  clear_tree_index(index);
  reserve_all(index, stats);
}

void tree_index_insert_widget(TreeIndex& index, const WidgetRecord& r) {
  index.all_ids.push_back(r.id);
  // try_emplace leaves an existing entry untouched: id 7 registered at path [0,2] and then at [1]
  // keeps [0,2].
  index.id_paths.try_emplace(r.id, r.index_path);  // the first registration wins
  if (r.focusable) index.focusable.push_back(r.id);
  if (r.tab_stop) index.tab_order.push_back(r.id);
  if (r.pointer_target) index.pointer_targets.push_back(r.id);
  if (r.wheel_target) index.wheel_targets.push_back(r.id);
  if (r.stateful) index.stateful_ids.push_back(r.id);
  if (r.highlight_blocker) index.highlight_blockers.insert(r.id);
  // An empty chain means the widget is outside every scroll container, and such a widget gets no
  // clip_chains entry at all.
  if (!r.clip_chain.empty()) {
    // The last registration wins.
    const auto [it, inserted] = index.clip_chains.try_emplace(r.id, r.clip_chain);
    // try_emplace found the id already present, so the stored chain is overwritten with the newer
    // one.
    if (!inserted) it->second.assign(r.clip_chain);
  }
}

void tree_index_insert_element(TreeIndex& index, const ContainerRecord& r) {
  // insert_or_assign makes the later registration of a container id replace the earlier chain and
  // the earlier scroll content.
  if (!r.clip_chain.empty()) index.container_clip_chains.insert_or_assign(r.id, ClipChain(r.clip_chain));
  if (r.scroll_content) {
    index.scroll_containers.push_back(r.id);
    index.scroll_content.insert_or_assign(r.id, *r.scroll_content);
  }
  if (r.highlight) index.highlight_targets.push_back(r.id);
}

}  // namespace corvane::gui::tree
