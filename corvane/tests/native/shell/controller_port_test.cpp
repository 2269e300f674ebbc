// The runtime's window controller behind the shell's controller port.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"

namespace {

namespace rt = corvane::application::runtime;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace el = corvane::gui::element;

// Holds every message that update applied, in arrival order, so the assertions can check posted
// messages and tick messages together.
struct State {
  std::vector<int> applied;
};

// Appends each message unchanged and ignores the context. The order of applied is the order in
// which the runtime routed the messages.
void update(State& s, int m, rt::UpdateContext<int>&) { s.applied.push_back(m); }
// An empty column is enough here, because the assertions concern message routing and frame pacing,
// not layout.
el::Element view(State&) { return el::column({}, 0.0f); }

TEST(ControllerPort, DrainsTicksAndAnswersThroughTheRuntimeController) {
  rt::RuntimeOptions<State, int> options;
  // The tick predicate accepts every frame, so each tick_and_drain call produces the tick message
  // 7 returned below.
  options.tick_predicate = [](State&, rt::FrameStepRequest, bool) { return true; };
  options.tick_message = [] { return 7; };
  // The state always reports frames wanted, and the port later answers animating() with true.
  options.frame_request = [](State&) { return rt::FrameStepRequest{true, false}; };
  auto runtime = rt::build_app_runtime(State{}, std::move(options));
  // The factory builds a controller over the runtime at 640 x 480. The final true is the flag that
  // the layout options report as diagnostics further down.
  auto port = gr::main_controller_factory<State, int>({update, view})(runtime, 640, 480, true);

  runtime.bridge->post_message(1);
  // Draining routes the posted 1 through update and asks for a redraw.
  const gr::RuntimeOutcome drained = port->drain();
  EXPECT_TRUE(drained.routed);
  EXPECT_TRUE(drained.redraw_requested);
  EXPECT_EQ(runtime.state.applied, std::vector<int>{1});

  EXPECT_TRUE(port->animating());
  EXPECT_TRUE(port->has_frame_message());
  // A tick with both frame-step flags set appends 7 after the posted 1, giving {1, 7}.
  port->tick_and_drain({true, true}, false);
  EXPECT_EQ(runtime.state.applied, (std::vector<int>{1, 7}));
  // {0, 0, 1, 0} is the same active request with no rate limit that the frame-pacing cases build
  // as active(0, 0).
  EXPECT_EQ(port->frame_request(), (gr::FrameRequest{0, 0, 1, 0}));
  EXPECT_FALSE(port->pointer_held());
  EXPECT_FALSE(port->drag_preview_shown());
  EXPECT_TRUE(port->close_requested());
  // A width of 640.2 against the 640 the port was built with counts as no change, while 700
  // reports a resize.
  EXPECT_FALSE(port->resize_viewport(640.2f, 480.0f));
  EXPECT_TRUE(port->resize_viewport(700.0f, 480.0f));
  port->paint_frame_display_list();
  // The cast depends on the factory returning a ControllerPortAdapter<State, int> behind the port
  // interface.
  auto& adapter = static_cast<gr::ControllerPortAdapter<State, int>&>(*port);
  EXPECT_TRUE(adapter.controller().window().layout_options.diagnostics);  // the layout-debug flag
  runtime.shutdown();
}

}  // namespace
