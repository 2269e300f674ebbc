// Keys, text and the clipboard through the window's input routing, with the
// runtime's real window controller: a text input and a key recorder in an
// application with a shortcut resolver.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <memory>
#include <string>
#include <vector>

#include "../shell/shell_fakes.h"
#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "widgets/primitives/text_input/widget.h"
#include "../../element_ids.h"

namespace {

namespace rt = corvane::application::runtime;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace in = corvane::gui_runtime::native_plume::generic_runtime::input;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
namespace ti = corvane::widgets::primitives::text_input;
using shell_test::FakeLoop;
using shell_test::Journal;

// Drives keyboard, clipboard and pointer events through gr::handle_window_event into the real
// controller that gr::main_controller_factory builds over an application runtime. The view is a
// column holding a text input and a Recorder widget. KeyRig assembles the runtime, the controller
// and a ClipboardWindow, then sends events to window 7. State collects what comes out: the entry's
// text through update, every key value the shortcut resolver sees, and the Recorder's log. Tests
// must send a pointer motion before any button, since a focusing click needs one, and must set
// modifiers with ModifiersChanged before the keys they should affect.
struct Msg {
  std::string text;  // the entry's text after a change
};
struct State {
  std::string text;
  // Each key argument the resolver received, for example (12 << 24) | 1 for Control+C; empty means
  // no key reached the shortcuts.
  std::vector<std::uint32_t> resolver_keys;
  std::vector<std::string> recorder;  // what the key recorder received
};

// Attached with with_id so that focused() can be compared with them.
constexpr std::uint64_t kEntry = 1;
constexpr std::uint64_t kRecorder = 2;

// A focusable widget that takes no text and records presses and navigation keys.
class Recorder final : public wg::WidgetBase<Recorder> {
 public:
  // The fixed 30-pixel height below the entry is what focus_recorder's click at y 50 relies on to
  // hit this widget.
  explicit Recorder(std::vector<std::string>* log) : log_(log) {
    header_.size.natural_size = {200, 30};
    header_.size.min_size = {200, 30};
    header_.focus_mode = static_cast<std::uint8_t>(wg::FocusMode::Focusable);
  }
  // Logs each event kind as a string, with the navigation code as an integer: Space logs "key2".
  // It never returns output, so nothing it sees changes State through update.
  std::optional<wg::WidgetOutput> on_event(corvane::gui::layout_core::Rect, wg::WidgetEvent event) override {
    if (const auto* k = std::get_if<wg::NavigationKeyEvent>(&event)) {
      log_->push_back("key" + std::to_string(static_cast<int>(k->code)));
    } else if (std::holds_alternative<wg::PointerDoublePressEvent>(event)) {
      log_->push_back("double");
    } else if (std::holds_alternative<wg::PointerPressEvent>(event)) {
      log_->push_back("press");
    } else if (const auto* c = std::get_if<wg::CharacterEvent>(&event)) {
      log_->push_back("char" + std::to_string(static_cast<int>(c->code_point)));
    }
    return std::nullopt;
  }

 private:
  std::vector<std::string>* log_;
};

using corvane_test::with_id;

// Called to build the tree from State; the entry starts from s.text. The mapper turns only Changed
// events into a Msg, and every other entry output maps to nothing. The Recorder writes into
// s.recorder through the pointer it is given.
el::Element view(State& s) {
  auto entry = std::make_unique<ti::TextInput>(s.text);
  entry->header().size.natural_size = {200, 28};
  entry->header().size.min_size = {200, 28};
  entry->header().focus_mode = static_cast<std::uint8_t>(wg::FocusMode::Focusable);
  auto mapper = wg::make_message_mapper<Msg>([](const wg::WidgetOutput& out) -> std::optional<Msg> {
    const auto* e = out.get<ti::TextInputEvent>();
    if (e == nullptr || e->kind != ti::TextInputEvent::Kind::Changed) return std::nullopt;
    return Msg{e->text};
  });
  std::vector<el::Element> children;
  children.push_back(with_id(el::wrap_widget_element(std::nullopt, std::move(entry), mapper), kEntry));
  children.push_back(with_id(el::wrap_widget_element(std::nullopt, std::make_unique<Recorder>(&s.recorder), {}),
                             kRecorder));
  return el::column(std::move(children), 10.0f);
}

// Replaces the text with the entry's latest text, so state().text tracks every change the entry
// reports.
void update(State& s, Msg m, rt::UpdateContext<Msg>&) { s.text = std::move(m.text); }

// A native window with a clipboard that answers when the test says so.
class ClipboardWindow final : public gr::NativeWindowPort {
 public:
  gr::NativeWindowHandle handle() const override { return 7; }
  void request_redraw() override { ++redraws; }
  std::optional<gr::PhysicalSize> request_inner_size(gr::PhysicalSize s) override { return s; }
  gr::PhysicalSize inner_size() const override { return {400, 300}; }
  double scale_factor() const override { return 1.0; }
  void set_visible(bool) override {}
  bool has_clipboard() const override { return true; }
  // When clipboard_fails is set the write reports failure and leaves clipboard as it was.
  bool set_clipboard_text(const std::string& text) override {
    if (clipboard_fails) return false;
    clipboard = text;
    return true;
  }
  // Only records the ticket; a test answers later by sending in::ClipboardText with that ticket,
  // which models an asynchronous read.
  void request_clipboard_text(std::uint64_t ticket) override { requests.push_back(ticket); }
  void set_cursor(std::uint8_t kind) override { cursors.push_back(kind); }

