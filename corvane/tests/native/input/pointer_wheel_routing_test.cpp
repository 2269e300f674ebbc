// Pointer moves, hover lines of GPU surfaces, cursors, wheel steps (routed and
// coalesced), scale factors and leaving the window, against a recording
// controller.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../scene/scene_fixture.h"
#include "../shell/shell_fakes.h"
#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "gui_runtime/native_plume/generic_runtime/input/routing.h"
#include "gui_runtime/native_plume/generic_runtime/present.h"
#include "gui_runtime/native_plume/generic_runtime/render_profile.h"
#include "support/slog.h"

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace in = gr::input;
namespace gs = gr::gpu_surface;
namespace paint = corvane::gui::paint;
using shell_test::FakeGpu;
using shell_test::FakeLoop;
using shell_test::FakeWindow;
using shell_test::Journal;
using PlanRect = corvane::gui::layout_core::Rect;

// A controller that records every input it is handed.
class RecordingController final : public shell_test::FakeController, public in::WindowInputPort {
 public:
  // The journal is shared with the FakeController base, so input calls and the base's own entries
  // land in one ordered list that tests read back.
  explicit RecordingController(Journal& journal) : FakeController(journal), journal_(journal) {}
  // The controller is its own input port, so the runtime window routes pointer, wheel and key
  // input to the overrides below.
  in::WindowInputPort* input() override { return this; }

  // Input side.
  gr::RuntimeOutcome pointer_moved(float x, float y) override {
    // fmt prints floats in shortest form, so a move to (60, 150) is recorded as "moved 60,150",
    // the exact text the tests count.
    journal_.calls.push_back(fmt::format("moved {},{}", x, y));
    // Returns whatever the test stored in move_outcome, which is how MoveEffectsDecideTheRebuild
    // picks the effects of a move.
    return move_outcome;
  }
  gr::RuntimeOutcome pointer_press(float x, float y, std::uint8_t b, in::PackedModifiers) override {
    journal_.calls.push_back(fmt::format("press {} {},{}", b, x, y));
    return {};
  }
  gr::RuntimeOutcome pointer_release(float x, float y, std::uint8_t b, in::PackedModifiers) override {
    journal_.calls.push_back(fmt::format("release {} {},{}", b, x, y));
    return {};
  }
  gr::RuntimeOutcome modifiers_changed(in::ModifierBytes m) override {
    // The three modifier flags are printed as 0/1 digits in ctrl_or_super, shift, alt order, e.g.
    // "modifiers 100".
    journal_.calls.push_back(fmt::format("modifiers {}{}{}", int(m.ctrl_or_super), int(m.shift), int(m.alt)));
    return {};
  }
  gr::RuntimeOutcome wheel(float x, float y, float dx, float dy, in::ModifierBytes m, bool rebuild_now) override {
    // fmt prints a negative zero as -0, which is why the expected strings read "-0,-20" for a
    // purely vertical step and "40,-0" for a purely horizontal one.
    journal_.calls.push_back(fmt::format("wheel {},{} {},{} ctrl={} now={}", x, y, dx, dy, int(m.ctrl_or_super),
                                         int(rebuild_now)));
    return wheel_outcome;
  }
  gr::RuntimeOutcome text_edit(corvane::gui::widget::TextEditCommand) override { return {}; }
  gr::RuntimeOutcome character(char32_t) override { return {}; }
  gr::RuntimeOutcome navigation_key(corvane::gui::widget::NavigationKey) override { return {}; }
  gr::RuntimeOutcome shortcut_key(in::KeyBinding, corvane::gui::widget::NavigationKey) override { return {}; }
  std::optional<std::string> focused_text_value() override { return std::nullopt; }
  bool focus_exposes_text() const override { return false; }
  std::optional<std::uint64_t> focused_node() const override { return std::nullopt; }
  // The position is ignored; every query answers with the cursor field, so the test chooses the
  // cursor before each move.
  std::uint8_t resolve_cursor(float, float) override { return cursor; }
  // Reports whether a preview was shown and hides it, so a second call returns false; LeaveRouting
  // checks the flag is false after a leave.
  bool hide_drag_preview() override {
    const bool was = preview;
    preview = false;
    return was;
  }
  bool has_external_drag_payload() const override { return payload; }
  // Every call is journaled, but an offer starts only when a payload exists and a launcher is
  // installed; clearing payload afterwards means a later leave offers nothing again.
  gr::RuntimeOutcome launch_external_drag(in::ExternalDragLauncher* launcher) override {
    journal_.calls.push_back("launch_external_drag");
    if (payload && launcher) {
      // The tests read back only the label of this offer.
      launcher->start({1, {"/samples/kick.wav"}, "kick.wav"});
      payload = false;
    }
    return {};
  }
  gr::RuntimeOutcome finish_external_drag(std::uint64_t, corvane::application::runtime::ExternalDragResult) override {
    return {};
  }
  // The runtime gets the controller's own plan, so hover lines it adds to surface overlays are
  // visible through PointerRig::surface.
  paint::PaintPlan* hover_plan() override { return &plan; }

