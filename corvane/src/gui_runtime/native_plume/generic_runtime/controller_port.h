// The window controller of the runtime behind the native shell's controller
// port, and the factory `run_app` takes to build the main window's one.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <optional>
#include <utility>

#include "application/runtime/app_runtime.h"
#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/generic_runtime/seams.h"
#include "runtime/controller/layout_observer.h"
#include "runtime/controller/pointer_targets.h"
#include "runtime/controller/window_controller.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// Adapts a WindowController to both the shell's controller port and its input port, and most calls
// forward unchanged. Three things are held by the adapter itself: the PaintPlan the controller
// paints into, the key reported to the layout observer, and external drags between their launch
// and their finish.
template <class State, class Msg>
class ControllerPortAdapter final : public WindowControllerPort, public input::WindowInputPort {
 public:
  using Controller = runtime::controller::WindowController<State, Msg>;

  // The controller must be non-null, because every member dereferences it without a check.
  explicit ControllerPortAdapter(std::unique_ptr<Controller> controller) : controller_(std::move(controller)) {}

  // The shell clears the waker's pending mark before it asks for the drain.
  RuntimeOutcome drain() override { return controller_->handle_user_event(nullptr); }
  // Passes both the frame step request and the element-tick flag straight through; the controller
  // decides what to tick and drain.
  RuntimeOutcome tick_and_drain(FrameStepRequest request, bool element_ticks) override {
    return controller_->tick_and_drain(request, element_ticks);
  }
  bool resize_viewport(float width, float height) override { return controller_->resize_viewport(width, height); }
  void rebuild_view() override { controller_->rebuild_view(); }
  void paint_frame_display_list() override {
    controller_->paint_frame_display_list(plan_);
    // Observers see the plan only after this paint has filled plan_. When no observer is
    // installed, no record is built.
    if (runtime::controller::layout_observer_installed()) {
      const auto& window = controller_->window();
      runtime::controller::notify_laid_out_frame({window_key_, controller_->key_record(), window.layout_output, plan_});
    }
  }
  // The key the layout observer knows this window by.
  void set_window_key(std::string key) { window_key_ = std::move(key); }
  const std::string& window_key() const { return window_key_; }

  // Asked at about-to-wait: would a frame tick be wanted now.
  bool animating() override {
    // Checks a fixed request together with the focus tick wish, instead of the request cached from
    // the frame loop.
    return controller_->wants_tick(FrameStepRequest{false, true}, controller_->focus_wants_ticks());
  }
  bool has_frame_message() const override { return controller_->has_frame_message(); }
  void cache_tick_wish(bool wish) override { controller_->cache_tick_wish(wish); }
  std::optional<FrameRequest> frame_request() override {
    const std::optional<FrameStepRequest> asked = controller_->frame_request();
    if (!asked) return std::nullopt;
    // Widens the two flags to bytes of 0 or 1, and the first two fields are always 0. For example,
    // frames wanted with no tick requested gives {0, 0, 1, 0}.
    return FrameRequest{0, 0, static_cast<std::uint8_t>(asked->frames_wanted ? 1 : 0),
                        static_cast<std::uint8_t>(asked->tick_requested ? 1 : 0)};
  }
  bool focus_wants_ticks() const override { return controller_->focus_wants_ticks(); }
  bool pointer_held() const override { return controller_->pointer_held(); }
  bool drag_preview_shown() const override { return controller_->drag_preview_shown(); }
  bool has_interaction_overlays() const override { return controller_->has_interaction_overlays(); }
  void paint_interaction_overlays(gui::paint::PaintPlan& out) override { controller_->paint_interaction_overlays(out); }
  bool close_requested() override { return controller_->close_requested(); }
  const gui::paint::PaintPlan* painted_plan() const override { return &plan_; }
  // The adapter is its own input port, so this never returns null.
  input::WindowInputPort* input() override { return this; }

  // ---- Input ----------------------------------------------------------------

