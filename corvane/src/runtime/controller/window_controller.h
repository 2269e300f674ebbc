// The window controller: one per window, the main window's over the
// application runtime (its state, update and view), a popup's over a stored
// tree and an outbox. It applies messages through the single update
// function, executes every task variant, delivers widget events, rebuilds and
// relays out the view, and drains the work posted to the runtime bridge in
// bounded first-in-first-out batches.
//
// The message type enters only here; the tree, the layout and the interaction
// fields live in the untyped `WindowState`.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/business.h"
#include "application/runtime/external_drag.h"
#include "application/runtime/task.h"
#include "application/runtime/timer/delayed.h"
#include "application/runtime/waker.h"
#include "gui/element/element.h"
#include "gui/theme/theme.h"
#include "gui/tree/conversion.h"
#include "gui/tree/key_record.h"
#include "gui/tree/walk.h"
#include "runtime/controller/cursor.h"
#include "runtime/controller/focus.h"
#include "runtime/controller/input_record.h"
#include "runtime/controller/layout_observer.h"
#include "runtime/controller/outcome.h"
#include "runtime/controller/window_controller_fwd.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

namespace rt = application::runtime;

inline constexpr std::string_view kPlatformRequestRefusal =
    "platform service requests are not supported by this runtime bridge";

// The application's update and root view.
template <class State, class Msg>
struct AppFunctions {
  std::function<void(State&, Msg, rt::UpdateContext<Msg>&)> update;
  std::function<gui::element::Element(State&)> view;
};

// What a popup shows and what its widgets produced, oldest first.
template <class Msg>
struct PopupView {
  std::vector<Msg> outbox;
  std::shared_ptr<const ViewNode> tree;
  // The keyed elements of `tree`, when its builder recorded them.
  std::shared_ptr<const gui::tree::KeyRecord> keys;
};

template <class State, class Msg>
class WindowController {
 public:
  using TaskT = rt::Task<Msg>;

  // The main window, its first view built and laid out at (width, height).
  WindowController(rt::AppRuntime<State, Msg>& runtime, AppFunctions<State, Msg> app, float width, float height,
                   bool debug_layout = false)
      : runtime_(&runtime), app_(std::move(app)) {
    init_window_state(window_, build_tree(), width, height);
    if (debug_layout) set_layout_options(LayoutOptions::debug_layout());
  }

  // A popup window over a shared converted tree.
  WindowController(std::shared_ptr<const ViewNode> tree, float width, float height, bool debug_layout = false,
                   std::shared_ptr<const gui::tree::KeyRecord> keys = nullptr)
      : popup_(PopupView<Msg>{{}, std::move(tree), std::move(keys)}) {
    init_window_state(window_, build_tree(), width, height);
    if (debug_layout) set_layout_options(LayoutOptions::debug_layout());
  }

  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  bool is_popup() const { return popup_.has_value(); }
  WindowState& window() { return window_; }
  const WindowState& window() const { return window_; }
  // Null for a popup.
  rt::AppRuntime<State, Msg>* runtime() { return runtime_; }
  // Null for the main window.
  PopupView<Msg>* popup_view() { return popup_ ? &*popup_ : nullptr; }
  std::optional<rt::ExternalDragRequest<Msg>>& external_drag_payload() { return external_drag_payload_; }
  const gui::theme::Theme& theme() const { return theme_; }
  // The keyed elements of the installed tree; empty unless a layout observer
  // was installed when it was built.
  const gui::tree::KeyRecord& key_record() const { return keys_; }
  void set_theme(gui::theme::Theme theme) { theme_ = theme; }

  // ---- View ---------------------------------------------------------------

  void rebuild_view() { install_rebuilt_tree(window_, build_tree()); }
  void relayout_current_tree() { controller::relayout_current_tree(window_); }
  bool resize_viewport(float width, float height) { return controller::resize_viewport(window_, width, height); }
  void set_layout_options(LayoutOptions options) { controller::set_layout_options(window_, options); }
  void paint_frame_display_list(gui::paint::PaintPlan& plan) const { paint_window(window_, theme_, plan); }

  // ---- Messages and tasks -------------------------------------------------

