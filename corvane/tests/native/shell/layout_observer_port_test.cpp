// The layout observer behind the controller port: the main window's keys
// are recorded only while an observer is installed, each painted frame is
// reported under the window's key, and a popup reports the keys its
// builder recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui/tree/conversion.h"
#include "gui/tree/key_record.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "runtime/controller/layout_observer.h"

namespace {

namespace rt = corvane::application::runtime;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace el = corvane::gui::element;
namespace ctl = corvane::runtime::controller;

struct State {};
void update(State&, int, rt::UpdateContext<int>&) {}
el::Element view(State&) {
  el::Element inner = el::column({}, 0.0f);
  inner.numeric_id = 12;
  std::vector<el::Element> children;
  children.push_back(std::move(inner));
  return el::set_element_id(el::column(std::move(children), 0.0f), "panel");
}

struct Seen {
  std::string window;
  std::vector<std::string> keys;
};

TEST(LayoutObserverPort, FramesAreReportedUnderTheWindowKeyWithTheRecordedKeys) {
  std::vector<Seen> seen;
  auto runtime = rt::build_app_runtime(State{}, rt::RuntimeOptions<State, int>{});
  {
    // Without an observer nothing is recorded or reported.
    auto port = gr::main_controller_factory<State, int>({update, view})(runtime, 320, 200, false);
    port->paint_frame_display_list();
    auto& adapter = static_cast<gr::ControllerPortAdapter<State, int>&>(*port);
    EXPECT_TRUE(adapter.controller().key_record().entries.empty());
  }
  ctl::set_layout_observer(ctl::LayoutObserver{[&](const ctl::LaidOutFrame& f) {
    Seen s{std::string(f.window_key), {}};
    for (const auto& e : f.keys.entries) {
      if (f.layout.rect_of(e.id) != nullptr) s.keys.push_back(e.key);
    }
    seen.push_back(std::move(s));
  }, {}});
  auto port = gr::main_controller_factory<State, int>({update, view})(runtime, 320, 200, false);
  port->paint_frame_display_list();

  // A popup over a tree its builder converted with the keys written down.
  auto keys = std::make_shared<corvane::gui::tree::KeyRecord>();
  auto tree = std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree_recorded(el::set_element_id(el::column({}, 0.0f), "popup-root"), *keys));
  auto popup = std::make_unique<gr::ControllerPortAdapter<State, int>>(
      std::make_unique<ctl::WindowController<State, int>>(tree, 200, 100, false, keys));
  popup->set_window_key("settings");
  popup->paint_frame_display_list();
  ctl::set_layout_observer({});

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window, "main");
  EXPECT_EQ(seen[0].keys, (std::vector<std::string>{"panel", "#12"}));
  EXPECT_EQ(seen[1].window, "settings");
  EXPECT_EQ(seen[1].keys, (std::vector<std::string>{"popup-root"}));
  runtime.shutdown();
}

}  // namespace
