// Popup windows kept in step with the application's popups hook, their
// events and the messages their widgets produce, over a recording window
// system.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../shell/shell_fakes.h"
#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui/tree/conversion.h"
#include "gui_runtime/native_plume/generic_runtime/popups.h"

namespace {

namespace rt = corvane::application::runtime;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace in = gr::input;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using shell_test::FakeGpu;
using shell_test::FakeLoop;
using shell_test::Journal;

// A value of 0 also empties the popup requests in update.
struct Msg {
  int value = 0;  // 0 closes the settings popup
};
// close_message and inner_size are passed through to the request only when set.
struct PopupSpec {
  std::string key;
  std::optional<int> close_message;
  std::optional<gr::LogicalPair> inner_size;
};
// popups drives the hook, applied records every message update receives, and hook_calls counts
// hook invocations.
struct State {
  std::vector<PopupSpec> popups;
  std::vector<int> applied;
  int hook_calls = 0;
};

// A widget 100 by 30 that can take focus, so a click on it moves focus to it.
class Focusable final : public wg::WidgetBase<Focusable> {
 public:
  Focusable() {
    header_.size.natural_size = {100, 30};
    header_.size.min_size = {100, 30};
    header_.focus_mode = static_cast<std::uint8_t>(wg::FocusMode::Focusable);
  }
};

// The explicit id of the scroll list, used to read and set its scroll offset.
constexpr std::uint64_t kPopupList = 6;

// A focusable widget (id 5) over a list of ten rows shown 60 high (id 6).
std::shared_ptr<const corvane::gui::tree::ViewNode> popup_tree() {
  el::Element e = el::wrap_widget_element(std::nullopt, std::make_unique<Focusable>(), {});
  // An explicit id makes the focused node predictable: the focus tests expect 5.
  e.numeric_id = 5;
  e.explicit_id = true;
  std::vector<el::Element> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(el::wrap_widget_element(std::nullopt, std::make_unique<Focusable>(), {}));
  el::Element list = el::scroll(el::column(std::move(rows), 0.0f));
  list.numeric_id = kPopupList;
  list.explicit_id = true;
  list.height = el::Length::fixed(60.0f);
  std::vector<el::Element> children;
  children.push_back(std::move(e));
  children.push_back(std::move(list));
  return std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree(el::column(std::move(children), 0.0f)));
}

// Messages are appended in arrival order; 0 clears the requests, so the next sync asks for no
// popup.
void update(State& s, Msg m, rt::UpdateContext<Msg>&) {
  s.applied.push_back(m.value);
  if (m.value == 0) s.popups.clear();
}
el::Element view(State&) { return el::column({}, 0.0f); }

// One request per spec in spec order, duplicates kept, each with a freshly built tree.
std::vector<gr::PopupRequest<Msg>> popups_hook(State& s) {
  ++s.hook_calls;
  std::vector<gr::PopupRequest<Msg>> list;
  for (const PopupSpec& p : s.popups) {
    gr::PopupRequest<Msg> r;
    r.key = p.key;
    if (p.close_message) r.close_message = Msg{*p.close_message};
    r.options.settings.title = "settings";
    r.options.settings.inner_size = p.inner_size;
    r.view = popup_tree();
    list.push_back(std::move(r));
  }
  return list;
}

// A fake popup window with a fixed 480 by 360 inner size and scale 1 that journals show, hide and
// front calls with its handle.
class PopupWindow final : public gr::NativeWindowPort {
 public:
  PopupWindow(gr::NativeWindowHandle h, Journal& journal) : handle_(h), journal_(journal) {}
  gr::NativeWindowHandle handle() const override { return handle_; }
  void request_redraw() override {}
  // Any requested size is granted unchanged.
  std::optional<gr::PhysicalSize> request_inner_size(gr::PhysicalSize s) override { return s; }
  gr::PhysicalSize inner_size() const override { return {480, 360}; }
  double scale_factor() const override { return 1.0; }
  void set_visible(bool v) override {
    visible = v;
    journal_.calls.push_back(fmt::format("{} {}", v ? "show" : "hide", handle_));
  }
  // The main window's outer rectangle used for centring popups: origin (100, 50), size 960 by 540.
  std::optional<gr::PhysicalRect> outer_rect() const override { return gr::PhysicalRect{100, 50, {960, 540}}; }
  void bring_to_front() override { journal_.calls.push_back(fmt::format("front {}", handle_)); }
  bool visible = false;

