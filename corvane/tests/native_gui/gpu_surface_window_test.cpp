// GPU surfaces in a real window under Xvfb: a `Texture` surface with a hover
// cursor that follows xdotool's pointer moves without a scene rebuild, the
// same for a `SignalSummary` surface whose body is drawn once, a
// drag preview drawn by the post-GPU overlay in its 5 x 7 font, and the
// start-up and render profile switches. Each scenario runs in its own child
// process (one event loop per process).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "gui/element/element.h"
#include "gui/theme/theme.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/render_profile.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "support/slog.h"
#include "support/spawn.h"

#include "native_window.h"  // last: it brings in GDK's X11 header

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace gs = gr::gpu_surface;
namespace rt = corvane::application::runtime;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
namespace paint = corvane::gui::paint;
namespace theme = corvane::gui::theme;
using corvane::gui::layout_core::Rect;
using Pixel = std::array<std::uint8_t, 4>;

// Re-runs one test of the `GpuSurfaceWindowChild` suite in a fresh process; the child tests skip
// unless they run there.
bool run_child(const std::string& test) { return gui_test::run_child("GpuSurfaceWindowChild", test); }
using gui_test::in_child;
using gui_test::gtk_window_of;
using gui_test::xdotool;
using gui_test::xid_of;

// `drag_preview` makes the init hook push a drag preview, and `signal` swaps the texture for a
// signal summary.
struct AppState {
  bool drag_preview = false;
  bool signal = false;  // a signal surface instead of the texture
};
// Messages carry nothing, and `app_update` ignores them; the scenarios drive the window only
// through the pointer and presents.
struct AppMsg {};

// The texture is filled with grey, and the hover cursor is drawn in red, so the two are easy to
// tell apart when sampling pixels.
constexpr theme::Rgba kGrey{128, 128, 128, 255};
constexpr theme::Rgba kHoverRed{255, 0, 0, 255};

// A synthetic 4-lane summary: a strong low band and raw lane, the other
// bands silent, so the body is blue about its centre line.
std::shared_ptr<const gs::GpuSignalSummary> synthetic_summary() {
  // Built once per process and shared by every paint, so each repaint hands over the same summary
  // object.
  static const auto summary = [] {
    // Samples are interleaved four per frame: lane 0 holds a constant 0.7, lane 3 alternates
    // between +0.7 and −0.7 each frame, and lanes 1 and 2 stay zero.
    constexpr std::uint64_t kFrames = 2048;
    std::vector<float> samples(kFrames * 4, 0.0f);
    for (std::uint64_t f = 0; f < kFrames; ++f) {
      samples[f * 4 + 0] = 0.7f;
      samples[f * 4 + 3] = (f % 2 == 0) ? 0.7f : -0.7f;
    }
    return std::make_shared<const gs::GpuSignalSummary>(gs::build_signal_summary_levels(samples, kFrames, 4));
  }();
  return summary;
}

// A 200 x 100 texture (or signal) surface with a red hover cursor that moves locally.
class SurfaceWidget final : public wg::WidgetBase<SurfaceWidget> {
 public:
  // The natural and minimum sizes are equal, so the layout gives the surface exactly 200 × 100.
  explicit SurfaceWidget(bool signal) : signal_(signal) {
    header_.size.natural_size = {200.0f, 100.0f};
    header_.size.min_size = {200.0f, 100.0f};
  }
  void paint(paint::PaintPlan& plan, Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const theme::Theme&) const override {
    // Every paint builds a new request, but `surface_key` and `content_revision` stay the same
    // from one paint to the next.
    auto request = std::make_shared<paint::GpuSurfaceRequest>();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // Sixteen grey RGBA pixels make up the 4 × 4 texture.
    for (int i = 0; i < 16; ++i) bytes->insert(bytes->end(), {kGrey.r, kGrey.g, kGrey.b, kGrey.a});
    request->content = gs::content::Texture{{bytes, 4, 4}, {0, 0, 4, 4}};
    // In signal mode, the texture content set just above is replaced by the summary.
    if (signal_) {
      const auto summary = synthetic_summary();
      request->content = gs::content::SignalSummary{std::nullopt, summary, summary->frames, 4, 0.0f,
                                                    static_cast<float>(summary->frames)};
    }
    request->hover_cursor = gs::HoverCursor{kHoverRed, 2.0f};
    // With local hover, the window moves the cursor itself; the tests check that no base-scene
    // rebuild follows a pointer move.
    request->local_hover = true;
    request->surface_key = 42;
    request->content_revision = 1;
    request->rect = rect;
    plan.items.emplace_back(paint::item::GpuSurface{std::move(request)});
  }

 private:
  bool signal_ = false;
};

