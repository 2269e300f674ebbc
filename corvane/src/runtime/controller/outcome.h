// What the runtime hands back to a window after it has worked.
//
// `ExecutionOutcome` is filled by every task executed during one drain or one
// input dispatch; `RuntimeOutcome` is what every runtime entry point returns
// to the native window, which applies it (`apply_runtime_effects`).
#pragma once

#include <cstdint>
#include <optional>

namespace corvane::runtime::controller {

// A logical window size, in logical pixels.
struct LogicalSize {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// Passed by reference through one drain or dispatch. Flags are only ever set
// during it, never cleared.
struct ExecutionOutcome {
  std::optional<float> ui_scale;           // SetUiScale; the last one wins
  std::uint64_t messages_applied = 0;      // every message applied through update, nested ones included
  std::optional<LogicalSize> window_size;  // ResizeWindow; the last one wins
  bool repaint = false;       // KeepView: present again without rebuilding the view or the layout
  bool relayout = false;      // layout and paint must be redone
  bool rebuild_view = false;  // the view function must run again
  bool exit = false;          // Exit
  bool more_pending = false;  // the drain left work for the next drain

  friend bool operator==(const ExecutionOutcome&, const ExecutionOutcome&) = default;
};

// Returned by every runtime entry point of a window.
struct RuntimeOutcome {
  std::optional<float> ui_scale;           // a task asked for this UI scale override
  std::optional<LogicalSize> window_size;  // a task asked for this logical inner size
  bool routed = false;                     // the input reached a widget (or a shortcut); a drain applied a message
  bool redraw_requested = false;           // the view changed; the scene must be built again
  bool repaint_requested = false;          // visual state changed without a view change; new scene too
  bool repaint = false;                    // present again; the scene is kept
  bool rebuild_deferred = false;           // a view rebuild is pending, run with the next frame
  bool rebuild_view_on_redraw = false;     // rebuild the view when the throttled redraw runs
  bool throttle_redraw = false;            // rebuild the scene at most once per frame interval
  bool exit = false;                       // a task asked to end the event loop
  bool more_pending = false;               // work is still queued

  // Any of the four fields that ask the window for a frame.
  bool wants_frame() const { return redraw_requested || repaint_requested || repaint || rebuild_deferred; }

  friend bool operator==(const RuntimeOutcome&, const RuntimeOutcome&) = default;
};

// Combines a newer outcome into `into`: flags are ORed; the UI scale and the
// window size of the newer record replace the older ones only when set.
inline void merge_outcome(RuntimeOutcome& into, const RuntimeOutcome& newer) {
  if (newer.ui_scale) into.ui_scale = newer.ui_scale;
  if (newer.window_size) into.window_size = newer.window_size;
  into.routed = into.routed || newer.routed;
  into.redraw_requested = into.redraw_requested || newer.redraw_requested;
  into.repaint_requested = into.repaint_requested || newer.repaint_requested;
  into.repaint = into.repaint || newer.repaint;
  into.rebuild_deferred = into.rebuild_deferred || newer.rebuild_deferred;
  into.rebuild_view_on_redraw = into.rebuild_view_on_redraw || newer.rebuild_view_on_redraw;
  into.throttle_redraw = into.throttle_redraw || newer.throttle_redraw;
  into.exit = into.exit || newer.exit;
  into.more_pending = into.more_pending || newer.more_pending;
}

// The outcome of a queue drain as the window sees it. The drain has already
// rebuilt the view when `rebuild_view` is set; the native window rebuilds
// layout, paint plan and scene. The three pointer-move fields are never set
// by a drain.
inline RuntimeOutcome runtime_outcome_from_drain(const ExecutionOutcome& drained) {
  RuntimeOutcome out;
  out.ui_scale = drained.ui_scale;
  out.window_size = drained.window_size;
  out.routed = drained.messages_applied != 0;
  out.redraw_requested = drained.rebuild_view;
  out.repaint_requested = drained.relayout;
  out.repaint = drained.repaint;
  out.exit = drained.exit;
  out.more_pending = drained.more_pending;
  return out;
}

// What the frame pacing hands to the frame step.
struct FrameStepRequest {
  bool frames_wanted = false;   // frames are produced because ticks or an animation are wanted
  bool tick_requested = false;  // this frame shall post the application's frame-tick message
  friend bool operator==(const FrameStepRequest&, const FrameStepRequest&) = default;
};

}  // namespace corvane::runtime::controller
