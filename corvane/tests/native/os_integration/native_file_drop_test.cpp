// Files dragged from another program over the main window: the window's
// drop events become the application's hover, cancel and drop events, each
// naming the element under the pointer, through the real window controller.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../shell/shell_fakes.h"
#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "../../element_ids.h"

namespace {

namespace rt = corvane::application::runtime;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace fd = corvane::gui_runtime::native_plume::generic_runtime::native_file_drop;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using Kind = rt::NativeFileDropEvent::Kind;
using Position = rt::NativeFileDropEvent::Position;
using std::filesystem::path;

// Messages come only from the hook's tasks; the pads never emit any.
struct Msg {
  int n = 0;
};
// What the hook saw, in order, and how many messages update handled.
struct State {
  std::vector<rt::NativeFileDropEvent> drops;
  int messages = 0;
};

constexpr std::uint64_t kUpper = 11;  // (0, 0) to (200, 30)
constexpr std::uint64_t kLower = 12;  // (0, 40) to (200, 70)

// A fixed 200 by 30 widget, so the column places both pads at known spots.
class Pad final : public wg::WidgetBase<Pad> {
 public:
  Pad() {
    header_.size.natural_size = {200, 30};
    header_.size.min_size = {200, 30};
  }
};

// A mapped widget is a pointer target: what a drop can name.
el::Element pad(std::uint64_t id) {
  // The mapper turns every widget output into nothing.
  auto mapper = wg::make_message_mapper<Msg>([](const wg::WidgetOutput&) -> std::optional<Msg> { return std::nullopt; });
  return corvane_test::with_id(el::wrap_widget_element(std::nullopt, std::make_unique<Pad>(), mapper), id);
}

el::Element view(State&) {
  std::vector<el::Element> children;
  children.push_back(pad(kUpper));
  children.push_back(pad(kLower));
  // Spacing 10 puts the second pad 40 down and leaves a gap where no element is hit.
  return el::column(std::move(children), 10.0f);
}

// Counts messages so the tests can see that the tasks queued by the hook reached update.
void update(State& s, Msg, rt::UpdateContext<Msg>&) { ++s.messages; }

struct DropRig {
  // Builds the app with or without a drop hook, then a 400 by 300 main window around a fake native
  // window with id 7, and paints one frame before any event is sent.
  explicit DropRig(bool with_hook = true) {
    rt::RuntimeOptions<State, Msg> options;
    if (with_hook) {
      // Records every event and queues a message only for Dropped ones, so the message count
      // equals the number of dropped paths.
      options.file_drop = [](State& s, const rt::NativeFileDropEvent& e, std::vector<rt::Task<Msg>>& tasks) {
        s.drops.push_back(e);
        if (e.kind == Kind::Dropped) tasks.push_back(rt::Task<Msg>::message(Msg{1}));
      };
    }
    runtime.emplace(rt::build_app_runtime(State{}, std::move(options)));
    auto port = gr::main_controller_factory<State, Msg>({update, view})(*runtime, 400, 300, false);
    record = std::make_unique<gr::GenericRuntimeWindow>(gr::NativeWindowOptions{}, std::move(port), loop.clock);
    record->window = std::make_unique<shell_test::FakeWindow>(journal);
    record->window_id = 7;
    record->controller->paint_frame_display_list();
  }
  // Shuts the runtime down before its members are destroyed.
  ~DropRig() { runtime->shutdown(); }
  // Events go through the window event handler; the id matches the window_id set in the
  // constructor.
  void send(gr::WindowEvent event) { gr::handle_window_event(*record, loop, 7, event); }
  State& state() { return runtime->state; }