// A single column holding only the surface widget.
el::Element app_view(AppState& s) {
  std::vector<el::Element> children;
  children.push_back(el::wrap_widget_element(std::nullopt, std::make_unique<SurfaceWidget>(s.signal), {}));
  return el::column(std::move(children), 0.0f);
}

void app_update(AppState&, AppMsg, rt::UpdateContext<AppMsg>&) {}

// Only the RGB channels are compared, each within the tolerance; alpha is ignored.
bool near(const Pixel& px, theme::Rgba c, int tolerance = 4) {
  return std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance && std::abs(px[2] - c.b) <= tolerance;
}

// The cast assumes the window's GPU backend is the GL one; the pixel is read from the surface's
// drawn output.
Pixel pixel(gr::GenericRuntimeWindow& w, float x, float y) {
  return static_cast<gr::GlGpuBackend*>(w.gpu.get())
      ->read_surface_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

// Returns the first GPU surface request in the last painted plan, or null before the first paint.
const paint::GpuSurfaceRequest* surface_of(gr::GenericRuntimeWindow& w) {
  const paint::PaintPlan* plan = w.controller->painted_plan();
  if (plan == nullptr) return nullptr;
  for (const auto& item : plan->items)
    if (const auto* s = std::get_if<paint::item::GpuSurface>(&item)) return s->request.get();
  return nullptr;
}

// The GLib timer reaches this state through a raw pointer. `closing` points at `run_scenario`'s
// local, so the timer and the present callback see the same flag.
struct Ticker {
  gr::GenericRuntimeWindow* window = nullptr;
  std::chrono::steady_clock::time_point give_up;
  bool keep_presenting = false;
  bool* closing = nullptr;
};

// Runs the application; `step` is called after every present until it
// answers true (or a guard of ten seconds passes), then the window closes.
// With `keep_presenting` a redraw is asked every 20 ms. The number of
// presents is returned.
int run_scenario(AppState initial, std::function<bool(gr::GenericRuntimeWindow&, int present)> step,
                 bool keep_presenting = false) {
  // Points the native runner at a fixed font file for text rendering.
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  int presents = 0;
  bool closing = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The shared pointer keeps the ticker alive until `run_scenario` returns, while the timer
  // callback holds only `ticker.get()`.
  auto ticker = std::make_shared<Ticker>(Ticker{nullptr, give_up, keep_presenting, &closing});
  rt::RuntimeOptions<AppState, AppMsg> options;
  options.init_hook = [](AppState& s, rt::UpdateContext<AppMsg>& ctx) {
    // The preview label "AB" is placed at (230, 130); the chip position checked in the drag test
    // is derived from this point.
    if (s.drag_preview) ctx.push(rt::Task<AppMsg>::SetDragPreview{"AB", 120.0f, 30.0f, 230.0f, 130.0f});
  };
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    ++presents;
    // The first present records the window and installs a 20 ms timer; later presents skip this
    // block.
    if (ticker->window == nullptr) {
      ticker->window = &w;
      // Also ends a scenario whose window stopped presenting.
      g_timeout_add(
          20,
          [](gpointer data) -> gboolean {
            auto* t = static_cast<Ticker*>(data);
            // Once either path has started closing, the timer removes itself so the window is not
            // closed twice.
            if (*t->closing) return G_SOURCE_REMOVE;
            if (std::chrono::steady_clock::now() > t->give_up) {
              *t->closing = true;
              gtk_window_close(gtk_window_of(*t->window));
              return G_SOURCE_REMOVE;
            }
            // With `keep_presenting`, each tick requests a redraw, so presents continue even when
            // nothing changes.
            if (t->keep_presenting) t->window->window->request_redraw();
            return G_SOURCE_CONTINUE;
          },
          ticker.get());
    }
    // Presents that arrive after closing has begun no longer call `step`.
    if (closing) return;
    if (step(w, presents) || std::chrono::steady_clock::now() > give_up) {
      closing = true;
      gtk_window_close(gtk_window_of(w));
    }
  };
  gr::NativeWindowOptions window;
  window.settings.title = "gpu surface window test";
  window.settings.inner_size = gr::LogicalPair{400, 300};
  // The present count and the captured variables are read only after `run_app` has returned.
  const auto result = gr::run_app(initial, std::move(options), window,
                                  gr::main_controller_factory<AppState, AppMsg>({app_update, app_view}),
                                  std::move(config));
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  return presents;
}

