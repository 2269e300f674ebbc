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
#include "runtime/controller/cursor.h"
#include "runtime/controller/input_dispatch.h"
#include "runtime/controller/input_record.h"
#include "runtime/controller/pointer_routing.h"
#include "runtime/controller/wheel.h"
#include "runtime/controller/window_controller.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

template <class State, class Msg>
class ControllerPortAdapter final : public WindowControllerPort, public input::WindowInputPort {
 public:
  using Controller = runtime::controller::WindowController<State, Msg>;

  explicit ControllerPortAdapter(std::unique_ptr<Controller> controller) : controller_(std::move(controller)) {}

  // The shell clears the waker's pending mark before it asks for the drain.
  RuntimeOutcome drain() override { return controller_->handle_user_event(nullptr); }
  RuntimeOutcome tick_and_drain(FrameStepRequest request, bool element_ticks) override {
    return controller_->tick_and_drain(request, element_ticks);
  }
  bool resize_viewport(float width, float height) override { return controller_->resize_viewport(width, height); }
  void rebuild_view() override { controller_->rebuild_view(); }
  void paint_frame_display_list() override { controller_->paint_frame_display_list(plan_); }

  // Asked at about-to-wait: would a frame tick be wanted now.
  bool animating() override {
    return controller_->wants_tick(FrameStepRequest{false, true}, controller_->focus_wants_ticks());
  }
  bool has_frame_message() const override { return controller_->has_frame_message(); }
  void cache_tick_wish(bool wish) override { controller_->cache_tick_wish(wish); }
  std::optional<FrameRequest> frame_request() override {
    const std::optional<FrameStepRequest> asked = controller_->frame_request();
    if (!asked) return std::nullopt;
    return FrameRequest{0, 0, static_cast<std::uint8_t>(asked->frames_wanted ? 1 : 0),
                        static_cast<std::uint8_t>(asked->tick_requested ? 1 : 0)};
  }
  bool focus_wants_ticks() const override { return controller_->focus_wants_ticks(); }
  bool pointer_held() const override { return controller_->pointer_held(); }
  bool drag_preview_shown() const override { return controller_->drag_preview_shown(); }
  bool has_interaction_overlays() const override { return controller_->has_interaction_overlays(); }
  bool close_requested() override { return controller_->close_requested(); }
  const gui::paint::PaintPlan* painted_plan() const override { return &plan_; }
  input::WindowInputPort* input() override { return this; }

  // ---- Input ----------------------------------------------------------------

  RuntimeOutcome pointer_moved(float x, float y) override;
  RuntimeOutcome pointer_press(float x, float y, std::uint8_t button, input::PackedModifiers modifiers) override;
  RuntimeOutcome pointer_release(float x, float y, std::uint8_t button, input::PackedModifiers modifiers) override;
  RuntimeOutcome modifiers_changed(input::ModifierBytes modifiers) override;
  RuntimeOutcome wheel(float x, float y, float dx, float dy, input::ModifierBytes modifiers, bool rebuild_now) override {
    const bool taken = runtime::controller::dispatch_wheel(
        *controller_, x, y, dx, dy, gui::widget::ModifiersEvent{modifiers.ctrl_or_super, modifiers.shift, modifiers.alt},
        rebuild_now);
    return controller_->collect_outcome(taken);
  }
  RuntimeOutcome text_edit(gui::widget::TextEditCommand command) override {
    return runtime::controller::dispatch_text_input(*controller_, std::move(command), controller_->holds_pending_work());
  }
  RuntimeOutcome character(char32_t code_point) override;
  RuntimeOutcome navigation_key(gui::widget::NavigationKey code) override {
    const auto step = runtime::controller::deliver_navigation_key(*controller_, code);
    return controller_->collect_outcome(step.found);
  }
  RuntimeOutcome shortcut_key(input::KeyBinding key, gui::widget::NavigationKey code) override {
    const auto step = controller_->is_popup() ? runtime::controller::dispatch_navigation_key(*controller_, code)
                                              : runtime::controller::dispatch_shortcut_key(*controller_, key, code, 0);
    return controller_->collect_outcome(step.found);
  }
  std::optional<std::string> focused_text_value() override {
    return runtime::controller::focused_text_value(controller_->window());
  }
  bool focus_exposes_text() const override { return runtime::controller::focus_exposes_text(controller_->window()); }
  std::optional<std::uint64_t> focused_node() const override { return controller_->window().focused; }
  std::uint8_t resolve_cursor(float x, float y) override {
    return runtime::controller::resolve_cursor_icon(controller_->window(), x, y);
  }
  bool hide_drag_preview() override {
    auto& window = controller_->window();
    if (!window.drag_preview) return false;
    window.drag_preview.reset();
    window.needs_redraw = true;
    return true;
  }
  bool has_external_drag_payload() const override { return controller_->external_drag_payload().has_value(); }
  RuntimeOutcome launch_external_drag(input::ExternalDragLauncher* launcher) override {
    auto& payload = controller_->external_drag_payload();
    if (!payload || launcher == nullptr) return {};
    const std::uint64_t id = next_drag_++;
    input::ExternalDragOffer offer{id, payload->paths, payload->label};
    drags_.emplace_back(id, std::move(*payload));
    payload.reset();
    launcher->start(std::move(offer));
    return {};
  }
  RuntimeOutcome finish_external_drag(std::uint64_t drag, application::runtime::ExternalDragResult result) override;
  gui::paint::PaintPlan* hover_plan() override { return &plan_; }

