// Input through a real window under Xvfb, driven by xdotool: a click on a
// push button, typing into a text input, a wheel click over a list, and a
// popup window that maps beside the main window and closes on request. Each
// scenario runs in its own child process (one event loop per process).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "gui/element/element.h"
#include "gui/tree/conversion.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/popups.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "support/spawn.h"
#include "widgets/primitives/text_input/widget.h"
#include "../element_ids.h"

#include "native_window.h"  // last: it brings in GDK's X11 header

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
namespace ti = corvane::widgets::primitives::text_input;
namespace widgets = corvane::gui_runtime::native_plume::widgets;

// Runs one InputWindowChild test by name in a child process and reports whether it passed; each
// InputWindow test at the end of the file wraps one child test this way.
bool run_child(const std::string& test) { return gui_test::run_child("InputWindowChild", test); }
using gui_test::in_child;
using gui_test::gtk_window_of;
using gui_test::xdotool;
using gui_test::xid_of;

// The application state: clicks counts Click messages, text mirrors the entry's latest changed
// text, and settings_open decides whether app_popups asks for the settings popup.
struct AppState {
  int clicks = 0;
  std::string text;
  bool settings_open = false;
};
// kind selects the branch in app_update; text is read only for Kind::Text.
struct AppMsg {
  enum class Kind { Click, Text, CloseSettings } kind = Kind::Click;
  std::string text;
};

// Element ids: entry_ink finds the entry's paint item by kEntry, and the wheel test reads the
// scroll offset stored under kList; list rows use 100 to 119, so none of these collide.
constexpr std::uint64_t kButton = 20;
constexpr std::uint64_t kEntry = 21;
constexpr std::uint64_t kList = 30;

using corvane_test::with_id;

// A fixed 200 x 22 widget used as list filler: 20 rows are 440 high inside a 100-high list, so the
// list has room to scroll.
class Row final : public wg::WidgetBase<Row> {
 public:
  Row() {
    header_.size.natural_size = {200, 22};
    header_.size.min_size = {200, 22};
  }
};

// A button at (0, 0) 120 x 32, an entry below it, then a list of 20 rows
// shown 100 high.
el::Element app_view(AppState& s) {
  // Fixed at 120 x 32 so the button test's click at (40, 16) lands inside its body at the window's
  // top-left.
  auto button = std::make_unique<widgets::PushButton>(el::arc_str_from_string("Add"));
  button->header().size.natural_size = {120.0f, 32.0f};
  button->header().size.min_size = {120.0f, 32.0f};
  // Ignores the widget output, so every output the button emits becomes one Click.
  auto on_click = wg::make_message_mapper<AppMsg>([](const wg::WidgetOutput&) -> std::optional<AppMsg> {
    return AppMsg{AppMsg::Kind::Click, {}};
  });
  // Built from s.text, so each rebuilt view shows the text the application last received.
  auto entry = std::make_unique<ti::TextInput>(s.text);
  entry->header().size.natural_size = {200, 28};
  entry->header().size.min_size = {200, 28};
  // Without Focusable a click would not give the entry focus and typed keys would not reach it.
  entry->header().focus_mode = static_cast<std::uint8_t>(wg::FocusMode::Focusable);
  auto on_text = wg::make_message_mapper<AppMsg>([](const wg::WidgetOutput& out) -> std::optional<AppMsg> {
    const auto* e = out.get<ti::TextInputEvent>();
    // Only Changed events become Text messages; a missing or other event yields nullopt and
    // nothing is sent.
    if (e == nullptr || e->kind != ti::TextInputEvent::Kind::Changed) return std::nullopt;
    return AppMsg{AppMsg::Kind::Text, e->text};
  });
  std::vector<el::Element> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back(with_id(el::wrap_widget_element(std::nullopt, std::make_unique<Row>(), {}), 100 + i));
  }
  // A scroll over a zero-spacing column; the fixed 100 height is below the rows' 440, which is
  // what lets a wheel step move the offset.
  el::Element list = with_id(el::scroll(el::column(std::move(rows), 0.0f)), kList);
  list.height = el::Length::fixed(100.0f);
  std::vector<el::Element> children;
  children.push_back(with_id(el::wrap_widget_element(el::ElementStyle{corvane::gui::theme::StyleRole::Filled,
                                                                      corvane::gui::theme::Tone::Accent, false},
                                                     std::move(button), on_click),
                             kButton));
  children.push_back(with_id(el::wrap_widget_element(std::nullopt, std::move(entry), on_text), kEntry));
  children.push_back(std::move(list));
  // With 8 between children the entry spans about y 40 to 68 and the list about y 76 to 176, which
  // is where the scenarios aim their pointer.
  return el::column(std::move(children), 8.0f);
}