TEST(GpuSurfaceWindowChild, TheHoverLineFollowsThePointerWithoutASceneRebuild) {
  if (!in_child()) GTEST_SKIP();
  bool shown = false, moved = false, hover_seen = false, rebuilt_after_move = false;
  Pixel at_line{}, beside_line{};
  float line_x = 0;
  run_scenario({}, [&](gr::GenericRuntimeWindow& w, int) {
    const paint::GpuSurfaceRequest* s = surface_of(w);
    if (s == nullptr) return false;
    const Rect r = s->rect;
    const float y = (r.y0 + r.y1) * 0.5f;
    if (!shown) {
      // Grey 150 px into the surface means the texture has been drawn.
      shown = near(pixel(w, r.x0 + 150, y), kGrey);
      if (!shown) return false;
      // Move twice: the first motion only enters the window.
      xdotool({"mousemove", "--window", xid_of(w), std::to_string(static_cast<int>(r.x0 + 50)),
               std::to_string(static_cast<int>(y))});
      line_x = r.x0 + 120;
      xdotool({"mousemove", "--window", xid_of(w), std::to_string(static_cast<int>(line_x)),
               std::to_string(static_cast<int>(y))});
      moved = true;
      return false;
    }
    if (!moved) return false;
    // Any frame after the moves that rebuilt the base scene makes the test fail.
    rebuilt_after_move = rebuilt_after_move || w.last_frame.base_scene_rendered;
    for (const auto& o : s->overlays) {
      const auto* line = std::get_if<gs::overlay::HoverLine>(&o);
      // The line's ratio is mapped across the surface width; a ratio of 0.6 on a 200-wide surface
      // puts it at x0 + 120. Lines more than half a pixel from the target are skipped.
      if (line == nullptr || std::abs(r.x0 + line->ratio * (r.x1 - r.x0) - line_x) > 0.5f) continue;
      hover_seen = true;
      at_line = pixel(w, line_x, y);
      // Ten pixels beside the line must still show the grey texture.
      beside_line = pixel(w, line_x + 10, y);
      return true;
    }
    return false;
  });
  EXPECT_TRUE(shown);
  ASSERT_TRUE(hover_seen);
  EXPECT_FALSE(rebuilt_after_move);
  EXPECT_TRUE(near(at_line, kHoverRed)) << int(at_line[0]) << "," << int(at_line[1]) << "," << int(at_line[2]);
  EXPECT_TRUE(near(beside_line, kGrey));
}

TEST(GpuSurfaceWindowChild, TheSignalBodyIsDrawnOnceWhileTheHoverLineMoves) {
  if (!in_child()) GTEST_SKIP();
  bool shown = false, rebuilt_after_move = false;
  int moves = 0, lines_seen = 0;
  std::uint64_t body_renders = 0, body_hits = 0;
  Pixel body{}, at_line{};
  float line_x = 0;
  run_scenario({.signal = true}, [&](gr::GenericRuntimeWindow& w, int) {
    // Render and cache-hit counts are summed over every present, not only the frames after the
    // moves.
    body_renders += w.last_frame.gpu_surfaces.gpu_signal_body_renders;
    body_hits += w.last_frame.gpu_surfaces.gpu_signal_body_cache_hits;
    const paint::GpuSurfaceRequest* s = surface_of(w);
    if (s == nullptr) return false;
    const Rect r = s->rect;
    const float y = (r.y0 + r.y1) * 0.5f;
    const auto move_to = [&](float x) {
      xdotool({"mousemove", "--window", xid_of(w), std::to_string(static_cast<int>(x)),
               std::to_string(static_cast<int>(y))});
    };
    if (!shown) {
      body = pixel(w, r.x0 + 150, y);
      // The body counts as drawn when its blue is above 60 and exceeds red by more than 40.
      shown = body[2] > 60 && body[2] > body[0] + 40;
      if (!shown) return false;
      move_to(r.x0 + 30);  // enters the window
      line_x = r.x0 + 60;
      move_to(line_x);
      moves = 1;
      return false;
    }
    rebuilt_after_move = rebuilt_after_move || w.last_frame.base_scene_rendered;
    for (const auto& o : s->overlays) {
      const auto* line = std::get_if<gs::overlay::HoverLine>(&o);
      if (line == nullptr || std::abs(r.x0 + line->ratio * (r.x1 - r.x0) - line_x) > 0.5f) continue;
      ++lines_seen;
      at_line = pixel(w, line_x, y);
      // The third line seen is at x0 + 140, after the starting position x0 + 60 and one 40 px
      // step.
      if (moves == 3) return true;
      // Two more moves, each seen drawn before the next.
      ++moves;
      // Each move is issued only after the previous line has been seen drawn, so every position is
      // checked.
      line_x += 40;
      move_to(line_x);
      break;
    }
    return false;
  });
  ASSERT_TRUE(shown) << int(body[0]) << "," << int(body[1]) << "," << int(body[2]);
  EXPECT_EQ(lines_seen, 3);
  EXPECT_FALSE(rebuilt_after_move);
  // The body is drawn once, and at least three later frames reuse it from the cache while only the
  // line moves.
  EXPECT_EQ(body_renders, 1u);
  EXPECT_GE(body_hits, 3u);
  EXPECT_TRUE(near(at_line, kHoverRed)) << int(at_line[0]) << "," << int(at_line[1]) << "," << int(at_line[2]);
}

