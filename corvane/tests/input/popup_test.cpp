// Popup windows against a recording native window: creation, events,
// closing, the outbox handed to the main window, and the sync of the listed
// popups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/tree/conversion.h"
#include "input_test_support.h"
#include "runtime/controller/popup_window.h"

namespace {

using namespace input_test;
using Strings = std::vector<std::string>;
namespace ev = ctl::popup_event;
using Popup = ctl::PopupWindow<State, Msg>;
using Spec = ctl::PopupSpec<ctl::PopupWindowSettings, Msg>;

// Records the name of each native call, in order, in a caller-owned list, so a test can compare
// the exact sequence of show, hide, front and redraw. It always reports not being in the
// foreground. The two state flags are public so a test can set them directly, as the sync test
// does with `minimised_`.
class FakeNative final : public ctl::PopupNativeWindow {
 public:
  // The list is not owned, so it must outlive the fake. Each test declares it before the popup
  // that holds the fake.
  explicit FakeNative(Strings* calls) : calls_(calls) {}
  void set_visible(bool v) override {
    visible_ = v;
    calls_->push_back(v ? "show" : "hide");
  }
  bool visible() const override { return visible_; }
  bool minimised() const override { return minimised_; }
  bool foreground() const override { return false; }
  void bring_to_foreground() override { calls_->push_back("front"); }
  void request_redraw() override { calls_->push_back("redraw"); }
  // Starts visible, so a sync that hides the popup records exactly one "hide".
  bool visible_ = true;
  bool minimised_ = false;

 private:
  Strings* calls_;
};

// A popup tree: one probe whose moves map to a message.
std::shared_ptr<const ctl::ViewNode> popup_tree(const Log& log, std::string name = "p") {
  // The single probe has id 1 and maps pointer moves to a message. A move therefore yields exactly
  // one message, and the log shows entries prefixed with `name`, such as "p:press".
  std::vector<el::Element> children;
  children.push_back(probe(log, {.name = std::move(name), .id = 1, .message_on_move = true}));
  return std::make_shared<const ctl::ViewNode>(
      corvane::gui::tree::build_element_tree(el::column(std::move(children), 0.0f)));
}

// The key is what the sync matches a popup by. Leaving `size` empty leaves the inner size unset,
// which the creation test expects to give a 1280 x 720 viewport.
Spec spec_of(const Log& log, std::string key, std::optional<ctl::LogicalSize> size = std::nullopt) {
  Spec spec;
  spec.settings.inner_size = size;
  spec.key = std::move(key);
  spec.tree = popup_tree(log);
  return spec;
}

TEST(PopupCreation, SizeDebugFlagAndFonts) {
  const Log log = std::make_shared<Strings>();
  struct Case {
    const char* name;
    std::optional<ctl::LogicalSize> inner_size;
    ctl::LogicalSize viewport;
  };
  // Per the expectations, 0.5 and 0 are each raised to 1, so the viewport's far corner is (1, 1).
  // A given size is used unchanged.
  const Case cases[] = {
      {"no inner size", std::nullopt, {1280, 720}},
      {"0.5 x 0 becomes 1 x 1", ctl::LogicalSize{0.5f, 0.0f}, {1, 1}},
      {"given size", ctl::LogicalSize{300, 200}, {300, 200}},
  };
  ctl::PopupWindowSettings main_settings;
  main_settings.debug_layout = true;
  main_settings.font_files = {"/fonts/main.ttf"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Popup popup = ctl::create_popup_runtime<State, Msg>(spec_of(log, "k", c.inner_size), main_settings);
    // Only the far corner is checked, against the expected width and height.
    const Rect v = popup.controller->window().viewport;
    EXPECT_EQ(v.x1, c.viewport.width);
    EXPECT_EQ(v.y1, c.viewport.height);
    EXPECT_TRUE(popup.visible);
    EXPECT_EQ(popup.key, "k");
    EXPECT_TRUE(popup.settings.debug_layout);  // the main window's flag
    // The inherited debug flag also switches the controller's layout to the debug-layout preset.
    EXPECT_TRUE(popup.controller->window().layout_options == ctl::LayoutOptions::debug_layout());
    EXPECT_EQ(popup.settings.font_files, main_settings.font_files);
  }
  // A spec that names its own font files keeps them rather than taking the main window's.
  Spec own = spec_of(log, "own");
  own.settings.font_files = {"/fonts/own.ttf"};
  const Popup popup = ctl::create_popup_runtime<State, Msg>(std::move(own), main_settings);
  EXPECT_EQ(popup.settings.font_files, (std::vector<std::filesystem::path>{"/fonts/own.ttf"}));
}

TEST(PopupEvents, ClosingHandsOverTheCloseMessageOnce) {
  const Log log = std::make_shared<Strings>();
  Popup without = ctl::create_popup_runtime<State, Msg>(spec_of(log, "a"), ctl::PopupWindowSettings{});
  // Without a close message, a close request still closes the popup but hands over nothing.
  auto r = ctl::handle_popup_window_event(without, ev::CloseRequested{});
  EXPECT_TRUE(r.close);
  EXPECT_TRUE(r.messages.empty());

  Spec spec = spec_of(log, "b");
  spec.close_message = Msg{9};
  Popup with = ctl::create_popup_runtime<State, Msg>(std::move(spec), ctl::PopupWindowSettings{});
  r = ctl::handle_popup_window_event(with, ev::CloseRequested{});
  EXPECT_TRUE(r.close);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].value, 9);
  // A second close request on the same popup yields no message, so the close message is handed
  // over only once.
  EXPECT_TRUE(ctl::handle_popup_window_event(with, ev::CloseRequested{}).messages.empty());
}

