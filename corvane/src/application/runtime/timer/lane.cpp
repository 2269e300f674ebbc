/*
 * Runs a time-ordered schedule of `LaneCommand` entries on one thread. `Schedule` holds the clock,
 * mutex, condition variable and a binary heap shared by `TimerLane` and the thread running
 * `run_timer_lane`. `insert` pushes an entry under the lock and wakes the thread, which waits
 * through the clock until the earliest deadline, pops that entry and fires it without the lock.
 * The entry is reinserted when `fire` returns a period. `stop` marks the schedule stopped and
 * empties it, after which `insert` refuses. `TimerLaneSlot` starts the lane on first use and
 * remembers a failed start.
 */
#include "application/runtime/timer/lane.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/slog.h"

namespace corvane::application::runtime {

namespace {

// The floor applied by `interval_period`: a zero or 500 µs period becomes 1 ms.
constexpr std::chrono::nanoseconds kMinimumPeriod = std::chrono::milliseconds(1);

class SteadyLaneClock final : public LaneClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
            std::optional<Instant> deadline) override {
    if (deadline) {
      // May return early on a notify or spuriously; the lane loop rechecks its state every time.
      cv.wait_until(lock, *deadline);
    } else {
      cv.wait(lock);
    }
  }
};

struct Entry {
  Instant deadline;
  // Breaks ties, so entries with the same deadline fire in insertion order.
  std::uint64_t sequence = 0;
  std::unique_ptr<LaneCommand> command;
};

// Heap order: the earliest deadline, then the lowest sequence number, on top.
bool later(const Entry& a, const Entry& b) {
  // `later` makes `push_heap`/`pop_heap` build a min-heap, keeping the earliest entry at
  // `front()`.
  if (a.deadline != b.deadline) return a.deadline > b.deadline;
  return a.sequence > b.sequence;
}

}  // namespace

struct TimerLane::Schedule {
  explicit Schedule(std::shared_ptr<LaneClock> c) : clock(std::move(c)) {}

  std::shared_ptr<LaneClock> clock;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Entry> entries;  // a binary heap ordered by `later`
  std::uint64_t next_sequence = 0;
  bool stopped = false;
};

namespace {

bool insert(TimerLane::Schedule& s, std::chrono::nanoseconds delay, std::unique_ptr<LaneCommand> command) {
  {
    std::lock_guard lock(s.mutex);
    if (!s.stopped) {
      // The deadline comes from the lane clock, so a test clock decides when the entry is due.
      s.entries.push_back(Entry{deadline_after(s.clock->now(), delay), s.next_sequence++, std::move(command)});
      std::ranges::push_heap(s.entries, later);
      // Wakes the lane thread so it re-reads `front()`, which may now be earlier than the deadline
      // it was waiting for.
      s.changed.notify_one();
      return true;
    }
  }
  // Refused: the command (and the runtime references it holds) is released
  // outside the lock.
  command.reset();
  return false;
}

void run_timer_lane(std::shared_ptr<TimerLane::Schedule> s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    // Checked first on every wake, so `stop` ends the thread even while it waits.
    if (s->stopped) return;
    if (s->entries.empty()) {
      s->clock->wait(s->changed, lock, std::nullopt);
      continue;
    }
    const Instant earliest = s->entries.front().deadline;
    // With the earliest entry due at 10 ms and the clock at 7 ms, the thread waits until 10 ms,
    // then loops to look again.
    if (earliest > s->clock->now()) {
      s->clock->wait(s->changed, lock, earliest);
      continue;
    }
    // `pop_heap` moves the top entry to the back, where it is moved out and removed.
    std::ranges::pop_heap(s->entries, later);
    Entry due = std::move(s->entries.back());
    s->entries.pop_back();
    lock.unlock();

    // The command posts to the bridge without the schedule lock, and takes it
    // again only to reschedule, so the two locks are never held together.
    if (auto again = due.command->fire()) insert(*s, *again, std::move(due.command));
    // After a reinsert the pointer is already empty; otherwise this destroys the finished command
    // before the lock is retaken.
    due.command.reset();
    lock.lock();
  }
}

}  // namespace