// Each message kind changes exactly one field; the update context is not used.
void app_update(AppState& s, AppMsg m, rt::UpdateContext<AppMsg>&) {
  switch (m.kind) {
    case AppMsg::Kind::Click: ++s.clicks; break;
    case AppMsg::Kind::Text: s.text = std::move(m.text); break;
    case AppMsg::Kind::CloseSettings: s.settings_open = false; break;
  }
}

using Adapter = gr::ControllerPortAdapter<AppState, AppMsg>;
using Popups = gr::PopupWindows<AppState, AppMsg>;

// Called with the current state; an empty list means no popup, so clearing settings_open is what
// takes the popup away.
std::vector<gr::PopupRequest<AppMsg>> app_popups(AppState& s) {
  std::vector<gr::PopupRequest<AppMsg>> list;
  if (!s.settings_open) return list;
  gr::PopupRequest<AppMsg> r;
  // The title matches the ^settings popup$ search in the popup test, and close_message is what the
  // runtime is expected to deliver when the popup window is asked to close.
  r.key = "settings";
  r.options.settings.title = "settings popup";
  r.options.settings.inner_size = gr::LogicalPair{300, 200};
  r.close_message = AppMsg{AppMsg::Kind::CloseSettings, {}};
  std::vector<el::Element> rows;
  rows.push_back(el::wrap_widget_element(std::nullopt, std::make_unique<Row>(), {}));
  // The popup's content is a single Row built into a view tree once per call and shared as const.
  r.view = std::make_shared<const corvane::gui::tree::ViewNode>(
      corvane::gui::tree::build_element_tree(el::column(std::move(rows), 0.0f)));
  list.push_back(std::move(r));
  return list;
}

// A click into the entry, then `text` typed.
void type_into_entry(gr::GenericRuntimeWindow& w, const std::string& text) {
  // Two moves, as in the button test, give the window pointer motion before the press; (60, 54)
  // lies inside the entry, below the 32-high button and the 8 gap.
  const std::string id = xid_of(w);
  xdotool({"mousemove", "--window", id, "50", "50"});
  xdotool({"mousemove", "--window", id, "60", "54"});
  xdotool({"click", "1"});
  // Gives the window X keyboard focus so xdotool's keystrokes go to it; keys are sent 20 ms apart.
  xdotool({"windowfocus", id});
  xdotool({"type", "--delay", "20", text});
}

// Runs the test application; `act` runs once after the first frame, then
// `done` is polled until it answers true (or a generous guard passes) and
// the window is closed.
struct Scenario {
  // The state run_app starts from; the popup test sets settings_open here so the first frame
  // already has a popup.
  AppState initial;
  std::function<void(gr::GenericRuntimeWindow&)> act;
  std::function<bool(gr::GenericRuntimeWindow&)> done;
  bool with_popups = false;
  // Unlike act, this runs on every frame, including the first, before the one-time act.
  std::function<void(gr::GenericRuntimeWindow&)> each_frame;  // after every present, when set
};

// Shared between run_scenario and the GLib timeout, which receives a raw pointer; finished stops
// the poll once it has closed the window.
struct Poll {
  gr::GenericRuntimeWindow* window = nullptr;
  std::function<bool(gr::GenericRuntimeWindow&)> done;
  std::chrono::steady_clock::time_point give_up;
  bool finished = false;
};