 private:
  gr::NativeWindowHandle handle_;
  Journal& journal_;
};

// Records the attributes of each created window and hands out handles from 100 upward; render
// surfaces are FakeGpu objects of the requested size.
class PopupSystem final : public gr::WindowSystem {
 public:
  explicit PopupSystem(Journal& journal) : journal_(journal) {}
  std::expected<std::unique_ptr<gr::NativeWindowPort>, std::string> create_window(
      const gr::WindowAttributes& a) override {
    attributes.push_back(a);
    journal_.calls.push_back("create_window");
    return std::make_unique<PopupWindow>(next_handle_++, journal_);
  }
  std::expected<void, std::string> create_kiln_surface(gr::NativeWindowPort&) override { return {}; }
  bool select_render_device(gr::NativeWindowPort&) override { return true; }
  std::vector<gr::PresentMode> supported_present_modes(gr::NativeWindowPort&) override { return {}; }
  std::expected<std::unique_ptr<gr::GpuBackend>, std::string> create_render_surface(gr::NativeWindowPort&,
                                                                                  gr::PhysicalSize size,
                                                                                  gr::PresentMode) override {
    return std::make_unique<FakeGpu>(journal_, size);
  }
  std::expected<void, std::string> create_renderer(gr::NativeWindowPort&, gr::GpuBackend&) override { return {}; }

  std::vector<gr::WindowAttributes> attributes;

 private:
  Journal& journal_;
  // Starts at 100, apart from the main window's 1 and the unknown 999 used in
  // EventsOfAnUnknownWindowAreDropped.
  gr::NativeWindowHandle next_handle_ = 100;
};

using Popups = gr::PopupWindows<State, Msg>;
using Adapter = gr::ControllerPortAdapter<State, Msg>;

struct PopupRig {
  PopupRig() {
    // Held in an optional so the destructor can shut it down explicitly after the windows are
    // gone.
    runtime.emplace(rt::build_app_runtime(State{}, rt::RuntimeOptions<State, Msg>{}));
    auto port = gr::main_controller_factory<State, Msg>({update, view})(*runtime, 960, 540, false);
    main = std::make_unique<gr::GenericRuntimeWindow>(gr::NativeWindowOptions{}, std::move(port), loop.clock);
    main->window = std::make_unique<PopupWindow>(1, journal);
    main->window_id = 1;
    // Installs the popup stage on the main window with the hook; the next line reads it back as
    // its concrete type to reach sync and popups().
    gr::install_popups<State, Msg>(*main, popups_hook);
    popups = static_cast<Popups*>(main->stages.popups.get());
    // The callback runs for each popup window created and records its initial viewport size, read
    // in the sizing test.
    popups->attach(gr::PopupEnvironment{&system, &loop, [this](gr::GenericRuntimeWindow& w) {
                                          auto& c = static_cast<Adapter&>(*w.controller).controller();
                                          const auto& v = c.window().viewport;
                                          created_viewports.push_back({v.width(), v.height()});
                                        }});
  }
  // The main window is released first, then the runtime is shut down.
  ~PopupRig() {
    main.reset();
    runtime->shutdown();
  }
  State& state() { return runtime->state; }
  const gr::PopupRecord<State, Msg>& popup(std::size_t i = 0) const { return popups->popups().at(i); }
  // Assumes the popup has a window id; dereferencing an empty one is undefined.
  gr::NativeWindowHandle popup_handle(std::size_t i = 0) const { return *popup(i).window->window_id; }
  // Popup events enter through the main window with the popup's handle, as the real event loop
  // would deliver them.
  void send_to_popup(gr::WindowEvent e, std::size_t i = 0) {
    gr::handle_window_event(*main, loop, popup_handle(i), e);
  }
  std::optional<std::uint64_t> popup_focus(std::size_t i = 0) const {
    return popup(i).controller->controller().window().focused;
  }

