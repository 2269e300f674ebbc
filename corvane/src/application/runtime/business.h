// Handing `Perform` jobs to the business workers (UI thread).
#pragma once

#include <memory>
#include <utility>

#include "application/runtime/bridge.h"
#include "support/slog.h"

namespace corvane::application::runtime {

// Queues the job on the workers. Without a worker the job is refused with a
// warning and never runs: the UI thread does not do it instead.
template <class Msg>
bool queue_business_work(RuntimeBridge<Msg>& bridge, StaticText name, BusinessJob<Msg> job,
                         RuntimeHandle<Msg> handle) {
  const BusinessWorkerPool& pool = bridge.workers();
  if (pool.is_none()) {
    slog::warn(kThreadingTarget,
               "Corvane app runtime has no business workers available; refusing to block the UI path",
               {{"work.name", name.view()}});
    return false;
  }
  WorkerJob work{name, [job = std::move(job), handle = std::move(handle)]() mutable {
                   Msg message = job();
                   // The job holds only a weak reference, so a long job never
                   // keeps the runtime alive; a freed runtime loses the message.
                   if (auto bridge = handle.upgrade()) bridge->post_message(std::move(message));
                 }};
  if (!pool.send(std::move(work))) {
    slog::warn(kThreadingTarget, "Corvane app runtime failed to queue work on business workers",
               {{"work.name", name.view()}});
    return false;
  }
  return true;
}

// Executes a `Perform` task: true when the job was queued.
template <class Msg>
bool dispatch_business_task(const std::shared_ptr<RuntimeBridge<Msg>>& bridge, StaticText name,
                            BusinessJob<Msg> job) {
  if (!bridge->is_open()) return false;
  auto handle = RuntimeHandle<Msg>::downgrade(bridge);
  if (!bridge->is_open()) return false;
  return queue_business_work(*bridge, name, std::move(job), std::move(handle));
}

}  // namespace corvane::application::runtime
