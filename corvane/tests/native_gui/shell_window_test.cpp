// Real windows under Xvfb. The native runner creates one event loop per
// process, so every scenario runs in a child process: the parent test
// re-executes this binary with a filter for one `GuiChild` test.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/generic_runtime/scene_texture.h"
#include "support/spawn.h"
#include "native_window.h"  // last: it brings in GDK's X11 header

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;

// Runs one GuiChild test by name in a child process and reports whether it passed; the
// NativeWindow tests at the end wrap each one.
bool run_child(const std::string& test) { return gui_test::run_child("GuiChild", test); }
using gui_test::in_child;
using gui_test::gtk_window_of;

// The application of these tests: a counter that messages add to. A message
// of -1 asks to exit.
struct Counter {
  // total sums every message, including the -1 that exits; messages and drains count messages and
  // drain calls, and close_requests counts close_requested calls.
  long total = 0;
  int messages = 0;
  int drains = 0;
  int close_requests = 0;
};
using Runtime = rt::AppRuntime<Counter, int>;

// Stands in for the window controller: drains the bridge the way the
// runtime's drain does, without a view tree.
class CounterController final : public gr::WindowControllerPort {
 public:
  // Keeps a reference to the runtime, which must outlive the controller.
  explicit CounterController(Runtime& runtime) : runtime_(runtime) {}

  // Takes every pending task and message from the bridge in one call, so messages posted before a
  // wake are all handled by a single drain.
  gr::RuntimeOutcome drain() override {
    std::vector<rt::Task<int>> tasks;
    std::vector<int> messages;
    runtime_.bridge->take_pending_tasks(tasks);
    runtime_.bridge->take_pending_messages(messages);
    ++runtime_.state.drains;
    gr::RuntimeOutcome out;
    // Any Exit task sets exit, and so does any -1 message; the -1 is still added to total and
    // counted, which is why eleven messages sum to 54 in the coalescing test.
    for (const auto& t : tasks) out.exit = out.exit || t.kind() == rt::TaskKind::Exit;
    for (int m : messages) {
      if (m == -1) out.exit = true;
      runtime_.state.total += m;
      ++runtime_.state.messages;
    }
    // A redraw is requested only when at least one message was routed.
    out.routed = !messages.empty();
    out.redraw_requested = out.routed;
    return out;
  }
  // Ignores the frame step and focus flag; every tick is a plain drain.
  gr::RuntimeOutcome tick_and_drain(gr::FrameStepRequest, bool) override { return drain(); }
  // Reports a change only when either side differs, so the first nonzero size after the 0 x 0
  // start counts as a change.
  bool resize_viewport(float w, float h) override {
    const bool changed = w != width_ || h != height_;
    width_ = w;
    height_ = h;
    return changed;
  }
  // With no view, no painting, no animation and no interaction state, the runner has nothing to
  // draw beyond the base colour.
  void rebuild_view() override {}
  void paint_frame_display_list() override {}
  bool animating() override { return false; }
  bool has_frame_message() const override { return false; }
  void cache_tick_wish(bool) override {}
  std::optional<gr::FrameRequest> frame_request() override { return std::nullopt; }
  bool focus_wants_ticks() const override { return false; }
  bool pointer_held() const override { return false; }
  bool drag_preview_shown() const override { return false; }
  bool has_interaction_overlays() const override { return false; }
  // Counts each request, then asks the application's close_requested hook; with no hook, closing
  // is always allowed.
  bool close_requested() override {
    ++runtime_.state.close_requests;
    return runtime_.options.close_requested ? runtime_.options.close_requested(runtime_.state) : true;
  }

 private:
  Runtime& runtime_;
  float width_ = 0.0f;
  float height_ = 0.0f;
};

gr::MainControllerFactory<Counter, int> counter_controller() {
  // The size and flag arguments are ignored; this controller needs only the runtime.
  return [](Runtime& runtime, float, float, bool) { return std::make_unique<CounterController>(runtime); };
}

gr::NativeWindowOptions window_options(const char* title) {
  gr::NativeWindowOptions options;
  options.settings.title = title;
  options.settings.inner_size = gr::LogicalPair{320.0f, 200.0f};
  // MapsPresentsAndCloses reads these back: the drawing area's allocation must be 320 x 200 and
  // its size request 100 x 80.
  options.settings.min_inner_size = gr::LogicalPair{100.0f, 80.0f};
  return options;
}

// An application whose init hook asks to exit at once.
rt::RuntimeOptions<Counter, int> exit_at_once() {
  rt::RuntimeOptions<Counter, int> options;
  // The Exit task is pushed during init, so the first drain reports exit and the loop ends without
  // any user action.
  options.init_hook = [](Counter&, rt::UpdateContext<int>& context) { context.push(rt::Task<int>::Exit{}); };
  return options;
}