  std::optional<std::string> clipboard;
  bool clipboard_fails = false;
  std::vector<std::uint64_t> requests;
  std::vector<std::uint8_t> cursors;
  int redraws = 0;
};

// Builds the runtime, then the controller port at 400x300, then wraps it with the fake loop's
// clock. It attaches the window as id 7, matching handle() and the id that send uses. A first
// frame is painted before any event arrives.
struct KeyRig {
  explicit KeyRig(std::string text = {}) {
    rt::RuntimeOptions<State, Msg> options;
    // Records the key and returns a default-constructed answer.
    options.shortcut_resolver = [](State& s, std::uint32_t, std::uint32_t key, std::uint8_t) {
      s.resolver_keys.push_back(key);
      return rt::ShortcutAnswer<Msg>{};
    };
    State initial;
    initial.text = std::move(text);
    runtime.emplace(rt::build_app_runtime(std::move(initial), std::move(options)));
    auto port = gr::main_controller_factory<State, Msg>({update, view})(*runtime, 400, 300, false);
    record = std::make_unique<gr::GenericRuntimeWindow>(gr::NativeWindowOptions{}, std::move(port), loop.clock);
    auto w = std::make_unique<ClipboardWindow>();
    window = w.get();
    record->window = std::move(w);
    record->window_id = 7;
    record->controller->paint_frame_display_list();
  }
  // Shuts the runtime down before its members are destroyed.
  ~KeyRig() { runtime->shutdown(); }

  State& state() { return runtime->state; }
  void send(gr::WindowEvent event) { gr::handle_window_event(*record, loop, 7, event); }
  // The motion comes first because buttons are ignored while the pointer position is unknown.
  void click(double x, double y) {
    send({in::PointerMoved{x, y}});
    send({in::MouseButton{true, 0}});
    send({in::MouseButton{false, 0}});
  }
  // A click on the entry puts the caret under the pointer: at the far right,
  // after the last character.
  void focus_entry() { click(190, 10); }
  void focus_recorder() { click(20, 50); }
  void modifiers(std::uint32_t bits) { send({in::ModifiersChanged{bits}}); }
  // A press of the key with this evdev code.
  void key(std::uint32_t evdev, std::uint32_t keyval, std::string text = {}, bool repeat = false) {
    // Adds 8 to the evdev code to form the X11 code, as in the input table tests.
    send({in::KeyPressed{evdev + 8, keyval, repeat, std::move(text)}});
  }
  std::optional<std::uint64_t> focused() {
    // The cast holds only because the controller came from main_controller_factory<State, Msg>.
    return static_cast<gr::ControllerPortAdapter<State, Msg>&>(*record->controller).controller().window().focused;
  }

