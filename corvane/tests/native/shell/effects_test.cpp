/*
 * Exercises the event-loop side of the window shell: how apply_runtime_effects turns a
 * controller's effects into scene rebuilds, redraw requests, wakes, resizes and exits, and how
 * frame pacing, window events and wakes feed that same path. Each case builds a fresh Rig, whose
 * journal records the names of calls made on the window, scene and controller. The Rig's loop
 * counts wakes and exit requests against a clock that the case can advance. Assertions read call
 * counts from the journal and flags from the window record, so a case depends only on the setup it
 * performs before the call under check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "shell_fakes.h"

namespace {

using namespace shell_test;

// The four deferred-work flags of a window record, compared as one value so that a table row can
// state them in a single brace list.
struct Marks {
  bool repaint = false, rebuild = false, throttled = false, popup_sync = false;
  friend bool operator==(const Marks&, const Marks&) = default;
};
// Reads the flags in the same order as the Marks fields. A row's {true, true, true, true}
// therefore means repaint, rebuild, throttled and popup sync are all set.
Marks marks_of(const gr::GenericRuntimeWindow& w) {
  return {w.repaint_needed, w.rebuild_needed, w.rebuild_throttled, w.popup_sync_request};
}

// One row of the effects table: a setup step run on a fresh Rig, the effects to apply, and the
// counts and flags expected afterwards.
struct EffectsCase {
  const char* name;
  std::function<void(Rig&)> setup;
  gr::RuntimeEffects effects;
  int scene_rebuilds;  // paint + encode
  // Number of request_redraw calls made on the window.
  int redraws;
  // Number of wakes the loop received.
  int wakes;
  Marks marks;
};

// A plain redraw, which rebuilds the scene at once and syncs popups.
gr::RuntimeEffects redraw() { return {.redraw_requested = true}; }
// A routed, throttled rebuild-and-redraw. Whether the rebuild happens now depends on how long ago
// last_rebuild was stamped.
gr::RuntimeEffects throttled() {
  return {.routed = true, .redraw_requested = true, .rebuild_view_on_redraw = true, .throttle_redraw = true};
}

TEST(ApplyRuntimeEffects, Table) {
  // Throttled rows traced: 2 ms after the last rebuild, nothing is encoded, one redraw is
  // requested and all four marks stay set for the present. At 20 ms, the scene is encoded once and
  // only popup sync is left. A pending redraw stops a second request_redraw but still encodes. A
  // held pointer or a shown drag preview stops the wake that more_pending would otherwise give.
  const EffectsCase cases[] = {
      {"throttled rebuild 2 ms after the last one",
       [](Rig& r) { r.record->last_rebuild = r.loop.clock - 2ms; }, throttled(), 0, 1, 0, {true, true, true, true}},
      {"throttled rebuild after a full interval",
       [](Rig& r) { r.record->last_rebuild = r.loop.clock - 20ms; }, throttled(), 1, 1, 0, {false, false, false, true}},
      {"present only keeps the scene", [](Rig&) {}, {.repaint = true}, 0, 1, 0, {}},
      {"deferred view rebuild", [](Rig&) {}, {.rebuild_deferred = true}, 0, 1, 0, {true, false, false, false}},
      {"redraw rebuilds now and syncs popups", [](Rig&) {}, redraw(), 1, 1, 0, {}},
      {"one redraw per frame", [](Rig& r) { r.record->redraw_pending = true; }, redraw(), 1, 0, 0, {}},
      {"more pending wakes again", [](Rig&) {}, {.more_pending = true}, 0, 0, 1, {}},
      {"no wake while the pointer is held", [](Rig& r) { r.controller->held = true; }, {.more_pending = true}, 0, 0, 0,
       {}},
      {"no wake while a preview is shown", [](Rig& r) { r.controller->preview = true; }, {.more_pending = true}, 0, 0,
       0, {}},
      {"nothing asked", [](Rig&) {}, {}, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.setup(rig);
    gr::apply_runtime_effects(*rig.record, rig.loop, c.effects);
    EXPECT_EQ(rig.journal.count("encode_scene"), c.scene_rebuilds);
    EXPECT_EQ(rig.journal.count("request_redraw"), c.redraws);
    EXPECT_EQ(rig.loop.wakes, c.wakes);
    EXPECT_EQ(marks_of(*rig.record), c.marks);
    // No row sets exit, so none of them may end the loop.
    EXPECT_EQ(rig.loop.exit_requests, 0);
  }
}

TEST(ApplyRuntimeEffects, ThrottledRebuildIsDoneOnceAtThePresent) {
  Rig rig;
  rig.record->last_rebuild = rig.loop.clock - 2ms;
  gr::apply_runtime_effects(*rig.record, rig.loop, throttled());
  // Both throttled effects fall inside the throttle window, and they share a single redraw
  // request.
  gr::apply_runtime_effects(*rig.record, rig.loop, throttled());
  EXPECT_EQ(rig.journal.count("request_redraw"), 1);
  rig.journal.calls.clear();
  // The present then does the deferred work once each and clears every mark. It also stamps
  // last_rebuild with the loop clock.
  gr::present_frame(*rig.record, rig.loop);
  EXPECT_EQ(rig.journal.count("rebuild_view"), 1);
  EXPECT_EQ(rig.journal.count("encode_scene"), 1);
  EXPECT_EQ(rig.journal.count("sync_popups"), 1);
  EXPECT_EQ(rig.journal.count("present"), 1);
  EXPECT_EQ(marks_of(*rig.record), Marks{});
  EXPECT_EQ(rig.record->last_rebuild, rig.loop.clock);
}

TEST(ApplyRuntimeEffects, ScaleResizeAndExit) {
  {
    SCOPED_TRACE("0 x 0 resize at scale 1.5");
    Rig rig;
    rig.record->scale_factor = 1.5f;
    // A 0 x 0 logical size at scale 1.5 still asks the window for 2 x 2 physical pixels, as
    // physical_request_size does. The window grants the size at once, so it becomes the pending
    // surface size with one redraw.
    gr::apply_runtime_effects(*rig.record, rig.loop, {.window_size = corvane::runtime::controller::LogicalSize{0, 0}});
    EXPECT_EQ(rig.window->asked_size, (gr::PhysicalSize{2, 2}));
    EXPECT_EQ(rig.record->pending_surface_size, (gr::PhysicalSize{2, 2}));
    EXPECT_EQ(rig.journal.count("request_redraw"), 1);
  }
  {
    SCOPED_TRACE("a size the OS grants later stays unset");
    Rig rig;
    // With a window that grants the size later, nothing is pending until a Resized event arrives,
    // and no redraw is requested.
    rig.window->grants_at_once = false;
    gr::apply_runtime_effects(*rig.record, rig.loop,
                              {.window_size = corvane::runtime::controller::LogicalSize{100, 50}});
    EXPECT_FALSE(rig.record->pending_surface_size.has_value());
    EXPECT_EQ(rig.journal.count("request_redraw"), 0);
  }
  {
    SCOPED_TRACE("a size request before the window exists is dropped, the scale kept");
    // With false as its second argument, the Rig has no window yet. The UI scale is still stored
    // as the override and becomes the scale factor, but the size request is never sent.
    Rig rig({}, false);
    gr::apply_runtime_effects(*rig.record, rig.loop,
                              {.ui_scale = 2.0f, .window_size = corvane::runtime::controller::LogicalSize{100, 50}});
    EXPECT_EQ(rig.record->ui_scale_override, 2.0f);
    EXPECT_EQ(rig.record->scale_factor, 2.0f);
    EXPECT_EQ(rig.journal.count("request_inner_size"), 0);
  }
  {
    SCOPED_TRACE("a UI scale relays the window out");
    Rig rig;
    rig.window->inner = {800, 0};
    // At UI scale 2, the 800 x 0 inner size relays out as 400 wide. The zero height counts as one
    // pixel and gives 0.5, as logical_size does.
    gr::apply_runtime_effects(*rig.record, rig.loop, {.ui_scale = 2.0f});
    EXPECT_EQ(rig.controller->viewport, (gr::LogicalSizeF{400.0f, 0.5f}));
  }
  {
    SCOPED_TRACE("exit stops everything else");
    Rig rig;
    gr::RuntimeEffects e = redraw();
    e.exit = true;
    // Exit is set alongside a redraw and more_pending. It wins: there is one exit request, no
    // encode and no wake.
    e.more_pending = true;
    gr::apply_runtime_effects(*rig.record, rig.loop, e);
    EXPECT_EQ(rig.loop.exit_requests, 1);
    EXPECT_EQ(rig.journal.count("encode_scene"), 0);
    EXPECT_EQ(rig.loop.wakes, 0);
  }
}

TEST(FramePacing, AboutToWait) {
  using K = gr::ControlFlow::Kind;
  {
    SCOPED_TRACE("no window yet: wait for events");
    Rig rig({}, false);
    // Without a window the loop waits, even though the controller reports that it is animating.
    rig.controller->animating_answer = true;
    EXPECT_EQ(gr::handle_about_to_wait(*rig.record, rig.loop).kind, K::Wait);
  }
  {
    SCOPED_TRACE("idle: wait for events");
    Rig rig;
    EXPECT_EQ(gr::handle_about_to_wait(*rig.record, rig.loop).kind, K::Wait);
    EXPECT_EQ(rig.journal.count("tick"), 0);
  }
  {
    SCOPED_TRACE("text focus: wait a 30 fps interval, then tick");
    Rig rig;
    // Text focus alone paces ticks at 30 fps. The first call waits until one interval after
    // last_tick. After the clock advances by that interval, the next call ticks and waits again
    // from the new clock.
    rig.controller->focus_ticks = true;
    const auto flow = gr::handle_about_to_wait(*rig.record, rig.loop);
    EXPECT_EQ(flow.kind, K::WaitUntil);
    EXPECT_EQ(flow.until, rig.record->last_tick + gr::frame_interval(30));
    rig.loop.advance(gr::frame_interval(30));
    rig.controller->tick_outcome = {.redraw_requested = true};
    const auto ticked = gr::handle_about_to_wait(*rig.record, rig.loop);
    EXPECT_EQ(ticked, (gr::ControlFlow{K::WaitUntil, rig.loop.clock + gr::frame_interval(30)}));
    EXPECT_EQ(rig.journal.count("tick"), 1);
    EXPECT_TRUE(rig.controller->last_element_ticks);
    // A focus-driven tick asks elements to tick but requests neither frames nor a tick message.
    EXPECT_EQ(rig.controller->last_tick_request, (gr::FrameStepRequest{false, false}));
    EXPECT_EQ(rig.record->last_tick, rig.loop.clock);
    // The tick outcome asked for a redraw, so the scene is encoded once.
    EXPECT_EQ(rig.journal.count("encode_scene"), 1);
  }
  {
    SCOPED_TRACE("animating with a frame message: the tick is asked for and the wish cached");
    Rig rig;
    rig.controller->animating_answer = true;
    rig.controller->frame_message = true;
    // One second is at least one interval at any rate, because frame_interval never exceeds one
    // second.
    rig.loop.advance(1s);
    gr::handle_about_to_wait(*rig.record, rig.loop);
    EXPECT_EQ(rig.controller->last_tick_request, (gr::FrameStepRequest{true, true}));
    EXPECT_EQ(rig.controller->cached_wish, true);
    // Animating with a frame message sends both flags, caches the controller's wish as true and
    // records tick_decision as 1.
    EXPECT_EQ(rig.record->tick_decision, 1);
  }
  {
    SCOPED_TRACE("a tick that exits ends the loop");
    Rig rig;
    // An active request with no rate limit makes the tick due after the advance. An exit outcome
    // turns the flow into Exit and asks the loop to stop once.
    rig.controller->hook_request = gr::FrameRequest{0, 0, 1, 0};
    rig.controller->tick_outcome = {.exit = true};
    rig.loop.advance(1s);
    EXPECT_EQ(gr::handle_about_to_wait(*rig.record, rig.loop).kind, K::Exit);
    EXPECT_EQ(rig.loop.exit_requests, 1);
  }
}

TEST(FramePacing, DueTickMergesIntoEffects) {
  Rig rig;
  // A limited 60 fps request: 1 ms after the last tick is under the interval of about 16.7 ms, and
  // 20 ms is past it, so only the second merge calls tick.
  rig.controller->hook_request = gr::FrameRequest{1, 60, 1, 0};
  rig.controller->tick_outcome = {.ui_scale = 1.25f, .repaint = true};
  // Less than an interval since the last tick: nothing.
  gr::RuntimeEffects effects;
  gr::merge_due_tick(*rig.record, effects, rig.loop.clock + 1ms);
  EXPECT_EQ(rig.journal.count("tick"), 0);
  gr::merge_due_tick(*rig.record, effects, rig.loop.clock + 20ms);
  EXPECT_EQ(rig.journal.count("tick"), 1);
  // The tick's effects are merged into the caller's effects rather than applied, so repaint and
  // the UI scale arrive there.
  EXPECT_TRUE(effects.repaint);
  EXPECT_EQ(effects.ui_scale, 1.25f);
}

TEST(WindowEvents, ResizeScaleClose) {
  {
    SCOPED_TRACE("a minimised window changes nothing");
    Rig rig;
    // A zero width counts as minimised, which leaves no pending size and requests no redraw.
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::Resized{{0, 300}}});
    EXPECT_FALSE(rig.record->pending_surface_size.has_value());
    EXPECT_EQ(rig.journal.count("request_redraw"), 0);
  }
  {
    SCOPED_TRACE("a resize is applied at the present");
    Rig rig;
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::Resized{{640, 480}}});
    // Two resizes before a present keep only the latest size and share one redraw request.
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::Resized{{641, 480}}});
    EXPECT_EQ(rig.record->pending_surface_size, (gr::PhysicalSize{641, 480}));
    EXPECT_EQ(rig.journal.count("request_redraw"), 1);
  }
  // Each invalid OS factor is sanitised to 1. Because the old scale was 2, the 800 x 600 inner
  // size is laid out again at scale 1, the scene is re-encoded and one redraw is requested.
  for (const double bad : {0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(bad);
    Rig rig;
    rig.record->scale_factor = 2.0f;
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::ScaleFactorChanged{bad}});
    EXPECT_EQ(rig.record->os_scale_factor, 1.0f);
    EXPECT_EQ(rig.record->scale_factor, 1.0f);
    EXPECT_EQ(rig.controller->viewport, (gr::LogicalSizeF{800.0f, 600.0f}));
    EXPECT_EQ(rig.journal.count("encode_scene"), 1);
    EXPECT_EQ(rig.journal.count("request_redraw"), 1);
  }
  {
    SCOPED_TRACE("an override outranks the OS factor");
    Rig rig;
    // With an override set, the OS factor is stored but the effective scale stays at the override,
    // so nothing is re-encoded.
    rig.record->ui_scale_override = 1.0f;
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::ScaleFactorChanged{2.0}});
    EXPECT_EQ(rig.record->os_scale_factor, 2.0f);
    EXPECT_EQ(rig.record->scale_factor, 1.0f);
    EXPECT_EQ(rig.journal.count("encode_scene"), 0);
  }
  {
    SCOPED_TRACE("a close the hook refuses");
    Rig rig;
    // The controller's close_requested answer decides the close, and only a yes asks the loop to
    // exit.
    rig.controller->may_close = false;
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::CloseRequested{}});
    EXPECT_EQ(rig.loop.exit_requests, 0);
    rig.controller->may_close = true;
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::CloseRequested{}});
    EXPECT_EQ(rig.loop.exit_requests, 1);
    // Nothing runs once the loop is exiting.
    gr::handle_window_event(*rig.record, rig.loop, 7, {gr::WindowEvent::CloseRequested{}});
    // The hook was called two times, not three.
    EXPECT_EQ(rig.journal.count("close_requested"), 2);
  }
  {
    SCOPED_TRACE("another window's events are not the main window's");
    Rig rig;
    // Window id 99 is not the main window's 7, so the close hook is never asked.
    gr::handle_window_event(*rig.record, rig.loop, 99, {gr::WindowEvent::CloseRequested{}});
    EXPECT_EQ(rig.journal.count("close_requested"), 0);
  }
}

TEST(Wake, DrainsAndAppliesTheOutcome) {
  Rig rig;
  // The waker's callback always reports success, and waking it leaves it pending.
  rig.record->waker = std::make_shared<corvane::application::runtime::CoalescingWaker>([] { return true; });
  rig.record->waker->wake();
  ASSERT_TRUE(rig.record->waker->pending());
  bool pending_during_drain = true;
  // The drain notes whether the waker was still pending, then returns an outcome that asks for a
  // redraw and for more work.
  rig.controller->on_drain = [&] {
    pending_during_drain = rig.record->waker->pending();
    return gr::RuntimeOutcome{.routed = true, .redraw_requested = true, .more_pending = true};
  };
  // handle_wake clears the pending flag before it drains, then applies the outcome as effects: one
  // encode, one redraw and one further wake for more_pending.
  gr::handle_wake(*rig.record, rig.loop);
  EXPECT_FALSE(pending_during_drain);  // cleared before the drain
  EXPECT_EQ(rig.journal.count("encode_scene"), 1);
  EXPECT_EQ(rig.journal.count("request_redraw"), 1);
  EXPECT_EQ(rig.loop.wakes, 1);
}

}  // namespace