TEST(GuiChild, MapsPresentsAndCloses) {
  if (!in_child()) GTEST_SKIP();
  struct Seen {
    bool mapped = false;
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool found_by_title = false;
    std::vector<std::array<std::uint8_t, 4>> pixels;
    int presents = 0;
  };
  // Shared and captured by value, so the after_present copy held by the runner points at the same
  // record the assertions read.
  auto seen = std::make_shared<Seen>();
  std::atomic<bool> exit_hook_ran{false};

  rt::RuntimeOptions<Counter, int> options;
  options.exit_hook = [&](Counter& c) {
    exit_hook_ran = true;
    // One gtk_window_close must lead to exactly one close_requested call.
    EXPECT_EQ(c.close_requests, 1);
  };
  gr::NativeRunnerConfig config;
  config.after_present = [seen](gr::GenericRuntimeWindow& w) {
    // Post-increment: only the first present is inspected.
    if (seen->presents++ > 0) return;
    GtkWindow* window = gtk_window_of(w);
    // The window's single child is the drawing area, whose allocation reflects the logical inner
    // size.
    GtkWidget* area = gtk_bin_get_child(GTK_BIN(window));
    seen->mapped = gtk_widget_get_mapped(GTK_WIDGET(window));
    seen->title = gtk_window_get_title(window);
    seen->width = gtk_widget_get_allocated_width(area);
    seen->height = gtk_widget_get_allocated_height(area);
    gtk_widget_get_size_request(area, &seen->min_width, &seen->min_height);
    auto* gpu = static_cast<gr::GlGpuBackend*>(w.gpu.get());
    const auto size = gpu->configured_size();
    // Samples the top-left corner, the centre and the bottom-right corner of the configured
    // surface.
    for (auto [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0},
                        {size.width / 2, size.height / 2},
                        {size.width - 1, size.height - 1}}) {
      seen->pixels.push_back(gpu->read_surface_pixel(x, y));
    }
    seen->found_by_title =
        support::run_and_wait({"xdotool", "search", "--onlyvisible", "--name", "^shell window test$"}) == 0;
    // A close request as the window manager would send it.
    gtk_window_close(window);
  };
  const auto result =
      gr::run_app(Counter{}, std::move(options), window_options("shell window test"), counter_controller(),
                  std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(exit_hook_ran);
  EXPECT_TRUE(seen->mapped);
  EXPECT_EQ(seen->title, "shell window test");
  EXPECT_EQ(seen->width, 320);
  EXPECT_EQ(seen->height, 200);
  EXPECT_EQ(seen->min_width, 100);
  EXPECT_EQ(seen->min_height, 80);
  EXPECT_TRUE(seen->found_by_title);
  ASSERT_EQ(seen->pixels.size(), 3u);
  for (const auto& px : seen->pixels) {
    // All three samples must be the base colour, opaque, because the controller paints nothing
    // over it.
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(px[channel], 24, 2);
    EXPECT_EQ(px[3], 255);
  }
}

TEST(GuiChild, RefusedCloseKeepsTheLoopRunning) {
  if (!in_child()) GTEST_SKIP();
  rt::RuntimeOptions<Counter, int> options;
  int asked = 0;
  // ++asked > 1 refuses the first request (asked becomes 1) and allows the second (asked becomes
  // 2).
  options.close_requested = [&](Counter&) { return ++asked > 1; };
  gr::NativeRunnerConfig config;
  int presents = 0;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (presents++ == 0) {
      // Both closes are issued in the same callback; a refused close must leave the loop running,
      // and asked ending at 2 shows no further request was made.
      gtk_window_close(gtk_window_of(w));  // refused
      gtk_window_close(gtk_window_of(w));  // allowed
    }
  };
  const auto result = gr::run_app(Counter{}, std::move(options), window_options("refused close"),
                                  counter_controller(), std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(asked, 2);
}

