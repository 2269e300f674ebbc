// The window controller of the runtime behind the native shell's controller
// port, and the factory `run_app` takes to build the main window's one.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "application/runtime/app_runtime.h"
#include "gui/paint/plan.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/generic_runtime/seams.h"
#include "runtime/controller/window_controller.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

template <class State, class Msg>
class ControllerPortAdapter final : public WindowControllerPort {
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

  Controller& controller() { return *controller_; }
  // What the last paint produced, for the scene builder.
  const gui::paint::PaintPlan& paint_plan() const { return plan_; }

 private:
  std::unique_ptr<Controller> controller_;  // on the heap: the shell holds the port by pointer
  gui::paint::PaintPlan plan_;
};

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
