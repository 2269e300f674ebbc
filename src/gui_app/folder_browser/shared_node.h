// A copy-on-write handle to an immutable value.
//
// Folder trees are shared between a source, the displayed tree, the views and
// the scan worker's messages. A node is never changed while anyone else can
// see it: `make_mut` hands out a writable node only to the sole holder and
// otherwise replaces the handle's target by a copy first. A change therefore
// copies just the nodes on the way from the root to what changed, and every
// other holder keeps the tree it had.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace ombrel::gui_app::folder_browser {

template <class T>
class Shared {
 public:
  Shared() : node_(std::make_shared<T>()) {}
  Shared(T value) : node_(std::make_shared<T>(std::move(value))) {}  // NOLINT: implicit on purpose

  const T& operator*() const { return *node_; }
  const T* operator->() const { return node_.get(); }
  const T& get() const { return *node_; }

  // The node for writing: this handle's own, copied first when shared.
  T& make_mut() {
    if (node_.use_count() != 1) {
      node_ = std::make_shared<T>(*node_);
    } else {
      // Pairs with the release of the last other holder's decrement, so its
      // reads of the node happen before these writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    // Every node was made here as a non-const T.
    return const_cast<T&>(*node_);
  }

  // Whether both handles name the very same node (not just equal values).
  bool same_node(const Shared& other) const { return node_ == other.node_; }

  friend bool operator==(const Shared& a, const Shared& b) { return a.same_node(b) || *a.node_ == *b.node_; }

 private:
  std::shared_ptr<const T> node_;
};

}  // namespace ombrel::gui_app::folder_browser