  shell_test::Journal journal;
  shell_test::FakeLoop loop;
  std::optional<rt::AppRuntime<State, Msg>> runtime;
  std::unique_ptr<gr::GenericRuntimeWindow> record;
};

// Builds an expected event. The target is empty outside every element, and the path is empty for a
// cancel.
rt::NativeFileDropEvent event(Kind kind, std::optional<std::uint64_t> target, std::optional<path> p,
                              std::optional<Position> at) {
  rt::NativeFileDropEvent e;
  e.kind = kind;
  e.target = target;
  e.path = std::move(p);
  e.position = at;
  return e;
}

const path kA = "/s/a b.wav";
// A path holding a raw non-ASCII byte must travel unchanged.
const path kB = std::string("/s/\xff.wav");

TEST(NativeFileDrop, HoversFollowTheElementUnderThePointerAndADropGivesOneEventPerPath) {
  DropRig rig;
  rig.send({fd::FileDragMoved{20, 10}});
  EXPECT_TRUE(rig.state().drops.empty());  // nothing before the drag's files arrive
  // Arriving data hovers at the last known position, (20, 10), before any new move, once for each
  // path.
  rig.send({fd::FileDragData{{kA, kB}}});
  rig.send({fd::FileDragMoved{25, 12}});  // same element: no new hovers
  rig.send({fd::FileDragMoved{30, 50}});  // the lower element: every path hovers again
  // The drop carries no position: it uses the last move's (30, 50) and gives one event per path,
  // in the data's order.
  rig.send({fd::FilesDropped{{kA, kB}}});
  const std::vector<rt::NativeFileDropEvent> expected = {
      event(Kind::Hovered, kUpper, kA, Position{20, 10}),  event(Kind::Hovered, kUpper, kB, Position{20, 10}),
      event(Kind::Hovered, kLower, kA, Position{30, 50}),  event(Kind::Hovered, kLower, kB, Position{30, 50}),
      event(Kind::Dropped, kLower, kA, Position{30, 50}),  event(Kind::Dropped, kLower, kB, Position{30, 50}),
  };
  EXPECT_EQ(rig.state().drops, expected);
  // The hook's tasks ran: one message per dropped path.
  EXPECT_EQ(rig.state().messages, 2);
  // A real drop keeps the pointer, unlike the leave or empty drop below.
  EXPECT_TRUE(rig.record->input.pointer.has_value());
}

TEST(NativeFileDrop, LeavingOrDroppingNothingGivesOneCancelAndForgetsThePointer) {
  struct Case {
    const char* name;
    gr::WindowEvent end;
  };
  // An empty drop ends the drag as a cancel, not as a drop of nothing.
  const std::vector<Case> cases = {{"leave", {fd::FileDragLeft{}}}, {"empty drop", {fd::FilesDropped{{}}}}};
  for (const auto& c : cases) {
    DropRig rig;
    rig.send({fd::FileDragMoved{20, 60}});
    rig.send({fd::FileDragData{{kA}}});
    // The cancel names no path but keeps the hovered target and position.
    rig.send(c.end);
    const std::vector<rt::NativeFileDropEvent> expected = {
        event(Kind::Hovered, kLower, kA, Position{20, 60}),
        event(Kind::HoverCancelled, kLower, std::nullopt, Position{20, 60}),
    };
    EXPECT_EQ(rig.state().drops, expected) << c.name;
    EXPECT_FALSE(rig.record->input.pointer.has_value()) << c.name;
    // A later move without new data hovers nothing.
    rig.send({fd::FileDragMoved{20, 10}});
    EXPECT_EQ(rig.state().drops.size(), 2u) << c.name;
  }
}

TEST(NativeFileDrop, OutsideEveryElementTheTargetIsNoneAndWithoutAHookNothingHappens) {
  DropRig rig;
  // (300, 200) is inside the window but below and to the right of both pads.
  rig.send({fd::FileDragMoved{300, 200}});
  // A drop with no earlier data still reports its paths, though no hover came before it.
  rig.send({fd::FilesDropped{{kA}}});
  EXPECT_EQ(rig.state().drops,
            (std::vector<rt::NativeFileDropEvent>{event(Kind::Dropped, std::nullopt, kA, Position{300, 200})}));

  // Without a hook the same events change nothing and queue no task.
  DropRig without(false);
  without.send({fd::FileDragMoved{20, 10}});
  without.send({fd::FileDragData{{kA}}});
  without.send({fd::FilesDropped{{kA}}});
  EXPECT_TRUE(without.state().drops.empty());
  EXPECT_EQ(without.state().messages, 0);
}

// Stands in for the GTK launcher and keeps each offer instead of starting a drag.
class RecordingLauncher final : public gr::input::ExternalDragLauncher {
 public:
  void start(gr::input::ExternalDragOffer offer) override { offers.push_back(std::move(offer)); }
  std::vector<gr::input::ExternalDragOffer> offers;
};

// The window keeps the pointer while a button is held and reports no
// crossing: the drag out starts at the first move past the window's edge.
TEST(GtkExternalDrag, ADragOutStartsWhenTheHeldPointerPassesTheWindowsEdge) {
  DropRig rig;
  auto launcher = std::make_unique<RecordingLauncher>();
  RecordingLauncher* offers = launcher.get();
  // Replacing the launcher stage sends drag-outs to the recorder.
  rig.record->stages.external_drag = std::move(launcher);
  // The port is the adapter built by main_controller_factory, so this cast reaches the controller
  // and its pending payload.
  auto& controller = static_cast<gr::ControllerPortAdapter<State, Msg>&>(*rig.record->controller).controller();

  // Held, but nothing offered: a move outside stays an ordinary move.
  rig.send({gr::input::PointerMoved{20, 10}});
  rig.send({gr::input::MouseButton{true, 0}});
  // x 900 is past the window's width of 400.
  rig.send({gr::input::PointerMoved{900, 10}});
  EXPECT_EQ(rig.record->input.pointer, (std::optional<gr::input::LogicalPoint>{{900, 10}}));
  rig.send({gr::input::MouseButton{false, 0}});

  rt::ExternalDragRequest<Msg> request;
  request.paths = {kA, kB};
  request.label = "2 samples";
  // A pending payload is what turns a held move outside the window into a drag-out.
  controller.external_drag_payload() = std::move(request);
  rig.send({gr::input::PointerMoved{20, 10}});
  rig.send({gr::input::MouseButton{true, 0}});
  rig.send({gr::input::PointerMoved{300, 12}});
  EXPECT_TRUE(offers->offers.empty());  // still inside
  // Crossing the left edge starts the drag with the payload's paths and label.
  rig.send({gr::input::PointerMoved{-3, 12}});
  ASSERT_EQ(offers->offers.size(), 1u);
  EXPECT_EQ(offers->offers[0].paths, (std::vector<path>{kA, kB}));
  EXPECT_EQ(offers->offers[0].label, "2 samples");
  // The offer takes the payload, and the window lets go of the pointer.
  EXPECT_FALSE(controller.external_drag_payload().has_value());
  EXPECT_FALSE(rig.record->input.pointer.has_value());
}

}  // namespace