AppState run_scenario(Scenario s) {
  // Both variables are set before run_app: the font path for text rendering, and GTK's built-in
  // simple input method so typed characters commit straight away.
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  // The exit hook is the only place the final state is copied out, since run_app returns just
  // success or an error.
  AppState final_state;
  bool acted = false;
  // Owned here and outlives the event loop, because run_app returns only after the loop ends, so
  // the raw pointer handed to g_timeout_add stays valid.
  auto poll = std::make_shared<Poll>();
  poll->done = s.done;
  rt::RuntimeOptions<AppState, AppMsg> options;
  options.exit_hook = [&](AppState& st) { final_state = st; };
  gr::NativeRunnerConfig config;
  if (s.with_popups) gr::use_popups<AppState, AppMsg>(config, app_popups);
  // Runs after every present; the acted flag limits act and the poll setup to the first frame,
  // after which the window exists and has been drawn once.
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (s.each_frame) s.each_frame(w);
    if (acted) return;
    acted = true;
    poll->window = &w;
    // The 10-second guard closes the window even if done never answers true, so a failing scenario
    // ends in failed expectations rather than a hung child.
    poll->give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    s.act(w);
    // Polls done every 20 ms; closing the window ends the loop, which runs the exit hook and lets
    // run_app return.
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Poll*>(data);
          if (p->finished) return G_SOURCE_REMOVE;
          if (p->done(*p->window) || std::chrono::steady_clock::now() > p->give_up) {
            p->finished = true;
            gtk_window_close(gtk_window_of(*p->window));
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        poll.get());
  };
  gr::NativeWindowOptions window;
  window.settings.title = "input window test";
  window.settings.inner_size = gr::LogicalPair{400, 300};
  // Blocks until the window closes; all lambdas above capture locals by reference, which is valid
  // only because they cannot run after this call returns.
  const auto result = gr::run_app(s.initial, std::move(options), window,
                                  gr::main_controller_factory<AppState, AppMsg>({app_update, app_view}),
                                  std::move(config));
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  // False when no frame was ever presented, since act runs only from the first after_present.
  EXPECT_TRUE(acted);
  return final_state;
}

// Reaches the live runtime state; valid because main_controller_factory builds the controller that
// is cast to Adapter here.
AppState& state_of(gr::GenericRuntimeWindow& w) {
  return static_cast<Adapter&>(*w.controller).controller().runtime()->state;
}

// (40, 16) is inside the 120 x 32 button at the window's origin.
TEST(InputWindowChild, AClickOnAPushButtonDeliversItsMessage) {
  if (!in_child()) GTEST_SKIP();
  const AppState end = run_scenario({{},
                                     [](gr::GenericRuntimeWindow& w) {
                                       // Move first: buttons wait for the first motion.
                                       xdotool({"mousemove", "--window", xid_of(w), "30", "16"});
                                       xdotool({"mousemove", "--window", xid_of(w), "40", "16"});
                                       xdotool({"click", "1"});
                                     },
                                     [](gr::GenericRuntimeWindow& w) { return state_of(w).clicks >= 1; }});
  // done waits for at least one click; requiring exactly one shows the single press was not
  // delivered twice.
  EXPECT_EQ(end.clicks, 1);
}

TEST(InputWindowChild, TypingIntoATextInputReachesTheApplication) {
  if (!in_child()) GTEST_SKIP();
  // done waits for the whole string, since every typed key sends its own Changed event with the
  // text so far.
  const AppState end = run_scenario({{},
                                     [](gr::GenericRuntimeWindow& w) { type_into_entry(w, "kick 1"); },
                                     [](gr::GenericRuntimeWindow& w) { return state_of(w).text == "kick 1"; }});
  EXPECT_EQ(end.text, "kick 1");
}

