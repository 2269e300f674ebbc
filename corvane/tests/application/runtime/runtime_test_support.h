// Seams for the runtime tests: a lane clock that moves only when told, thread
// launchers that record or refuse, and a few small helpers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "application/runtime/app_runtime.h"
#include "application/runtime/headless_runner.h"
#include "application/runtime/threading.h"
#include "application/runtime/timer/lane.h"

namespace corvane_test {

namespace rt = corvane::application::runtime;
using namespace std::chrono_literals;

inline constexpr auto kPatience = std::chrono::seconds(10);

// Stands still until `advance`. The lane waits on it only when nothing is due,
// so "the lane is waiting, having looked at the clock at time T or later"
// means that everything due by T has been served.
class FakeLaneClock final : public rt::LaneClock {
 public:
  explicit FakeLaneClock(rt::Instant start = rt::Instant(std::chrono::seconds(1000))) : now_(start) {}

  rt::Instant now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::optional<rt::Instant>) override {
    {
      std::lock_guard guard(mutex_);
      waiting_ = true;
      wait_began_at_ = now_;
    }
    idle_.notify_all();
    cv.wait(lock);
    std::lock_guard guard(mutex_);
    waiting_ = false;
  }

  void advance(std::chrono::nanoseconds step) {
    std::lock_guard lock(mutex_);
    now_ += step;
  }

  // Moves the clock on, wakes the lane and waits until it has served
  // everything due by the new time.
  bool advance_and_settle(rt::TimerLane& lane, std::chrono::nanoseconds step) {
    advance(step);
    lane.notify();
    return settle();
  }

  bool settle() {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, kPatience, [&] { return waiting_ && wait_began_at_ >= now_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  rt::Instant now_;
  bool waiting_ = false;
  rt::Instant wait_began_at_{};
};

// Starts real threads but records every name asked for; names in `refuse`
// fail with "no threads today".
class TestLauncher {
 public:
  explicit TestLauncher(std::set<std::string> refuse = {}) : state_(std::make_shared<State>()) {
    state_->refuse = std::move(refuse);
  }

  rt::ThreadLauncher launcher() const {
    return [state = state_](const rt::ThreadName& name, rt::ThreadBody body)
               -> std::expected<std::thread, std::string> {
      {
        std::lock_guard lock(state->mutex);
        state->asked.push_back(name);
        if (state->refuse_all || state->refuse.contains(name.full)) return std::unexpected("no threads today");
      }
      return rt::launch_named_thread(name, std::move(body));
    };
  }

  void refuse_all() {
    std::lock_guard lock(state_->mutex);
    state_->refuse_all = true;
  }

  std::vector<rt::ThreadName> asked() const {
    std::lock_guard lock(state_->mutex);
    return state_->asked;
  }

 private:
  struct State {
    std::mutex mutex;
    std::set<std::string> refuse;
    bool refuse_all = false;
    std::vector<rt::ThreadName> asked;
  };
  std::shared_ptr<State> state_;
};

inline rt::RuntimeEnvironment environment(std::optional<unsigned> processors,
                                          rt::ThreadLauncher launch = rt::launch_named_thread,
                                          std::shared_ptr<rt::LaneClock> clock = rt::steady_lane_clock()) {
  rt::RuntimeEnvironment env;
  env.processors = [processors] { return processors; };
  env.launch_thread = std::move(launch);
  env.clock = std::move(clock);
  return env;
}

// The application state of the runtime tests: nothing but a call log.
struct TestState {
  std::vector<std::string> calls;
};

using Msg = std::string;
using Runtime = rt::AppRuntime<TestState, Msg>;
using Runner = rt::HeadlessRunner<TestState, Msg>;
using Options = rt::RuntimeOptions<TestState, Msg>;

inline std::string this_thread_kernel_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// A gate a background thread waits at until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Polls `done` until it holds or patience runs out (for states no callback reports).
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace corvane_test