TEST(GpuSurfaceWindowChild, ADragPreviewShowsItsFillAndLabel) {
  if (!in_child()) GTEST_SKIP();
  const theme::Theme t = theme::default_theme();
  bool drawn = false;
  Pixel fill{}, label{};
  run_scenario({.drag_preview = true}, [&](gr::GenericRuntimeWindow& w, int) {
    // Waits for a frame in which the overlay pass ran and drew at least one transient overlay.
    if (!w.last_frame.post_gpu_overlay_drawn || w.last_frame.transient_overlays == 0) return false;
    drawn = true;
    // The chip sits at the preview's point + (14, 18): (244, 148)..(364, 178).
    fill = pixel(w, 248, 163);
    // Its label at 14 px: cells of 2 px from (254, 156); the top row of A
    // lights columns 1 to 3.
    label = pixel(w, 254 + 2 * 2 + 1, 156 + 1);
    return true;
  });
  ASSERT_TRUE(drawn);
  theme::InteractionFlags flags;
  flags.active = true;
  const theme::WidgetStyle style =
      theme::resolve_widget_style(t, static_cast<std::uint8_t>(theme::StyleRole::Filled),
                                  static_cast<std::uint8_t>(theme::Tone::Accent), flags);
  // Expected chip fill: the active filled-accent fill mixed with the theme's raised colour at 0.3.
  const theme::Rgba body = theme::mix(style.fill, t.raised, 0.3f);
  EXPECT_TRUE(near(fill, body, 6)) << int(fill[0]) << "," << int(fill[1]) << "," << int(fill[2]);
  EXPECT_TRUE(near(label, t.text, 6)) << int(label[0]) << "," << int(label[1]) << "," << int(label[2]);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Checks that the start-up profile line is written exactly once and that the render profile is
// logged on every present.
TEST(GpuSurfaceWindowChild, TheProfileSwitchesReportOnceAndPerPresent) {
  if (!in_child()) GTEST_SKIP();
  setenv("CORVANE_NATIVE_STARTUP_PROFILE", "1", 1);
  // The value includes surrounding spaces; the test expects it to count as switched on.
  setenv("CORVANE_NATIVE_RENDER_PROFILE", " true ", 1);
  const std::string path = testing::TempDir() + "gpu_surface_window_stderr.txt";
  std::FILE* err = std::fopen(path.c_str(), "w");
  ASSERT_NE(err, nullptr);
  // Stderr is flushed before it is redirected, so earlier buffered output does not land in the
  // file.
  std::fflush(stderr);
  const int saved = dup(fileno(stderr));
  dup2(fileno(err), fileno(stderr));
  // Catches the runner's log records, so that the render profile lines can be counted by target.
  slog::CaptureGuard capture;
  const int presents =
      run_scenario({}, [](gr::GenericRuntimeWindow&, int present) { return present >= 3; }, true);
  std::fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  std::fclose(err);
  const std::string written = read_file(path);
  std::size_t lines = 0;
  // Counts every occurrence of the start-up line in the captured stderr.
  for (std::size_t at = written.find("[native-plume-startup] window_create_ms="); at != std::string::npos;
       at = written.find("[native-plume-startup] window_create_ms=", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << written;
  EXPECT_GE(presents, 3);
  // One render-profile record is expected for each present.
  EXPECT_EQ(capture.count("corvane native render profile", gr::kRenderProfileTarget),
            static_cast<std::size_t>(presents));
}

// Each parent test only launches its child test and reports whether the child process passed.
TEST(GpuSurfaceWindow, TheHoverLineFollowsThePointerWithoutASceneRebuild) {
  EXPECT_TRUE(run_child("TheHoverLineFollowsThePointerWithoutASceneRebuild"));
}
TEST(SignalSurfaceWindow, TheSignalBodyIsDrawnOnceWhileTheHoverLineMoves) {
  EXPECT_TRUE(run_child("TheSignalBodyIsDrawnOnceWhileTheHoverLineMoves"));
}
TEST(GpuSurfaceWindow, ADragPreviewShowsItsFillAndLabel) { EXPECT_TRUE(run_child("ADragPreviewShowsItsFillAndLabel")); }
TEST(GpuSurfaceWindow, TheProfileSwitchesReportOnceAndPerPresent) {
  EXPECT_TRUE(run_child("TheProfileSwitchesReportOnceAndPerPresent"));
}

}  // namespace