// (60, 120) lies inside the list, which spans about y 76 to 176; X button 5 is one wheel step
// down.
TEST(InputWindowChild, AWheelClickScrollsAList) {
  if (!in_child()) GTEST_SKIP();
  const auto offset = [](gr::GenericRuntimeWindow& w) {
    auto& window = static_cast<Adapter&>(*w.controller).controller().window();
    return corvane::gui::layout_core::engine::scroll_offset_of(window.scroll_offsets, kList).y;
  };
  // Starts at -1 so a run that never saw a positive offset fails the check below.
  float seen = -1.0f;
  run_scenario({{},
                [](gr::GenericRuntimeWindow& w) {
                  const std::string id = xid_of(w);
                  xdotool({"mousemove", "--window", id, "50", "110"});
                  xdotool({"mousemove", "--window", id, "60", "120"});
                  xdotool({"click", "5"});  // one step down
                },
                [&](gr::GenericRuntimeWindow& w) {
                  seen = offset(w);
                  return seen > 0.0f;
                }});
  // Polled until positive, then required to be exactly 40, the offset one wheel step must produce.
  EXPECT_EQ(seen, 40.0f);
}

// The popup exists from the first frame because settings_open starts true; closing its window must
// send CloseSettings, which clears the flag, empties app_popups and removes the popup record.
TEST(InputWindowChild, APopupMapsAsASecondWindowAndACloseRequestClearsItsFlag) {
  if (!in_child()) GTEST_SKIP();
  bool mapped = false;
  bool closed_asked = false;
  bool still_mapped_after = true;
  AppState start;
  start.settings_open = true;
  // The cast holds because this scenario passes with_popups true, so use_popups installed a
  // PopupWindows of this type.
  const auto popups_of = [](gr::GenericRuntimeWindow& w) { return static_cast<Popups*>(w.stages.popups.get()); };
  const AppState end = run_scenario(
      {start,
       [&](gr::GenericRuntimeWindow& w) {
         // Anchored title search for a visible window; xdotool exits 0 only when one is found.
         mapped = xdotool({"search", "--onlyvisible", "--name", "^settings popup$"});
         Popups* popups = popups_of(w);
         ASSERT_EQ(popups->popups().size(), 1u);
         // A close request as the window manager sends it.
         gtk_window_close(gtk_window_of(*popups->popups()[0].window));
         closed_asked = true;
       },
       [&](gr::GenericRuntimeWindow& w) {
         // Both the state flag and the popup list must clear before the X server is asked whether
         // the window is still visible.
         if (state_of(w).settings_open || !popups_of(w)->popups().empty()) return false;
         // The window is destroyed with its record; let the server see it go.
         gdk_display_sync(gdk_display_get_default());
         still_mapped_after = xdotool({"search", "--onlyvisible", "--name", "^settings popup$"});
         return !still_mapped_after;
       },
       true});
  EXPECT_TRUE(mapped);
  EXPECT_TRUE(closed_asked);
  EXPECT_FALSE(end.settings_open);
  EXPECT_FALSE(still_mapped_after);
}

// Pixels of the entry's middle row, left part, that are not its fill: the
// text's and, while focused, the caret's (a block after the text).
int entry_ink(gr::GenericRuntimeWindow& w) {
  // Returns -1 when nothing is painted yet or no text input item belongs to kEntry, so callers can
  // tell "not drawn" from "no ink".
  const corvane::gui::paint::PaintPlan* plan = w.controller->painted_plan();
  if (plan == nullptr) return -1;
  for (const auto& item : plan->items) {
    const auto* input = std::get_if<corvane::gui::paint::item::TextInput>(&item);
    if (input == nullptr || input->owner != kEntry) continue;
    auto* gpu = static_cast<gr::GlGpuBackend*>(w.gpu.get());
    const auto& r = input->rect;
    const auto y = static_cast<std::uint32_t>((r.y0 + r.y1) / 2);
    // The fill colour is sampled 4 pixels inside the box's right edge on the middle row, away from
    // the text at the left.
    const auto fill = gpu->read_surface_pixel(static_cast<std::uint32_t>(r.x1 - 4), y);
    int ink = 0;
    // Scans 120 pixels from the box's left edge; a pixel counts once if any RGB channel differs
    // from the fill by more than 24 (the subtraction is done in int).
    for (auto x = static_cast<std::uint32_t>(r.x0); x < static_cast<std::uint32_t>(r.x0 + 120); ++x) {
      const auto px = gpu->read_surface_pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(px[c] - fill[c]) > 24) {
          ++ink;
          break;
        }
      }
    }
    return ink;
  }
  return -1;
}