  RuntimeOutcome pointer_moved(float x, float y) override { return controller_->dispatch_pointer_moved(x, y); }
  RuntimeOutcome pointer_press(float x, float y, std::uint8_t button, input::PackedModifiers modifiers) override {
    return controller_->dispatch_pointer_press(x, y, button, unpack(modifiers));
  }
  RuntimeOutcome pointer_release(float x, float y, std::uint8_t button, input::PackedModifiers modifiers) override {
    return controller_->dispatch_pointer_release(x, y, button, unpack(modifiers));
  }
  RuntimeOutcome modifiers_changed(input::ModifierBytes m) override { return controller_->dispatch_modifiers_changed(m); }
  RuntimeOutcome wheel(float x, float y, float dx, float dy, input::ModifierBytes m, bool rebuild_now) override {
    return controller_->dispatch_wheel(x, y, dx, dy, m, rebuild_now);
  }
  RuntimeOutcome text_edit(gui::widget::TextEditCommand command) override {
    return controller_->dispatch_text_input(std::move(command));
  }
  RuntimeOutcome character(char32_t code_point) override {
    runtime::controller::RuntimeInput record;
    record.kind = runtime::controller::InputKind::Character;
    record.code_point = code_point;
    // Characters travel as a generic runtime input record. Whether it was handled decides what
    // collect_outcome reports.
    return controller_->collect_outcome(controller_->dispatch_runtime_event(record).handled);
  }
  RuntimeOutcome navigation_key(gui::widget::NavigationKey code) override {
    return controller_->dispatch_key_event(code);
  }
  RuntimeOutcome shortcut_key(input::KeyBinding key, gui::widget::NavigationKey code) override {
    // A popup routes the key only through navigation dispatch and ignores the binding. Other
    // windows try the shortcut binding with 0 as the last argument. In both cases only whether a
    // target was found reaches collect_outcome.
    const auto step = controller_->is_popup() ? controller_->dispatch_navigation_key(code)
                                              : controller_->dispatch_shortcut_key(key, code, 0);
    return controller_->collect_outcome(step.found);
  }
  std::optional<std::string> focused_text_value() override { return controller_->focused_text_value(); }
  bool focus_exposes_text() const override { return runtime::controller::focus_exposes_text(controller_->window()); }
  std::optional<std::uint64_t> focused_node() const override { return controller_->window().focused; }
  std::uint8_t resolve_cursor(float x, float y) override { return controller_->resolve_cursor_icon(x, y); }
  bool hide_drag_preview() override {
    auto& window = controller_->window();
    // Returns false when no preview is shown, so the caller knows there is nothing to repaint.
    if (!window.drag_preview) return false;
    window.drag_preview.reset();
    // The reset alone does not clear the drawn preview; the redraw mark makes the next frame drop
    // it.
    window.needs_redraw = true;
    return true;
  }
  bool has_external_drag_payload() const override { return controller_->external_drag_payload().has_value(); }
  RuntimeOutcome launch_external_drag(input::ExternalDragLauncher* launcher) override {
    auto& payload = controller_->external_drag_payload();
    // Without a launcher the payload stays pending and no id is used.
    if (!payload || launcher == nullptr) return {};
    // Ids start at 1 and grow by one with each launch, so every drag still in progress has its own
    // id.
    const std::uint64_t id = next_drag_++;
    input::ExternalDragOffer offer{id, payload->paths, payload->label};
    // The request is kept under its id before the launcher starts, so a finish that arrives later
    // can find it. Resetting the payload makes has_external_drag_payload report false from now on.
    drags_.emplace_back(id, std::move(*payload));
    payload.reset();
    launcher->start(std::move(offer));
    return {};
  }
  RuntimeOutcome finish_external_drag(std::uint64_t drag, application::runtime::ExternalDragResult result) override;
  std::optional<std::uint64_t> element_at(float x, float y) const override {
    return runtime::controller::topmost_pointer_target(controller_->window(), x, y);
  }
  RuntimeOutcome file_drop(const application::runtime::NativeFileDropEvent& event) override {
    controller_->drop_files(event);
    return controller_->collect_outcome(false);
  }
  gui::paint::PaintPlan* hover_plan() override { return &plan_; }

  static gui::widget::ModifiersEvent unpack(input::PackedModifiers m) {
    // Each of the three low bytes is one flag, and any nonzero byte means set. For example,
    // 0x00010001 unpacks to {true, false, true}.
    return {(m & 0xffu) != 0, ((m >> 8) & 0xffu) != 0, ((m >> 16) & 0xffu) != 0};
  }

  Controller& controller() { return *controller_; }
  // What the last paint produced, for the scene builder.
  const gui::paint::PaintPlan& paint_plan() const { return plan_; }

 private:
  std::unique_ptr<Controller> controller_;  // on the heap: the shell holds the port by pointer
  gui::paint::PaintPlan plan_;
  // Starts as the main window's key; set_window_key changes it for other windows.
  std::string window_key_{runtime::controller::kMainWindowKey};
  // Drags handed to the launcher, until they end.
  std::vector<std::pair<std::uint64_t, application::runtime::ExternalDragRequest<Msg>>> drags_;
  std::uint64_t next_drag_ = 1;
};

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::finish_external_drag(std::uint64_t drag,
                                                                       application::runtime::ExternalDragResult result) {
  // An unknown id, or one already finished, returns an empty outcome without reaching the
  // controller, so a repeated finish is ignored.
  const auto it = std::find_if(drags_.begin(), drags_.end(), [drag](const auto& d) { return d.first == drag; });
  if (it == drags_.end()) return {};
  auto request = std::move(it->second);
  // The entry is erased before the controller runs, so each launched drag is finished at most
  // once.
  drags_.erase(it);
  const runtime::controller::ExecutionOutcome fresh =
      controller_->finish_external_drag(std::move(request), std::move(result));
  // The fresh outcome is merged into the window's outcome first, so that collect_outcome reports
  // the drag's effects along with anything else pending.
  runtime::controller::merge_execution_outcome(controller_->window().outcome, fresh);
  return controller_->collect_outcome(false);
}

// Builds the main window's controller over the runtime record with the
// application's update and view.
template <class State, class Msg>
MainControllerFactory<State, Msg> main_controller_factory(runtime::controller::AppFunctions<State, Msg> app) {
  // Each call to the factory builds a new controller and adapter. The app functions are moved into
  // the lambda once and passed to every controller it builds.
  return [app = std::move(app)](application::runtime::AppRuntime<State, Msg>& rt, float width, float height,
                                bool debug_layout) -> std::unique_ptr<WindowControllerPort> {
    auto controller =
        std::make_unique<runtime::controller::WindowController<State, Msg>>(rt, app, width, height, debug_layout);
    return std::make_unique<ControllerPortAdapter<State, Msg>>(std::move(controller));
  };
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