  // Runs update with a fresh context; the folded task always ends with a redraw.
  TaskT apply_message(Msg message) {
    rt::UpdateContext<Msg> context;
    app_.update(runtime_->state, std::move(message), context);
    context.push(typename TaskT::Redraw{});
    return rt::fold_tasks(context.take_tasks());
  }

  // A message a widget or a shortcut produced, applied at once; the view is
  // rebuilt unless the update kept it.
  ExecutionOutcome apply_message_now(Msg message) {
    ExecutionOutcome outcome;
    if (is_popup()) {
      queue_popup_message(std::move(message), outcome);
    } else {
      outcome.messages_applied = 1;
      TaskT task = apply_message(std::move(message));
      const std::optional<bool> keeps = rt::task_tree_keeps_view(task);
      execute_task(std::move(task), outcome);
      outcome.rebuild_view = outcome.messages_applied >= 2 || keeps != std::optional<bool>(true);
    }
    if (outcome.rebuild_view) {
      rebuild_view();
      window_.needs_redraw = true;
    }
    if (outcome.exit) window_.exit_requested = true;
    return outcome;
  }

  // The popup's form of applying: the message waits in the outbox for the
  // main window.
  void queue_popup_message(Msg message, ExecutionOutcome& outcome) {
    popup_->outbox.push_back(std::move(message));
    ++outcome.messages_applied;
    outcome.rebuild_view = true;
  }

  void execute_task(TaskT task, ExecutionOutcome& outcome) {
    std::visit([&](auto& v) { execute_variant(v, outcome); }, task.value);
  }

  // A file dragged over or dropped on the main window: the application's
  // hook pushes tasks, which run at once; a message they applied rebuilds the
  // view, as any applied message does. The effects join the window's
  // accumulated outcome. False without a hook.
  bool drop_files(const rt::NativeFileDropEvent& event) {
    if (is_popup() || !runtime_->options.file_drop) return false;
    std::vector<TaskT> tasks;
    runtime_->options.file_drop(runtime_->state, event, tasks);
    ExecutionOutcome fresh;
    execute_task(rt::fold_tasks(std::move(tasks)), fresh);
    if (fresh.rebuild_view) {
      rebuild_view();
      window_.needs_redraw = true;
    }
    if (fresh.exit) window_.exit_requested = true;
    merge_execution_outcome(window_.outcome, fresh);
    return true;
  }

  // ---- Widget delivery ----------------------------------------------------

  DeliveryResult deliver_widget_event(NodeId id, gui::widget::WidgetEvent event, bool rebuild_now) {
    DispatchResult r = deliver_to_widget(window_, id, std::move(event));
    switch (r.kind) {
      case DispatchResult::Kind::NotDelivered:
        return DeliveryResult::NotDelivered;
      case DispatchResult::Kind::NoOutput:
        return DeliveryResult::NoEffect;
      case DispatchResult::Kind::OutputWithoutMessage:
        relayout_current_tree();
        return DeliveryResult::Handled;
      case DispatchResult::Kind::Message:
        break;
    }
    std::optional<Msg> message = gui::widget::take_message<Msg>(std::move(r.message));
    ExecutionOutcome fresh;
    bool rebuild_needed = true;
    if (!message) {
      // A mapper of another application: nothing to apply, but the widget
      // answered, so the tree is laid out again.
      relayout_current_tree();
      return DeliveryResult::Handled;
    }
    if (is_popup()) {
      queue_popup_message(std::move(*message), fresh);
    } else {
      fresh.messages_applied = 1;
      TaskT task = apply_message(std::move(*message));
      const std::optional<bool> keeps = rt::task_tree_keeps_view(task);
      execute_task(std::move(task), fresh);
      rebuild_needed = fresh.messages_applied >= 2 || keeps != std::optional<bool>(true);
    }
    if (rebuild_now) {
      if (rebuild_needed) {
        rebuild_view();
        window_.needs_redraw = true;
      }
      if (fresh.exit) window_.exit_requested = true;
    }
    fresh.rebuild_view = fresh.rebuild_view || rebuild_needed;
    merge_execution_outcome(window_.outcome, fresh);
    return DeliveryResult::Handled;
  }

  // ---- Scrolling ----------------------------------------------------------