TEST(GuiChild, PostsBeforeTheFirstWakeCoalesce) {
  if (!in_child()) GTEST_SKIP();
  rt::RuntimeOptions<Counter, int> options;
  std::shared_ptr<rt::RuntimeBridge<int>> bridge;
  // The init hook runs before the loop: a worker posts ten messages and is
  // joined before the UI thread can handle the first wake.
  options.init_hook = [&](Counter&, rt::UpdateContext<int>&) {
    // Copies bridge at init time, which relies on the factory below having stored it before the
    // init hook runs.
    std::thread worker([b = bridge] {
      for (int i = 1; i <= 10; ++i) b->post_message(i);
      b->post_message(-1);
    });
    // Joining before the hook returns leaves all eleven messages pending before the loop can
    // handle the first wake, so one drain takes them all.
    worker.join();
  };
  auto counted = std::make_shared<Counter>();
  bool late_post_accepted = true;
  options.exit_hook = [&](Counter& c) {
    *counted = c;
    // Posted after the exit drain; post_message must refuse it, and late_post_accepted starts true
    // so a post that never ran also fails.
    std::thread late([&] { late_post_accepted = bridge->post_message(5); });
    late.join();
  };
  gr::NativeRunnerConfig config;
  auto factory = [&](Runtime& runtime, float, float, bool) {
    bridge = runtime.bridge;
    return std::make_unique<CounterController>(runtime);
  };
  const auto result = gr::run_app(Counter{}, std::move(options), window_options("coalesced wake"),
                                  gr::MainControllerFactory<Counter, int>(factory), std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(counted->drains, 1);
  EXPECT_EQ(counted->messages, 11);
  // 1 + 2 + ... + 10 = 55, and the -1 makes 54.
  EXPECT_EQ(counted->total, 54);  // 1 + ... + 10, then the -1 that exits
  EXPECT_FALSE(late_post_accepted);
}

TEST(GuiChild, SecondEventLoopFails) {
  if (!in_child()) GTEST_SKIP();
  // Each run exits at once through exit_at_once, so the first returns normally before the second
  // tries to create a loop.
  const auto first =
      gr::run_app(Counter{}, exit_at_once(), window_options("first loop"), counter_controller());
  ASSERT_TRUE(first.has_value()) << first.error();
  const auto second =
      gr::run_app(Counter{}, exit_at_once(), window_options("second loop"), counter_controller());
  ASSERT_FALSE(second.has_value());
  // Compared against the full text of the error.
  EXPECT_EQ(second.error(), "failed to create native event loop: the event loop can only be created once per process");
}

TEST(GuiChild, InvalidOptionsFailBeforeAnyLoop) {
  if (!in_child()) GTEST_SKIP();
  auto options = window_options("invalid");
  // A zero width is invalid; validation must reject it before any loop or window is created.
  options.settings.inner_size = gr::LogicalPair{0.0f, 10.0f};
  const auto result =
      gr::run_app(Counter{}, rt::RuntimeOptions<Counter, int>{}, options, counter_controller());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "invalid native window options: invalid native inner_size [0, 10]; logical sizes must be finite and "
            "positive");
  // Nothing was created: a valid run still works in this process.
  auto valid = window_options("valid after invalid");
  // Succeeds only if the rejected run left no event loop behind, since a second loop in one
  // process fails.
  const auto second = gr::run_app(Counter{}, exit_at_once(), valid, counter_controller());
  EXPECT_TRUE(second.has_value()) << second.error();
}

// The vector renderer draws the window's scene through the target texture:
// a red bar near the top-left corner must appear there, the right way up.
TEST(GuiChild, VectorSceneReachesTheWindow) {
  if (!in_child()) GTEST_SKIP();
  namespace scn = gr::scene;
  // A red rectangle from (10, 10) to (60, 30) in window coordinates, with an identity transform.
  auto bar = std::make_shared<scn::Scene>();
  bar->fill(scn::FillRule::NonZero, scn::Affine::identity(), scn::Color{1.0f, 0.0f, 0.0f, 1.0f},
            scn::Rect{10.0, 10.0, 60.0, 30.0});
  auto system = std::make_unique<gr::GtkWindowSystem>();
  // The lambda holds bar by shared pointer, so the scene lives as long as the renderer factory
  // uses it, at scale 1.0.
  system->set_renderer_factory(gr::vector_renderer_factory([bar] { return gr::SceneToDraw{bar.get(), 1.0f}; }));
  std::vector<std::array<std::uint8_t, 4>> pixels;
  gr::NativeRunnerConfig config;
  config.window_system = std::move(system);
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (!pixels.empty()) return;
    auto* gpu = static_cast<gr::GlGpuBackend*>(w.gpu.get());
    // y 185 is y 15 mirrored in the 200-high window; it must show the base colour, which proves
    // the frame is not upside down.
    pixels.push_back(gpu->read_surface_pixel(20, 15));   // inside the bar
    pixels.push_back(gpu->read_surface_pixel(20, 185));  // its mirror image: base colour
    pixels.push_back(gpu->read_surface_pixel(200, 100));
    gtk_window_close(gtk_window_of(w));
  };
  const auto result = gr::run_app(Counter{}, rt::RuntimeOptions<Counter, int>{}, window_options("vector scene"),
                                  counter_controller(), std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(pixels.size(), 3u);
  EXPECT_NEAR(pixels[0][0], 255, 2);
  EXPECT_NEAR(pixels[0][1], 0, 2);
  EXPECT_NEAR(pixels[0][2], 0, 2);
  for (int i : {1, 2}) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[i][c], 24, 2) << i;
  }
}

// Parent-side wrappers, one child process per GuiChild test; the MapsPresents wrapper's name
// differs from the child test it runs.
TEST(NativeWindow, VectorSceneReachesTheWindow) { EXPECT_TRUE(run_child("VectorSceneReachesTheWindow")); }
TEST(NativeWindow, MapsPresentsTheBaseColourAndClosesOnRequest) { EXPECT_TRUE(run_child("MapsPresentsAndCloses")); }
TEST(NativeWindow, RefusedCloseKeepsTheLoopRunning) { EXPECT_TRUE(run_child("RefusedCloseKeepsTheLoopRunning")); }
TEST(NativeWindow, PostsBeforeTheFirstWakeCoalesce) { EXPECT_TRUE(run_child("PostsBeforeTheFirstWakeCoalesce")); }
TEST(NativeWindow, SecondEventLoopFails) { EXPECT_TRUE(run_child("SecondEventLoopFails")); }
TEST(NativeWindow, InvalidOptionsFailBeforeAnyLoop) { EXPECT_TRUE(run_child("InvalidOptionsFailBeforeAnyLoop")); }

}  // namespace
