// Throughput of the runtime bridge: four threads post messages while the UI
// side drains them, as a flood of worker results would. Also the time a
// worker-subscription forwarder takes to notice that the runtime was closed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/bridge.h"
#include "application/runtime/headless_runner.h"
#include "application/runtime/subscription.h"
#include "application/runtime/waker.h"
#include "support/channel.h"

namespace {

namespace rt = corvane::application::runtime;

struct Msg {
  std::uint32_t producer = 0;
  std::uint64_t sequence = 0;
};

void BM_BridgeFourProducersOneDrain(benchmark::State& state) {
  constexpr int kProducers = 4;
  const auto per_producer = static_cast<std::uint64_t>(state.range(0));
  auto bridge = std::make_shared<rt::RuntimeBridge<Msg>>(rt::BusinessWorkerPool{}, rt::RuntimeEnvironment{});
  // A coalescing waker whose user event costs nothing, as the loop's would.
  std::atomic<std::uint64_t> wakes{0};
  auto waker = std::make_shared<rt::CoalescingWaker>([&] {
    wakes.fetch_add(1, std::memory_order_relaxed);
    return true;
  });
  bridge->set_bridge_waker(rt::make_bridge_waker(waker));

  std::vector<Msg> drained;
  drained.reserve(kProducers * per_producer);
  for (auto _ : state) {
    drained.clear();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (std::uint64_t i = 0; i < per_producer; ++i) bridge->post_message({static_cast<std::uint32_t>(p), i});
      });
    }
    const std::size_t total = kProducers * per_producer;
    while (drained.size() < total) {
      waker->clear_pending();
      bridge->take_pending_messages(drained);
    }
    for (auto& t : producers) t.join();
    benchmark::DoNotOptimize(drained.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kProducers *
                          static_cast<std::int64_t>(per_producer));
  state.counters["wakes_per_iteration"] =
      benchmark::Counter(static_cast<double>(wakes.load()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BridgeFourProducersOneDrain)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

// From the close of the bridge until a waiting forwarder thread has ended; the
// goal is at most about one receive timeout (50 ms).
void BM_ForwarderEndsAfterClose(benchmark::State& state) {
  struct NoState {};
  for (auto _ : state) {
    state.PauseTiming();
    auto [tx, rx] = support::unbounded_channel<Msg>();
    auto runtime = rt::build_app_runtime(NoState{}, rt::RuntimeOptions<NoState, Msg>{});
    rt::start_subscription(rt::RuntimeHandle<Msg>::downgrade(runtime.bridge),
                           rt::Subscription<Msg>(rt::Subscription<Msg>::Worker{"bench", std::move(rx)}));
    // Wait until the forwarder is in its receive loop.
    tx.send({}).value();
    std::vector<Msg> forwarded;
    while (forwarded.empty()) runtime.bridge->take_pending_messages(forwarded);
    state.ResumeTiming();
    runtime.bridge->close_runtime_bridge();
    runtime.bridge->business_threads()->wait_idle(std::chrono::seconds(5));
    state.PauseTiming();
    runtime.shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ForwarderEndsAfterClose)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
