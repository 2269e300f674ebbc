/*
 * Names, starts and counts the runtime's threads. Full names get a fixed prefix, and kernel names
 * are trimmed by `support::kernel_thread_name`. `launch_named_thread` wraps a body so that the new
 * thread names itself first. `spawn_business_workers` sizes the pool from the processor count and
 * starts each worker through the given launcher, sharing one receiver of an unbounded channel
 * among them; the pool keeps the sender only if a worker started. Each worker lowers its own
 * priority, then runs jobs until `recv` yields nothing. `DetachedThreads` counts threads started
 * by `spawn_business_thread` under a mutex, so `wait_idle` can block until the count reaches zero.
 */
#include "application/runtime/threading.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/slog.h"
#include "support/thread_name.h"

namespace corvane::application::runtime {

namespace {

constexpr std::string_view kBusinessPrefix = "corvane-business";
// Windows' "below normal" thread priority, in nice steps.
constexpr int kBelowNormalNiceSteps = 5;
constexpr int kLowestNice = 19;

}  // namespace

std::string kernel_thread_name(std::string_view name) { return support::kernel_thread_name(name); }

ThreadName business_thread_name(std::string_view name, std::string_view os_name) {
  // Only the kernel name is trimmed; the full name keeps its length, e.g. "x" becomes
  // "corvane-business-x".
  return {fmt::format("{}-{}", kBusinessPrefix, name), kernel_thread_name(os_name)};
}

ThreadName business_worker_thread_name(std::size_t index) {
  return business_thread_name(fmt::format("worker-{}", index), fmt::format("corvane-bw-{}", index));
}

ThreadName worker_subscription_thread_name(std::string_view id) {
  return business_thread_name(fmt::format("worker-subscription-{}", id), fmt::format("corvane-bws-{}", id));
}

std::expected<std::thread, std::string> launch_named_thread(const ThreadName& name, ThreadBody body) {
  try {
    // The name is copied into the lambda so it outlives the caller's reference, and it is mutable
    // because a non-const `move_only_function<void()>` can only be called non-const.
    return std::thread([name, body = std::move(body)]() mutable {
      support::set_thread_name(name.full, name.os);
      body();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::optional<unsigned> available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 reads the calling thread's affinity mask; on failure or an empty mask the fallback is
  // `hardware_concurrency`, which returns 0 when unknown.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hinted = std::thread::hardware_concurrency();
  if (hinted > 0) return hinted;
  return std::nullopt;
}

std::size_t business_worker_count(std::optional<unsigned> processors) {
  if (!processors) return 2;
  // Signed arithmetic keeps 0 processors from wrapping: 0 gives -1 and then 1, 1 gives 0 and then
  // 1, 3 gives 2, and 8 gives 7 and then 2.
  const long long wanted = static_cast<long long>(*processors) - 1;
  return static_cast<std::size_t>(std::clamp(wanted, 1LL, 2LL));
}

bool lower_worker_thread_priority() {
  // On Linux the nice value is per thread, so passing this thread's id with `PRIO_PROCESS` changes
  // only the calling worker.
  const auto tid = static_cast<id_t>(gettid());
  // `getpriority` can legitimately return -1, so only a set `errno` marks failure.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  // The new nice value is current + 5, capped at 19: 0 gives 5 and 17 gives 19.
  const bool ok = !(current == -1 && errno != 0) &&
                  setpriority(PRIO_PROCESS, tid, std::min(current + kBelowNormalNiceSteps, kLowestNice)) == 0;
  if (!ok) {
    slog::debug(kThreadingPlatformTarget, "Corvane app runtime could not lower business worker thread priority");
  }
  return ok;
}

std::expected<void, WorkerJob> BusinessWorkerPool::send(WorkerJob job) const {
  // A pool without a sender hands the job straight back to the caller.
  if (!sender_) return std::unexpected(std::move(job));
  return sender_->send(std::move(job));
}

BusinessWorkerPool spawn_business_workers(std::optional<unsigned> processors, const ThreadLauncher& launch) {
  const std::size_t count = business_worker_count(processors);
  auto [sender, receiver] = support::unbounded_channel<WorkerJob>();
  // The receiver is moved into a `shared_ptr` so that every worker lambda holds a reference to the
  // same receiver.
  auto shared = std::make_shared<support::Receiver<WorkerJob>>(std::move(receiver));

  BusinessWorkerPool pool;
  for (std::size_t index = 0; index < count; ++index) {
    ThreadName name = business_worker_thread_name(index);
    auto started = launch(name, [shared, full = name.full]() mutable { run_business_worker(std::move(shared), full); });
    if (!started) {
      slog::warn(kThreadingTarget, "Corvane app runtime failed to spawn business worker",
                 {{"thread.name", name.full}, {"error", started.error()}});
      continue;
    }
    // Nothing joins a worker: it ends by itself once the channel closes.
    started->detach();
    pool.thread_names_.push_back(std::move(name.full));
  }
  // Only the workers keep the receiver, so it lives exactly as long as one of
  // them does; without any, dropping the sender below closes the channel.
  shared.reset();
  // With no worker started the sender is destroyed on return and `is_none()` is true.
  if (!pool.thread_names_.empty()) pool.sender_.emplace(std::move(sender));
  return pool;
}

void run_business_worker(SharedJobReceiver receiver, std::string thread_name) {
  // Called on the worker itself because it targets the calling thread; failure is ignored and the
  // worker runs at normal priority.
  lower_worker_thread_priority();
  while (auto job = receiver->recv()) run_worker_job(*job, thread_name);
}

void run_worker_job(WorkerJob& job, std::string_view thread_name) {
  // Captures `job` by reference to read its name when reporting.
  auto report = [&](std::string_view what) {
    slog::error(kThreadingTarget, "Corvane app runtime business job failed; its message is dropped",
                {{"thread.name", thread_name}, {"work.name", job.name.view()}, {"error", what}});
  };
  try {
    job.run();
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown exception");
  }
  // The job and its runtime handle are released before the worker waits again.
  job.run = nullptr;
}

void DetachedThreads::started() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void DetachedThreads::ended() {
  bool idle = false;
  {
    std::lock_guard lock(mutex_);
    // The decrement and the zero test happen together under the lock, so only the thread that
    // brings the count to zero notifies.
    idle = --running_ == 0;
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  if (idle) idle_.notify_all();
}

std::size_t DetachedThreads::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool DetachedThreads::wait_idle(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups; the result is false when the timeout passes
  // with threads still counted.
  return idle_.wait_for(lock, timeout, [&] { return running_ == 0; });
}

bool spawn_business_thread(const ThreadLauncher& launch, const std::shared_ptr<DetachedThreads>& threads,
                           const ThreadName& name, ThreadBody body) {
  // Counted before launching, so `wait_idle` cannot see zero between the start and the body
  // running.
  threads->started();
  auto started = launch(name, [threads, body = std::move(body)]() mutable {
    body();
    body = nullptr;  // what the body holds goes before the thread counts as ended
    threads->ended();
  });
  if (!started) {
    // Undoes the count taken above; the body was moved into the lambda handed to `launch`, so it
    // goes with it.
    threads->ended();
    slog::warn(kThreadingTarget, "Corvane app runtime failed to spawn business thread",
               {{"thread.name", name.full}, {"error", started.error()}});
    return false;
  }
  started->detach();
  return true;
}

}  // namespace corvane::application::runtime