  FakeLoop loop;
  std::optional<rt::AppRuntime<State, Msg>> runtime;
  std::unique_ptr<gr::GenericRuntimeWindow> record;
  ClipboardWindow* window = nullptr;
};

// Evdev codes. For example kA is 30, which key() sends as 38, and the key table maps that to key
// 10.
constexpr std::uint32_t kA = 30, kB = 48, kC = 46, kV = 47, kX = 45, kSpace = 57, kLeft = 105, kBackspace = 14;

TEST(KeyboardRouting, TypingIntoAFocusedEntry) {
  KeyRig rig;
  rig.focus_entry();
  ASSERT_EQ(rig.focused(), std::optional<std::uint64_t>(kEntry));

  // The text argument is what the input method would have produced for this press.
  rig.key(kA, GDK_KEY_a, "a");
  EXPECT_EQ(rig.state().text, "a");
  // Holding "a": the repeats are dropped whole.
  for (int i = 0; i < 5; ++i) rig.key(kA, GDK_KEY_a, "a", true);
  EXPECT_EQ(rig.state().text, "a");
  // A press that types two characters delivers only the first.
  rig.key(kB, GDK_KEY_b, "bc");
  EXPECT_EQ(rig.state().text, "ab");
  // Space in an entry types a space and never reaches the shortcuts.
  rig.key(kSpace, GDK_KEY_space, " ");
  EXPECT_EQ(rig.state().text, "ab ");
  // Control characters are skipped; Backspace deletes.
  rig.key(kBackspace, GDK_KEY_BackSpace, "");
  EXPECT_EQ(rig.state().text, "ab");
  // None of these keys went to the shortcut resolver, Space included.
  EXPECT_TRUE(rig.state().resolver_keys.empty());
}

TEST(KeyboardRouting, SpaceElsewhereReachesTheResolverThenTheFocusedElement) {
  KeyRig rig;
  rig.focus_recorder();
  ASSERT_EQ(rig.focused(), std::optional<std::uint64_t>(kRecorder));
  rig.state().recorder.clear();
  rig.key(kSpace, GDK_KEY_space, " ");
  ASSERT_EQ(rig.state().resolver_keys.size(), 1u);
  // Space maps to key 42, and with no modifiers the binding value is 42 << 24 with zeros below.
  EXPECT_EQ(rig.state().resolver_keys[0], 42u << 24);
  // Navigation code 2 as the fallback; the space is not typed on top of it.
  EXPECT_EQ(rig.state().recorder, std::vector<std::string>{"key2"});
}

TEST(KeyboardRouting, CopyAndCutTakeTheSelectionAndSkipTheShortcuts) {
  KeyRig rig("kick snare");
  rig.focus_entry();
  rig.modifiers(in::kControlBit);
  // Control+A in a focused entry selects the whole text.
  rig.key(kA, GDK_KEY_a);  // select all
  rig.key(kC, GDK_KEY_c);
  // Copy puts the selection on the clipboard and leaves the entry unchanged.
  EXPECT_EQ(rig.window->clipboard, std::optional<std::string>("kick snare"));
  EXPECT_EQ(rig.state().text, "kick snare");
  rig.key(kX, GDK_KEY_x);
  EXPECT_EQ(rig.state().text, "");
  // Copy and cut are handled by the entry, so the resolver saw nothing.
  EXPECT_TRUE(rig.state().resolver_keys.empty());
}

TEST(KeyboardRouting, ACutWhoseClipboardWriteFailsKeepsTheText) {
  KeyRig rig("kick snare");
  rig.window->clipboard_fails = true;
  rig.focus_entry();
  rig.modifiers(in::kControlBit);
  rig.key(kA, GDK_KEY_a);
  rig.key(kX, GDK_KEY_x);
  // The failed write means the cut removes nothing.
  EXPECT_EQ(rig.state().text, "kick snare");
  EXPECT_TRUE(rig.state().resolver_keys.empty());  // still the entry's shortcut
  rig.window->clipboard_fails = false;
  rig.key(kX, GDK_KEY_x);
  EXPECT_EQ(rig.window->clipboard, std::optional<std::string>("kick snare"));
  EXPECT_EQ(rig.state().text, "");
}

TEST(KeyboardRouting, CopyWithoutAFocusedEntryIsAShortcut) {
  KeyRig rig("kick");
  rig.focus_recorder();
  rig.modifiers(in::kControlBit);
  rig.key(kC, GDK_KEY_c);
  EXPECT_EQ(rig.window->clipboard, std::nullopt);
  // C is key 12 and Control sets the low bit, the same value that key_binding gives.
  EXPECT_EQ(rig.state().resolver_keys, std::vector<std::uint32_t>{(12u << 24) | 1u});
  // Super counts as Control for the shortcut.
  rig.modifiers(in::kSuperBit);
  rig.key(kC, GDK_KEY_c);
  EXPECT_EQ(rig.state().resolver_keys.back(), (12u << 24) | 1u);
}

TEST(KeyboardRouting, PasteInsertsWhenTheTextArrives) {
  KeyRig rig("ab");
  rig.focus_entry();
  rig.modifiers(in::kControlBit);
  rig.key(kV, GDK_KEY_v);
  ASSERT_EQ(rig.window->requests.size(), 1u);
  EXPECT_EQ(rig.state().text, "ab");  // nothing yet: the read is asynchronous
  EXPECT_TRUE(rig.state().resolver_keys.empty());
  // The answer carries the ticket of the pending request.
  rig.send({in::ClipboardText{rig.window->requests[0], std::string("cd")}});
  EXPECT_EQ(rig.state().text, "abcd");
  // An answer that arrives twice, or for another request, inserts nothing.
  rig.send({in::ClipboardText{rig.window->requests[0], std::string("cd")}});
  rig.send({in::ClipboardText{99, std::string("zz")}});
  EXPECT_EQ(rig.state().text, "abcd");
}

TEST(KeyboardRouting, PasteReachesNobodyWhenFocusMovedOrTheReadFailed) {
  struct Case {
    const char* name;
    bool move_focus;
    std::optional<std::string> answer;
  };
  // Each case starts from a fresh rig: the answer arrives after focus moved away, the read
  // returned nothing, or it returned an empty string.
  const Case cases[] = {
      {"focus moved", true, std::string("cd")},
      {"failed read", false, std::nullopt},
      {"empty clipboard", false, std::string()},
  };
  for (const Case& c : cases) {
    KeyRig rig("ab");
    rig.focus_entry();
    rig.modifiers(in::kControlBit);
    rig.key(kV, GDK_KEY_v);
    ASSERT_EQ(rig.window->requests.size(), 1u) << c.name;
    // Control is released first so the focusing click is a plain click.
    rig.modifiers(0);
    if (c.move_focus) rig.focus_recorder();
    // Cleared so that only the effect of the clipboard answer is checked.
    rig.state().recorder.clear();
    rig.send({in::ClipboardText{rig.window->requests[0], c.answer}});
    EXPECT_EQ(rig.state().text, "ab") << c.name;
    EXPECT_TRUE(rig.state().recorder.empty()) << c.name;
  }
}

TEST(KeyboardRouting, CaretMovesAndControlWordMoves) {
  KeyRig rig("kick snare");
  rig.focus_entry();
  rig.modifiers(in::kShiftBit);
  // The focusing click left the caret after the last character, so two Shift+Left presses select
  // "re".
  rig.key(kLeft, GDK_KEY_Left);
  rig.key(kLeft, GDK_KEY_Left);  // extends the selection over "re"
  rig.modifiers(0);
  rig.key(kBackspace, GDK_KEY_BackSpace);
  EXPECT_EQ(rig.state().text, "kick sna");

  KeyRig words("kick snare");
  words.focus_entry();
  words.modifiers(in::kControlBit);
  words.key(kLeft, GDK_KEY_Left);  // word left: before "snare"
  words.modifiers(0);
  words.key(kX, GDK_KEY_x, "x");
  EXPECT_EQ(words.state().text, "kick xsnare");
  // Caret and word moves stay inside the entry in both rigs.
  EXPECT_TRUE(rig.state().resolver_keys.empty());
  EXPECT_TRUE(words.state().resolver_keys.empty());
}

TEST(PointerRouting, ButtonsWaitForTheFirstMotionAndDoubleClicksAreCounted) {
  KeyRig rig;
  // No motion yet: the pointer is unknown, the press goes nowhere.
  rig.send({in::MouseButton{true, 0}});
  rig.send({in::MouseButton{false, 0}});
  EXPECT_TRUE(rig.state().recorder.empty());
  EXPECT_EQ(rig.focused(), std::nullopt);

  rig.send({in::PointerMoved{20, 50}});
  // The clock is not advanced between the two presses, so the second one counts as a double press.
  // The Recorder logs a double-press event and a plain press for it.
  rig.send({in::MouseButton{true, 0}});
  rig.send({in::MouseButton{false, 0}});
  rig.send({in::MouseButton{true, 0}});
  rig.send({in::MouseButton{false, 0}});
  EXPECT_EQ(rig.state().recorder, (std::vector<std::string>{"press", "double", "press"}));
  EXPECT_EQ(rig.focused(), std::optional<std::uint64_t>(kRecorder));

  // Leaving forgets the pointer: buttons are ignored again.
  rig.send({in::PointerLeft{}});
  rig.state().recorder.clear();
  rig.send({in::MouseButton{true, 0}});
  EXPECT_TRUE(rig.state().recorder.empty());
}

}  // namespace
