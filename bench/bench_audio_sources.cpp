// Samples per second through the looped playback chain (stop wrapper over an
// output adapter over a looping source with diagnostics), against a plain copy
// loop over the same buffer. The ratio says what the chain costs per sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/envelope_control.h"
#include "audio/loop_diagnostic.h"
#include "audio/source/looping_source.h"
#include "audio/source/output_adapter.h"
#include "audio/source/stoppable_source.h"

namespace {

using namespace ombrel::audio;

constexpr std::size_t kLoopFrames = 44100;  // one second of stereo at 44.1 kHz
constexpr std::size_t kBlock = 512;         // samples per device callback

// A sawtooth with a period of 200 samples, running from -0.5 at i = 0 to 0.495 at i = 199.
std::shared_ptr<const std::vector<float>> make_buffer() {
  auto v = std::make_shared<std::vector<float>>(kLoopFrames * 2);
  for (std::size_t i = 0; i < v->size(); ++i) (*v)[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
  return v;
}

// Stereo 44.1 kHz loop played to a stereo 48 kHz output, envelope active.
std::unique_ptr<StoppableSource> make_chain(const std::shared_ptr<const std::vector<float>>& buffer,
                                            const LoopCycleChannel& channel) {
  // The chain is built inside out: an envelope control, then a live envelope over the whole loop,
  // then a repeating enveloped source, then a diagnostic loop wrapper of kLoopFrames * 2 samples,
  // then an adapter to 2 channels at 48 kHz, and finally a stop wrapper with its own StopControl.
  auto control = std::make_shared<EnvelopeControl>();
  write_playback_envelope(*control, set_fade_in_length(new_edit_selection(0.1f, 0.9f), 0.2f, 0.5f), 1.0f);
  LiveEnvelope env = make_live_envelope(control, 44100, 2, 0.0f, 0, kLoopFrames);
  RepeatingBufferSource loop(make_enveloped_buffer_source(buffer, 44100, 2, std::move(env)));
  auto looped = std::make_unique<LoopDiagnosticSource>(
      looped_source_with_diagnostics(std::move(loop), kLoopFrames * 2, channel.recorder, true));
  auto adapted = std::make_unique<OutputAdapter>(std::move(looped), 2, 48000);
  return std::make_unique<StoppableSource>(std::move(adapted), std::make_shared<StopControl>());
}

double pull_chain(PlaybackSource& source, std::vector<float>& out) {
  // An empty optional from next() is written as silence.
  for (float& slot : out) slot = source.next().value_or(0.0f);
  // Returning a sample of the block gives DoNotOptimize a value that depends on the pulled data.
  return out[0];
}

double copy_loop(const std::vector<float>& buffer, std::size_t& pos, std::vector<float>& out) {
  for (float& slot : out) {
    slot = buffer[pos];
    // pos wraps to 0 at the buffer's end and persists through the reference, so the copy loops
    // just like the chain does.
    if (++pos == buffer.size()) pos = 0;
  }
  return out[0];
}

void BM_LoopChain(benchmark::State& state) {
  const auto buffer = make_buffer();
  LoopCycleChannel channel = make_loop_cycle_channel();
  auto chain = make_chain(buffer, channel);
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pull_chain(*chain, out));
    // The loop channel is drained after every block here and in the ratio benchmark, so both pay
    // for it outside the pull.
    channel.drain.drain(false);
  }
  // Each iteration pulls kBlock = 512 samples.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_LoopChain);

void BM_PlainCopy(benchmark::State& state) {
  const auto buffer = make_buffer();
  std::vector<float> out(kBlock);
  std::size_t pos = 0;
  for (auto _ : state) benchmark::DoNotOptimize(copy_loop(*buffer, pos, out));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_PlainCopy);

// Both in one run, reporting chain time / copy time per sample.
void BM_ChainToCopyRatio(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const auto buffer = make_buffer();
  LoopCycleChannel channel = make_loop_cycle_channel();
  auto chain = make_chain(buffer, channel);
  std::vector<float> out(kBlock);
  std::size_t pos = 0;
  // Each iteration is timed with its own clocks, so the chain and the copy are measured in the
  // same run.
  clock::duration chain_time{}, copy_time{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    benchmark::DoNotOptimize(pull_chain(*chain, out));
    const auto t1 = clock::now();
    benchmark::DoNotOptimize(copy_loop(*buffer, pos, out));
    const auto t2 = clock::now();
    chain_time += t1 - t0;
    copy_time += t2 - t1;
    channel.drain.drain(false);
  }
  const double copy_ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(copy_time).count());
  const double chain_ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(chain_time).count());
  // The ratio is reported as 0 when no copy time was measured.
  state.counters["chain_to_copy_ratio"] = copy_ns > 0 ? chain_ns / copy_ns : 0.0;
  // Samples over seconds. For example, 1,000 iterations (512,000 samples) in 5 ms of chain time
  // gives 102.4 million samples per second.
  state.counters["chain_samples_per_s"] =
      chain_ns > 0 ? static_cast<double>(state.iterations() * kBlock) / (chain_ns * 1e-9) : 0.0;
}
BENCHMARK(BM_ChainToCopyRatio);

}  // namespace

BENCHMARK_MAIN();
