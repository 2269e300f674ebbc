// Time from play_range to the first callback that carries sound, with
// callbacks of 256 frames arriving on their 48 kHz period (5.33 ms) as a
// device would call them; goal: at most 20 ms. The output is the fake back
// end's, pulled on this thread; the file is a 10-second stereo WAV in memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/host/fake_backend.h"
#include "audio/player/helpers.h"
#include "audio/wav/wav.h"

namespace {

using namespace ombrel::audio;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 256;

SharedBytes tone() {
  const std::size_t frames = kRate * 10;
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
  auto bytes = wav::encode_wav(wav::WavSpec{2, kRate, 32, wav::SampleFormat::Float, 4}, std::span<const float>(samples));
  return make_shared_bytes(std::move(*bytes));
}

void BM_PlayRangeToFirstSound(benchmark::State& state) {
  host::FakeDeviceSpec device;
  device.name = "Speakers";
  device.default_config = host::DefaultOutputConfig{kRate, 2, host::OutputSampleFormat::F32};
  device.ranges = std::vector<host::OutputConfigRange>{{2, kRate, kRate, std::nullopt, host::OutputSampleFormat::F32}};
  host::FakeBackend backend({host::FakeHostSpec{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  auto player = player::create_audio_player(backend, {});
  if (!player) {
    state.SkipWithError("no player");
    return;
  }
  player::set_player_audio(*player, tone(), 0.0f);
  host::FakeStream& stream = *backend.streams().back();
  std::vector<float> buffer(kFrames * 2);
  const auto period = std::chrono::nanoseconds(1'000'000'000ull * kFrames / kRate);

  for (auto _ : state) {
    const auto start = Clock::now();
    if (!player::play_range(*player, 0.1, 0.9)) {
      state.SkipWithError("play_range failed");
      return;
    }
    // The device's next callback comes at the next period boundary.
    auto next = start + period;
    bool sound = false;
    while (!sound) {
      std::this_thread::sleep_until(next);
      stream.run(buffer.data(), buffer.size());
      for (float s : buffer) sound = sound || s != 0.0f;
      next += period;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    player::stop_and_reset_playhead(*player);
    for (int i = 0; i < 4; ++i) stream.run(buffer.data(), buffer.size());  // the fade runs out
  }
}

BENCHMARK(BM_PlayRangeToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