// After typing "kick", a click on empty space must remove focus and the caret within the next
// frame, while the text stays and a later key reaches nobody.
TEST(InputWindowChild, AClickOnEmptySpaceTakesTheCaretAwayAtOnce) {
  if (!in_child()) GTEST_SKIP();
  const auto focused = [](gr::GenericRuntimeWindow& w) {
    return static_cast<Adapter&>(*w.controller).controller().window().focused.has_value();
  };
  // focused_ink holds the ink of the last frame showing the entry focused with "kick"; last_ink
  // holds the last frame of all.
  int focused_ink = -1, last_ink = -1;
  bool clicked_away = false;
  std::optional<std::chrono::steady_clock::time_point> cleared;
  Scenario s{{},
             [](gr::GenericRuntimeWindow& w) { type_into_entry(w, "kick"); },
             [&](gr::GenericRuntimeWindow& w) {
               // Two phases: the first waits for a focused frame with ink and then clicks away;
               // the second waits for the click's effect and a settle time.
               if (!clicked_away) {
                 // Once a frame has shown the typed text with its caret: a
                 // click below the list, where nothing takes the press, and
                 // a key after it.
                 if (focused_ink <= 0) return false;
                 clicked_away = true;
                 const std::string id = xid_of(w);
                 // (350, 260) is right of the 200-wide column and below the list's bottom at about
                 // 176, in the 400 x 300 window.
                 xdotool({"mousemove", "--window", id, "350", "260"});
                 xdotool({"mousemove", "--window", id, "352", "262"});
                 xdotool({"click", "1"});
                 xdotool({"type", "--delay", "20", "x"});
                 return false;
               }
               // Focus must be gone and the text still "kick"; if the x typed after the click had
               // reached the entry, the text would change and this would never pass before the
               // guard.
               if (state_of(w).text != "kick" || focused(w)) return false;
               // Long enough for the key typed after the click, and for the
               // frame the press asked for.
               if (!cleared) cleared = std::chrono::steady_clock::now();
               return std::chrono::steady_clock::now() - *cleared > std::chrono::milliseconds(500);
             }};
  // Samples every frame, so last_ink ends as the final frame before close.
  s.each_frame = [&](gr::GenericRuntimeWindow& w) {
    const int ink = entry_ink(w);
    if (focused(w) && state_of(w).text == "kick") focused_ink = ink;
    last_ink = ink;
  };
  const AppState end = run_scenario(std::move(s));
  // Checked on the final state copied by the exit hook, not on the last polled state.
  EXPECT_EQ(end.text, "kick") << "a key typed after the click reaches nobody";
  ASSERT_GT(focused_ink, 0);
  // The caret block is at least 7 pixels wide; the frame after the click has
  // the text alone.
  EXPECT_LE(last_ink, focused_ink - 5) << "the caret stays on screen";
  EXPECT_GT(last_ink, 0) << "the text stays";
}

// Parent-side wrappers: each re-runs one InputWindowChild test in its own process, because each
// process can create the event loop only once.
TEST(InputWindow, AClickOnEmptySpaceTakesTheCaretAwayAtOnce) {
  EXPECT_TRUE(run_child("AClickOnEmptySpaceTakesTheCaretAwayAtOnce"));
}
TEST(InputWindow, AClickOnAPushButtonDeliversItsMessage) { EXPECT_TRUE(run_child("AClickOnAPushButtonDeliversItsMessage")); }
TEST(InputWindow, TypingIntoATextInputReachesTheApplication) {
  EXPECT_TRUE(run_child("TypingIntoATextInputReachesTheApplication"));
}
TEST(InputWindow, AWheelClickScrollsAList) { EXPECT_TRUE(run_child("AWheelClickScrollsAList")); }
TEST(InputWindow, APopupMapsAsASecondWindowAndACloseRequestClearsItsFlag) {
  EXPECT_TRUE(run_child("APopupMapsAsASecondWindowAndACloseRequestClearsItsFlag"));
}

}  // namespace
