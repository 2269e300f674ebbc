/*
 * Keeps a window's view tree, its retained layout tree, the layout output and a per-frame index of
 * ids, orders, paths and clip chains consistent with one another. The first build, a relayout of
 * the same tree and a rebuild with a new tree all end in relayout_tree, which runs the root layout
 * pass, installs a TreeIndex into the FrameIndex, refreshes the laid-out lists and commits clamped
 * scroll offsets. A rebuild swaps the two id path maps, so stateful widgets and a pressed widget's
 * interaction bytes carry over into the new tree. Lookups walk an id's recorded path first and
 * search the tree only as a fallback. Focus, delivery, scroll-target and outcome helpers are built
 * on these lookups and on the window's accumulated flags.
 */
#include "runtime/controller/window_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "gui/paint/traversal.h"
#include "gui/tree/walk.h"
#include "runtime/controller/interaction_overlays.h"

namespace corvane::runtime::controller {

namespace engine = gui::layout_core::engine;
using gui::layout_core::Rect;
using gui::tree::ContainerNode;
using gui::widget::WidgetEvent;

namespace {

// Lower bound for an item extent in scroll_by_items_target: extents at or below it count as zero.
constexpr float kEpsilon = 1.1920929e-7f;

// max(v, 0) with a NaN giving 0.
float non_negative(float v) { return v > 0.0f ? v : 0.0f; }

// Only these four orders depend on the layout output, so only they are refreshed; focusable and
// tab_order keep the laid-out state they were given.
void refresh_laid_out_lists(WindowState& w) {
  FrameIndex& f = w.frame_index;
  refresh_after_layout(f.pointer_targets, w.layout_output);
  refresh_after_layout(f.wheel_targets, w.layout_output);
  refresh_after_layout(f.highlight_targets, w.layout_output);
  refresh_after_layout(f.scroll_containers, w.layout_output);
}

// An empty tree clears the output, so no rectangle left over from an earlier tree can still be
// hit.
void run_root_pass(WindowState& w) {
  if (w.layout_tree.empty()) {
    w.layout_output.clear();
    return;
  }
  engine::layout_root(w.layout_engine, w.layout_tree.root(), w.viewport, w.scroll_offsets, w.layout_options,
                      w.layout_output);
}

// Clears the derived positions and laid-out data and moves out the id vector, leaving the order
// empty and ready for set_order.
std::vector<NodeId> take_ids(HitOrder& order) {
  order.positions.clear();
  order.laid_out.clear();
  return std::exchange(order.ids, {});
}

// Shared by the const and non-const walk_path. Each path step indexes the children of a container
// or of an interactive layer. A leaf or a non-interactive layer partway along gives null. The node
// at the end must be a widget carrying the same id, so a path that no longer fits the tree also
// gives null.
template <class Node>
auto* walk_impl(Node& root, std::span<const std::uint64_t> path, NodeId id) {
  Node* node = &root;
  for (const std::uint64_t step : path) {
    auto* c = node->container();
    if (c == nullptr) {
      auto* layer = node->layer();
      if (layer == nullptr || !layer->interactive) return static_cast<decltype(node->widget())>(nullptr);
      c = &layer->container;
    }
    // An out-of-range step ends the walk: path {0, 3} under a container with two children gives
    // null.
    if (step >= c->children.size()) return static_cast<decltype(node->widget())>(nullptr);
    node = &c->children[step].node;
  }
  auto* leaf = node->widget();
  if (leaf == nullptr || !leaf->widget || leaf->widget->layout().id != id) return static_cast<decltype(leaf)>(nullptr);
  return leaf;
}

}  // namespace

FrameIndex new_frame_index() { return FrameIndex{}; }

// The byte order here is the order that write_interaction_bytes reads back.
InteractionBytes interaction_bytes(const gui::widget::WidgetLayout& h) {
  return {h.hovered, h.pressed, h.focused, h.selected, h.active, h.disabled, h.state_extra};
}

void write_interaction_bytes(gui::widget::WidgetLayout& h, const InteractionBytes& b) {
  h.hovered = b[0];
  h.pressed = b[1];
  h.focused = b[2];
  h.selected = b[3];
  h.active = b[4];
  h.disabled = b[5];
  h.state_extra = b[6];
}

// Values below 1 become 1, and so does NaN, because the comparison fails: 0.5 gives 1 and 800
// stays 800.
float sanitize_viewport_extent(float value) { return value >= 1.0f ? value : 1.0f; }

void init_window_state(WindowState& w, ViewNode tree, float width, float height) {
  w.tree = std::move(tree);
  // The retained result carries the layout tree, the first TreeIndex and the stats used for the
  // reserve below.
  auto retained = gui::tree::layout_retained_tree(w.tree);
  w.layout_tree = std::move(retained.tree);
  w.viewport = Rect{0.0f, 0.0f, sanitize_viewport_extent(width), sanitize_viewport_extent(height)};
  // The path map alternates with the previous one at every rebuild: both are
  // sized from the first tree, so the first rebuild does not grow one.
  w.frame_index.previous_id_paths.reserve(retained.stats.widget_count);
  // The first layout goes through the same relayout_tree as every later one.
  relayout_tree(w, std::move(retained.index));
}

// Hands every container of the frame index to a TreeIndex and leaves the frame index empty.
// relayout_with_index refills that index and relayout_tree moves it back, so the same storage
// passes from frame to frame.
TreeIndex take_frame_index(WindowState& w) {
  FrameIndex& f = w.frame_index;
  TreeIndex index;
  index.all_ids = std::exchange(f.all_ids, {});
  index.focusable = take_ids(f.focusable);
  index.tab_order = take_ids(f.tab_order);
  index.pointer_targets = take_ids(f.pointer_targets);
  index.wheel_targets = take_ids(f.wheel_targets);
  index.highlight_targets = take_ids(f.highlight_targets);
  index.scroll_containers = take_ids(f.scroll_containers);
  index.stateful_ids = std::exchange(f.stateful_ids, {});
  index.id_paths = std::exchange(f.id_paths, {});
  index.highlight_blockers = std::exchange(f.highlight_blockers, {});
  index.clip_chains = std::exchange(f.clip_chains, {});
  index.container_clip_chains = std::exchange(f.container_clip_chains, {});
  index.scroll_content = std::exchange(f.scroll_content, {});
  return index;
}

// The root pass must run first: refresh_laid_out_lists reads the new layout output, and
// commit_clamped_scroll_offsets reads its warnings.
void relayout_tree(WindowState& w, TreeIndex index) {
  run_root_pass(w);
  FrameIndex& f = w.frame_index;
  f.all_ids = std::move(index.all_ids);
  set_order(f.focusable, std::move(index.focusable));
  set_order(f.tab_order, std::move(index.tab_order));
  set_order(f.pointer_targets, std::move(index.pointer_targets));
  set_order(f.wheel_targets, std::move(index.wheel_targets));
  set_order(f.highlight_targets, std::move(index.highlight_targets));
  set_order(f.scroll_containers, std::move(index.scroll_containers));
  f.stateful_ids = std::move(index.stateful_ids);
  f.id_paths = std::move(index.id_paths);
  f.highlight_blockers = std::move(index.highlight_blockers);
  f.clip_chains = std::move(index.clip_chains);
  f.container_clip_chains = std::move(index.container_clip_chains);
  f.scroll_content = std::move(index.scroll_content);
  refresh_laid_out_lists(w);
  commit_clamped_scroll_offsets(w);
}

// Layout only: the tree and the frame index stay as they are, e.g. after a viewport, option or
// scroll offset change.
void rerun_root_layout(WindowState& w) {
  run_root_pass(w);
  refresh_laid_out_lists(w);
  commit_clamped_scroll_offsets(w);
}

// Rebuilds the retained layout for the unchanged view tree, reusing the index and work lists taken
// from the frame index.
void relayout_current_tree(WindowState& w) {
  TreeIndex index = take_frame_index(w);
  w.layout_tree = gui::tree::relayout_with_index(w.tree, index, w.work_lists, std::move(w.layout_tree));
  relayout_tree(w, std::move(index));
}

void install_rebuilt_tree(WindowState& w, ViewNode new_tree) {
  FrameIndex& f = w.frame_index;
  // Registrations of the tree about to be replaced: with as many distinct
  // ids as registered widgets, no id was registered twice.
  const std::size_t old_registered = f.all_ids.size();
  // The current map, with the old tree's paths, becomes previous_id_paths, and the map that was
  // previous goes into the index, where it is refilled with the new tree's paths.
  std::swap(f.id_paths, f.previous_id_paths);
  TreeIndex index = take_frame_index(w);
  // Nothing reads the old layout tree from here on: the new one is built in
  // its storage.
  LayoutTree new_layout = gui::tree::relayout_with_index(new_tree, index, w.work_lists, std::move(w.layout_tree));
  // When each registered id has exactly one path in both the new and the old map, a parallel walk
  // of both trees is enough. With 5 ids and 5 paths on each side the side-by-side walk runs; a
  // duplicate id sends this to the per-id lookup.
  if (index.id_paths.size() == index.all_ids.size() && f.previous_id_paths.size() == old_registered) {
    retain_widget_states_side_by_side(new_tree, w.tree, f.previous_id_paths);
  } else {
    retain_widget_states(new_tree, index.stateful_ids, index.id_paths, w.tree, f.previous_id_paths);
  }
  w.tree = std::move(new_tree);
  w.layout_tree = std::move(new_layout);

  bool restored = false;
  // Bytes are restored only while the widget that is still pressed is the one whose bytes were
  // saved.
  if (w.saved_interaction && w.pressed && *w.pressed == w.saved_interaction->id) {
    // The first registration of an id is the first widget a search of the
    // tree meets, so the new path map finds the same widget a search would.
    WidgetNode* leaf = nullptr;
    if (const auto it = index.id_paths.find(w.saved_interaction->id); it != index.id_paths.end()) {
      leaf = walk_path(w.tree, it->second.segments(), w.saved_interaction->id);
    }
    if (leaf != nullptr) {
      write_interaction_bytes(leaf->widget->layout_mut(), w.saved_interaction->bytes);
      restored = true;
    }
  }
  // A saved snapshot that found no widget is dropped, so it cannot be applied to a later tree.
  if (!restored) w.saved_interaction.reset();

  // The validation runs after relayout because it checks ids against the frame index that
  // relayout_tree has just installed.
  relayout_tree(w, std::move(index));
  validate_interaction_fields(w);
}

bool resize_viewport(WindowState& w, float width, float height) {
  const float W = sanitize_viewport_extent(width);
  const float H = sanitize_viewport_extent(height);
  const Rect old = w.viewport;
  // An identical viewport changes nothing and reports false.
  if (old.x0 == 0.0f && old.y0 == 0.0f && old.x1 == W && old.y1 == H) return false;
  w.viewport = Rect{0.0f, 0.0f, W, H};
  // Rounds to the nearest whole number, with negative values and NaN giving 0.
  auto whole = [](float v) {
    const float r = std::round(v);
    return r > 0.0f ? r : 0.0f;  // NaN as 0
  };
  // The new viewport is stored, but a change that rounds to the same whole size skips the layout:
  // 800 wide resized to 800.4 rounds to 800 both times, so the call returns false.
  if (std::floor(old.x0) == 0.0f && std::floor(old.y0) == 0.0f && whole(W) == whole(old.x1 - old.x0) &&
      whole(H) == whole(old.y1 - old.y0)) {
    return false;
  }
  rerun_root_layout(w);
  return true;
}

void set_layout_options(WindowState& w, LayoutOptions options) {
  // Equal options cost no layout pass.
  if (options == w.layout_options) return;
  w.layout_options = options;
  rerun_root_layout(w);
}

// The scratch vector is reused across calls, so it is cleared before being refilled.
void commit_clamped_scroll_offsets(WindowState& w) {
  w.commit_scratch.clear();
  for (const engine::LayoutWarning& warning : w.layout_output.warnings) {
    // Only containers the pass reports as clamped are rewritten; other stored offsets are kept as
    // they are.
    if (warning.code != engine::LayoutWarningCode::ScrollClamped) continue;
    const NodeId c = warning.node;
    const auto content = w.frame_index.scroll_content.find(c);
    if (content == w.frame_index.scroll_content.end()) continue;
    // The range the pass clamped against (content extent less the viewport,
    // which is the container less its padding), so that the store holds the
    // offset the layout showed.
    const engine::ScrollView* view = w.layout_output.scroll_view_of(c);
    // Needs both the container's scroll view and a laid-out content node; otherwise the stored
    // offset is left untouched.
    if (view == nullptr || w.layout_output.rect_of(content->second) == nullptr) continue;
    const float range_x = non_negative(view->range_x);
    const float range_y = non_negative(view->range_y);
    // A NaN component takes the range; anything else is limited to what the
    // layout can show, a negative offset (shown as 0) included.
    auto commit = [](float stored, float range) { return std::isnan(stored) ? range : std::clamp(stored, 0.0f, range); };
    const ScrollOffset stored = engine::scroll_offset_of(w.scroll_offsets, c);
    w.commit_scratch.emplace_back(c, ScrollOffset{commit(stored.x, range_x), commit(stored.y, range_y)});
  }
  // The writes are applied after the scan, so the offsets read during the loop are always the ones
  // the layout pass used.
  for (const auto& [node, offset] : w.commit_scratch) w.scroll_offsets[node] = offset;
}

void retain_widget_states(ViewNode& new_tree, std::span<const NodeId> stateful_ids, const IdPaths& new_paths,
                          const ViewNode& old_tree, const IdPaths& old_paths) {
  // For each stateful id, looks up its path in both maps; an id missing from either map keeps its
  // new state.
  for (const NodeId id : stateful_ids) {
    const auto n = new_paths.find(id);
    const auto o = old_paths.find(id);
    if (n == new_paths.end() || o == old_paths.end()) continue;
    const WidgetNode* old_leaf = walk_path(old_tree, o->second.segments(), id);
    WidgetNode* new_leaf = walk_path(new_tree, n->second.segments(), id);
    if (old_leaf == nullptr || new_leaf == nullptr) continue;
    // State moves only when both walks end at a widget with this id.
    new_leaf->widget->retain_state(*old_leaf->widget);
  }
}

namespace {

// The children a path walk may step into: those of a container or of an
// interactive layer (the nodes the layout-tree pass registers below).
template <class Node>
auto* walkable_children(Node& node) {
  // Returns a null pointer of the children type for leaves and non-interactive layers.
  if (auto* c = node.container()) return &c->children;
  if (auto* l = node.layer(); l != nullptr && l->interactive) return &l->container.children;
  return static_cast<decltype(&node.container()->children)>(nullptr);
}

// Walks the new and the old tree in parallel by child index. A stateful widget takes its state
// from its counterpart when the ids match, and otherwise from where the old path map puts that id.
void retain_along(ViewNode& node, const ViewNode* old_node, const ViewNode& old_tree, const IdPaths& old_paths) {
  if (WidgetNode* leaf = node.widget()) {
    if (!leaf->widget || !leaf->widget->is_stateful()) return;
    const NodeId id = leaf->widget->layout().id;
    const WidgetNode* old_leaf = old_node != nullptr ? old_node->widget() : nullptr;
    if (old_leaf == nullptr || !old_leaf->widget || old_leaf->widget->layout().id != id) {
      // Moved, or new in this view: the old path map says where it was.
      const auto o = old_paths.find(id);
      old_leaf = o == old_paths.end() ? nullptr : walk_path(old_tree, o->second.segments(), id);
    }
    if (old_leaf != nullptr) leaf->widget->retain_state(*old_leaf->widget);
    return;
  }
  auto* children = walkable_children(node);
  if (children == nullptr) return;
  const auto* old_children = old_node != nullptr ? walkable_children(*old_node) : nullptr;
  // New children beyond the old count have no counterpart and fall back to the path map.
  const std::size_t old_count = old_children != nullptr ? old_children->size() : 0;
  for (std::size_t i = 0; i < children->size(); ++i) {
    const ViewNode* counterpart = i < old_count ? &(*old_children)[i].node : nullptr;
    retain_along((*children)[i].node, counterpart, old_tree, old_paths);
  }
}

}  // namespace

void retain_widget_states_side_by_side(ViewNode& new_tree, const ViewNode& old_tree, const IdPaths& old_paths) {
  retain_along(new_tree, &old_tree, old_tree, old_paths);
}

// Drops each interaction id that is no longer in the new frame index: focus must still be
// focusable, pressed and hovered must still have a path, and scrollbar and highlight ids must
// still be in their orders.
void validate_interaction_fields(WindowState& w) {
  const FrameIndex& f = w.frame_index;
  if (w.focused && !contains(f.focusable, *w.focused)) w.focused.reset();
  if (w.pressed && !f.id_paths.contains(*w.pressed)) w.pressed.reset();
  if (w.scrollbar_drag && !contains(f.scroll_containers, w.scrollbar_drag->container)) w.scrollbar_drag.reset();
  if (w.scrollbar_hovered && !contains(f.scroll_containers, *w.scrollbar_hovered)) w.scrollbar_hovered.reset();
  if (w.hovered && !f.id_paths.contains(*w.hovered)) w.hovered.reset();
  if (w.hover_highlight && !contains(f.highlight_targets, *w.hover_highlight)) w.hover_highlight.reset();
  // A focus that survived is announced again to the widget now in the tree at that id.
  if (w.focused) notify_focus_change(w, *w.focused, true);
}

WidgetNode* walk_path(ViewNode& root, std::span<const std::uint64_t> path, NodeId id) {
  return walk_impl(root, path, id);
}

const WidgetNode* walk_path(const ViewNode& root, std::span<const std::uint64_t> path, NodeId id) {
  return walk_impl(root, path, id);
}

// The recorded path comes first; with no path, or a path that no longer reaches the widget, the
// whole tree is searched.
WidgetNode* find_widget_by_id(WindowState& w, NodeId id) {
  if (const auto it = w.frame_index.id_paths.find(id); it != w.frame_index.id_paths.end()) {
    if (WidgetNode* leaf = walk_path(w.tree, it->second.segments(), id)) return leaf;
  }
  return find_element_by_node_id(w.tree, id);
}

WidgetNode* find_element_by_node_id(ViewNode& root, NodeId id) { return gui::tree::find_node_by_id(root, id); }

// NoOutput when the widget is missing or carries another id, or when it produces no output.
// Message when the mapper turns the output into a message. OutputWithoutMessage for output with no
// mapper or an empty message.
DispatchResult dispatch_widget_event(WidgetNode& leaf, NodeId id, Rect rect, WidgetEvent event) {
  if (!leaf.widget || leaf.widget->layout().id != id) return {DispatchResult::Kind::NoOutput, {}};
  std::optional<gui::widget::WidgetOutput> output = leaf.widget->on_event(rect, std::move(event));
  if (!output) return {DispatchResult::Kind::NoOutput, {}};
  if (leaf.mapper) {
    gui::widget::ErasedMessage message = (*leaf.mapper)(*output);
    if (message.has_value()) return {DispatchResult::Kind::Message, std::move(message)};
  }
  return {DispatchResult::Kind::OutputWithoutMessage, {}};
}

DispatchResult route_event_to_element(WindowState& w, NodeId id, Rect rect, WidgetEvent event) {
  if (const auto it = w.frame_index.id_paths.find(id); it != w.frame_index.id_paths.end()) {
    WidgetNode* leaf = walk_path(w.tree, it->second.segments(), id);
    // When a recorded path misses, this returns a default result without searching the tree; only
    // ids with no path are searched for.
    if (leaf == nullptr) return {};
    return dispatch_widget_event(*leaf, id, rect, std::move(event));
  }
  WidgetNode* leaf = find_element_by_node_id(w.tree, id);
  if (leaf == nullptr) return {};
  return dispatch_widget_event(*leaf, id, rect, std::move(event));
}

DispatchResult deliver_to_widget(WindowState& w, NodeId id, WidgetEvent event) {
  // A node with no rectangle in the layout output is not delivered to.
  const Rect* rect = w.layout_output.rect_of(id);
  if (rect == nullptr) return {};
  DispatchResult r = route_event_to_element(w, id, *rect, std::move(event));
  if (r.kind == DispatchResult::Kind::NotDelivered) return r;
  // After delivery to the pressed widget, its interaction bytes are saved so install_rebuilt_tree
  // can write them back into the rebuilt widget.
  if (w.pressed && *w.pressed == id) {
    if (const WidgetNode* leaf = find_widget_by_id(w, id)) {
      w.saved_interaction = SavedInteraction{id, interaction_bytes(leaf->widget->layout())};
    } else {
      w.saved_interaction.reset();
    }
  }
  return r;
}

void notify_focus_change(WindowState& w, NodeId id, bool gained) {
  // Only laid-out nodes are notified.
  const Rect* rect = w.layout_output.rect_of(id);
  if (rect == nullptr) return;
  WidgetNode* leaf = nullptr;
  if (const auto it = w.frame_index.id_paths.find(id); it != w.frame_index.id_paths.end()) {
    leaf = walk_path(w.tree, it->second.segments(), id);
  } else {
    leaf = find_element_by_node_id(w.tree, id);
  }
  if (leaf == nullptr) return;
  // A focus change never produces a message, a relayout or a rebuild.
  (void)leaf->widget->on_event(*rect, gui::widget::FocusChangedEvent{gained});
}

void focus_move(WindowState& w, NodeId id) {
  // Moving focus to the node that already has it sends no notifications.
  if (w.focused && *w.focused == id) return;
  if (w.focused) notify_focus_change(w, *w.focused, false);
  w.focused = id;
  notify_focus_change(w, id, true);
}

void focus_clear(WindowState& w) {
  // focused is cleared before the old node is told it lost focus.
  const std::optional<NodeId> old = std::exchange(w.focused, std::nullopt);
  if (old) notify_focus_change(w, *old, false);
}

std::optional<std::string> focused_text_value(WindowState& w) {
  if (!w.focused) return std::nullopt;
  const WidgetNode* leaf = find_widget_by_id(w, *w.focused);
  // Text comes only from a widget that exposes text and whose copy_text gives a value.
  if (leaf == nullptr || !leaf->widget->exposes_text()) return std::nullopt;
  const std::optional<std::string_view> text = leaf->widget->copy_text();
  if (!text) return std::nullopt;
  return std::string(*text);
}

bool focus_exposes_text(const WindowState& w) {
  if (!w.focused) return false;
  const WidgetNode* leaf = nullptr;
  if (const auto it = w.frame_index.id_paths.find(*w.focused); it != w.frame_index.id_paths.end()) {
    leaf = walk_path(w.tree, it->second.segments(), *w.focused);
  }
  // Falls back to a tree search when there is no path or the path misses.
  if (leaf == nullptr) leaf = gui::tree::find_node_by_id(w.tree, *w.focused);
  return leaf != nullptr && leaf->widget->exposes_text();
}

// The offset is stored as requested and then clamped by the layout rerun, so the change is
// measured after clamping. With range 300, a request for 500 from 0 reports 0 to 300, and a
// request that clamps back to the old offset gives nullopt.
std::optional<OffsetChange> store_scroll_offset(WindowState& w, NodeId node, float x, float y) {
  const ScrollOffset old = engine::scroll_offset_of(w.scroll_offsets, node);
  w.scroll_offsets[node] = ScrollOffset{x, y};
  rerun_root_layout(w);
  const ScrollOffset now = engine::scroll_offset_of(w.scroll_offsets, node);
  if (now == old) return std::nullopt;
  OffsetChange change{node, old, now, 0.0f, 0.0f};
  if (const Rect* r = w.layout_output.rect_of(node)) {
    // The sizes come from the container's rectangle and stay 0 when it is not laid out.
    change.viewport_width = r->x1 - r->x0;
    change.viewport_height = r->y1 - r->y0;
  }
  return change;
}

namespace {

// The height the content is seen through: the viewport of the last pass (the
// container less its padding), else the container's rectangle.
float shown_height(const WindowState& w, NodeId container, const Rect& r) {
  if (const engine::ScrollView* view = w.layout_output.scroll_view_of(container)) {
    return non_negative(view->viewport.y1 - view->viewport.y0);
  }
  return non_negative(r.y1 - r.y0);
}

}  // namespace

std::optional<ScrollOffset> scroll_into_view_target(const WindowState& w, NodeId container, float s, float e,
                                                    float b, float a, bool snap, float step) {
  // Needs a laid-out container with a visible height above zero.
  const Rect* r = w.layout_output.rect_of(container);
  if (r == nullptr) return std::nullopt;
  const float h = shown_height(w, container, *r);
  if (h == 0.0f) return std::nullopt;
  // s is reduced by b to give the wanted top, and s + e + a is the bottom that must fit inside h;
  // negative inputs and NaN count as 0.
  s = non_negative(s);
  e = non_negative(e);
  b = non_negative(b);
  a = non_negative(a);
  const ScrollOffset current = engine::scroll_offset_of(w.scroll_offsets, container);
  const float top = std::max(s - b, 0.0f);
  const float bottom = std::max(s + e + a - h, 0.0f);
  // Scrolls up to top when top is above the current offset, else down just enough for the bottom
  // to fit, and never up. h 100, current 0, s 150, e 20, b 0, a 10: top is 150, bottom is 80, so
  // the target is 80 before snapping.
  float target = top < current.y ? top : std::max(bottom, current.y);
  target = snap_to_step(current.y, target, snap, step);
  return ScrollOffset{current.x, target};
}

std::optional<ScrollOffset> scroll_by_items_target(const WindowState& w, NodeId container, std::uint64_t index,
                                                   std::uint64_t lead_before, std::uint64_t lead_after,
                                                   float extent, std::int32_t direction) {
  const Rect* r = w.layout_output.rect_of(container);
  if (r == nullptr) return std::nullopt;
  // A non-finite or near-zero extent gives no target.
  if (!std::isfinite(extent) || extent <= kEpsilon) return std::nullopt;
  const float h = shown_height(w, container, *r);
  // Whole rows that fit the visible height, at least 1: h 100 and extent 30 give 3.
  const double fitting = std::floor(static_cast<double>(h) / static_cast<double>(extent));
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Quotients at or above the largest uint64 saturate, so the cast never goes out of range.
  std::uint64_t rows = fitting >= 18446744073709551615.0 ? kMax : static_cast<std::uint64_t>(fitting);
  rows = std::max<std::uint64_t>(rows, 1);
  const ScrollOffset current = engine::scroll_offset_of(w.scroll_offsets, container);
  float next = current.y;
  if (direction < 0) {
    // Upward: the row lead_before rows above index, not below 0, is brought to the top, and only
    // when the view is below it. With index 10, lead_before 2 and extent 30 the target is 240, so
    // a current 300 becomes 240.
    const std::uint64_t first = index > lead_before ? index - lead_before : 0;
    const float target = extent * static_cast<float>(first);
    next = current.y > target ? target : current.y;
  } else if (direction > 0) {
    // Downward: with saturating adds, last is one past index + lead_after, and the view moves only
    // down so that last ends at the bottom. With index 10, lead_after 1, 3 rows and extent 30:
    // last 12, above 9, target 270.
    std::uint64_t last = index;
    last = last > kMax - lead_after ? kMax : last + lead_after;
    last = last == kMax ? kMax : last + 1;
    const std::uint64_t above = last > rows ? last - rows : 0;
    const float target = extent * static_cast<float>(above);
    next = target > current.y ? target : current.y;
  }
  // Direction 0 leaves the offset unchanged.
  return ScrollOffset{current.x, next};
}

// The budget is 8 while a drag preview or a pressed widget exists, and 64 otherwise.
std::size_t drain_budget(const WindowState& w) { return (w.drag_preview || w.pressed) ? 8 : 64; }

// Counts add up, optional values are replaced by the newer one when it is set, and flags are OR-ed
// together.
void merge_execution_outcome(ExecutionOutcome& into, const ExecutionOutcome& fresh) {
  into.messages_applied += fresh.messages_applied;
  if (fresh.ui_scale) into.ui_scale = fresh.ui_scale;
  if (fresh.window_size) into.window_size = fresh.window_size;
  into.repaint = into.repaint || fresh.repaint;
  into.relayout = into.relayout || fresh.relayout;
  into.rebuild_view = into.rebuild_view || fresh.rebuild_view;
  into.exit = into.exit || fresh.exit;
  into.more_pending = into.more_pending || fresh.more_pending;
}

// Reads and then resets the accumulated outcome and the window's flags, so each effect is reported
// once. A routed input alone asks for a redraw. Held work counts as more pending only when nothing
// is pressed or dragged.
RuntimeOutcome collect_runtime_outcome(WindowState& w, bool routed, bool work_held) {
  RuntimeOutcome out;
  out.ui_scale = w.outcome.ui_scale;
  out.window_size = w.outcome.window_size;
  out.routed = routed;
  out.redraw_requested = routed || w.outcome.rebuild_view;
  out.repaint_requested = w.needs_redraw || w.outcome.relayout;
  out.repaint = w.outcome.repaint;
  out.exit = w.exit_requested || w.outcome.exit;
  out.more_pending = w.outcome.more_pending || (work_held && !w.pressed && !w.drag_preview);
  w.outcome = ExecutionOutcome{};
  w.needs_redraw = false;
  w.exit_requested = false;
  return out;
}

void paint_window(const WindowState& w, const gui::theme::Theme& theme, gui::paint::PaintPlan& plan) {
  // The hover highlight and the hovered scrollbar come from window state, not from the tree.
  gui::paint::paint_frame_display_list(w.tree, w.layout_output, theme, {w.hover_highlight, w.scrollbar_hovered},
                                       plan);
  // The drag preview is added to the plan after the frame's display list.
  paint_placed_drag_preview(w, theme, plan);
}

}  // namespace corvane::runtime::controller
