// What the window rebuild benchmarks share: a window controller over a
// headless runtime at 1280 x 800, and the timed loop of its full rebuilds.
#pragma once

#include <benchmark/benchmark.h>

#include <utility>

#include "application/runtime/app_runtime.h"
#include "gui/paint/plan.h"
#include "runtime/controller/window_controller.h"

namespace bench_support {

template <class State, class Msg>
struct BenchWindow {
  BenchWindow(State state, corvane::runtime::controller::AppFunctions<State, Msg> app)
      : runtime(corvane::application::runtime::build_app_runtime(
            std::move(state), corvane::application::runtime::RuntimeOptions<State, Msg>{})),
        controller(runtime, std::move(app), 1280.0f, 800.0f) {}

  void rebuild_and_paint() {
    controller.rebuild_view();
    controller.paint_frame_display_list(plan);
  }

  corvane::application::runtime::AppRuntime<State, Msg> runtime;
  corvane::runtime::controller::WindowController<State, Msg> controller;
  corvane::gui::paint::PaintPlan plan;
};

// Times full rebuilds, each painted. A live window rebuilds into memory its
// earlier rebuilds already touched: two untimed passes fill both the current
// and the previous tree, so the timed ones measure that steady state rather
// than the kernel's first-touch page faults.
template <class State, class Msg>
void time_full_rebuilds(benchmark::State& state, BenchWindow<State, Msg>& window) {
  for (int warm = 0; warm < 2; ++warm) window.rebuild_and_paint();
  for (auto _ : state) {
    window.rebuild_and_paint();
    benchmark::DoNotOptimize(window.plan.items.size());
  }
}

}  // namespace bench_support
