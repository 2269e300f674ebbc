// BM_PlaybackTick: the frame tick while a loop plays on the fake back end,
// the device's callbacks pulled between ticks. Counters: tick_us (mean time
// of one tick) and io_syscalls (the change of syscr + syscw in /proc/self/io
// over 10,000 ticks, less the reads of /proc/self/io themselves). Goal: at
// most 20 us a tick and no I/O syscall (no file or database work).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/host/fake_backend.h"
#include "bench_support.h"
#include "gui_app/playback/handlers.h"
#include "gui_app/state/gui_app.h"

namespace {

using namespace ombrel;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 256;

std::uint64_t io_syscalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0, total = 0;
  while (io >> key >> value) {
    if (key == "syscr:" || key == "syscw:") total += value;
  }
  return total;
}

void BM_PlaybackTick(benchmark::State& state) {
  audio::host::FakeDeviceSpec device;
  device.name = "Speakers";
  device.default_config = audio::host::DefaultOutputConfig{kRate, 2, audio::host::OutputSampleFormat::F32};
  audio::host::FakeBackend backend({audio::host::FakeHostSpec{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  const auto dir = std::filesystem::temp_directory_path() / ("ombrel-bench-tick-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto wav = dir / "loop.wav";
  bench_support::write_tone_wav(wav, kRate);

  auto [sender, receiver] = support::unbounded_channel<gui_app::GuiMessage>();
  gui_app::GuiApp app(std::move(sender));
  app.audio_backend = &backend;
  auto loaded = gui_app::waveform::reload_waveform_state(wav);
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  app.waveform = std::move(*loaded);
  app.loop_enabled = true;
  if (auto played = gui_app::playback::play_loaded_sample(app, 0.25f, 0.5f, std::nullopt); !played) {
    state.SkipWithError(played.error().c_str());
    return;
  }
  auto& stream = *backend.streams().back();
  const auto pull = [&] { (void)stream.pull<float>(kFrames * 2); };

  // What reading /proc/self/io costs by itself.
  const std::uint64_t a = io_syscalls();
  const std::uint64_t b = io_syscalls();
  const std::uint64_t own = b - a;

  double tick_seconds = 0;
  std::uint64_t ticks = 0;
  for (auto _ : state) {
    pull();
    const auto t = Clock::now();
    gui_app::playback::apply_playback_tick(app);
    const auto elapsed = std::chrono::duration<double>(Clock::now() - t).count();
    state.SetIterationTime(elapsed);
    tick_seconds += elapsed;
    ++ticks;
  }
  const std::uint64_t before = io_syscalls();
  for (int i = 0; i < 10'000; ++i) {
    pull();
    gui_app::playback::apply_playback_tick(app);
  }
  const std::uint64_t after = io_syscalls();
  state.counters["tick_us"] = ticks ? tick_seconds / static_cast<double>(ticks) * 1e6 : 0.0;
  state.counters["io_syscalls"] = static_cast<double>(after - before - own);
  state.counters["still_looping"] = app.waveform.playing && app.player && app.player->looping ? 1 : 0;
  app.player.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlaybackTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