  // Stores the offset, relays out and, in the main window, tells the scroll
  // observer of a change, runs its tasks and rebuilds the view once. Answers
  // the offset after layout.
  ScrollOffset set_scroll_offset(NodeId node, float x, float y) {
    const std::optional<OffsetChange> change = store_scroll_offset(window_, node, x, y);
    const ScrollOffset now = gui::layout_core::engine::scroll_offset_of(window_.scroll_offsets, node);
    if (!change || is_popup()) return now;
    rt::ScrollEvent event{node,
                          0.0f,
                          0.0f,
                          change->current.x - change->previous.x,
                          change->current.y - change->previous.y,
                          change->previous.x,
                          change->previous.y,
                          change->current.x,
                          change->current.y,
                          change->viewport_width,
                          change->viewport_height};
    notify_scroll_observer(event);
    return now;
  }

  // Calls the observer with `event`; its tasks run at once, then the view is
  // rebuilt. Without an observer nothing happens.
  void notify_scroll_observer(const rt::ScrollEvent& event) {
    if (is_popup() || !runtime_->options.scroll_observer) return;
    std::vector<TaskT> tasks;
    runtime_->options.scroll_observer(runtime_->state, event, tasks);
    ExecutionOutcome observed;
    execute_task(rt::fold_tasks(std::move(tasks)), observed);
    rebuild_view();
    window_.needs_redraw = true;
    if (observed.exit) window_.exit_requested = true;
  }

  // ---- Queue drain and frame step -----------------------------------------

  // The work the popup's own handling queues for its next drain.
  void queue_task(TaskT task) { deferred_tasks_.push_back(std::move(task)); }
  void queue_message(Msg message) { pending_messages_.push_back(std::move(message)); }
  // Deferred tasks or messages wait in the window for a later drain.
  bool holds_pending_work() const { return !deferred_tasks_.empty() || !pending_messages_.empty(); }
  std::size_t deferred_task_count() const { return deferred_tasks_.size(); }
  std::size_t pending_message_count() const { return pending_messages_.size(); }

  ExecutionOutcome drain_runtime_queues() {
    const std::size_t budget = drain_budget(window_);
    if (!is_popup()) runtime_->bridge->take_pending_tasks(deferred_tasks_);
    rt::flatten_task_batches(deferred_tasks_, run_list_, budget);
    ExecutionOutcome outcome;
    while (!run_list_.empty()) {
      TaskT task = std::move(run_list_.back());
      run_list_.pop_back();
      execute_task(std::move(task), outcome);
    }
    if (!is_popup()) {
      if (const auto tick = runtime_->bridge->take_pending_messages(pending_messages_)) held_tick_ = *tick;
    }
    const std::size_t n = std::min(budget, pending_messages_.size());
    message_scratch_.clear();
    for (std::size_t i = 0; i < n; ++i) message_scratch_.push_back(std::move(pending_messages_[i]));
    pending_messages_.erase(pending_messages_.begin(), pending_messages_.begin() + static_cast<std::ptrdiff_t>(n));
    // The frame tick is applied in this drain when it is among the first n:
    // the next frame may post another. Held back, it keeps its place.
    bool tick_applied = false;
    if (held_tick_) {
      if (*held_tick_ < n) {
        held_tick_.reset();
        tick_applied = true;
      } else {
        *held_tick_ -= n;
      }
    }
    if (tick_applied) runtime_->bridge->frame_tick_done();
    for (Msg& message : message_scratch_) {
      if (is_popup()) {
        queue_popup_message(std::move(message), outcome);
      } else {
        apply_with_rebuild_decision(std::move(message), outcome);
      }
    }
    message_scratch_.clear();
    if (holds_pending_work()) {
      outcome.more_pending = true;
      window_.needs_redraw = true;
    }
    if (outcome.rebuild_view) {
      rebuild_view();
      window_.needs_redraw = true;
    }
    if (outcome.exit) window_.exit_requested = true;
    return outcome;
  }