  // Declared before system, which takes a reference to it at construction.
  Journal journal;
  FakeLoop loop;
  PopupSystem system{journal};
  std::optional<rt::AppRuntime<State, Msg>> runtime;
  std::unique_ptr<gr::GenericRuntimeWindow> main;
  Popups* popups = nullptr;
  std::vector<gr::LogicalPair> created_viewports;
};

// Two requests with key "settings" yield one popup and one created window, and the later request's
// close message (2) wins.
TEST(PopupWindows, ADuplicateKeyMakesOnePopupShownWithTheSecondRequest) {
  PopupRig rig;
  rig.state().popups = {{"settings", 1, {}}, {"settings", 2, {}}};
  rig.popups->sync();
  ASSERT_EQ(rig.popups->popups().size(), 1u);
  EXPECT_EQ(rig.system.attributes.size(), 1u);
  ASSERT_TRUE(rig.popup().close_message.has_value());
  EXPECT_EQ(rig.popup().close_message->value, 2);
  // A popup window: undecorated, transient for the main window, shown at once.
  const gr::WindowAttributes& a = rig.system.attributes[0];
  EXPECT_TRUE(a.popup);
  EXPECT_FALSE(a.decorations);
  EXPECT_EQ(a.owner, std::optional<gr::NativeWindowHandle>(1));
  EXPECT_TRUE(static_cast<PopupWindow&>(*rig.popup().window->window).visible);
}

// Centring, worked: (100 + (960 - 480) / 2, 50 + (540 - 360) / 2) = (340, 140); for 200 by 100 it
// is (100 + 380, 50 + 220) = (480, 270).
TEST(PopupWindows, WithoutAnInnerSizeTheViewportIs1280x720AndThePopupIsCentredAs480x360) {
  PopupRig rig;
  rig.state().popups = {{"settings", std::nullopt, {}}, {"sized", std::nullopt, gr::LogicalPair{200, 100}}};
  rig.popups->sync();
  ASSERT_EQ(rig.created_viewports.size(), 2u);
  EXPECT_EQ(rig.created_viewports[0], (gr::LogicalPair{1280, 720}));
  EXPECT_EQ(rig.created_viewports[1], (gr::LogicalPair{200, 100}));
  // The main window's outer rectangle is (100, 50) 960 x 540.
  EXPECT_EQ(rig.system.attributes[0].position, (gr::LogicalPair{340, 140}));
  EXPECT_EQ(rig.system.attributes[1].position, (gr::LogicalPair{480, 270}));
}

