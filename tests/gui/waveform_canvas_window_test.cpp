// The waveform canvas in a real window under Xvfb: `new_waveform_canvas`
// over a generated 1 kHz tone with a play range and a faded edit selection,
// drawn by the GPU signal surface and the canvas's fills; the frame is read
// back and its colours checked. The scenario runs in a child process (one
// event loop per process).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../../corvane/tests/native_gui/child_process.h"
#include "gui/element/element.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/messages/messages.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"

// Last: it brings the X11 headers, whose macros (None) clash with names above.
#include "app_window.h"

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace rt = corvane::application::runtime;
namespace el = corvane::gui::element;
namespace paint = corvane::gui::paint;
namespace wf = ombrel::gui_app::waveform;
using app_window::Pixel;
using app_window::pixel;
using app_window::text;
using corvane::gui::layout_core::Rect;
using ombrel::gui_app::GuiMessage;

struct CanvasApp {
  wf::WaveformState waveform;
};

// One second of a 1 kHz tone at half scale, 48 kHz.
std::shared_ptr<const wf::LoadedSample> tone_sample() {
  constexpr std::uint32_t kRate = 48000;
  std::vector<float> mono(kRate);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    mono[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kRate));
  }
  return std::make_shared<wf::LoadedSample>(wf::audio_file::build_gpu_signal_summary(
      "/generated/tone_1khz.wav", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 1)),
      kRate, 1, std::move(mono)));
}

CanvasApp tone_with_ranges() {
  CanvasApp app{wf::new_waveform_state(tone_sample())};
  app.waveform.play_range = wf::EditSelection{std::nullopt, std::nullopt, 0.1, 0.3, 1.0f};
  wf::EditSelection selection{std::nullopt, std::nullopt, 0.6, 0.9, 1.0f};
  selection.fade_in = ombrel::audio::FadeSpec{0.25f, 0.5f, 0.0f};
  selection.fade_out = ombrel::audio::FadeSpec{0.25f, 0.5f, 0.0f};
  app.waveform.edit_selection = selection;
  return app;
}

el::Element canvas_view(CanvasApp& s) {
  el::Element canvas = ombrel::gui_app::elements::new_waveform_canvas(s.waveform);
  canvas.width = el::Length::fill(1.0f);
  canvas.height = el::Length::fixed(172.0f);
  std::vector<el::Element> children;
  children.push_back(std::move(canvas));
  return el::column(std::move(children), 0.0f);
}

void canvas_update(CanvasApp&, GuiMessage, rt::UpdateContext<GuiMessage>&) {}

TEST(WaveformCanvasWindowChild, ToneWithPlayRangeAndFadedSelection) {
  if (!gui_test::in_child()) GTEST_SKIP();
  bool drawn = false;
  Rect r;
  Pixel signal{}, silence{}, play_tab{}, play_band{}, selection_band{}, selection_body{}, plain_body{};
  app_window::run_window<CanvasApp, GuiMessage>(
      tone_with_ranges(), {}, {canvas_update, canvas_view}, "waveform canvas window test", gr::LogicalPair{800, 240},
      [&](gr::GenericRuntimeWindow& w) {
        const paint::GpuSurfaceRequest* s = app_window::first_gpu_surface(w);
        if (s == nullptr ||
            w.last_frame.gpu_surfaces.gpu_signal_body_renders + w.last_frame.gpu_surfaces.gpu_signal_body_cache_hits ==
                0) {
          return false;
        }
        r = s->rect;
        const auto x_at = [&](float ratio) { return r.x0 + ratio * (r.x1 - r.x0); };
        const float mid = (r.y0 + r.y1) * 0.5f;
        signal = pixel(w, x_at(0.45f), mid);
        silence = pixel(w, x_at(0.45f), r.y0 + 12);
        // The play range (0.1..0.3): its export tab in the bottom-right corner
        // and its bar along the top.
        play_tab = pixel(w, x_at(0.3f) - 6, r.y1 - 5);
        play_band = pixel(w, x_at(0.2f), r.y0 + 3);
        // The edit selection (0.6..0.9): its bar, and its tint over the signal's
        // empty part beside the same spot outside it.
        selection_band = pixel(w, x_at(0.75f), r.y0 + 3);
        selection_body = pixel(w, x_at(0.75f), r.y0 + 12);
        plain_body = pixel(w, x_at(0.45f), r.y0 + 12);
        drawn = true;
        return true;
      });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(r, (Rect{0, 0, 800, 172}));
  const auto sum = [](const Pixel& p) { return int(p[0]) + int(p[1]) + int(p[2]); };
  // The tone's body stands out from the empty part above it.
  EXPECT_GT(std::abs(sum(signal) - sum(silence)), 60) << text(signal) << " / " << text(silence);
  // Orange (255, 142, 92): red strongest, blue weakest.
  for (const Pixel& p : {play_tab, play_band}) {
    EXPECT_GT(p[0], 180) << text(p);
    EXPECT_GT(p[0], p[1] + 60) << text(p);
    EXPECT_GT(p[1], p[2] + 20) << text(p);
  }
  // Blue (82, 168, 255): blue strongest, red weakest.
  EXPECT_GT(selection_band[2], 170) << text(selection_band);
  EXPECT_GT(selection_band[2], selection_band[1] + 30) << text(selection_band);
  EXPECT_GT(selection_band[1], selection_band[0] + 40) << text(selection_band);
  EXPECT_GT(int(selection_body[2]) - int(selection_body[0]), int(plain_body[2]) - int(plain_body[0]) + 10)
      << text(selection_body) << " / " << text(plain_body);
}

TEST(WaveformCanvasWindow, ToneWithPlayRangeAndFadedSelection) {
  EXPECT_TRUE(gui_test::run_child("WaveformCanvasWindowChild", "ToneWithPlayRangeAndFadedSelection"));
}

}  // namespace