TEST(PopupEvents, PointerInputBeforeTheFirstMoveIsIgnored) {
  const Log log = std::make_shared<Strings>();
  Popup popup = ctl::create_popup_runtime<State, Msg>(spec_of(log, "k", ctl::LogicalSize{300, 200}), {});
  log->clear();
  // Until a pointer move gives a position, presses, releases and wheel steps reach no node and ask
  // for no frame.
  for (const ctl::PopupWindowEvent& e :
       {ctl::PopupWindowEvent{ev::MouseButton{true, 0}}, ctl::PopupWindowEvent{ev::MouseButton{false, 0}},
        ctl::PopupWindowEvent{ev::Wheel{true, 0, -1}}}) {
    const auto r = ctl::handle_popup_window_event(popup, e);
    EXPECT_FALSE(r.effects.wants_frame());
  }
  EXPECT_TRUE(log->empty());
  // No node was recorded as pressed, so a later release has nothing to finish.
  EXPECT_EQ(popup.controller->window().pressed, std::nullopt);

  ctl::handle_popup_window_event(popup, ev::PointerMoved{10, 20});
  log->clear();
  // Back and forward buttons are not handled; the left button is.
  ctl::handle_popup_window_event(popup, ev::MouseButton{true, 3});
  EXPECT_TRUE(log->empty());
  const auto pressed = ctl::handle_popup_window_event(popup, ev::MouseButton{true, 0});
  EXPECT_TRUE(pressed.effects.routed);
  EXPECT_EQ(*log, (Strings{"p:press"}));
  // Leaving the window drops the pointer position, so the release after it is ignored like the
  // ones before the first move.
  ctl::handle_popup_window_event(popup, ev::PointerLeft{});
  log->clear();
  ctl::handle_popup_window_event(popup, ev::MouseButton{false, 0});
  EXPECT_TRUE(log->empty());  // the position is forgotten again
}

TEST(PopupEvents, AMinimisedWindowRecordsNoResize) {
  const Log log = std::make_shared<Strings>();
  Strings calls;
  Popup popup = ctl::create_popup_runtime<State, Msg>(spec_of(log, "k"), {});
  // The native window is swapped for the fake only after creation, so only calls made from here on
  // are recorded.
  popup.native = std::make_unique<FakeNative>(&calls);
  // A zero width is taken as minimised: no resize is kept and no redraw is asked for.
  ctl::handle_popup_window_event(popup, ev::Resized{0, 300});
  EXPECT_EQ(popup.pending_resize, std::nullopt);
  EXPECT_TRUE(calls.empty());
  ctl::handle_popup_window_event(popup, ev::Resized{640, 360});
  // Resizes that arrive while one is pending replace it, so only the latest extent, 800 x 600,
  // remains.
  ctl::handle_popup_window_event(popup, ev::Resized{800, 600});
  EXPECT_EQ(popup.pending_resize, (ctl::PhysicalExtent{800, 600}));
  EXPECT_EQ(calls, (Strings{"redraw"}));  // once while one is pending
  // The redraw presents the frame and clears the pending flag, so the next resize will ask for a
  // redraw again.
  EXPECT_TRUE(ctl::handle_popup_window_event(popup, ev::RedrawRequested{}).present);
  EXPECT_FALSE(popup.redraw_pending);
}

TEST(PopupEvents, WidgetMessagesWaitInTheOutboxUntilTheMainWindowAppliesThem) {
  // The main window's state counts the messages its update has applied.
  Window main(column_of({{.name = "m", .id = 1}}));
  const Log log = std::make_shared<Strings>();
  Popup popup = ctl::create_popup_runtime<State, Msg>(spec_of(log, "k", ctl::LogicalSize{300, 200}), {});
  const auto moved = ctl::handle_popup_window_event(popup, ev::PointerMoved{10, 20});
  ASSERT_EQ(moved.messages.size(), 1u);  // the probe's move message
  // The popup keeps nothing in its view's outbox once the messages are returned; the caller now
  // holds them.
  EXPECT_TRUE(popup.controller->popup_view()->outbox.empty());
  EXPECT_EQ(main.state().messages, 0);  // the popup never runs the update
  // The returned messages are applied to the main controller, and the outcome counts one applied.
  const ctl::ExecutionOutcome applied = ctl::apply_popup_messages(main.controller, moved.messages);
  EXPECT_EQ(applied.messages_applied, 1u);
  EXPECT_EQ(main.state().messages, 1);
}

