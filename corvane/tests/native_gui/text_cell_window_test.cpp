// A details-list text cell and header cell in a real window under Xvfb, run
// through `run_app`: the text input paints through the text box (its dark
// field, then its text drawn by the text-edit layout) and the header cell
// through the push button. The scenario runs in a child process (one event
// loop per process).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "application/details_list/cells.h"
#include "child_process.h"
#include "gui/element/element.h"
#include "gui/theme/theme.h"
#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "gui_runtime/native_plume/widgets/header_cell.h"
#include "../element_ids.h"

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace dl = corvane::application::details_list;
namespace el = corvane::gui::element;
namespace paint = corvane::gui::paint;
namespace theme = corvane::gui::theme;
namespace widgets = corvane::gui_runtime::native_plume::widgets;
using corvane::gui::layout_core::Rect;
using gui_test::in_child;

constexpr std::uint64_t kField = 40;
constexpr std::uint64_t kHeader = 41;

struct State {};
struct Msg {
  int what = 0;
};

using corvane_test::with_id;

el::Element view(State&) {
  std::vector<el::Element> children;
  children.push_back(with_id(dl::wrap_text_cell({.text = "kick drum"}, nullptr), kField));
  children.push_back(with_id(widgets::wrap_text_button({.label = el::arc_str_from_string("Rating")}, Msg{1}), kHeader));
  return el::column(std::move(children), 8.0f);
}

void update(State&, Msg, rt::UpdateContext<Msg>&) {}

using Pixel = std::array<std::uint8_t, 4>;

bool near(const Pixel& px, theme::Rgba c, int tolerance = 2) {
  return std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance && std::abs(px[2] - c.b) <= tolerance;
}

struct Frame {
  bool captured = false;
  std::optional<Rect> field;       // the text box's fill
  std::optional<Rect> text_rect;   // where its text-input item is laid out
  std::string text;
  std::optional<std::string> header_label;
  Pixel field_pixel{};  // inside the field, right of the text
  int bright_pixels = 0;  // text-coloured pixels in the text rectangle
};

void capture(gr::GenericRuntimeWindow& w, Frame& frame) {
  frame.captured = true;
  const paint::PaintPlan* plan = w.controller->painted_plan();
  ASSERT_NE(plan, nullptr);
  for (const auto& item : plan->items) {
    if (const auto* fill = std::get_if<paint::item::FillRect>(&item); fill && fill->owner == kField) {
      frame.field = fill->rect;
    }
    if (const auto* input = std::get_if<paint::item::TextInput>(&item); input && input->owner == kField) {
      frame.text_rect = input->rect;
      frame.text = input->text;
    }
    if (const auto* text = std::get_if<paint::item::Text>(&item); text && text->owner == kHeader) {
      frame.header_label = *text->text;
    }
  }
  if (!frame.field || !frame.text_rect) return;
  auto* gpu = static_cast<gr::GlGpuBackend*>(w.gpu.get());
  const Rect& f = *frame.field;
  frame.field_pixel = gpu->read_surface_pixel(static_cast<std::uint32_t>(f.x1 - 8),
                                              static_cast<std::uint32_t>((f.y0 + f.y1) / 2));
  const Rect& r = *frame.text_rect;
  for (auto y = static_cast<std::uint32_t>(r.y0); y < static_cast<std::uint32_t>(r.y1); ++y) {
    for (auto x = static_cast<std::uint32_t>(r.x0); x < static_cast<std::uint32_t>(r.x0 + 100.0f); ++x) {
      const Pixel px = gpu->read_surface_pixel(x, y);
      if (px[0] > 0x90 && px[1] > 0x90 && px[2] > 0x90) ++frame.bright_pixels;
    }
  }
}

TEST(TextCellWindowChild, TextInputPaintsThroughTheTextBox) {
  if (!in_child()) GTEST_SKIP();
  setenv("CORVANE_NATIVE_FONT_PATH", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
  Frame frame;
  gr::NativeRunnerConfig config;
  config.after_present = [&](gr::GenericRuntimeWindow& w) {
    if (frame.captured) return;
    capture(w, frame);
    gtk_window_close(static_cast<gr::GtkNativeWindow*>(w.window.get())->gtk_window());
  };
  gr::NativeWindowOptions options;
  options.settings.title = "text cell";
  options.settings.inner_size = gr::LogicalPair{400.0f, 200.0f};
  const auto result = gr::run_app(State{}, rt::RuntimeOptions<State, Msg>{}, options,
                                  gr::main_controller_factory<State, Msg>({update, view}), std::move(config));
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(frame.captured);

  const theme::Theme t = theme::default_theme();
  ASSERT_TRUE(frame.field.has_value());
  EXPECT_EQ(frame.field->height(), 42.0f);
  ASSERT_TRUE(frame.text_rect.has_value());
  EXPECT_EQ(frame.text, "kick drum");
  // The field's own fill, darker than the window's base.
  EXPECT_TRUE(near(frame.field_pixel, t.color(1)))
      << int(frame.field_pixel[0]) << "," << int(frame.field_pixel[1]) << "," << int(frame.field_pixel[2]);
  EXPECT_FALSE(near(frame.field_pixel, t.base));
  // The text itself, drawn by the renderer from the text-input item.
  EXPECT_GT(frame.bright_pixels, 30);
  EXPECT_EQ(frame.header_label, std::optional<std::string>("Rating"));
}

TEST(TextCellWindow, TextInputPaintsThroughTheTextBox) {
  EXPECT_TRUE(gui_test::run_child("TextCellWindowChild", "TextInputPaintsThroughTheTextBox"));
}

}  // namespace
