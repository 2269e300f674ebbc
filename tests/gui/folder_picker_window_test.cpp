// The real folder picker under Xvfb: a window titled "Add source",
// transient for the main window, dismissed with Escape (an answer of none);
// meanwhile the main window ignores clicks and still presents.
#include <gtest/gtest.h>

#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"
#include "os_app.h"

namespace {

using namespace os_app;
using os_test::pause_ms;
namespace fp = corvane::gui_runtime::native_plume::generic_runtime::folder_picker;

bool run_child(const std::string& test) { return gui_test::run_child("FolderPickerWindowChild", test); }

struct PickerRun {
  std::unique_ptr<fp::GtkFolderPicker> picker;
  bool second_request_taken = true;
  std::string transient_for;  // xprop's answer for the picker
  std::string main_xid;
  std::atomic<int> redraws{0};
};

// Opens the picker from the UI thread, as the application's "Add source"
// does; its answer is posted back as a message through the runtime bridge.
std::function<void(gr::GenericRuntimeWindow&)> open_picker(PickerRun& run) {
  return [&run](gr::GenericRuntimeWindow& w) {
    run.picker = std::make_unique<fp::GtkFolderPicker>(w.window->handle());
    auto* bridge = static_cast<Adapter&>(*w.controller).controller().runtime()->bridge.get();
    ASSERT_TRUE(run.picker->pick_folder("Add source", [bridge](std::optional<std::filesystem::path> folder) {
      bridge->post_message(AppMsg{AppMsg::Kind::Picked, {}, std::move(folder)});
    }));
    run.second_request_taken = run.picker->pick_folder("Add source", [](auto) { ADD_FAILURE() << "second answer"; });
    // Keep the main window presenting while the picker is open.
    g_timeout_add(200, [](gpointer data) -> gboolean {
      auto* window = static_cast<gr::GenericRuntimeWindow*>(data);
      if (window->window) window->window->request_redraw();
      return G_SOURCE_CONTINUE;
    }, &w);
  };
}

// The picker's X window, waiting at most 10 s for it to map.
std::string find_picker() {
  for (int i = 0; i < 100; ++i) {
    const auto found = os_test::capture({"xdotool", "search", "--onlyvisible", "--name", "^Add source$"});
    const auto nl = found.out.find('\n');
    if (found.status == 0 && nl != std::string::npos) return found.out.substr(0, nl);
    pause_ms(100);
  }
  ADD_FAILURE() << "no window titled Add source";
  return "0";
}

// Clicks the main window's button: the modal picker must swallow it.
void click_main(const std::string& xid) {
  xdotool({"mousemove", "--window", xid, "30", "16"});
  pause_ms(50);
  xdotool({"mousemove", "--window", xid, "40", "16"});
  pause_ms(50);
  xdotool({"click", "1"});
  pause_ms(300);
}

std::string hex_of(const std::string& decimal) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%lx", std::stoul(decimal));
  return buffer;
}

TEST(FolderPickerWindowChild, ThePickerIsTransientAndModalAndEscapeAnswersNone) {
  if (!gui_test::in_child()) GTEST_SKIP();
  PickerRun run;
  const RunResult result = run_scenario({{}, true, open_picker(run),
                                         [&](const std::string& xid) {
                                           run.main_xid = xid;
                                           const std::string picker = find_picker();
                                           run.transient_for =
                                               os_test::capture({"xprop", "-id", picker, "WM_TRANSIENT_FOR"}).out;
                                           click_main(xid);
                                           pause_ms(600);  // the main window keeps presenting meanwhile
                                           xdotool({"windowfocus", "--sync", picker});
                                           pause_ms(200);
                                           xdotool({"key", "Escape"});
                                         },
                                         [](gr::GenericRuntimeWindow& w, bool) { return !state_of(w).picked.empty(); },
                                         20});
  EXPECT_FALSE(run.second_request_taken);
  EXPECT_NE(run.transient_for.find(hex_of(run.main_xid)), std::string::npos)
      << run.transient_for << " main " << hex_of(run.main_xid);
  ASSERT_EQ(result.final_state.picked.size(), 1u);
  EXPECT_EQ(result.final_state.picked[0], std::nullopt);
  EXPECT_EQ(result.final_state.clicks, 0);
  // The first frame opened the picker; the redraws asked for meanwhile were
  // presented.
  EXPECT_GT(result.frames, 3);
}

TEST(FolderPickerWindow, ThePickerIsTransientAndModalAndEscapeAnswersNone) {
  EXPECT_TRUE(run_child("ThePickerIsTransientAndModalAndEscapeAnswersNone"));
}

}  // namespace