  // The frame step: the frame-tick message when one is due and none waits,
  // then the drain.
  RuntimeOutcome tick_and_drain(FrameStepRequest request, bool element_ticks) {
    if (request.tick_requested && !is_popup()) {
      auto& r = *runtime_;
      std::optional<bool> wish = std::exchange(r.cached_tick_wish, std::nullopt);
      if (!wish) wish = r.options.tick_predicate ? r.options.tick_predicate(r.state, request, element_ticks) : false;
      if (*wish && r.options.tick_message) {
        // Dropped while an earlier tick still waits (in the bridge or held
        // here), so ticks never pile up behind a backlog.
        (void)r.bridge->post_frame_tick(r.options.tick_message());
      }
    }
    RuntimeOutcome out = runtime_outcome_from_drain(drain_runtime_queues());
    window_.needs_redraw = false;
    const bool changed = out.redraw_requested || out.repaint_requested || out.repaint;
    if (element_ticks && !changed) {
      out.redraw_requested = true;
    } else if (!changed && request.frames_wanted) {
      out.repaint = true;
    }
    return out;
  }

  // The runtime side of the event loop's user event (a wake from the
  // bridge): the pending mark is cleared first, so that posts from now on
  // wake the loop again; then the drain.
  RuntimeOutcome handle_user_event(rt::CoalescingWaker* waker) {
    if (waker != nullptr) waker->clear_pending();
    RuntimeOutcome out = runtime_outcome_from_drain(drain_runtime_queues());
    window_.needs_redraw = false;
    return out;
  }

  // Outcome collection of an input entry point.
  RuntimeOutcome collect_outcome(bool routed) {
    return collect_runtime_outcome(window_, routed, holds_pending_work());
  }

  // ---- Input entry points of the native window ----------------------------
  // Defined in runtime/controller/window_input.h (included at the end of this
  // file). Positions are logical pixels of the window; buttons 0 left,
  // 1 right, 2 middle. Messages a widget produces are applied at once in the
  // main window and queued in a popup's outbox.

  // A button press, classified against the previous press as a press or a
  // double press (same button, at most 500 ms and 5 px apart); every press
  // becomes the previous press. The first form reads the monotonic clock.
  RuntimeOutcome dispatch_pointer_press(float x, float y, std::uint8_t button, gui::widget::ModifiersEvent modifiers);
  RuntimeOutcome dispatch_pointer_press(float x, float y, std::uint8_t button, gui::widget::ModifiersEvent modifiers,
                                        std::chrono::steady_clock::time_point now);
  RuntimeOutcome dispatch_pointer_release(float x, float y, std::uint8_t button,
                                          gui::widget::ModifiersEvent modifiers);
  // The main window's pointer move: the summary below with the rebuild left
  // to the outcome (deferred, or on the throttled redraw during a press).
  RuntimeOutcome dispatch_pointer_moved(float x, float y);
  // The routing step of a move and what it changed; the popup window's form.
  PointerMoveSummary popup_pointer_moved(float x, float y, bool rebuild_now);
  // A navigation key to the focused widget.
  RuntimeOutcome dispatch_key_event(gui::widget::NavigationKey code);
  // The modifier state to the pressed widget, else the hovered one.
  RuntimeOutcome dispatch_modifiers_changed(gui::widget::ModifiersEvent modifiers);
  // A wheel step (a positive delta moves toward larger offsets): the wheel
  // widget under the pointer first, else the scroll container under it. With
  // `apply_now` clear a view rebuild asked for by a widget's message is left
  // to the native window, as `rebuild_deferred`.
  RuntimeOutcome dispatch_wheel(float x, float y, float dx, float dy, gui::widget::ModifiersEvent modifiers,
                                bool apply_now);
  // A text-edit command to the focused widget when it takes text; dropped
  // otherwise.
  RuntimeOutcome dispatch_text_input(gui::widget::TextEditCommand command);
  // A key press of the main window: the shortcut resolver, then the
  // navigation key to the focused widget. The effects wait in the window's
  // accumulator for `collect_outcome`.
  FocusStep dispatch_shortcut_key(KeyBinding key, gui::widget::NavigationKey code, std::uint8_t flag);
  // A popup's key press: the navigation key only.
  FocusStep dispatch_navigation_key(gui::widget::NavigationKey code);
  // Routes one input record; the effects wait for `collect_outcome`.
  RoutedInput dispatch_runtime_event(const RuntimeInput& input);
  // A drag out of the window has ended: the request's completion message is
  // applied (main window) or queued (popup); the request is released.
  ExecutionOutcome finish_external_drag(rt::ExternalDragRequest<Msg> request, rt::ExternalDragResult result);
  // The cursor the window shows at the pointer.
  CursorIcon resolve_cursor_icon(float x, float y);
  // The focused widget's copy text, for copy and cut.
  std::optional<std::string> focused_text_value();
  // Appends the hover and press overlays and the drag preview to `plan`.
  void paint_interaction_overlays(gui::paint::PaintPlan& plan) const;

