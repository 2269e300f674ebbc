// The timer lane: one thread per runtime that keeps a schedule of delayed
// messages and interval ticks and runs each when it is due. It is started on
// first use, at most once; entries hold only weak references to the runtime.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "application/runtime/threading.h"

namespace corvane::application::runtime {

inline constexpr std::string_view kTimerLaneTarget = "corvane::application::runtime::timer::lane";

using Instant = std::chrono::steady_clock::time_point;

// now + delay; `now` itself when the sum cannot be represented. A negative
// delay counts as none.
Instant deadline_after(Instant now, std::chrono::nanoseconds delay);
Instant deadline_after(std::chrono::nanoseconds delay);

// Interval periods are at least 1 ms, so an interval can never spin the lane.
std::chrono::nanoseconds interval_period(std::chrono::nanoseconds period);

// The lane's clock. The lane reads `now` and waits through `wait`, always
// holding the schedule lock, so a test clock can stand still and move only
// when the test says so.
class LaneClock {
 public:
  virtual ~LaneClock() = default;
  virtual Instant now() const = 0;
  // Waits on `cv` until notified, or until `deadline` when one is given.
  virtual void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    std::optional<Instant> deadline) = 0;
};

// The monotonic clock of the system.
std::shared_ptr<LaneClock> steady_lane_clock();

// What a lane entry does when it is due: run, and say whether (and after
// which period) to run again.
class LaneCommand {
 public:
  virtual ~LaneCommand() = default;
  virtual std::optional<std::chrono::nanoseconds> fire() = 0;
};

class TimerLane {
 public:
  struct Schedule;

  TimerLane(std::shared_ptr<Schedule> schedule, std::thread thread);
  ~TimerLane();  // stops the lane without joining it
  TimerLane(const TimerLane&) = delete;
  TimerLane& operator=(const TimerLane&) = delete;

  // Inserts the command, due `delay` from now. False (and the command is
  // dropped) once the lane has stopped.
  bool schedule_on_lane(std::chrono::nanoseconds delay, std::unique_ptr<LaneCommand> command);

  // Entries waiting in the schedule.
  std::size_t scheduled() const;
  // Makes the lane look at its clock again.
  void notify();

  // Stops the lane; entries still scheduled are dropped. `stop_and_join`
  // waits for the thread (never from the lane thread itself).
  void stop_and_join();

 private:
  void stop();

  std::shared_ptr<Schedule> schedule_;
  std::thread thread_;
};

// Starts the lane thread "corvane-timer"; logs and gives nothing when it
// cannot be started.
std::unique_ptr<TimerLane> spawn_timer_lane(const ThreadLauncher& launch, std::shared_ptr<LaneClock> clock);

// The bridge's slot for the lane: empty until first use, then the lane or the
// record that there is none (never retried).
class TimerLaneSlot {
 public:
  TimerLaneSlot(ThreadLauncher launch, std::shared_ptr<LaneClock> clock);

  // The lane, started on the first call; nothing when it could not start.
  TimerLane* get_or_start();
  // The lane when it has been started, without starting it.
  TimerLane* get() const;
  bool started() const;

  // Stops the lane and joins its thread (UI thread, at shutdown).
  void stop_and_join();

 private:
  mutable std::mutex mutex_;
  bool initialised_ = false;
  std::unique_ptr<TimerLane> lane_;
  ThreadLauncher launch_;
  std::shared_ptr<LaneClock> clock_;
};

}  // namespace corvane::application::runtime