  // Also read by TargetScene through a reference, so both always see the same items.
  paint::PaintPlan plan;
  // Default-constructed unless a test sets it; returned for every move.
  gr::RuntimeOutcome move_outcome;
  gr::RuntimeOutcome wheel_outcome;
  // Handed out by resolve_cursor for any position.
  std::uint8_t cursor = 0;
  bool payload = false;

 private:
  Journal& journal_;
};

// The hover targets of the controller's plan, as the scene encoding collects them.
class TargetScene final : public gr::SceneBuilder {
 public:
  // Keeps references only; the journal and the plan must outlive the scene, which PointerRig
  // ensures by owning both through record and journal.
  TargetScene(Journal& journal, const paint::PaintPlan& plan) : journal_(journal), plan_(plan) {}
  // Recollects hover targets on every encode, so a rebuild sees the plan as it stands at that
  // moment.
  void encode_scene() override {
    journal_.calls.push_back("encode_scene");
    refresh();
  }
  void build_scaled_scene(float) override {}
  std::size_t paint_transient_overlays() override { return 0; }
  // True only when at least one hover target was collected from the plan.
  bool has_gpu_surfaces() const override { return !targets_.empty(); }
  std::span<const gs::SurfaceHoverTarget> hover_targets() const override { return targets_; }
  // Must be called after the plan changes, as add_surface does, or hover_targets still reflects
  // the earlier items.
  void refresh() { gs::collect_surface_hover_targets(plan_.items, targets_); }

 private:
  Journal& journal_;
  const paint::PaintPlan& plan_;
  std::vector<gs::SurfaceHoverTarget> targets_;
};

// Keeps each offer it is handed so a test can count and inspect them.
class RecordingLauncher final : public in::ExternalDragLauncher {
 public:
  void start(in::ExternalDragOffer offer) override { offers.push_back(std::move(offer)); }
  std::vector<in::ExternalDragOffer> offers;
};

// Builds one GenericRuntimeWindow that owns controller, scene, window and GPU, while keeping raw
// pointers to them for the tests; those pointers are valid only while record lives.
struct PointerRig {
  PointerRig() {
    // The raw pointer is taken before ownership moves into the window.
    auto c = std::make_unique<RecordingController>(journal);
    controller = c.get();
    record = std::make_unique<gr::GenericRuntimeWindow>(gr::NativeWindowOptions{}, std::move(c), loop.clock);
    // The scene reads controller->plan, so it has to be built after the controller.
    auto s = std::make_unique<TargetScene>(journal, controller->plan);
    scene = s.get();
    record->stages.scene = std::move(s);
    auto w = std::make_unique<FakeWindow>(journal);
    window = w.get();
    record->window = std::move(w);
    // Must match the id that send passes to handle_window_event, or the event would go to an
    // unknown window.
    record->window_id = 7;
    auto g = std::make_unique<FakeGpu>(journal);
    record->gpu = std::move(g);
    record->renderer_ready = true;
  }

