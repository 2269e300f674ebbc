// The waveform loader's summary of a generated tone drawn by the GPU signal
// surface on a headless GL context and read back: where the tone plays the
// low band shows, where it is silent only the background, and a high tone
// lights the white core on the centre line.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gui/paint/plan.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace {

namespace gs = corvane::gui_runtime::native_plume::generic_runtime::gpu_surface;
namespace renderer = corvane::gui_runtime::native_plume::renderer;
namespace paint = corvane::gui::paint;
using namespace ombrel::gui_app::waveform::audio_file;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 120;

// One second: a tone of `hz` over the first half, silence after it.
std::vector<float> half_tone(double hz) {
  std::vector<float> mono(kRate, 0.0f);
  for (std::uint32_t i = 0; i < kRate / 2; ++i)
    mono[i] = 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
  return mono;
}

struct Readback {
  std::vector<std::uint8_t> pixels;
  gs::GpuSurfaceStats stats;
  std::array<int, 3> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

std::expected<Readback, std::string> draw(const LoadedSample& loaded) {
  auto context = renderer::HeadlessGlContext::create();
  if (!context) return std::unexpected(context.error());
  auto surfaces = gs::GpuSurfaceRenderer::create();
  auto target = renderer::OffscreenFramebuffer::create(kWidth, kHeight);
  if (!surfaces || !target) return std::unexpected("no renderer or target");
  auto request = std::make_shared<paint::GpuSurfaceRequest>();
  request->rect = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
  request->surface_key = hash_path_key(loaded.path, loaded.frames, loaded.sample_rate, loaded.channels);
  request->content_revision = loaded.content_revision;
  request->content = gs::content::SignalSummary{std::nullopt, loaded.summary, loaded.summary->frames,
                                                loaded.summary->lanes, 0.0f,
                                                static_cast<float>(loaded.summary->frames)};
  std::vector<paint::PaintPrimitive> items{paint::item::GpuSurface{request}};
  Readback out;
  out.stats = (*surfaces)->render_gpu_surfaces({target->target().framebuffer, kWidth, kHeight, 1.0f}, items);
  out.pixels = target->read_pixels();
  return out;
}

TEST(WaveformSignalSurface, AGeneratedToneReadBack) {
  const LoadedSample low = build_gpu_signal_summary("low.wav", ombrel::audio::make_shared_bytes({1, 2, 3}), kRate,
                                                    1, half_tone(110.0));
  ASSERT_EQ(low.summary->lanes, 4u);
  const auto drawn = draw(low);
  ASSERT_TRUE(drawn.has_value()) << drawn.error();
  EXPECT_EQ(drawn->stats.gpu_signal_body_renders, 1u);
  EXPECT_EQ(drawn->stats.gpu_signal_level_size_fallbacks, 0u);
  const std::uint32_t centre = kHeight / 2;
  // The tone: the loader gives it a strong low band and a lesser mid band,
  // so the mid band's orange lies over the low band's blue near the centre
  // line (a third of the half height) and the blue reaches further (0.7).
  for (const std::uint32_t x : {40u, 100u, 160u}) {
    const auto near_centre = drawn->at(x, centre - 20);
    EXPECT_GT(near_centre[0], near_centre[2] + 40) << "column " << x;
    const auto further = drawn->at(x, centre - 42);
    EXPECT_GT(further[2], 60) << "column " << x;
    EXPECT_GT(further[2], further[0] + 40) << "column " << x;
  }
  // The silence: the background in every row.
  for (const std::uint32_t x : {260u, 330u, 390u})
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      const auto p = drawn->at(x, y);
      ASSERT_LE(std::max({p[0], p[1], p[2]}), 1) << x << ", " << y;
    }

  const LoadedSample high = build_gpu_signal_summary("high.wav", ombrel::audio::make_shared_bytes({4, 5, 6}), kRate,
                                                     1, half_tone(9000.0));
  const auto bright = draw(high);
  ASSERT_TRUE(bright.has_value()) << bright.error();
  const auto core = bright->at(100, centre);
  EXPECT_GT(std::min({core[0], core[1], core[2]}), 150) << core[0] << "," << core[1] << "," << core[2];
  const auto quiet = bright->at(330, centre);
  EXPECT_LE(std::max({quiet[0], quiet[1], quiet[2]}), 1);
}

}  // namespace
