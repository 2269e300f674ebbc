// The test application in a real window under Xvfb: push buttons, a list and
// a counter label, run through `run_app` with the runtime's window controller,
// so the frame shows the view the application built. Each scenario runs in
// its own child process (one event loop per process).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "gui/element/element.h"
#include "gui/theme/theme.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "../element_ids.h"
#include "native_window.h"  // last: it brings in GDK's X11 header

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
namespace paint = corvane::gui::paint;
namespace theme = corvane::gui::theme;
namespace widgets = corvane::gui_runtime::native_plume::widgets;
using corvane::gui::layout_core::Rect;

// Runs one GuiAppChild test by name in a child process and reports whether it passed.
bool run_child(const std::string& test) { return gui_test::run_child("GuiAppChild", test); }
using gui_test::in_child;
using gui_test::gtk_window_of;

// items fills the list rows; count is what the counter label shows.
struct AppState {
  int count = 0;
  std::vector<std::string> items{"kick.wav", "snare.wav", "hat.wav", "clap.wav"};
  int close_requests = 0;
};
struct AppMsg {
  // 0 means reset; any other value is added to the count (see app_update).
  int delta = 0;
};

// One line of text in its box, in the theme's text colour.
class Label final : public wg::WidgetBase<Label> {
 public:
  // Fixed natural and minimum size, so layout gives the label exactly width x height.
  Label(std::string text, float width, float height) : text_(el::arc_str_from_string(std::move(text))) {
    header_.size.natural_size = {width, height};
    header_.size.min_size = {width, height};
  }
  // Emits one Text item owned by the element id, which is how capture finds the counter label's
  // box and string.
  void paint(paint::PaintPlan& plan, Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const theme::Theme& t) const override {
    paint::item::Text text;
    text.text = text_;
    text.owner = header_.id;
    text.rect = rect;
    text.font_size = 16.0f;
    text.color = t.text;
    plan.items.emplace_back(std::move(text));
  }

 private:
  paint::SharedText text_;
};

// The counter label's id is matched in capture; rows take ids 100 upward, clear of these.
constexpr std::uint64_t kCounterLabel = 10;
constexpr std::uint64_t kAddButton = 20;
constexpr std::uint64_t kResetButton = 21;
constexpr std::uint64_t kList = 30;

using corvane_test::with_id;

el::Element label(std::string text, std::uint64_t id, float width = 200.0f, float height = 24.0f) {
  return with_id(el::wrap_widget_element(std::nullopt, std::make_unique<Label>(std::move(text), width, height), {}),
                 id);
}

// The delta is captured per button, so every press of Add sends 1 and every press of Reset sends
// 0.
el::Element button(const char* text, std::uint64_t id, int delta) {
  auto widget = std::make_unique<widgets::PushButton>(el::arc_str_from_string(text));
  widget->header().size.natural_size = {120.0f, 32.0f};
  widget->header().size.min_size = {120.0f, 32.0f};
  auto mapper = wg::make_message_mapper<AppMsg>(
      [delta](const wg::WidgetOutput&) -> std::optional<AppMsg> { return AppMsg{delta}; });
  return with_id(el::wrap_widget_element(el::ElementStyle{theme::StyleRole::Filled, theme::Tone::Accent, false},
                                         std::move(widget), mapper),
                 id);
}

// Top to bottom: the counter label, a row with Add and Reset, then four 22-high rows in a 100-high
// scroll.
el::Element app_view(AppState& s) {
  std::vector<el::Element> buttons;
  buttons.push_back(button("Add", kAddButton, 1));
  buttons.push_back(button("Reset", kResetButton, 0));
  std::vector<el::Element> rows;
  for (std::size_t i = 0; i < s.items.size(); ++i) rows.push_back(label(s.items[i], 100 + i, 200.0f, 22.0f));
  el::Element list = with_id(el::scroll(el::column(std::move(rows), 0.0f)), kList);
  list.height = el::Length::fixed(100.0f);
  std::vector<el::Element> children;
  children.push_back(label("Count: " + std::to_string(s.count), kCounterLabel));
  children.push_back(el::row(std::move(buttons), 8.0f));
  children.push_back(std::move(list));
  return el::column(std::move(children), 8.0f);
}

// A zero delta resets; otherwise it adds, e.g. count 3 with delta 1 becomes 4, and Reset then
// makes 0.
void app_update(AppState& s, AppMsg m, rt::UpdateContext<AppMsg>&) { s.count = m.delta == 0 ? 0 : s.count + m.delta; }

gr::NativeWindowOptions app_window() {
  gr::NativeWindowOptions options;
  options.settings.title = "test application";
  options.settings.inner_size = gr::LogicalPair{400.0f, 300.0f};
  return options;
}

using Pixel = std::array<std::uint8_t, 4>;

// Compares RGB only, ignoring alpha; the tolerance is inclusive and the subtraction is done in
// int.
bool near(const Pixel& px, theme::Rgba c, int tolerance = 3) {
  return std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance && std::abs(px[2] - c.b) <= tolerance;
}