  // A texture surface over (0, 0)..(200, 100); the flags of its request.
  void add_surface(bool hover_cursor, bool coalesce_wheel, bool local_hover = false) {
    // The request is copied into a shared one so its flags can be set below before it enters the
    // plan.
    auto request = std::make_shared<paint::GpuSurfaceRequest>(
        *scene_test::texture_surface(PlanRect{0, 0, 200, 100}, 1, hover_cursor));
    request->coalesce_wheel = coalesce_wheel;
    request->local_hover = local_hover;
    controller->plan.items.emplace_back(paint::item::GpuSurface{std::move(request)});
    // Without this refresh the new surface would not be a hover target until the next
    // encode_scene.
    scene->refresh();
  }
  // Assumes item 0 is a GpuSurface: at() throws on an empty plan and std::get throws if the item
  // holds another alternative.
  const paint::GpuSurfaceRequest& surface() const {
    return *std::get<paint::item::GpuSurface>(controller->plan.items.at(0)).request;
  }
  bool has_hover_line() const {
    for (const auto& o : surface().overlays) {
      if (std::holds_alternative<gs::overlay::HoverLine>(o)) return true;
    }
    return false;
  }
  // Clearing first makes each assertion see only the calls caused by this one event.
  void send(gr::WindowEvent e) {
    journal.calls.clear();
    gr::handle_window_event(*record, loop, 7, e);
  }

  // Declared before loop and record, so it is destroyed after them; the scene and controller
  // inside record still reference it while being torn down.
  Journal journal;
  // Outlives record, whose clock reference comes from this loop.
  FakeLoop loop;
  RecordingController* controller = nullptr;
  TargetScene* scene = nullptr;
  FakeWindow* window = nullptr;
  std::unique_ptr<gr::GenericRuntimeWindow> record;
};

// The surface spans (0, 0)..(200, 100) and shows a hover cursor, so moves inside it stay out of
// the controller.
TEST(HoverRouting, MovesOverAGpuSurfaceOnlyMoveItsHoverLine) {
  PointerRig rig;
  rig.add_surface(true, false);
  rig.send({in::PointerMoved{50, 50}});
  // Not routed, no scene rebuild: the hover line moved and a redraw is asked.
  EXPECT_EQ(rig.journal.calls, std::vector<std::string>{"request_redraw"});
  EXPECT_TRUE(rig.has_hover_line());
  EXPECT_TRUE(rig.record->scene.gpu_surface_layer_dirty);
  // Cleared between moves, as the next move is expected to ask for a redraw again.
  rig.record->redraw_pending = false;
  rig.send({in::PointerMoved{60, 50}});
  EXPECT_EQ(rig.journal.calls, std::vector<std::string>{"request_redraw"});

  // Out of the surface: the line goes and the move is routed.
  rig.record->redraw_pending = false;
  // y = 150 lies below the 100-high surface, so the line is removed and the move reaches the
  // controller.
  rig.send({in::PointerMoved{60, 150}});
  EXPECT_FALSE(rig.has_hover_line());
  EXPECT_EQ(rig.journal.count("moved 60,150"), 1);
  // A routed move with a default outcome causes no repaint.
  EXPECT_EQ(rig.journal.count("paint"), 0);
}