// The popup's focus and scroll offset must survive being hidden and shown again.
TEST(PopupWindows, HiddenAndShownAgainThePopupKeepsItsState) {
  PopupRig rig;
  rig.state().popups = {{"settings", 1, {}}};
  rig.popups->sync();
  const gr::NativeWindowHandle handle = rig.popup_handle();
  // Input before the first pointer move is ignored; then a click focuses.
  rig.send_to_popup({in::MouseButton{true, 0}});
  EXPECT_EQ(rig.popup_focus(), std::nullopt);
  rig.send_to_popup({in::PointerMoved{10, 10}});
  rig.send_to_popup({in::MouseButton{true, 0}});
  rig.send_to_popup({in::MouseButton{false, 0}});
  EXPECT_EQ(rig.popup_focus(), std::optional<std::uint64_t>(5));
  auto& popup_controller = rig.popup().controller->controller();
  const auto offset = [&] {
    return corvane::gui::layout_core::engine::scroll_offset_of(popup_controller.window().scroll_offsets, kPopupList).y;
  };
  // 45 is within the list's range of 0 to 240.
  popup_controller.set_scroll_offset(kPopupList, 0.0f, 45.0f);
  ASSERT_EQ(offset(), 45.0f);

  // With no request left the popup is hidden, not destroyed: only one hide call is journaled.
  rig.state().popups.clear();
  rig.journal.calls.clear();
  rig.popups->sync();
  ASSERT_EQ(rig.popups->popups().size(), 1u);
  EXPECT_FALSE(rig.popup().visible);
  EXPECT_EQ(rig.journal.calls, std::vector<std::string>{fmt::format("hide {}", handle)});

  // Requesting it again shows and raises the same window without creating a new one.
  rig.state().popups = {{"settings", 1, {}}};
  rig.journal.calls.clear();
  rig.popups->sync();
  EXPECT_TRUE(rig.popup().visible);
  EXPECT_EQ(rig.popup_handle(), handle);  // the same window
  EXPECT_EQ(rig.system.attributes.size(), 1u);
  EXPECT_EQ(rig.popup_focus(), std::optional<std::uint64_t>(5));
  EXPECT_EQ(offset(), 45.0f);
  EXPECT_EQ(rig.journal.calls,
            (std::vector<std::string>{fmt::format("show {}", handle), fmt::format("front {}", handle)}));
}

// Without a close message the close removes the popup directly and applies nothing, so the
// still-present request recreates it on the next sync.
TEST(PopupWindows, ClosingWithoutACloseMessageRemovesThePopupUntilTheNextSync) {
  PopupRig rig;
  rig.state().popups = {{"settings", std::nullopt, {}}};
  rig.popups->sync();
  rig.send_to_popup({gr::WindowEvent::CloseRequested{}});
  EXPECT_TRUE(rig.popups->popups().empty());
  EXPECT_TRUE(rig.state().applied.empty());
  rig.popups->sync();  // still requested: created again
  ASSERT_EQ(rig.popups->popups().size(), 1u);
  EXPECT_EQ(rig.system.attributes.size(), 2u);
}

// The close message 0 reaches update, which clears the request, so no second window is created.
TEST(PopupWindows, ACloseMessageClearsTheRequestAndThePopupStaysClosed) {
  PopupRig rig;
  rig.state().popups = {{"settings", 0, {}}};
  rig.popups->sync();
  rig.send_to_popup({gr::WindowEvent::CloseRequested{}});
  EXPECT_EQ(rig.state().applied, std::vector<int>{0});
  EXPECT_TRUE(rig.popups->popups().empty());
  EXPECT_EQ(rig.system.attributes.size(), 1u);
}

// Both queued messages are applied in order (3 then 4) during one event, followed by a single hook
// call, and the outbox is left empty.
TEST(PopupWindows, MessagesOfOneEventAreAppliedInOrderThenOneSync) {
  PopupRig rig;
  rig.state().popups = {{"settings", 0, {}}};
  rig.popups->sync();
  auto& controller = rig.popup().controller->controller();
  corvane::runtime::controller::ExecutionOutcome ignored;
  controller.queue_popup_message(Msg{3}, ignored);
  controller.queue_popup_message(Msg{4}, ignored);
  const int before = rig.state().hook_calls;
  rig.send_to_popup({in::PointerMoved{10, 10}});
  EXPECT_EQ(rig.state().applied, (std::vector<int>{3, 4}));
  EXPECT_EQ(rig.state().hook_calls, before + 1);
  EXPECT_TRUE(controller.popup_view()->outbox.empty());
}