  // ---- What the native window asks ----------------------------------------

  bool pointer_held() const { return window_.pressed.has_value(); }
  bool drag_preview_shown() const { return window_.drag_preview.has_value(); }
  bool has_interaction_overlays() const {
    return window_.hovered.has_value() || window_.pressed.has_value() || window_.drag_preview.has_value();
  }
  bool focus_wants_ticks() const { return focus_exposes_text(window_); }
  bool has_frame_message() const { return !is_popup() && static_cast<bool>(runtime_->options.tick_message); }
  bool wants_tick(FrameStepRequest request, bool element_ticks) {
    if (is_popup() || !runtime_->options.tick_predicate) return false;
    return runtime_->options.tick_predicate(runtime_->state, request, element_ticks);
  }
  void cache_tick_wish(bool wish) {
    if (!is_popup()) runtime_->cached_tick_wish = wish;
  }
  std::optional<FrameStepRequest> frame_request() {
    if (is_popup() || !runtime_->options.frame_request) return std::nullopt;
    return runtime_->options.frame_request(runtime_->state);
  }
  bool close_requested() {
    if (is_popup() || !runtime_->options.close_requested) return true;
    return runtime_->options.close_requested(runtime_->state);
  }

 private:
  ViewNode build_tree() {
    if (popup_) {
      if (layout_observer_installed()) keys_ = popup_->keys ? *popup_->keys : gui::tree::KeyRecord{};
      return popup_->tree ? gui::tree::clone_tree_node(*popup_->tree) : ViewNode{};
    }
    // The keys are written down only while someone observes the layouts.
    if (layout_observer_installed()) return gui::tree::build_element_tree_recorded(app_.view(runtime_->state), keys_);
    return gui::tree::build_element_tree(app_.view(runtime_->state));
  }

  // A message applied inside an execution: the rebuild flag stays as it was
  // only when the task kept the view and no nested message was applied.
  void apply_with_rebuild_decision(Msg message, ExecutionOutcome& outcome) {
    const bool before = outcome.rebuild_view;
    const std::uint64_t n = ++outcome.messages_applied;
    TaskT task = apply_message(std::move(message));
    const std::optional<bool> keeps = rt::task_tree_keeps_view(task);
    execute_task(std::move(task), outcome);
    outcome.rebuild_view = (keeps == std::optional<bool>(true) && outcome.messages_applied == n) ? before : true;
  }

  void apply_or_queue(Msg message, ExecutionOutcome& outcome) {
    if (is_popup()) {
      queue_popup_message(std::move(message), outcome);
    } else {
      apply_with_rebuild_decision(std::move(message), outcome);
    }
  }

  void set_offset_for_task(NodeId node, float x, float y, ExecutionOutcome& outcome) {
    set_scroll_offset(node, x, y);
    window_.needs_redraw = true;
    outcome.relayout = true;
  }

  static float non_negative(float v) { return v > 0.0f ? v : 0.0f; }

