// Time of one output callback of 256 stereo frames at 48 kHz with 8 sources
// playing, as a fraction of the callback's period (5.33 ms); the goal is
// under 2 %. The sources are the looped playback chain (stop wrapper over a
// looping source with an active envelope), with and without the output
// adapter; the callback runs through the fake back end's stream, so mixing
// and the float conversion are both measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/envelope_control.h"
#include "audio/host/fake_backend.h"
#include "audio/loop_diagnostic.h"
#include "audio/output/stream.h"
#include "audio/source/looping_source.h"
#include "audio/source/output_adapter.h"
#include "audio/source/stoppable_source.h"

namespace {

using namespace ombrel::audio;

constexpr std::size_t kFrames = 256;
constexpr std::uint32_t kRate = 48000;
constexpr int kSources = 8;

BoxedSource make_source(std::uint32_t source_rate, const std::shared_ptr<LoopCycleRecorder>& recorder) {
  const std::size_t frames = source_rate;  // one second
  auto samples = std::make_shared<std::vector<float>>(frames * 2);
  for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
  auto control = std::make_shared<EnvelopeControl>();
  write_playback_envelope(*control, set_fade_in_length(new_edit_selection(0.1f, 0.9f), 0.2f, 0.5f), 1.0f);
  LiveEnvelope env = make_live_envelope(control, source_rate, 2, 0.0f, 0, frames);
  RepeatingBufferSource loop(make_enveloped_buffer_source(std::move(samples), source_rate, 2, std::move(env)));
  BoxedSource looped = std::make_unique<LoopDiagnosticSource>(
      looped_source_with_diagnostics(std::move(loop), frames * 2, recorder, false));
  return std::make_unique<StoppableSource>(adapt_to_output(std::move(looped), 2, kRate),
                                           std::make_shared<StopControl>());
}

// A source that costs next to nothing: what is left is the mixer's own work.
class Constant final : public PlaybackSource {
 public:
  std::optional<float> next() override { return 0.25f; }
  std::uint16_t channels() const override { return 2; }
  std::uint32_t sample_rate() const override { return kRate; }
};

void run(benchmark::State& state, std::uint32_t source_rate) {
  host::FakeDeviceSpec device;
  device.name = "Speakers";
  device.default_config = host::DefaultOutputConfig{kRate, 2, host::OutputSampleFormat::F32};
  device.ranges = std::vector<host::OutputConfigRange>{{2, kRate, kRate, std::nullopt, host::OutputSampleFormat::F32}};
  host::FakeBackend backend({host::FakeHostSpec{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  auto output = output::open_output_stream(backend, {});
  if (!output) {
    state.SkipWithError("output did not open");
    return;
  }
  for (int i = 0; i < kSources; ++i) {
    BoxedSource source =
        source_rate == 0 ? std::make_unique<Constant>() : make_source(source_rate, output->loop_cycle_recorder());
    (void)output->send_add_source(std::move(source), 0.1f);
  }
  host::FakeStream& stream = *backend.streams().back();
  std::vector<float> buffer(kFrames * 2);
  stream.run(buffer.data(), buffer.size());

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    stream.run(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double period = static_cast<double>(kFrames) / kRate;
  state.counters["period_fraction"] = seconds / static_cast<double>(state.iterations()) / period;
  state.counters["active"] = static_cast<double>(output->active_sources());
}

void BM_MixerCallback8Loops(benchmark::State& state) { run(state, kRate); }
void BM_MixerCallback8AdaptedLoops(benchmark::State& state) { run(state, 44100); }
void BM_MixerCallback8ConstantSources(benchmark::State& state) { run(state, 0); }

BENCHMARK(BM_MixerCallback8Loops);
BENCHMARK(BM_MixerCallback8AdaptedLoops);
BENCHMARK(BM_MixerCallback8ConstantSources);

}  // namespace

BENCHMARK_MAIN();