  Controller& controller() { return *controller_; }
  // What the last paint produced, for the scene builder.
  const gui::paint::PaintPlan& paint_plan() const { return plan_; }

 private:
  std::unique_ptr<Controller> controller_;  // on the heap: the shell holds the port by pointer
  gui::paint::PaintPlan plan_;
  // Drags handed to the launcher, until they end.
  std::vector<std::pair<std::uint64_t, application::runtime::ExternalDragRequest<Msg>>> drags_;
  std::uint64_t next_drag_ = 1;
};

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::pointer_press(float x, float y, std::uint8_t button,
                                                                input::PackedModifiers modifiers) {
  namespace ctl = runtime::controller;
  auto& window = controller_->window();
  const auto now = std::chrono::steady_clock::now();
  const ctl::RuntimeInput record = ctl::detect_double_click(window.previous_press, now, x, y, button, modifiers);
  window.previous_press = ctl::PreviousPress{now, x, y, button};
  const gui::widget::ModifiersEvent m{record.ctrl_or_super != 0, record.shift != 0, record.alt != 0};
  const ctl::PointerResult r = record.kind == ctl::InputKind::DoublePress
                                   ? ctl::pointer_double_press(*controller_, x, y, button, m)
                                   : ctl::pointer_press(*controller_, x, y, button, m);
  return controller_->collect_outcome(r.handled);
}

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::pointer_release(float x, float y, std::uint8_t button,
                                                                  input::PackedModifiers modifiers) {
  namespace ctl = runtime::controller;
  const gui::widget::ModifiersEvent m{(modifiers & 0xffu) != 0, ((modifiers >> 8) & 0xffu) != 0,
                                      ((modifiers >> 16) & 0xffu) != 0};
  const ctl::PointerResult r = ctl::pointer_release(*controller_, x, y, button, m);
  return controller_->collect_outcome(r.handled);
}

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::pointer_moved(float x, float y) {
  (void)x;
  (void)y;
  return controller_->collect_outcome(false);
}

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::modifiers_changed(input::ModifierBytes modifiers) {
  (void)modifiers;
  return controller_->collect_outcome(false);
}

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::character(char32_t code_point) {
  auto& window = controller_->window();
  bool handled = false;
  if (window.focused) {
    handled = controller_->deliver_widget_event(*window.focused, gui::widget::CharacterEvent{code_point}, true) !=
              runtime::controller::DeliveryResult::NotDelivered;
  }
  return controller_->collect_outcome(handled);
}

template <class State, class Msg>
RuntimeOutcome ControllerPortAdapter<State, Msg>::finish_external_drag(std::uint64_t drag,
                                                                       application::runtime::ExternalDragResult result) {
  const auto it = std::find_if(drags_.begin(), drags_.end(), [drag](const auto& d) { return d.first == drag; });
  if (it == drags_.end()) return {};
  auto request = std::move(it->second);
  drags_.erase(it);
  if (!request.on_finish) return {};
  const runtime::controller::ExecutionOutcome fresh = controller_->apply_message_now(request.on_finish(std::move(result)));
  runtime::controller::merge_execution_outcome(controller_->window().outcome, fresh);
  return controller_->collect_outcome(false);
}

// Builds the main window's controller over the runtime record with the
// application's update and view.
template <class State, class Msg>
MainControllerFactory<State, Msg> main_controller_factory(runtime::controller::AppFunctions<State, Msg> app) {
  return [app = std::move(app)](application::runtime::AppRuntime<State, Msg>& rt, float width, float height,
                                bool debug_layout) -> std::unique_ptr<WindowControllerPort> {
    auto controller =
        std::make_unique<runtime::controller::WindowController<State, Msg>>(rt, app, width, height, debug_layout);
    return std::make_unique<ControllerPortAdapter<State, Msg>>(std::move(controller));
  };
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
