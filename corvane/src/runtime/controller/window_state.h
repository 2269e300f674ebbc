// The per-window record of the runtime, apart from what depends on the
// application's message type: the converted tree and its layout, the
// per-frame index through which input finds nodes, the viewport and scroll
// offsets, and the interaction fields that live from one event to the next.
// Everything here runs on the UI thread.
//
// No widget, node or layout-node reference is kept across a delivery, an
// update or a rebuild (each of them can replace the tree): nodes are found
// again by id every time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/output.h"
#include "gui/layout_core/engine/state.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/tree/index.h"
#include "gui/tree/layout_pass.h"
#include "gui/tree/view_node.h"
#include "gui/widget/widget.h"
#include "runtime/controller/hit_order.h"
#include "runtime/controller/outcome.h"
#include "runtime/surface/path.h"

namespace corvane::runtime::controller {

using gui::layout_core::engine::LayoutEngine;
using gui::layout_core::engine::LayoutOptions;
using gui::layout_core::engine::LayoutOutput;
using gui::layout_core::engine::LayoutTree;
using gui::layout_core::engine::ScrollOffset;
using gui::layout_core::engine::ScrollOffsets;
using gui::tree::TreeIndex;
using gui::tree::ViewNode;
using gui::tree::WidgetNode;
using surface::SurfacePath;

using IdPaths = gui::NodeMap<SurfacePath>;

// The installed form of a tree index.
struct FrameIndex {
  std::vector<NodeId> all_ids;
  HitOrder focusable;
  HitOrder tab_order;
  HitOrder pointer_targets;
  HitOrder wheel_targets;
  std::vector<NodeId> stateful_ids;
  IdPaths id_paths;
  IdPaths previous_id_paths;  // of the tree before the last rebuild
  ClipChainMap clip_chains;
  ClipChainMap container_clip_chains;
  gui::NodeSet highlight_blockers;
  HitOrder highlight_targets;
  HitOrder scroll_containers;
  std::unordered_map<NodeId, NodeId> scroll_content;
};

FrameIndex new_frame_index();

// The seven interaction-state bytes of a widget header, hovered to state_extra.
using InteractionBytes = std::array<std::uint8_t, 7>;
InteractionBytes interaction_bytes(const gui::widget::WidgetLayout& header);
void write_interaction_bytes(gui::widget::WidgetLayout& header, const InteractionBytes& bytes);

struct SavedInteraction {
  NodeId id = 0;
  InteractionBytes bytes{};
};

struct ScrollbarDrag {
  NodeId container = 0;
  float grab = 0.0f;  // where the thumb was taken, 0..1 of its length
};

// The chip shown beside the pointer while something is dragged.
struct DragPreview {
  gui::paint::SharedText label;
  float width = 0.0f;
  float height = 0.0f;
  float pointer_x = 0.0f;  // the last pointer position
  float pointer_y = 0.0f;
  bool positioned = false;
};
// Where the preview chip sits relative to the pointer.
inline constexpr float kDragPreviewOffsetX = 14.0f;
inline constexpr float kDragPreviewOffsetY = 18.0f;

struct PreviousPress {
  std::optional<std::chrono::steady_clock::time_point> instant;
  float x = 0.0f;
  float y = 0.0f;
  std::uint8_t button = 0;
};

struct WindowState {
  WindowState() = default;
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  ViewNode tree;

  // Interaction fields.
  std::optional<NodeId> focused;
  std::uint32_t shortcut_state = 2;  // 2: no state
  std::optional<NodeId> hover_highlight;
  std::optional<NodeId> hovered;
  std::optional<NodeId> scrollbar_hovered;
  std::optional<NodeId> pressed;
  std::optional<ScrollbarDrag> scrollbar_drag;
  std::optional<SavedInteraction> saved_interaction;
  std::optional<DragPreview> drag_preview;
  PreviousPress previous_press;

  // Layout.
  LayoutEngine layout_engine;
  LayoutOutput layout_output;
  LayoutTree layout_tree;
  gui::tree::LayoutWorkLists work_lists;
  std::vector<std::pair<NodeId, ScrollOffset>> commit_scratch;
  gui::layout_core::Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};
  ScrollOffsets scroll_offsets;
  LayoutOptions layout_options;

  FrameIndex frame_index = new_frame_index();

  // Accumulated between two collections by the native layer.
  ExecutionOutcome outcome;
  bool needs_redraw = false;
  bool exit_requested = false;
};

// At least 1 per side; NaN gives 1.
float sanitize_viewport_extent(float value);

// The first tree of a window: index, layout tree, root pass. Nothing is
// retained and no focus event is sent.
void init_window_state(WindowState& window, ViewNode tree, float width, float height);

// Moves the installed index out into a tree index (clearing it is the
// caller's); `previous_id_paths` stays.
TreeIndex take_frame_index(WindowState& window);