// A line is placed again only in the first case: pointer inside, nothing held, no preview, and a
// surface with a hover cursor.
TEST(HoverRouting, ASceneRebuildPlacesTheHoverAgainUnderARestingPointer) {
  struct Case {
    const char* name;
    float x, y;
    bool held;
    bool preview;
    bool hover_cursor;
    bool placed;
  };
  const Case cases[] = {
      {"resting inside", 50, 50, false, false, true, true},
      {"a press holds the pointer", 50, 50, true, false, true, false},
      {"a drag preview is shown", 50, 50, false, true, true, false},
      {"outside the surface", 50, 150, false, false, true, false},
      {"a surface without a hover cursor", 50, 50, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerRig rig;
    rig.add_surface(c.hover_cursor, false);
    rig.send({in::PointerMoved{c.x, c.y}});
    // The view's new plan comes without hover lines.
    rig.controller->plan.items.clear();
    rig.add_surface(c.hover_cursor, false);
    rig.controller->held = c.held;
    rig.controller->preview = c.preview;
    // Reset so the expectation below sees only what rebuild_scene itself marks dirty.
    rig.record->scene.gpu_surface_layer_dirty = false;
    gr::rebuild_scene(*rig.record);
    EXPECT_EQ(rig.has_hover_line(), c.placed);
    EXPECT_EQ(rig.record->scene.gpu_surface_layer_dirty, c.placed);
  }
}

// Each outcome maps to paint and redraw counts; for example a deferred rebuild paints nothing,
// asks one redraw and leaves repaint_needed set.
TEST(HoverRouting, MoveEffectsDecideTheRebuild) {
  struct Case {
    const char* name;
    gr::RuntimeOutcome effects;
    int paints;
    int redraws;
  };
  gr::RuntimeOutcome none;
  gr::RuntimeOutcome present_only;
  present_only.repaint = true;
  gr::RuntimeOutcome deferred;
  deferred.rebuild_deferred = true;
  gr::RuntimeOutcome routed;
  routed.routed = true;
  routed.redraw_requested = true;
  gr::RuntimeOutcome unrouted_repaint;
  unrouted_repaint.repaint_requested = true;
  const Case cases[] = {
      {"nothing asked", none, 0, 0},
      {"only a present", present_only, 0, 1},
      {"deferred rebuild", deferred, 0, 1},
      {"routed", routed, 1, 1},
      {"not routed", unrouted_repaint, 1, 1},
  };
  for (const Case& c : cases) {
    PointerRig rig;
    rig.controller->move_outcome = c.effects;
    // No surface exists, so the move at (10, 10) is routed to the controller and its outcome
    // applies.
    rig.send({in::PointerMoved{10, 10}});
    EXPECT_EQ(rig.journal.count("paint"), c.paints) << c.name;
    EXPECT_EQ(rig.journal.count("request_redraw"), c.redraws) << c.name;
    // repaint_needed ends up true exactly in the deferred case.
    EXPECT_EQ(rig.record->repaint_needed, c.effects.rebuild_deferred) << c.name;
  }
}

// Cursor kinds are read back from record->input.cursor_kind after each move.
TEST(CursorRouting, TheCursorIsSetWhenItChangesAndResetWhenThePointerLeaves) {
  PointerRig rig;
  rig.controller->cursor = 2;
  rig.send({in::PointerMoved{10, 10}});
  EXPECT_EQ(rig.record->input.cursor_kind, 2);
  rig.controller->cursor = 12;  // no choice of the widget: the default
  rig.send({in::PointerMoved{11, 10}});
  EXPECT_EQ(rig.record->input.cursor_kind, 0);
  rig.controller->cursor = 1;
  rig.send({in::PointerMoved{12, 10}});
  EXPECT_EQ(rig.record->input.cursor_kind, 1);
  rig.send({in::PointerLeft{}});
  EXPECT_EQ(rig.record->input.cursor_kind, 0);
  EXPECT_EQ(rig.record->input.pointer, std::nullopt);
  // A position that is not finite forgets the pointer too.
  rig.send({in::PointerMoved{12, 10}});
  // A NaN coordinate clears the pointer just as a leave does.
  rig.send({in::PointerMoved{std::nan(""), 10}});
  EXPECT_EQ(rig.record->input.pointer, std::nullopt);
}

// Worked numbers at scale 1.5: pointer (150, 75) becomes (100, 50); a pixel step of 30 becomes 20
// and is negated to -20; a line step of -1 becomes 40, i.e. 40 per line with the sign flipped.
TEST(WheelRouting, StepsAreConvertedAtTheWindowScale) {
  PointerRig rig;
  // A wheel step before any pointer position reaches nothing.
  rig.send({in::MouseWheel{{in::WheelDelta::Kind::Line, 0, 1}}});
  EXPECT_TRUE(rig.journal.calls.empty());  // no pointer yet
  rig.record->scale_factor = 1.5f;
  rig.send({in::PointerMoved{150, 75}});
  rig.send({in::MouseWheel{{in::WheelDelta::Kind::Pixel, 0, 30}}});
  EXPECT_EQ(rig.journal.count("wheel 100,50 -0,-20 ctrl=0 now=1"), 1) << rig.journal.calls.at(0);
  // The super bit sets ctrl_or_super, shown as ctrl=1 on the next step.
  rig.send({in::ModifiersChanged{in::kSuperBit}});
  rig.send({in::MouseWheel{{in::WheelDelta::Kind::Line, 0, -1}}});
  EXPECT_EQ(rig.journal.count("wheel 100,50 -0,40 ctrl=1 now=1"), 1) << rig.journal.calls.at(0);
}

// Vertical steps over a surface with coalesce_wheel are summed instead of routed.
TEST(WheelRouting, VerticalStepsOverACoalescingSurfaceArriveOncePerFrame) {
  PointerRig rig;
  rig.add_surface(true, true);
  rig.send({in::PointerMoved{40, 40}});
  rig.send({in::MouseWheel{{in::WheelDelta::Kind::Line, 0, 1}}});
  rig.send({in::PointerMoved{50, 40}});
  rig.send({in::MouseWheel{{in::WheelDelta::Kind::Line, 0, 2}}});
  // rfind at 0 checks that no journal entry starts with "wheel".
  for (const auto& call : rig.journal.calls) EXPECT_NE(call.rfind("wheel", 0), 0u) << call;
  ASSERT_TRUE(rig.record->input.coalesced_wheel.has_value());
  // Two line steps of 1 and 2 sum to 3 lines, and at 40 per line with the sign flipped that is
  // -120.
  EXPECT_EQ(rig.record->input.coalesced_wheel->delta.y, -120.0f);

  // The present delivers one step with the sum at the last position.
  rig.controller->wheel_outcome.routed = true;
  rig.journal.calls.clear();
  gr::present_frame(*rig.record, rig.loop);
  // The sum arrives once at the last pointer position (50, 40) with now=0, unlike direct steps.
  EXPECT_EQ(rig.journal.count("wheel 50,40 -0,-120 ctrl=0 now=0"), 1);
  EXPECT_FALSE(rig.record->input.coalesced_wheel.has_value());
  EXPECT_EQ(rig.journal.count("rebuild_view"), 1);  // the step changed something: refresh the view
  rig.journal.calls.clear();
  gr::present_frame(*rig.record, rig.loop);
  // The pending step was consumed, so a second present delivers nothing.
  EXPECT_EQ(rig.journal.count("wheel 50,40 -0,-120 ctrl=0 now=0"), 0);

  // A horizontal step over the surface is routed at once.
  rig.send({in::MouseWheel{{in::WheelDelta::Kind::Line, -1, 0}}});
  EXPECT_EQ(rig.journal.count("wheel 50,40 40,-0 ctrl=0 now=1"), 1);
}

// Each bad factor replaces a scale of 2, and the following move reaches the controller unscaled.
TEST(ScaleRouting, ScaleZeroNanOrNegativeCountsAsOne) {
  for (double factor : {0.0, std::nan(""), -1.5}) {
    PointerRig rig;
    rig.record->scale_factor = 2.0f;
    rig.send({gr::WindowEvent::ScaleFactorChanged{factor}});
    EXPECT_EQ(rig.record->scale_factor, 1.0f) << factor;
    rig.send({in::PointerMoved{30, 20}});
    EXPECT_EQ(rig.journal.count("moved 30,20"), 1) << factor;
  }
}

TEST(LeaveRouting, LeavingWithADragPayloadStartsTheDragOut) {
  PointerRig rig;
  auto launcher = std::make_unique<RecordingLauncher>();
  RecordingLauncher* offers = launcher.get();
  rig.record->stages.external_drag = std::move(launcher);
  // Without a payload the launch is still asked for, but no offer is started.
  rig.send({in::PointerMoved{10, 10}});
  rig.send({in::PointerLeft{}});
  EXPECT_EQ(rig.journal.count("launch_external_drag"), 1);
  EXPECT_TRUE(offers->offers.empty());

  // With preview and payload both set, the leave hides the preview and starts exactly one offer.
  rig.controller->preview = true;
  rig.controller->payload = true;
  rig.send({in::PointerMoved{10, 10}});
  rig.send({in::PointerLeft{}});
  EXPECT_FALSE(rig.controller->preview);  // the preview is hidden first
  ASSERT_EQ(offers->offers.size(), 1u);
  EXPECT_EQ(offers->offers[0].label, "kick.wav");

  // A preview without a payload: hidden, and the scene rebuilt without it.
  rig.controller->preview = true;
  rig.send({in::PointerMoved{10, 10}});
  rig.send({in::PointerLeft{}});
  EXPECT_EQ(rig.journal.count("launch_external_drag"), 0);
  EXPECT_EQ(rig.journal.count("paint"), 1);
}

// Each way into the controller must emit exactly one profile event with five fields: reason, route
// time and routed flag among them.
TEST(RenderProfile, OneInputEventPerRoute) {
  struct Case {
    const char* name;
    std::function<void(PointerRig&)> act;
    const char* reason;
    bool routed;
  };
  const std::vector<Case> cases = {
      {"a routed move", [](PointerRig& r) { r.send({in::PointerMoved{40, 150}}); }, "pointer_move", false},
      {"a press", [](PointerRig& r) { r.send({in::MouseButton{true, 0}}); }, "pointer_button", false},
      {"a wheel step", [](PointerRig& r) { r.send({in::MouseWheel{{in::WheelDelta::Kind::Line, 0, 1}}}); }, "wheel",
       false},
      {"the coalesced step of a present",
       [](PointerRig& r) {
         r.add_surface(true, true);
         r.send({in::PointerMoved{40, 40}});
         r.send({in::MouseWheel{{in::WheelDelta::Kind::Line, 0, 1}}});
         gr::present_frame(*r.record, r.loop);
       },
       "coalesced_wheel", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerRig rig;
    // Cases other than the routed move first place the pointer off any surface, before capture
    // starts, so that move's event is not counted.
    if (std::string(c.reason) != "pointer_move") rig.send({in::PointerMoved{40, 150}});
    // Forced on for the action only and reset to nullopt right after, so later tests see the
    // normal setting.
    gr::override_render_profile_for_testing(true);
    slog::CaptureGuard capture;
    c.act(rig);
    gr::override_render_profile_for_testing(std::nullopt);
    const auto events = capture.events(gr::kInputProfileTarget);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "corvane native input profile");
    ASSERT_EQ(events[0].fields.size(), 5u);
    EXPECT_EQ(slog::value_text(events[0].fields[0].value), c.reason);
    EXPECT_EQ(events[0].fields[1].name, "event_route_us");
    // Only the coalesced step of a present is expected to report routed as true.
    EXPECT_EQ(slog::value_text(events[0].fields[2].value), c.routed ? "true" : "false");
  }
  // With the profile off no event is built.
  PointerRig rig;
  gr::override_render_profile_for_testing(false);
  slog::CaptureGuard capture;
  rig.send({in::PointerMoved{40, 150}});
  gr::override_render_profile_for_testing(std::nullopt);
  EXPECT_TRUE(capture.events(gr::kInputProfileTarget).empty());
}

}  // namespace