// What the first frame showed, read back inside the render handling.
struct Frame {
  bool captured = false;
  std::optional<Rect> button_body;  // the bounds of the first button body polygon
  std::optional<Rect> counter_box;
  std::string counter_text;
  Pixel base_pixel{};
  Pixel body_pixel{};
  int text_pixels = 0;  // pixels of the counter label's box unlike the base colour
};

// Starts from inverted extremes, so an empty point list returns a rectangle with x0 > x1.
Rect bounds_of(const paint::SharedPoints& points) {
  Rect r{1e9f, 1e9f, -1e9f, -1e9f};
  for (const auto& p : *points) {
    r.x0 = std::min(r.x0, p.x);
    r.y0 = std::min(r.y0, p.y);
    r.x1 = std::max(r.x1, p.x);
    r.y1 = std::max(r.y1, p.y);
  }
  return r;
}

// Reads the painted plan and the surface during the present; ASSERT_NE returns from this function
// early if nothing was painted.
void capture(gr::GenericRuntimeWindow& w, Frame& frame) {
  frame.captured = true;
  const paint::PaintPlan* plan = w.controller->painted_plan();
  ASSERT_NE(plan, nullptr);
  for (const auto& item : plan->items) {
    // Only the first FillPolygon in the plan is taken, which the test treats as the Add button's
    // body.
    if (const auto* poly = std::get_if<paint::item::FillPolygon>(&item); poly && !frame.button_body) {
      frame.button_body = bounds_of(poly->points);
    }
    if (const auto* text = std::get_if<paint::item::Text>(&item); text && text->owner == kCounterLabel) {
      frame.counter_box = text->rect;
      frame.counter_text = *text->text;
    }
  }
  auto* gpu = static_cast<gr::GlGpuBackend*>(w.gpu.get());
  const auto size = gpu->configured_size();
  // Bottom-right, 5 pixels in, below and right of all content, so it shows the base colour.
  frame.base_pixel = gpu->read_surface_pixel(size.width - 5, size.height - 5);
  if (frame.button_body) {
    const Rect& b = *frame.button_body;
    // Sampled 6 pixels in from the body's left edge on its middle row.
    frame.body_pixel = gpu->read_surface_pixel(static_cast<std::uint32_t>(b.x0 + 6), static_cast<std::uint32_t>((b.y0 + b.y1) / 2));
  }
  if (frame.counter_box) {
    const Rect& r = *frame.counter_box;
    // Counts pixels in the label's box, at most 120 wide, that differ from the base colour by more
    // than 8 on any channel.
    for (auto y = static_cast<std::uint32_t>(r.y0); y < static_cast<std::uint32_t>(r.y1); ++y) {
      for (auto x = static_cast<std::uint32_t>(r.x0); x < static_cast<std::uint32_t>(std::min(r.x1, r.x0 + 120.0f)); ++x) {
        if (!near(gpu->read_surface_pixel(x, y), theme::Rgba{24, 24, 24, 255}, 8)) ++frame.text_pixels;
      }
    }
  }
}

TEST(GuiAppChild, ShowsTheViewAndClosesOnRequest) {
  if (!in_child()) GTEST_SKIP();
  // The font path must be set before run_app so the label's text can be drawn.
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  Frame frame;
  bool exit_hook_ran = false;
  rt::RuntimeOptions<AppState, AppMsg> options;
  options.exit_hook = [&](AppState&) { exit_hook_ran = true; };
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (frame.captured) return;
    capture(w, frame);
    gtk_window_close(gtk_window_of(w));
  };
  // Starting at count 3 makes the label read "Count: 3" on the first frame.
  const auto result = gr::run_app(AppState{.count = 3}, std::move(options), app_window(),
                                  gr::main_controller_factory<AppState, AppMsg>({app_update, app_view}),
                                  std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(exit_hook_ran);
  ASSERT_TRUE(frame.captured);

  const theme::Theme t = theme::default_theme();
  EXPECT_TRUE(near(frame.base_pixel, theme::Rgba{24, 24, 24, 255}));

  ASSERT_TRUE(frame.button_body.has_value());
  EXPECT_NEAR(frame.button_body->width(), 120.0f, 1.0f);
  // The expected fill is the one the theme resolves for the button's Filled Accent style.
  const theme::Rgba body = theme::resolve_widget_style(t, static_cast<std::uint8_t>(theme::StyleRole::Filled),
                                                       static_cast<std::uint8_t>(theme::Tone::Accent), {})
                               .fill;
  EXPECT_TRUE(near(frame.body_pixel, body)) << int(frame.body_pixel[0]) << "," << int(frame.body_pixel[1]) << ","
                                            << int(frame.body_pixel[2]) << " want " << int(body.r) << ","
                                            << int(body.g) << "," << int(body.b);

  ASSERT_TRUE(frame.counter_box.has_value());
  EXPECT_EQ(frame.counter_text, "Count: 3");
  // More than 30 non-base pixels show glyphs were drawn, not just the box.
  EXPECT_GT(frame.text_pixels, 30);
}

// Parent-side wrapper running the child test in its own process.
TEST(TestApplicationWindow, ShowsTheViewAndClosesOnRequest) { EXPECT_TRUE(run_child("ShowsTheViewAndClosesOnRequest")); }

}  // namespace