TEST(PopupWindows, EventsOfAnUnknownWindowAreDropped) {
  PopupRig rig;
  rig.state().popups = {{"settings", 1, {}}};
  rig.popups->sync();
  // 999 matches neither the main window nor any popup, so the close is ignored.
  gr::handle_window_event(*rig.main, rig.loop, 999, {gr::WindowEvent::CloseRequested{}});
  EXPECT_EQ(rig.popups->popups().size(), 1u);
  EXPECT_TRUE(rig.state().applied.empty());
}

}  // namespace

namespace {

// Popups are not paced: they tick only when effects are applied to them,
// while their focused element takes text, at most 30 times a second.
TEST(PopupWindows, APopupTicksOnlyForAFocusedTextEntryAtTheCaretRate) {
  // Setting a popup block makes this rig's window a popup.
  gr::NativeWindowOptions options;
  options.settings.popup = gr::PopupSettings{};
  shell_test::Rig rig(options);
  // The clock is moved a full second ahead before the first application of effects.
  rig.loop.advance(std::chrono::seconds(1));
  gr::apply_runtime_effects(*rig.record, rig.loop, {});
  EXPECT_EQ(rig.journal.count("tick"), 0);  // nothing focused takes text

  // Once the focused element takes text, applying effects ticks it.
  rig.controller->focus_ticks = true;
  gr::apply_runtime_effects(*rig.record, rig.loop, {});
  EXPECT_EQ(rig.journal.count("tick"), 1);
  EXPECT_TRUE(rig.controller->last_element_ticks);
  // Worked: 20 ms is below the 1/30 s (about 33.3 ms) gap, so no tick; after 14 ms more, 34 ms
  // have passed and a second tick comes.
  rig.loop.advance(std::chrono::milliseconds(20));
  gr::apply_runtime_effects(*rig.record, rig.loop, {});
  EXPECT_EQ(rig.journal.count("tick"), 1);
  rig.loop.advance(std::chrono::milliseconds(14));
  gr::apply_runtime_effects(*rig.record, rig.loop, {});
  EXPECT_EQ(rig.journal.count("tick"), 2);
}

}  // namespace

namespace {

// Each case checks the popup's initial viewport and that the debug flag and fonts are taken from
// the main window when the request gives none.
TEST(PopupOptions, SizeDebugFlagFontsAndPopupBlock) {
  struct Case {
    const char* name;
    std::optional<gr::LogicalPair> inner_size;
    gr::LogicalPair viewport;
  };
  const Case cases[] = {
      {"no inner size", std::nullopt, {1280, 720}},
      {"0.5 x 0 becomes 1 x 1", gr::LogicalPair{0.5f, 0.0f}, {1, 1}},
      {"given size", gr::LogicalPair{300, 200}, {300, 200}},
  };
  gr::NativeWindowOptions main;
  main.debug_layout = 1;
  main.fonts.font_paths = {"/fonts/main.ttf"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gr::NativeWindowOptions requested;
    requested.settings.inner_size = c.inner_size;
    const gr::NativeWindowOptions popup = gr::popup_window_options(requested, main);
    const gr::LogicalPair viewport = gr::initial_logical_size(popup.settings);
    EXPECT_EQ(viewport.x, c.viewport.x);
    EXPECT_EQ(viewport.y, c.viewport.y);
    EXPECT_EQ(popup.debug_layout, 1);  // the main window's flag
    EXPECT_EQ(popup.fonts.font_paths, main.fonts.font_paths);
    ASSERT_TRUE(popup.settings.popup.has_value());  // a popup block makes it a popup
    EXPECT_TRUE(popup.settings.popup->show_on_create);
  }
  // A request with its own fonts keeps them instead of the main window's.
  gr::NativeWindowOptions own;
  own.fonts.font_paths = {"/fonts/own.ttf"};
  EXPECT_EQ(gr::popup_window_options(own, main).fonts.font_paths,
            (std::vector<std::filesystem::path>{"/fonts/own.ttf"}));
}

}  // namespace