Instant deadline_after(Instant now, std::chrono::nanoseconds delay) {
  // Zero and negative delays give `now`, so such an entry is due at once.
  if (delay <= std::chrono::nanoseconds::zero()) return now;
  using Ticks = Instant::duration;
  static_assert(std::is_same_v<Ticks::rep, std::chrono::nanoseconds::rep>);
  const Ticks step = std::chrono::duration_cast<Ticks>(delay);
  Ticks::rep sum = 0;
  // On overflow, for example `nanoseconds::max()` added to a positive `now`, the deadline becomes
  // `now` itself.
  if (__builtin_add_overflow(now.time_since_epoch().count(), step.count(), &sum)) return now;
  return Instant(Ticks(sum));
}

Instant deadline_after(std::chrono::nanoseconds delay) {
  return deadline_after(std::chrono::steady_clock::now(), delay);
}

std::chrono::nanoseconds interval_period(std::chrono::nanoseconds period) {
  return std::max(period, kMinimumPeriod);
}

std::shared_ptr<LaneClock> steady_lane_clock() { return std::make_shared<SteadyLaneClock>(); }

TimerLane::TimerLane(std::shared_ptr<Schedule> schedule, std::thread thread)
    : schedule_(std::move(schedule)), thread_(std::move(thread)) {}

TimerLane::~TimerLane() {
  // Marks the schedule stopped so the thread returns on its next check.
  stop();
  // The last reference to the runtime may be released on the lane thread
  // itself or on any other thread: the destructor never joins.
  if (thread_.joinable()) thread_.detach();
}

bool TimerLane::schedule_on_lane(std::chrono::nanoseconds delay, std::unique_ptr<LaneCommand> command) {
  return insert(*schedule_, delay, std::move(command));
}

std::size_t TimerLane::scheduled() const {
  std::lock_guard lock(schedule_->mutex);
  return schedule_->entries.size();
}

void TimerLane::notify() {
  std::lock_guard lock(schedule_->mutex);
  schedule_->changed.notify_all();
}

void TimerLane::stop() {
  std::vector<Entry> dropped;
  {
    std::lock_guard lock(schedule_->mutex);
    schedule_->stopped = true;
    // Entries leave under the lock, but `dropped` is destroyed after the lock is released, so the
    // commands' destructors run unlocked.
    dropped.swap(schedule_->entries);
    schedule_->changed.notify_all();
  }
}

void TimerLane::stop_and_join() {
  stop();
  if (!thread_.joinable()) return;
  // A thread cannot join itself (`join` would throw), so the lane thread detaches instead.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

std::unique_ptr<TimerLane> spawn_timer_lane(const ThreadLauncher& launch, std::shared_ptr<LaneClock> clock) {
  auto schedule = std::make_shared<TimerLane::Schedule>(std::move(clock));
  const ThreadName name{"corvane-timer", "corvane-timer"};
  // The thread and the returned `TimerLane` share the schedule; neither owns it alone.
  auto started = launch(name, [schedule]() mutable { run_timer_lane(std::move(schedule)); });
  if (!started) {
    slog::warn(kTimerLaneTarget, "Corvane app runtime failed to spawn timer lane",
               {{"thread.name", name.full}, {"error", started.error()}});
    return nullptr;
  }
  return std::make_unique<TimerLane>(std::move(schedule), std::move(*started));
}

TimerLaneSlot::TimerLaneSlot(ThreadLauncher launch, std::shared_ptr<LaneClock> clock)
    : launch_(std::move(launch)), clock_(std::move(clock)) {}

TimerLane* TimerLaneSlot::get_or_start() {
  std::lock_guard lock(mutex_);
  if (!initialised_) {
    // Set before spawning, so a failed start is recorded and never retried.
    initialised_ = true;
    lane_ = spawn_timer_lane(launch_, clock_);
  }
  return lane_.get();
}

TimerLane* TimerLaneSlot::get() const {
  std::lock_guard lock(mutex_);
  return lane_.get();
}

bool TimerLaneSlot::started() const {
  std::lock_guard lock(mutex_);
  return initialised_;
}

void TimerLaneSlot::stop_and_join() {
  // Uses `get`, so shutdown never starts a lane that was not running.
  TimerLane* lane = get();
  if (lane != nullptr) lane->stop_and_join();
}

}  // namespace corvane::application::runtime