TEST(PopupEvents, MainlyVerticalWheelStepsOverAScrollRegionWaitForTheFrame) {
  const Log log = std::make_shared<Strings>();
  Popup popup = ctl::create_popup_runtime<State, Msg>(spec_of(log, "k", ctl::LogicalSize{300, 200}), {});
  // The region covers the whole 300 x 200 viewport, so every step below lands over it.
  popup.scroll_regions.push_back({Rect{0, 0, 300, 200}, true});
  popup.scale_factor = 2.0;
  ctl::handle_popup_window_event(popup, ev::PointerMoved{10, 20});
  ctl::handle_popup_window_event(popup, ev::Wheel{true, 0, -1});
  // Traced from the expected values: the line step of -1 adds 40, and the pixel step (2, -20) at
  // scale 2 adds (-1, 10). The pending step accumulates to (-1, 50), with each step's sign
  // reversed.
  ctl::handle_popup_window_event(popup, ev::Wheel{false, 2, -20});
  ASSERT_TRUE(popup.pending_wheel.has_value());
  EXPECT_EQ(popup.pending_wheel->dx, -1.0f);          // pixels divided by the scale
  EXPECT_EQ(popup.pending_wheel->dy, 40.0f + 10.0f);  // a line is 40 px
}

TEST(PopupEvents, ModifiersAndKeysReachTheHoveredAndFocusedNodes) {
  const Log log = std::make_shared<Strings>();
  Popup popup = ctl::create_popup_runtime<State, Msg>(spec_of(log, "k", ctl::LogicalSize{300, 200}), {});
  ctl::handle_popup_window_event(popup, ev::PointerMoved{10, 20});
  log->clear();
  // The second flag is shift, as the next check shows. The change reaches the hovered probe, which
  // logs "p:modifiers".
  const auto modified = ctl::handle_popup_window_event(popup, ev::ModifiersChanged{{false, true, false}});
  EXPECT_TRUE(modified.effects.routed);
  EXPECT_TRUE(popup.modifiers.shift);
  // Nothing is focused: the key and the edit command go nowhere.
  const auto key = ctl::handle_popup_window_event(popup, ev::Key{std::nullopt, wg::NavigationKey::Enter});
  EXPECT_FALSE(key.effects.routed);
  EXPECT_EQ(popup.controller->window().shortcut_state, 2u);
  const auto edit = ctl::handle_popup_window_event(popup, ev::Key{wg::TextEditCommand{}, wg::NavigationKey::None});
  EXPECT_FALSE(edit.effects.routed);
  EXPECT_EQ(*log, (Strings{"p:modifiers"}));
}

// The sync matches specs to popups by key. A key that is missing from the list hides its popup but
// keeps it. When the key returns, the popup is shown, raised, redrawn and given the new tree and
// close message.
TEST(PopupSync, HiddenPopupsAreShownAgainWithNewContent) {
  const Log log = std::make_shared<Strings>();
  Strings calls;
  std::vector<Popup> popups;
  // The sync calls this only to attach a native window to a popup it creates; here it installs a
  // recording fake.
  const auto open = [&calls](Popup& p) { p.native = std::make_unique<FakeNative>(&calls); };
  std::vector<Spec> specs;
  specs.push_back(spec_of(log, "settings"));
  ctl::sync_popup_windows<State, Msg>(popups, std::move(specs), {}, open);
  ASSERT_EQ(popups.size(), 1u);
  ASSERT_NE(popups[0].native, nullptr);

  // An empty spec list hides the "settings" popup.
  ctl::sync_popup_windows<State, Msg>(popups, {}, {}, open);
  ASSERT_EQ(popups.size(), 1u);  // hidden, not destroyed
  EXPECT_FALSE(popups[0].visible);
  EXPECT_EQ(calls, (Strings{"hide"}));

  calls.clear();
  Spec again = spec_of(log, "settings");
  // The renewed tree names its probe "renewed", so the log shows whether the new content answers
  // events.
  again.tree = popup_tree(log, "renewed");
  again.close_message = Msg{4};
  specs.clear();
  specs.push_back(std::move(again));
  ctl::sync_popup_windows<State, Msg>(popups, std::move(specs), {}, open);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(popups[0].visible);
  EXPECT_EQ(calls, (Strings{"show", "front", "redraw"}));
  EXPECT_EQ(popups[0].close_message->value, 4);
  log->clear();
  ctl::handle_popup_window_event(popups[0], ev::PointerMoved{10, 20});
  EXPECT_EQ(*log, (Strings{"renewed:move@10,20"}));

  // A minimised popup is shown but not brought to the front.
  static_cast<FakeNative&>(*popups[0].native).minimised_ = true;
  // Cleared as a presented frame would clear it. Otherwise a redraw still counted as pending would
  // keep the next sync's "redraw" out of the list.
  popups[0].redraw_pending = false;
  calls.clear();
  specs.clear();
  specs.push_back(spec_of(log, "settings"));
  ctl::sync_popup_windows<State, Msg>(popups, std::move(specs), {}, open);
  // Because the window reports itself minimised, "front" is left out.
  EXPECT_EQ(calls, (Strings{"show", "redraw"}));
}

}  // namespace
