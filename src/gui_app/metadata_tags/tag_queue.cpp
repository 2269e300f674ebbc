/*
 * Runs tag writes in arrival order on one background thread fed by an unbounded channel. The
 * submit calls send jobs under the shared mutex, and the thread runs each job and hands its
 * outcome to deliver. Closing drops the sender, so the thread drains the channel, marks itself
 * finished, and is then joined or detached.
 */
#include "gui_app/metadata_tags/tag_queue.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "support/channel.h"
#include "support/slog.h"
#include "support/thread_name.h"

namespace ombrel::gui_app::metadata_tags {

namespace {

// One queued job: its name, used for logging, and either a single request or the per-sample
// requests of a delete.
struct TagJob {
  std::string_view name;
  std::variant<TagPersistRequest, std::vector<TagPersistRequest>> work;
};

// These are the tags reported when a job throws. For a delete this is the first request's tags, as
// run_tag_delete_persist_job reports them, and it is empty for an empty delete.
std::vector<std::string> first_tags(const TagJob& job) {
  if (const auto* one = std::get_if<TagPersistRequest>(&job.work)) return one->tags;
  const auto& many = std::get<std::vector<TagPersistRequest>>(job.work);
  return many.empty() ? std::vector<std::string>{} : many.front().tags;
}

// A delete job always reports removal, matching run_tag_delete_persist_job, whose outcome has
// added false.
bool adds(const TagJob& job) {
  const auto* one = std::get_if<TagPersistRequest>(&job.work);
  return one != nullptr && one->add;
}

}  // namespace

// Owned jointly by the queue and its thread, so a writer left running past
// the exit wait still has everything it touches.
struct TagWriteQueue::Shared {
  Deliver deliver;
  std::mutex mutex;
  std::optional<support::Sender<TagJob>> sender;  // none once closed
  std::condition_variable finished_changed;
  // The thread sets this under the mutex after its loop ends, so close's predicate wait cannot
  // miss it.
  bool finished = false;
  std::thread thread;
};

TagWriteQueue::TagWriteQueue(Deliver deliver) : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
  auto [sender, receiver] = support::unbounded_channel<TagJob>();
  shared_->sender.emplace(std::move(sender));
  shared_->thread = std::thread([shared = shared_, receiver = std::move(receiver)]() mutable {
    support::set_thread_name(kTagWriterThread);
    // recv gives nothing once the sender is gone and every job is taken, so
    // the jobs queued before the close are still written.
    while (auto job = receiver.recv()) {
      TagPersistOutcome outcome;
      try {
        if (auto* one = std::get_if<TagPersistRequest>(&job->work)) {
          outcome = run_tag_persist_job(std::move(*one));
        } else {
          outcome = run_tag_delete_persist_job(std::move(std::get<std::vector<TagPersistRequest>>(job->work)));
        }
      } catch (const std::exception& e) {
        slog::error(kTagQueueTarget, "tag write failed", {{"job", job->name}, {"error", std::string(e.what())}});
        outcome = TagPersistOutcome{first_tags(*job), std::string(e.what()), adds(*job)};
      }
      slog::debug(kTagQueueTarget, "tag write done",
                  {{"job", job->name}, {"ok", !outcome.error.has_value()}});
      if (shared->deliver) shared->deliver(std::move(outcome));
    }
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->finished_changed.notify_all();
  });
}

TagWriteQueue::~TagWriteQueue() { close(); }

// Sending under the mutex orders this against close: a send either happens before the sender is
// reset, or it finds none and returns false.
bool TagWriteQueue::submit_persist(TagPersistRequest request) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->sender) return false;
  slog::debug(kTagQueueTarget, "tag write queued", {{"job", kTagPersistJob}});
  return shared_->sender->send(TagJob{kTagPersistJob, std::move(request)}).has_value();
}

bool TagWriteQueue::submit_delete(std::vector<TagPersistRequest> requests) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->sender) return false;
  slog::debug(kTagQueueTarget, "tag write queued", {{"job", kTagDeletePersistJob}, {"requests", requests.size()}});
  return shared_->sender->send(TagJob{kTagDeletePersistJob, std::move(requests)}).has_value();
}

bool TagWriteQueue::close(std::chrono::milliseconds wait) {
  std::unique_lock lock(shared_->mutex);
  shared_->sender.reset();
  // A second close, such as the destructor's after an explicit one, finds the thread already
  // joined or detached and returns true at once.
  if (!shared_->thread.joinable()) return true;
  // While blocked, the wait releases the mutex so the thread can set finished. The predicate also
  // covers a thread that finished before the wait began.
  const bool done = shared_->finished_changed.wait_for(lock, wait, [&] { return shared_->finished; });
  lock.unlock();
  if (done) {
    shared_->thread.join();
    return true;
  }
  slog::warn(kTagQueueTarget, "tag writer still busy at exit; left to finish",
             {{"waited_ms", static_cast<std::int64_t>(wait.count())}});
  // Once detached, the thread keeps running on its own reference to the shared block.
  shared_->thread.detach();
  return false;
}

}  // namespace ombrel::gui_app::metadata_tags
