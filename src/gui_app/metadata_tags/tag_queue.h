// The serial queue of the tag writes. Tag changes of one sample must reach
// its database in the order the user made them (add, remove, add again), so
// they run one after another on one thread, "gui-tag-writer", rather than on
// the business workers, where two could overtake each other. Each result is
// handed to `deliver` on that thread, in submission order too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "gui_app/metadata_tags/persist.h"

namespace ombrel::gui_app::metadata_tags {

inline constexpr std::string_view kTagWriterThread = "gui-tag-writer";
inline constexpr std::string_view kTagQueueTarget = "ombrel::gui_app::metadata_tags::tag_queue";
inline constexpr std::chrono::milliseconds kTagQueueExitWait{5000};

class TagWriteQueue {
 public:
  using Deliver = std::function<void(TagPersistOutcome)>;

  explicit TagWriteQueue(Deliver deliver);
  ~TagWriteQueue();  // closes with kTagQueueExitWait
  TagWriteQueue(const TagWriteQueue&) = delete;
  TagWriteQueue& operator=(const TagWriteQueue&) = delete;

  // "gui-metadata-tag-persist" and "gui-metadata-tag-delete-persist". False
  // once the queue is closed: the request is not written.
  bool submit_persist(TagPersistRequest request);
  bool submit_delete(std::vector<TagPersistRequest> requests);

  // Takes no more work, lets the writer finish everything it holds and joins
  // it. When that takes longer than `wait`, the writer is left to finish on
  // its own, this is logged, and the result is false.
  bool close(std::chrono::milliseconds wait = kTagQueueExitWait);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace ombrel::gui_app::metadata_tags