  void execute_variant(typename TaskT::None&, ExecutionOutcome&) {}
  void execute_variant(typename TaskT::Message& v, ExecutionOutcome& o) { apply_or_queue(std::move(v.message), o); }
  void execute_variant(typename TaskT::Batch& v, ExecutionOutcome& o) {
    auto children = std::move(v.tasks);
    for (auto& child : children) execute_task(std::move(child), o);
  }
  void execute_variant(typename TaskT::Redraw&, ExecutionOutcome& o) {
    window_.needs_redraw = true;
    o.relayout = true;
  }
  void execute_variant(typename TaskT::KeepView&, ExecutionOutcome& o) {
    window_.needs_redraw = true;
    o.repaint = true;
  }
  void execute_variant(typename TaskT::SetUiScale& v, ExecutionOutcome& o) {
    window_.needs_redraw = true;
    o.ui_scale = v.scale;
    o.relayout = true;
    o.rebuild_view = true;
  }
  void execute_variant(typename TaskT::ResizeWindow& v, ExecutionOutcome& o) {
    window_.needs_redraw = true;
    o.window_size = LogicalSize{v.width, v.height};
    o.relayout = true;
    o.rebuild_view = true;
  }
  void execute_variant(typename TaskT::DelayedMessage& v, ExecutionOutcome&) {
    if (is_popup()) return;  // a popup has no timer lane of its own
    rt::send_delayed_message(runtime_->bridge, v.delay, std::move(v.message));
  }
  void execute_variant(typename TaskT::Perform& v, ExecutionOutcome&) {
    if (is_popup()) return;  // dropped without running
    rt::dispatch_business_task(runtime_->bridge, v.name, std::move(v.job));
  }
  void execute_variant(typename TaskT::Focus& v, ExecutionOutcome& o) {
    if (!contains(window_.frame_index.focusable, v.target)) return;
    focus_move(window_, v.target);
    o.relayout = true;
  }
  void execute_variant(typename TaskT::ScrollTo& v, ExecutionOutcome& o) {
    set_offset_for_task(v.target, non_negative(v.x), non_negative(v.y), o);
  }
  void execute_variant(typename TaskT::ScrollIntoView& v, ExecutionOutcome& o) {
    if (auto target = scroll_into_view_target(window_, v.target, v.item_start, v.item_extent, v.lead_before,
                                              v.lead_after, v.snap, v.step)) {
      set_scroll_offset(v.target, target->x, target->y);
    }
    window_.needs_redraw = true;
    o.relayout = true;
  }
  void execute_variant(typename TaskT::ScrollByItems& v, ExecutionOutcome& o) {
    if (auto target = scroll_by_items_target(window_, v.target, v.index, v.lead_before, v.lead_after,
                                             v.item_extent, v.direction)) {
      set_scroll_offset(v.target, target->x, target->y);
    }
    window_.needs_redraw = true;
    o.relayout = true;
  }
  void execute_variant(typename TaskT::SetExternalDragPayload& v, ExecutionOutcome&) {
    external_drag_payload_ = std::move(v.request);
  }
  void execute_variant(typename TaskT::SetDragPreview& v, ExecutionOutcome& o) {
    window_.drag_preview = DragPreview{gui::element::arc_str_from_string(std::move(v.label)), v.width, v.height,
                                       v.x, v.y, true};
    window_.needs_redraw = true;
    o.relayout = true;
  }
  void execute_variant(typename TaskT::ClearDragPreview&, ExecutionOutcome& o) {
    window_.drag_preview.reset();
    window_.needs_redraw = true;
    o.relayout = true;
  }
  void execute_variant(typename TaskT::PlatformRequest& v, ExecutionOutcome& o) {
    auto reply = std::move(v.reply);
    if (!reply) return;
    Msg message = reply(std::unexpected(std::string(kPlatformRequestRefusal)));
    apply_or_queue(std::move(message), o);
  }
  void execute_variant(typename TaskT::ClearExternalDragPayload&, ExecutionOutcome&) {
    external_drag_payload_.reset();
  }
  void execute_variant(typename TaskT::Exit&, ExecutionOutcome& o) {
    window_.exit_requested = true;
    o.exit = true;
  }

  rt::AppRuntime<State, Msg>* runtime_ = nullptr;
  AppFunctions<State, Msg> app_;
  std::optional<PopupView<Msg>> popup_;
  WindowState window_;
  gui::theme::Theme theme_ = gui::theme::default_theme();
  gui::tree::KeyRecord keys_;
  std::optional<rt::ExternalDragRequest<Msg>> external_drag_payload_;
  // Drain state.
  std::vector<TaskT> deferred_tasks_;
  std::vector<TaskT> run_list_;
  std::vector<Msg> pending_messages_;
  // Index of the frame-tick message in pending_messages_ while it is held back.
  std::optional<std::size_t> held_tick_;
  std::vector<Msg> message_scratch_;
};

}  // namespace corvane::runtime::controller

// The input entry points, over the routing headers.
#include "runtime/controller/window_input.h"