// Root pass, index installation, refresh of the four laid-out lists, commit
// of clamped offsets.
void relayout_tree(WindowState& window, TreeIndex index);
// Root pass over the current layout tree and index only.
void rerun_root_layout(WindowState& window);
// The current tree through the layout-tree pass again (no view, no retention).
void relayout_current_tree(WindowState& window);
// Everything of a rebuild after the new tree exists: index, retention, saved
// interaction, relayout, validation and the focus re-notification.
void install_rebuilt_tree(WindowState& window, ViewNode new_tree);

// True when a layout pass ran.
bool resize_viewport(WindowState& window, float width, float height);
void set_layout_options(WindowState& window, LayoutOptions options);
void commit_clamped_scroll_offsets(WindowState& window);
void retain_widget_states(ViewNode& new_tree, std::span<const NodeId> stateful_ids, const IdPaths& new_paths,
                          const ViewNode& old_tree, const IdPaths& old_paths);
// The same retention when neither tree registers an id twice, without a path
// lookup per widget: the new tree is walked in registration order beside the
// old one, and a stateful widget whose old counterpart at the same child
// index path has its id takes over from it (with unique ids, that is the
// widget the old path map names); any other widget looks its id up in
// `old_paths`. The order of the retain_state calls is that of the stateful ids.
void retain_widget_states_side_by_side(ViewNode& new_tree, const ViewNode& old_tree, const IdPaths& old_paths);
// The rebuild's last step: drops ids that vanished, silently.
void validate_interaction_fields(WindowState& window);

// The widget leaf at the end of `path` when its id is `id`.
WidgetNode* walk_path(ViewNode& root, std::span<const std::uint64_t> path, NodeId id);
const WidgetNode* walk_path(const ViewNode& root, std::span<const std::uint64_t> path, NodeId id);
// By path first, then by search.
WidgetNode* find_widget_by_id(WindowState& window, NodeId id);
WidgetNode* find_element_by_node_id(ViewNode& root, NodeId id);

// What one event did at one widget leaf.
struct DispatchResult {
  enum class Kind : std::uint8_t { Message, NoOutput, OutputWithoutMessage, NotDelivered };
  Kind kind = Kind::NotDelivered;
  gui::widget::ErasedMessage message;  // Message
};
enum class DeliveryResult : std::uint8_t { NoEffect, Handled, NotDelivered };

DispatchResult dispatch_widget_event(WidgetNode& leaf, NodeId id, gui::layout_core::Rect rect,
                                     gui::widget::WidgetEvent event);
DispatchResult route_event_to_element(WindowState& window, NodeId id, gui::layout_core::Rect rect,
                                      gui::widget::WidgetEvent event);
// The first half of a delivery: rectangle, routing, the saved interaction of
// the pressed node. The caller applies a message or relays out.
DispatchResult deliver_to_widget(WindowState& window, NodeId id, gui::widget::WidgetEvent event);

void notify_focus_change(WindowState& window, NodeId id, bool gained);
// Moves the focus to `id` (lost to the old node, gained to the new one);
// nothing when it is already focused.
void focus_move(WindowState& window, NodeId id);
void focus_clear(WindowState& window);
std::optional<std::string> focused_text_value(WindowState& window);
// The focused widget takes text-edit commands.
bool focus_exposes_text(const WindowState& window);

// A requested scroll: stores (x, y), relays out, reads back.
struct OffsetChange {
  NodeId node = 0;
  ScrollOffset previous;
  ScrollOffset current;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
};
// The change when the stored offset differs from before after the pass.
std::optional<OffsetChange> store_scroll_offset(WindowState& window, NodeId node, float x, float y);

// Targets of the two item-scroll tasks; none leaves the offset as it is.
std::optional<ScrollOffset> scroll_into_view_target(const WindowState& window, NodeId container, float item_start,
                                                    float item_extent, float lead_before, float lead_after, bool snap,
                                                    float step);
std::optional<ScrollOffset> scroll_by_items_target(const WindowState& window, NodeId container, std::uint64_t index,
                                                   std::uint64_t lead_before, std::uint64_t lead_after,
                                                   float item_extent, std::int32_t direction);

// 64 per drain, 8 while a drag preview is shown or a node holds the pointer.
std::size_t drain_budget(const WindowState& window);

// Merges a fresh outcome into the window's accumulator.
void merge_execution_outcome(ExecutionOutcome& into, const ExecutionOutcome& fresh);

// Outcome collection of the input entry points: fills the record from the
// accumulator and the two window flags, then resets them. `work_held` is
// whether the window still holds deferred tasks or messages: with no press
// and no drag preview left, that reports `more_pending`, so that the work
// held back during a drag is woken for instead of waiting for the next post.
RuntimeOutcome collect_runtime_outcome(WindowState& window, bool routed, bool work_held);

// The display list of the laid-out tree, then the drag preview chip.
void paint_window(const WindowState& window, const gui::theme::Theme& theme, gui::paint::PaintPlan& plan);

}  // namespace corvane::runtime::controller
