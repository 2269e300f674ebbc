// Threads of the runtime: naming, starting, the business worker pool and the
// detached business threads.
//
// Jobs of `Perform` tasks run on at most two business workers at below-normal
// priority, receiving from one unbounded channel through a shared receiver.
// The UI thread never waits for a job and never runs one: without a worker the
// job is refused with a warning. A job that throws is caught at the job
// boundary and reported; its message is lost and the worker goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "application/runtime/static_text.h"
#include "support/channel.h"

namespace corvane::application::runtime {

inline constexpr std::string_view kThreadingTarget = "corvane::application::runtime::threading";
inline constexpr std::string_view kThreadingPlatformTarget = "corvane::application::runtime::threading::platform";

// A thread's full name (used in logs) and the short name the kernel keeps.
struct ThreadName {
  std::string full;
  std::string os;
};

// The longest prefix of `name` that fits the kernel's 15 bytes without
// cutting a UTF-8 sequence.
std::string kernel_thread_name(std::string_view name);

// "corvane-business-worker-{index}", kernel name "corvane-bw-{index}".
ThreadName business_worker_thread_name(std::size_t index);
// "corvane-business-worker-subscription-{id}", kernel name "corvane-bws-{id}" cut to fit.
ThreadName worker_subscription_thread_name(std::string_view id);

using ThreadBody = std::move_only_function<void()>;
// Starts a thread with this name running `body`; the thread, or the error text.
using ThreadLauncher = std::function<std::expected<std::thread, std::string>(const ThreadName&, ThreadBody)>;

// The system's launcher: a `std::thread` that gives itself the kernel name.
std::expected<std::thread, std::string> launch_named_thread(const ThreadName& name, ThreadBody body);

// Processors this process may run on; nothing when that cannot be read.
std::optional<unsigned> available_processors();

// Two workers when the processor count is unknown, else processors − 1
// within 1..2: one worker on a machine with one or two processors.
std::size_t business_worker_count(std::optional<unsigned> processors);

// Lowers the calling thread's priority below normal (nice +5). On failure a
// debug event is logged and the thread goes on at normal priority.
bool lower_worker_thread_priority();

// What travels on the job channel: the job's name (for reports) and the
// wrapper that runs it and posts its message.
struct WorkerJob {
  StaticText name;
  std::move_only_function<void()> run;
};

using SharedJobReceiver = std::shared_ptr<support::Receiver<WorkerJob>>;

class BusinessWorkerPool {
 public:
  // A pool without workers: every job is refused.
  BusinessWorkerPool() = default;

  bool is_none() const { return !sender_.has_value(); }
  std::size_t thread_count() const { return thread_names_.size(); }
  // Full names of the workers that started, in index order.
  const std::vector<std::string>& thread_names() const { return thread_names_; }

  // Queues the job; hands it back when no worker is left to receive it.
  std::expected<void, WorkerJob> send(WorkerJob job) const;

  // Closes the channel: the workers run the jobs already queued, then end.
  void drop_sender() { sender_.reset(); }

 private:
  friend BusinessWorkerPool spawn_business_workers(std::optional<unsigned> processors,
                                                   const ThreadLauncher& launch);

  std::optional<support::Sender<WorkerJob>> sender_;
  std::vector<std::string> thread_names_;
};

// Starts the pool. Workers that fail to start are logged and skipped; with
// none the pool is none. Worker threads are detached: nothing ever joins them.
BusinessWorkerPool spawn_business_workers(std::optional<unsigned> processors, const ThreadLauncher& launch);

// The body of a worker thread.
void run_business_worker(SharedJobReceiver receiver, std::string thread_name);

// Runs one job on the calling worker, catching what it throws.
void run_worker_job(WorkerJob& job, std::string_view thread_name);

// Counts the detached business threads still running, so that shutdown can
// let them end before the program does.
class DetachedThreads {
 public:
  void started();
  void ended();
  std::size_t running() const;
  // True when every counted thread had ended within `timeout`.
  bool wait_idle(std::chrono::nanoseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  std::size_t running_ = 0;
};

// The name of a detached business thread: "corvane-business-{name}", with
// the given kernel name cut to fit.
ThreadName business_thread_name(std::string_view name, std::string_view os_name);

// Starts one detached business thread, counted in `threads`. A thread that
// cannot be started is logged with its full name and the error, and its body
// is dropped.
bool spawn_business_thread(const ThreadLauncher& launch, const std::shared_ptr<DetachedThreads>& threads,
                           const ThreadName& name, ThreadBody body);

}  // namespace corvane::application::runtime
